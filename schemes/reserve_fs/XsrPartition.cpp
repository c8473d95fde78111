#include "schemes/reserve_fs/XsrPartition.h"

#include <algorithm>
#include <cstdio>

#include "platform/ProgAPI.h"
#include "platform/debug.h"

namespace {
const char kFormatStartSize[] = "Partition Table Format start size";
}  // namespace

XsrPartition::XsrPartition(BadBlockMgr& mgr, const Options& options) : m_mgr(mgr), m_opt(options) {}

void XsrPartition::Read() {
  static const char* const kWhat[4] = {"ID", "Attribute", "Start", "Length"};
  u32* const values[4] = {m_dwDevicePartitionID, m_dwDevicePartitionAttribute,
                          m_dwDevicePartitionStart, m_dwDevicePartitionLength};
  m_read = 0;
  try {
    for (u32 n = 1; n <= MAX_PARTITIONS; ++n) {
      for (u32 f = 0; f < 4; ++f) {
        char name[48];
        std::snprintf(name, sizeof name, "Partition %u %s", static_cast<unsigned>(n), kWhat[f]);
        m_mgr.SFValueGetPrivate(name, &values[f][n - 1], __LINE__, m_opt.file);
      }
      dbgprintf(
          "m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
          "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
          static_cast<int>(n - 1), m_dwDevicePartitionID[n - 1],
          m_dwDevicePartitionAttribute[n - 1], m_dwDevicePartitionStart[n - 1],
          m_dwDevicePartitionLength[n - 1]);
      m_read = n;
    }
  } catch (const HostError&) {
    // The first missing parameter ends the list.
    char text[200];
    FlashProgAPI* api = m_mgr.m_prog_api_p;
    std::snprintf(text, sizeof text, "Partition info number is %d \n", static_cast<int>(m_read));
    api->EvtLogPost(text);
    // With no partition read there is none to show: zeros.
    const u32 last = m_read == 0 ? 0 : m_read - 1;
    const bool any = m_read != 0;
    std::snprintf(text, sizeof text,
                  "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, "
                  "m_Length = %4X, \n",
                  static_cast<int>(m_read), any ? m_dwDevicePartitionID[last] : 0u,
                  any ? m_dwDevicePartitionAttribute[last] : 0u,
                  any ? m_dwDevicePartitionStart[last] : 0u,
                  any ? m_dwDevicePartitionLength[last] : 0u);
    api->EvtLogPost(text);
  }
  u32 count = m_read;
  if (m_opt.count == COUNT_ONE_PLUS_NONZERO_STARTS) {
    count = 1;
    for (u32 i = 0; i < m_read; ++i) count += m_dwDevicePartitionStart[i] != 0 ? 1 : 0;
  }
  // Never more entries than partitions read: partition 1 away from 0, or all 31 read with nonzero
  // starts, would give one entry without values.
  m_partition_num = static_cast<u8>(std::min(count, m_read));
  dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

void XsrPartition::AllocateEntries() {
  if (m_PartEntries.Empty())
    m_PartEntries.AllocateOrRaise(m_mgr.m_prog_api_p, MAX_PARTITIONS,
                                  "Cannot allocate the partition entries", m_opt.file, __LINE__);
}

void XsrPartition::BuildEntries() {
  AllocateEntries();
  const u32 block_bytes = m_mgr.m_pages_per_blk * m_mgr.m_mainarea_sz_bytes;
  for (u32 i = 0; i < m_partition_num; ++i) {
    u32 in_bytes = 0;
    m_mgr.SFValueGetPrivate(kFormatStartSize, &in_bytes, __LINE__, m_opt.file);
    GBBM::PartEntry& e = m_PartEntries[i];
    e.id = m_dwDevicePartitionID[i];
    e.attribute = m_dwDevicePartitionAttribute[i];
    e.start = m_dwDevicePartitionStart[i];
    e.length = m_dwDevicePartitionLength[i];
    if (in_bytes != 0 && block_bytes != 0) {
      e.start /= block_bytes;
      e.length /= block_bytes;
    }
  }
}
