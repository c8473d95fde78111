// Pieces of the i.MX skip schemes that keep boot structures or tables in the top blocks of each
// device.
//
//  - ImxTopBlockScheme: "Skip Bad Blocks" through per-DUT block maps: the image part (logical
//    blocks below dev - max bad) on the good blocks from block 0, and the last few logical blocks
//    of the device on that DUT's highest good blocks, top down (logical dev - 1 - m on the
//    (m + 1)-th highest good block). A DUT whose top blocks would take a block of its programmed
//    image part fails.
//  - ImxDpsScheme: the DPS block, the boot structure that the i.MX boot code reads from the first
//    pages of the last four logical blocks (signature B1 B1 0D 40). It is taken from the image
//    into the host's work space at set-up; for every new device set each DUT gets a copy in the
//    work space, patched after the scan: the first free block (logical dev - max - 4) at 52, the
//    bad-block count at 68, the block of each record in use (flag not 0xFF) as that DUT's
//    physical block, the scheme's fixed fields and the controller's check bytes of the sectors
//    the boot code reads. Structure offsets above 512 lie `structure_gap` bytes further in the
//    area (the first sector's spare and check bytes).
#pragma once
#include <array>
#include <span>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class ImxTopBlockScheme : public BBMgr_Skip {
 public:
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

  struct TopForm {
    const char* file;  // the scheme's source file name, for its error reports
    u32 top_blocks;    // logical blocks dev - top_blocks .. dev - 1 go top down
    const char*
        clash_text;  // event-log line of a DUT whose top blocks meet its image ("%d": socket)
  };

  ImxTopBlockScheme(const BB_SCHEME_PARAMS& p, const TopForm& form);

  using BBMgr_Skip::BlockNumTranslate;
  // The DUTs' maps; no block for a logical block beyond the device.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

  u32* Map(u32 dut) const { return m_BlockMap[dut]; }
  // DUT dut's block for a logical block; NO_BLOCK beyond the device or without a map.
  u32 MapAt(u32 dut, u32 logical) const {
    const u32* map = m_BlockMap[dut];
    return map != nullptr && logical < m_dev_blocks ? map[logical] : NO_BLOCK;
  }
  // Logical blocks of the image part: dev - max bad.
  u32 ImageBlocks() const {
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
  }

  u32 m_MainBytes;
  u32 m_SpareBytes;
  u32 m_PageBytes;
  u32 m_BlockBytes;

 protected:
  // Takes the maps the DUTs have not got yet (545 when the host refuses).
  void AllocateMaps();
  // Every DUT's map: no block, the image part by the skip walk, the top blocks top down. A DUT
  // whose top blocks find no good block or reach the block of logical image block last_image
  // (NO_BLOCK: no image block is programmed) fails with the clash line (READ). True when the
  // host answered 0 to such a report.
  bool MapBlocks(u32 last_image);

  TopForm m_top;
  bbm::HostArrays<u32> m_BlockMap;
};

class ImxDpsScheme : public ImxTopBlockScheme {
 public:
  static constexpr u32 kSignature = 0x400DB1B1;  // B1 B1 0D 40
  static constexpr u32 kRecords = 16;
  static constexpr u32 kRecordUnused = 0xFF;

  // A fixed 32-bit field written into every copy (little endian).
  struct Field {
    u32 offset;
    u32 value;
  };

  enum SELECT_E : u32 {
    // Every block set: the image part below dev - max - 4 and the four DPS blocks selected, the
    // blocks between them deselected.
    SELECT_EVERY_BLOCK,
    // Blocks dev - max - 3 .. dev - 5 deselected, dev - 3 .. dev - 1 selected; the others keep
    // the host's selection.
    SELECT_BETWEEN_AND_TOP,
  };

  struct DpsForm {
    TopForm top;
    u32 area_pages;     // pages of the DPS area (the first pages of the DPS blocks)
    u32 structure_gap;  // bytes the structure skips after its first 512 bytes
    SELECT_E select;
    std::span<const Field> fixed;           // further fields written into every copy
    void (*ecc)(u8* area, u32 page_bytes);  // check bytes of the patched copy
    const char* signature_log;              // event-log line of a missing signature (null: none)
    const char* signature_trace;            // debug trace of a missing signature (null: none)
  };

  struct Record {
    u32 flag;
    u32 block;
  };

  ImxDpsScheme(const BB_SCHEME_PARAMS& p, const DpsForm& form);

  // The base, then every DUT's copy refreshed from the image's DPS area.
  void NewDevicesNotify() override;

  u32 AreaBytes() const { return m_dps.area_pages * m_PageBytes; }
  // The image's DPS area and DUT dut's copy, in the work space.
  u8* Area() const { return m_WorkSpace; }
  u8* Copy(u32 dut) const;
  const std::array<Record, kRecords>& Records() const { return m_DpsRecord; }
  // Offset in the area of structure offset s.
  u32 StructureOffset(u32 s) const { return s > 512 ? s + m_dps.structure_gap : s; }
  u32 RecordOffset(u32 j) const { return StructureOffset(96 + 48 * j); }
  // Logical block of the first free block field: dev - max - 4.
  u32 FirstFreeLogical() const { return ImageBlocks() - 4; }

 protected:
  // The set-up steps after BadBlockMgr::Initialize: maps, selection, the DPS area from the image
  // (signature), its records.
  void DpsInitialize();
  void SelectBlocks();
  void FetchDps();
  void ReadRecords();
  // The base checks, the maps, and every DUT's patched copy. True: stop the job.
  bool DpsBadBlocksReadNotify(u32 last_image);
  void PatchCopy(u32 dut);
  // Pages of the DPS area in the DPS blocks: per DUT, that DUT's copy. False for other pages.
  bool DpsPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) const;

  DpsForm m_dps;
  std::array<Record, kRecords> m_DpsRecord{};
  u8* m_WorkSpace = nullptr;
};

namespace imxdps {
// Check bytes of the i.MX31 copy: 12 sectors of a quarter page each, the Hamming code of bytes
// 0 .. 511 at 518 .. 520 and of bytes 512 .. 514 at 521 .. 522, least significant byte first.
void Mx31Ecc(u8* area, u32 page_bytes);
// Check bytes of one 538-byte i.MX51 sector: the 8-bit BCH code of bytes 0 .. 523 at 524 .. 537.
void Mx51SectorEcc(u8* sector);
// Check bytes of the i.MX51 copy: Mx51SectorEcc of sectors 0 and 1.
void Mx51Ecc(u8* area, u32 page_bytes);
}  // namespace imxdps
