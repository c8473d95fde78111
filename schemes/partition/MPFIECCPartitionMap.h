// The partition map of "MPF IECC" and "MPF - Davinci": up to sixteen QMP partitions, only each
// partition's first Length blocks programmed, every socket's bad blocks skipped inside the
// partition (blocks outside the partitions map to themselves). The scan is offered the table
// style with no table pages, a 64-entry mark table with one standard position, and the event log
// gets the partition table and the remapped blocks of every socket after each power-up.
#pragma once
#include "schemes/partition/QMPPartitionMap.h"

class MPFIECCPartitionMap : public QMPPartitionMap {
 public:
  // file: the scheme's source file name; banner: the set-up line (build date, time, the
  // scheme's own block parameter, debug level); block_param/block_default: that parameter.
  struct Scheme {
    const char* file;
    const char* banner;
    const char* block_param;
    u32 block_default;
    // PrintMappedBlocks: a bad block whose logical block stays on itself is listed as
    // "Not used" (debug level above 1 only) instead of mapped.
    bool unmoved_not_used;
  };

  MPFIECCPartitionMap(const BB_SCHEME_PARAMS& params, const Scheme& scheme);
  ~MPFIECCPartitionMap() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }

  // Partitions defined from 1 upwards: 1 + the highest index in use.
  u32 PartitionCount() const { return m_count; }
  u32 DebugLevel() const { return m_debug; }
  // The scheme's block parameter (on-chip ECC start, kernel block).
  u32 SchemeBlock() const { return m_block; }

  void MapBlocks();
  void PrintPartitionTable(u32 dut, u32 index);
  void PrintMappedBlocks(u32 dut);

 protected:
  // Partitions mapped one to one (a bad block is left out instead of skipped); none here.
  virtual bool OneToOne(u32 /*index*/) const { return false; }
  // A layout check of the scheme's own after the partition checks, before any selection.
  virtual void LayoutCheck() {}
  void Post(const char* format, ...) const;

 private:
  void ReadPartitions();
  // True when the DUT has no good block in the partition (it has failed then).
  bool MapOneToOne(u32 dut, u32 index);

  Scheme m_scheme;
  u32 m_count = 0;
  u32 m_debug = 1;
  u32 m_block = 0;
};
