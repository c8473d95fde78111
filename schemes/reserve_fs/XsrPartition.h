// The XSR partitions of a job: up to 31 numbered parameter sets "Partition N ID", "Partition N
// Attribute", "Partition N Start" and "Partition N Length", read in that order until the first
// missing one, and the entries a partition page carries for them.
//
// The list ends at the first parameter the job does not define: the host's error report for it is
// caught and the partitions before it count as read; the log then shows how many were read and
// the last one. Entries take ID and attribute as given; with "Partition Table Format start size"
// nonzero, start and length are byte values and are turned into blocks (main bytes per block, the
// remainder dropped).
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "platform/types.h"
#include "schemes/reserve_fs/GBBM.h"

class XsrPartition {
 public:
  // How many entries the page gets.
  enum COUNT_E : u32 {
    COUNT_ONE_PLUS_NONZERO_STARTS,  // 1 + the partitions read with a nonzero Start
    COUNT_READ,                     // the partitions read
  };

  struct Options {
    const char* file = nullptr;  // the scheme's source file name, for its error reports
    COUNT_E count = COUNT_ONE_PLUS_NONZERO_STARTS;
  };

  static constexpr u32 MAX_PARTITIONS = GBBM::MAX_PART_ENTRIES;

  XsrPartition(BadBlockMgr& mgr, const Options& options);

  // Reads the partitions (InitializePartInfo). The count is never more than the partitions read
  // completely, so that no entry goes out without values.
  void Read();
  // The entry buffer from the host (error 545 when refused); Entries() is null before.
  void AllocateEntries();
  // Fills the entry buffer for the first Count() partitions; "Partition Table Format start size"
  // is required and read once per entry.
  void BuildEntries();

  u32 PartitionsRead() const { return m_read; }
  u32 Count() const { return m_partition_num; }
  const GBBM::PartEntry* Entries() const { return m_PartEntries.Get(); }

  u32 m_dwDevicePartitionID[MAX_PARTITIONS] = {};
  u32 m_dwDevicePartitionAttribute[MAX_PARTITIONS] = {};
  u32 m_dwDevicePartitionStart[MAX_PARTITIONS] = {};
  u32 m_dwDevicePartitionLength[MAX_PARTITIONS] = {};

 private:
  BadBlockMgr& m_mgr;
  Options m_opt;
  u32 m_read = 0;  // partitions read completely
  u8 m_partition_num = 0;
  bbm::HostArray<GBBM::PartEntry> m_PartEntries;
};
