// "Pantech Bad Block Management" (0x76): three fixed regions, each skip-mapping the image's
// blocks onto its own physical blocks, and an OKNFS system block in block 0.
//
// Regions (logical = physical numbering; N device blocks, 1024 .. 2048):
//   boot and DMSS   0 .. 383      the first "Boot and DMSS Size" logical blocks are mapped
//   data 1          384 .. 1023   the first "Data 1 Size" logical blocks are mapped
//   data 2          1024 ..       mapped up to NumBlocksProgGet(); "Data 2 Size" stay selected
// System block (16384 bytes, 32-bit numbers least significant byte first): the version text, the
// three partitions (start and size counted 16 per block) and per partition the list of the bad
// blocks its walk skipped, between two "OKNFS1S0" tags. It goes into block 0 pages 0 .. 7, each
// 2112-byte page as four 528-byte sectors of 512 data and 16 spare bytes: data and spare bytes
// 0 .. 7 with every 4-byte group reversed, spare bytes 8 .. 15 the RS-10/3 parity. In pages 0 and
// 1 the system-block bytes that would land on page bytes 2048 .. 2051 move to sector 0's spare
// bytes 0 .. 3.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class BBMgr_PantechH9_Skip : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBMgr_PantechH9_Skip() override;

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;

  // Per socket: system block, map and system pages. True: a socket failure asked to stop.
  bool BMPBufferGenerate();
  // The partition a physical block lies in.
  u32 getLogicalPartion(u32 block) const;

  static const char* const m_sBootDMSSSize;
  static const char* const m_sData1Size;
  static const char* const m_sData2Size;
  static const char* const m_nand_nfs_id;
  static const char* const m_OKNFS_SYS_VER;

  static constexpr u32 kSysBlockBytes = 16384;
  static constexpr u32 kSysPages = 8;
  static constexpr u32 kSysPageBytes = 2112;
  static constexpr u32 kListRoom = 507;  // entries between a list's count and its closing tag

  u32 m_Region1Start = 384;
  u32 m_Region2Start = 1024;
  u32 m_RegionEnd = 2047;
  u32 m_BootDMSSBlocks = 0;
  u32 m_Data1Blocks = 0;
  u32 m_Data2Blocks = 0;
  bbm::HostArrays<u32> m_pBlockMap;
  bbm::HostArrays<u8> m_pSysBlock;
  bbm::HostArrays<u8> m_pSysPages;
  u8* m_pCurSysBlock = nullptr;

 private:
  void init_system_block();
  void fill_h9_system_parameters();
  // Skip-maps the socket's three regions. True: the socket failed and the host asked to stop.
  bool MapBlocks(u32 d);
  // Appends block x 16 to partition p's list; false when the list is full.
  bool add_bad_block(u32 p, u32 block);
  void gen_nand_system_block_image(u32 d);
};
