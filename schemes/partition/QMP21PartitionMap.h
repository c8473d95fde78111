// The QMP v2.1 partition model: "QMP Max Partitions" partitions numbered from 0 ("QMP Partition
// 0 Start" / End / Length), each skipping its own bad blocks inside [Start, End]. The image may
// open with "QMP Data Offset" bus words of header blocks that are never programmed; behind them
// logical block b carries device block b - (offset in blocks). Only the partitions' data blocks
// keep their selection (one commit); the mark table comes from "BB Mark position".
//
// The schemes on this model differ in a few lines (event-log values, a masked Length, the walk of
// partition 0, limits of extra areas); each is a file with its options and its own overrides.
#pragma once
#include "schemes/partition/QMPPartitionMap.h"

class QMP21PartitionMap : public QMPPartitionMap {
 public:
  struct Options {
    PartitionMap::Options map;         // file, capacity rule, mark table, Length mask and log
    const char* count_log = nullptr;   // posted after "QMP Max Partitions" is read (the count)
    const char* offset_log = nullptr;  // posted after "QMP Data Offset" is read (in bus words)
  };
  // The v2.1 map: partitions from 0, End at or beyond the device refused, the scheme's own
  // selection, the "on DUT" capacity text compared as signed numbers, the "BB Mark position"
  // table.
  static PartitionMap::Options MapOptions(const char* file);

  QMP21PartitionMap(const BB_SCHEME_PARAMS& params, const Options& options);
  ~QMP21PartitionMap() override;

  // BadBlockMgr::Initialize, then SetUpPartitions.
  void Initialize() override;

  u32 m_num_partitions = 0;
  u32 m_data_offset = 0;       // bus words of the image, every page with its spare words
  u32 m_data_offset_blks = 0;  // m_data_offset in blocks

 protected:
  // Count and offset, the header deselected, the partitions read, the data blocks kept
  // selected, the maps and the mark table.
  void SetUpPartitions();
  // Every device block outside the partitions' data (and the header) is deselected, then one
  // commit.
  void SelectDataBlocks();
  void LogValue(const char* format, u32 value);
  const char* File() const { return m_map.options().file; }

 private:
  Options m_opt;
};
