/*
 * Programs an i.MX28 boot layout whose DBBT pages are rebuilt for each DUT from its own bad
 * blocks. Initialize reads the settings, loads the DBBT header page from the image as a template
 * and prepares the partition map. After each bad-block read, BadBlocksReadNotify maps the blocks
 * and then builds the header and table pages, which PageDataGet later puts in place of the
 * image's. In the other direction, BB_InitialHandleBBMark resets the search state,
 * BB_TableQueryPage names the pages to read, BB_TableAnalyzeResult collects their entries in
 * m_BBInfo and BB_GetBadBlockInfo hands them out.
 */
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/IMX28_BCH.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX28_BBT";
constexpr u8 kDBBT[4] = {'D', 'B', 'B', 'T'};
constexpr u32 kFirstReadBlock = 4;  // the read-back looks at pages 0..4 of blocks 4..8
constexpr u32 kTablePage = 4;
}  // namespace

GMPFPartitionMap::Options BBMgr_GMPF_NFC_IMX28_BBT::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_NFC_IMX28_BBT";
  o.banner = false;
  o.end_check = PartitionMap::END_UNCHECKED;  // checked with its own line
  o.partition_error_lines = true;
  o.table_partition = TABLE_PARTITION_NONE;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.walk_stops_at_end = true;
  return o;
}

BBMgr_GMPF_NFC_IMX28_BBT::BBMgr_GMPF_NFC_IMX28_BBT(const BB_SCHEME_PARAMS& p)
    : GMPFPartitionMap(p, SchemeOptions()) {
  // 0xFF marks an unset signature; ReadImxSettings and BuildChipIdPage test the leading bytes for
  // it.
  m_Signature.fill(0xFF);
}

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT() {
  if (m_prog_api_p != nullptr) Post("IMX28 dtor %x", 0x40u);
}

// Does not return. If ExceptionRaise comes back, abort ends the process, so callers need no code
// for the failed case.
void BBMgr_GMPF_NFC_IMX28_BBT::Fail(u32 code, u16 line, const char* text) {
  if (code == ALG_ERR_ASSERT) ExcErrorMsg(code, line, kFile, text);
  m_prog_api_p->ExceptionRaise(code, line, kFile, text);
  std::abort();
}

// ---------------------------------------------------------------- set-up

void BBMgr_GMPF_NFC_IMX28_BBT::ReadImxSettings() {
  FlashProgAPI* api = m_prog_api_p;
  ReadDebugLevel();
  api->SFValueGet("iMX FW Starting Block #", &m_FwStart);
  api->SFValueGet("iMX FCB Copies", &m_FcbCopies);
  api->SFValueGet("iMX DBBT Create?", &m_DBBTCreate);
  api->SFValueGet("iMX DBBT Copies (if enabled)", &m_DBBTCopies);
  api->SFValueGet("iMX DBBT last partition included in DBBT", &m_DBBTLastPartition);
  api->SFValueGet("ChipID-Programming", &m_ChipIdProg);
  api->SFValueGet("ChipID-Sector", &m_ChipIdSector);
  char* text = nullptr;
  if (api->SFTextGet("SIGNATURE", &text) != 0 && text != nullptr) {
    // The copy is bounded by the array, and a shorter text leaves 0xFF behind it: "AB" gives 41 42
    // and then FF. No terminator is stored.
    const std::size_t n = strnlen(text, m_Signature.size());
    std::memcpy(m_Signature.data(), text, n);
    api->MemFree(text);
    // A signature text turns the chip-ID page on, even if the ChipID-Programming value was 0.
    m_ChipIdProg = 2;
  }
  if (m_Signature[0] != 0xFF)
    Post("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x", static_cast<int>(m_ChipIdSector),
         m_Signature[0], m_Signature[1], m_Signature[2], m_Signature[30]);
  Post("BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d", __DATE__,
       __TIME__, static_cast<int>(m_FwStart), m_FcbCopies, m_DBBTCopies, m_DBBTCreate,
       static_cast<int>(m_ChipIdProg), static_cast<int>(m_ChipIdSector),
       static_cast<int>(m_DebugLevel));
}

void BBMgr_GMPF_NFC_IMX28_BBT::Initialize() {
  // The settings come first because the image offset and the DBBT steps below depend on them.
  ReadImxSettings();
  BadBlockMgr::Initialize();
  for (u32 d = 0; d < 4; ++d) {
    m_TablePage[d].assign(m_page_sz_bytes, 0xFF);
    m_DBBTHeaderPage[d].assign(m_page_sz_bytes, 0xFF);
    m_DBBTTablePage[d].assign(m_page_sz_bytes, 0xFF);
  }
  // The load below writes m_page_total_bytes, while CreateDBBTPage copies m_page_sz_bytes, so the
  // buffer holds the larger of the two. Bytes the load does not reach stay 0xFF.
  m_ImageDBBTPage.assign(std::max(m_page_sz_bytes, m_page_total_bytes), 0xFF);
  if (m_DBBTCreate != 0) {
    // The template is page 0 of the first block after the FCB copies. With 4 copies, 64 pages per
    // block and 2112 bytes per page the offset is 4 * 64 * 2112 = 540672. The product is 64 bits
    // wide so that the range test below sees an overflow.
    const u64 offset = u64{m_FcbCopies} * m_pages_per_blk * m_page_total_bytes;
    dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::Initialize: loading %d bytes from offset %08X\n",
              static_cast<int>(m_page_total_bytes), static_cast<u32>(offset));
    u8* buf = m_ImageDBBTPage.data();
    if (offset > 0xFFFFFFFFu ||
        m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &buf, m_page_total_bytes) <
            m_page_total_bytes)
      Refuse(__LINE__, "ImageBufGet failed");
    // ImageBufGet may point buf at memory of its own instead of filling the given buffer; the page
    // is then copied over.
    if (buf != m_ImageDBBTPage.data())
      std::memmove(m_ImageDBBTPage.data(), buf, m_page_total_bytes);
    // The last header field that CreateDBBTPage writes occupies bytes 26..29, so a page needs at
    // least 30 bytes.
    if (m_page_sz_bytes < 26 + 4 || std::memcmp(m_ImageDBBTPage.data() + 14, kDBBT, 4) != 0)
      Refuse(__LINE__, "Image: DBBT signature incorrect");
  }
  // One byte per block, in which bit d stands for DUT d.
  m_BBInfo.assign(m_dev_blocks, 0);
  ReadPartitions();
  // The setting counts partitions from 1, and 0 means no limit: a value of 3 selects index 2,
  // which must be in use.
  if (m_DBBTLastPartition > m_map.Count() ||
      (m_DBBTLastPartition != 0 && !m_map.IsPartitionUsed(m_DBBTLastPartition - 1)))
    Refuse(__LINE__, "iMX DBBT last partition included in DBBT names no partition in use.");
  m_DBBTLastEnd = m_DBBTLastPartition == 0 ? 0 : m_map.End(m_DBBTLastPartition - 1);
  if (m_ChipIdProg != 0) {
    // The page comes from the host's image; a block outside the device has none.
    if (m_ChipIdSector >= m_dev_blocks) Refuse(__LINE__, "ChipID-Sector lies outside the device.");
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_ChipIdSector, true);
    Post("iMX28 - Enabled CHIP_ID Block: %d", static_cast<int>(m_ChipIdSector));
  }
  m_prog_api_p->BlockFlagsCommit();
  m_map.AllocateMaps();
  m_map.BuildMarkTable();
}

u32 BBMgr_GMPF_NFC_IMX28_BBT::NumBlocksProgGet() { return m_dev_blocks; }
u32 BBMgr_GMPF_NFC_IMX28_BBT::NumBlocksReadGet() { return m_dev_blocks; }

// ---------------------------------------------------------------- mapping and the DBBT

void BBMgr_GMPF_NFC_IMX28_BBT::MapBlocks() {
  // Both flags belong to one round of devices. The FCB has to be checked again before a chip-ID
  // page is generated, and the first DBBT page is reported again.
  m_FcbVerified = false;
  m_FirstReportDone = false;
  for (u32 d = 0; d < 4; ++d) {
    m_map.FillMap(d);
    u32* map = m_map.Map(d);
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const int dut = static_cast<int>(SocketNumChange(d + 1));
    bool failed = false;
    for (u32 j = 0; j < m_NumPartitions; ++j) {
      if (!m_map.IsPartitionUsed(j)) continue;
      const u32 count = m_map.CountBad(d, j);
      // The first two partitions fail only when no good block is left. Later ones may lose as many
      // blocks as they have spare: size 100 and length 95 allow 5 bad blocks, and the sixth fails
      // the DUT. The failed flag limits this to one message per DUT.
      if (!failed && j < 2 && count >= m_map.Size(j)) {
        bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough good blocks in partition %d on DUT%d \n",
                         static_cast<int>(j), dut);
        failed = true;
      } else if (!failed && j >= 2 && count > m_map.Size(j) - m_map.Length(j)) {
        bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough blocks in partition %d on DUT%d \n",
                         static_cast<int>(j), dut);
        failed = true;
      }
      m_map.ConsistencyCheck(j);
      // Partition 0, and partition 1 when a DBBT is created, are not shifted past bad blocks. The
      // DBBT tells of the bad blocks instead, so logical and physical numbers stay equal there.
      const bool keeps_bad = j == 0 || (j == 1 && m_DBBTCreate != 0);
      if (!keeps_bad) {
        m_map.Walk(d, j);
        continue;
      }
      // Kept in place: the boot-control area leaves it out per DUT; a firmware block would be
      // programmed over a bad block, so it gets no block and the DUT fails.
      for (u32 b = m_map.Start(j); b <= m_map.End(j) && map != nullptr; ++b) {
        if (!list.Has(b)) continue;
        if (m_DebugLevel != 0)
          Post("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", dut,
               static_cast<int>(j), static_cast<int>(b - m_map.Start(j)), static_cast<int>(b),
               static_cast<int>(b), static_cast<int>(m_map.End(j)));
        // Below m_FwStart the mapping stays as it is, because PageDataGet withholds the data of a
        // bad block there.
        if (b < m_FwStart) continue;
        map[b] = PartitionMap::NO_BLOCK;
        if (!failed)
          bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Bad firmware block %d in partition %d on DUT%d",
                           static_cast<int>(b), static_cast<int>(j), dut);
        failed = true;
      }
    }
  }
}

std::vector<u32> BBMgr_GMPF_NFC_IMX28_BBT::DBBTList(u32 dut) const {
  std::vector<u32> out;
  for (const auto& e : bbm::BadList::Of(*this, dut)) {
    const u32 b = e.dwBadBlk;
    // m_DBBTLastEnd is the last block included, and 0 lifts the limit. With a limit of 1000, bad
    // blocks 900, 12, 12 and 5000 come out as 12 and 900.
    if (b >= m_dev_blocks || (m_DBBTLastEnd != 0 && b > m_DBBTLastEnd)) continue;
    out.push_back(b);
  }
  // unique removes only neighbouring duplicates, so the sort must come first. The table page lists
  // the blocks in this order.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Swaps in place, and has to follow the checksum and the ECC, which are computed over the
// unswapped bytes.
void BBMgr_GMPF_NFC_IMX28_BBT::SwapIfX16(u8* page) {
  if (m_dev_word_bits == 16) bbm::bytes::SwapPairs(page, m_page_sz_bytes);
}

void BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() {
  if (m_DBBTCreate == 0) return;
  const auto t0 = std::chrono::steady_clock::now();
  // The encoder against the parity of an erased 512-byte chunk.
  static constexpr u8 kErased[6] = {0x08, 0x75, 0x8B, 0x58, 0xDB, 0x52};
  std::vector<u8> chunk(512, 0xFF);
  u8 parity[13];
  ecc::BCH_8bits_m13(chunk.data(), parity, 1);
  // Checks both ends of the 13 parity bytes, 0..2 and 10..12, before any page is encoded; a
  // mismatch stops the run.
  if (!std::equal(kErased, kErased + 3, parity) || !std::equal(kErased + 3, kErased + 6, parity + 10))
    Fail(ALG_ERR_DATA, __LINE__, "DBBT->ECC Generation error!");
  const u32 bytes = m_page_sz_bytes;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    const std::vector<u32> bad = DBBTList(d);
    const u32 n = static_cast<u32>(bad.size());
    const u32 listed = std::min(n, kMaxListed);
    u8* h = m_DBBTHeaderPage[d].data();
    // Each DUT starts from the image's header, so the fields not written below keep the image's
    // values.
    std::memcpy(h, m_ImageDBBTPage.data(), bytes);
    if (std::memcmp(h + 14, kDBBT, 4) != 0) Fail(ALG_ERR_DATA, __LINE__, "DBBT->ECC Signature error!");
    bbm::bytes::PutLe32(h + 22, n);
    // The number of 2048-byte units for the 4-byte entries, at least 1: 511 bad blocks give 2044 /
    // 2048 + 1 = 1, and 512 give 2.
    bbm::bytes::PutLe32(h + 26, (4 * n) / 2048 + 1);
    // The sum covers the 508 bytes from 14 to 521, both counts included, and is stored before them
    // in bytes 10..13. It must follow the counts and precede the encoding, whose parity covers it.
    bbm::bytes::PutLe32(h + 10, ecc::Imx28Checksum(h, 14, 508));
    const u32 chunks = ecc::EncodeImx28Page(h, bytes);
    if (!m_FirstReportDone && chunks != 0) {
      const u8* c = h + 10;
      // Data starts at byte 10, and each chunk is 512 data bytes plus 13 parity bytes. The first
      // parity is therefore at 522 and the next one 525 bytes on, at 1047.
      const u8* p = h + 522 + 525 * (chunks - 1);
      Post("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
           static_cast<int>(d), c[0], c[1], c[2], c[3], p[0], p[1], p[2], p[3], p[4], p[5], p[6],
           p[7], p[8], p[9], p[10], p[11], p[12]);
      m_FirstReportDone = true;
    }
    SwapIfX16(h);

    u8* t = m_DBBTTablePage[d].data();
    std::memset(t, 0x00, bytes);
    // Bytes 1..9 become 0xFF while byte 0 stays 0. The count follows at 14 and the entries from
    // 18, so the third bad block is at byte 26.
    std::memset(t + 1, 0xFF, 9);
    bbm::bytes::PutLe32(t + 14, n);
    for (u32 i = 0; i < listed; ++i) bbm::bytes::PutLe32(t + 18 + 4 * i, bad[i]);
    // Has to come before the encoding: in a 2048-byte page, byte 2048 lies among the data of the
    // fourth chunk, bytes 1585..2096, and counts towards its parity.
    if (m_page_size < bytes) t[m_page_size] = 0xFF;
    ecc::EncodeImx28Page(t, bytes);
    SwapIfX16(t);
    // Header and table hold the full count n even though only kMaxListed entries were written. An
    // active DUT with more bad blocks than that is failed.
    if (n > kMaxListed && (active & (1u << d)) != 0)
      bbm::FailSocketF(m_prog_api_p, d, 0, 1, "DBBT of DUT%d cannot list its %d bad blocks",
                       static_cast<int>(SocketNumChange(d + 1)), static_cast<int>(n));
  }
  dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n",
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - t0)
                                 .count()));
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BadBlocksReadNotify() {
  // True from the base ends the step before anything is mapped or built.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  // Mapping goes first because it resets the report flag that CreateDBBTPage uses.
  MapBlocks();
  CreateDBBTPage();
  if (m_DebugLevel > 1) {
    const u16 active = ::ActiveDUTMaskGet();
    for (u32 d = 4; d-- > 0;) {
      if ((active & (1u << d)) == 0) continue;
      for (u32 i = 0; i < m_NumPartitions; ++i) PrintPartitionTable(d, i);
    }
    for (u32 d = 4; d-- > 0;) PrintMappedBlocks(d);
  }
  return false;
}

// ---------------------------------------------------------------- page data

void BBMgr_GMPF_NFC_IMX28_BBT::CheckFcb(const u8* page) {
  // The last byte read is the parity byte at 524 + 511 = 1035.
  if (m_page_sz_bytes < 1036) return;
  const u32 sum = ecc::Imx28Checksum(page, 16, 508);
  // A checksum that does not match is not an error. It leaves m_FcbVerified false, and PageDataGet
  // then passes the chip-ID block through as it is in the image.
  if (sum != bbm::bytes::GetLe32(page + 12)) return;
  m_FcbVerified = true;
  Post("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.", 0, 0,
       m_page_sz_bytes, page[12], page[13], page[14], page[15]);
  // Each of the 512 bytes from 12 on has its own parity byte 512 places further: byte 12 is
  // checked against byte 524. Once the checksum has matched, a wrong parity byte stops the run.
  for (u32 i = 0; i < 512; ++i) {
    const u8 want = ecc::Imx28FcbParity(page[12 + i]);
    if (want == page[524 + i]) continue;
    Post("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", 0, 0, m_page_sz_bytes,
         want, page[524 + i]);
    Fail(ALG_ERR_DATA, __LINE__, "FCB ECC error in Image!");
  }
  Post("FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.", 0, 0,
       m_page_sz_bytes);
}

void BBMgr_GMPF_NFC_IMX28_BBT::BuildChipIdPage(u32 d, u8* page) {
  // Without a signature the page stays the plain copy of the image that the caller put there.
  if (m_Signature[0] == 0xFF && m_Signature[1] == 0xFF) return;
  std::memcpy(page, m_Signature.data(), 32);
  if (std::all_of(page, page + 32, [](u8 v) { return v == 0xFF; })) return;
  // Source 0..31 and target 10..41 overlap, hence memmove. The first 10 bytes are cleared only
  // after the move, since they still hold the start of the signature.
  std::memmove(page + 10, page, 32);
  std::memset(page, 0xFF, 10);
  Post("CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X",
       static_cast<int>(m_ChipIdSector), 0, 10, page[10], page[11], page[12], page[13]);
  ecc::EncodeImx28Page(page, m_page_sz_bytes);
  if (m_DebugLevel != 0 && d == 0) {
    const u8* p = page + 522;
    Post("CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
         static_cast<int>(m_ChipIdSector), 0, page[10], page[11], page[12], page[13], page[14],
         page[15], page[16], page[17], page[18], page[19], page[20], page[21], p[0], p[1], p[2],
         p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12]);
  }
  SwapIfX16(page);
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  const bool chip_id = m_ChipIdProg != 0 && block == m_ChipIdSector;
  if (chip_id) {
    // The host's window must hold the whole page.
    const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
    // May wrap when the offset lies before the window, but the test for that case comes earlier in
    // the condition. end_data_p points at the last byte, which is why 1 is added to the length.
    const u64 distance = offset - window.img_offset_lo;
    if (window.beg_data_p == nullptr || window.end_data_p < window.beg_data_p ||
        offset < window.img_offset_lo ||
        distance + m_page_sz_bytes >
            static_cast<u64>(window.end_data_p - window.beg_data_p) + 1)
      Fail(ALG_ERR_ASSERT, __LINE__, "assert failed: img_page_info.num_sectors == 1");
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  u8* image = data[0];

  if (block < m_FwStart) {
    if (block < m_FcbCopies) {
      if (block == 0 && page == 0) CheckFcb(image);
    } else if (m_DBBTCreate != 0 && (page == 0 || page == kTablePage)) {
      mode = DATA_MODE_PER_DUT;
      for (u32 d = 0; d < 4; ++d)
        data[d] = page == 0 ? m_DBBTHeaderPage[d].data() : m_DBBTTablePage[d].data();
    }
    for (u32 d = 0; d < 4; ++d) {
      if (!bbm::BadList::Of(*this, d).Has(block)) continue;
      // The first bad DUT switches a common page to per-DUT data, and all four pointers get the
      // image before one is dropped. A DBBT page is per DUT already and keeps its pointers.
      if (mode == DATA_MODE_COMMON) {
        mode = DATA_MODE_PER_DUT;
        for (u32 k = 0; k < 4; ++k) data[k] = image;
      }
      if (page == 0 && m_DebugLevel != 0)
        Post("PageDataGet-Device bad block igored DUT %x block: %x", d, block);
      data[d] = nullptr;
    }
  }

  // m_FcbVerified is set when page 0 of block 0 is requested, so that request has to come before
  // this one.
  if (chip_id && page == 0 && m_FcbVerified) {
    Post("CHIP-ID - blk: %d %d %x %x %x", static_cast<int>(block), static_cast<int>(page),
         image[0], image[1], image[2]);
    mode = DATA_MODE_PER_DUT;
    const u16 active = ::ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
      // BuildChipIdPage edits in place, so each DUT works on a copy and the image stays unchanged.
      // The read-back uses the same buffers.
      std::memcpy(m_TablePage[d].data(), image, m_page_sz_bytes);
      if ((active & (1u << d)) != 0) BuildChipIdPage(d, m_TablePage[d].data());
      data[d] = m_TablePage[d].data();
    }
  }
}

// ---------------------------------------------------------------- read-back

int BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark() {
  // -1 means no header found; each header adds one, so 0 already stands for one DUT.
  m_TableFoundIndex = -1;
  m_DBBTReadCount.fill(0);
  m_HeaderSeen.fill(false);
  m_TableSeen.fill(false);
  std::fill(m_BBInfo.begin(), m_BBInfo.end(), 0);
  return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int index, int& block, int& page) {
  // Five blocks of five pages give 25 reads. Index 7 is block 5, page 2, and 0 as the result ends
  // the pass.
  if (index < 0 || index > 24) return 0;
  block = index / 5 + static_cast<int>(kFirstReadBlock);
  page = index % 5;
  if (m_DebugLevel > 2) Post("TableQuery  pI, bchkI, pchkI  %d %d %d", index, block, page);
  return 1;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int index, u16* data[4]) {
  if (index == 0 && m_DebugLevel != 0)
    Post("Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X", index, static_cast<int>(m_dev_blocks),
         m_page_sz_bytes);
  if (index < 0 || index > 24 || data == nullptr) return false;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0 || data[d] == nullptr || m_TablePage[d].empty()) continue;
    u8* page = m_TablePage[d].data();
    BBTable_Flexmemcpy(page, reinterpret_cast<u8*>(data[d]), m_page_size + m_spare_size, 0);
    // Pages for 16-bit devices were swapped after encoding, so the bytes go back in order before
    // any field is read.
    if (m_dev_word_bits == 16) BBMgr_SwapEndian(page, 0, nullptr, 0);
    if (!m_HeaderSeen[d]) {
      if (std::memcmp(page + 14, kDBBT, 4) != 0) continue;
      m_HeaderSeen[d] = true;
      m_DBBTReadCount[d] = bbm::bytes::GetLe32(page + 22);
      ++m_TableFoundIndex;
      if (index < 5 && m_DebugLevel != 0)
        Post("DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x",
             static_cast<int>(d), index, 0, m_DBBTReadCount[d]);
      // The header page is done with here, so its own fields are not also tried as a table.
      continue;
    }
    // A table page has no signature; it is recognised by a count at byte 14 equal to the one in
    // the header. The header must therefore be read first, and the first match per DUT is taken.
    if (m_TableSeen[d] || bbm::bytes::GetLe32(page + 14) != m_DBBTReadCount[d]) continue;
    m_TableSeen[d] = true;
    Post("DBBT-Table found in Dut: %d  indx: %d  BB Count: %x", static_cast<int>(d), index,
         m_DBBTReadCount[d]);
    // The count comes from the device, so it is capped to keep the loop within the entries a page
    // can list.
    const u32 listed = std::min(m_DBBTReadCount[d], kMaxListed);
    for (u32 i = 0; i < listed; ++i) {
      const u32 b = bbm::bytes::GetLe32(page + 18 + 4 * i);
      // Also drops entries that name no block of this device, such as FFFFFFFF from erased bytes.
      if (b < m_dev_blocks) m_BBInfo[b] |= static_cast<u8>(1u << d);
    }
  }
  return true;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(u8* info) {
  // Without a header on any DUT there is nothing to report, and info is left untouched.
  if (info == nullptr || m_TableFoundIndex < 0) return false;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    // At least one header was found, so an active DUT without one is failed as part of a mixed
    // set.
    if ((active & (1u << d)) == 0 || m_HeaderSeen[d]) continue;
    bbm::FailSocketF(m_prog_api_p, d, 0x4242, 1, "Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x",
                     SocketNumChange(d + 1), 1u << d, static_cast<u32>(m_TableFoundIndex));
  }
  // info must have room for m_dev_blocks bytes. A value of 5 means the block is listed as bad on
  // DUTs 0 and 2.
  std::memcpy(info, m_BBInfo.data(), m_dev_blocks);
  return true;
}

BB_SCHEME_REGISTER(0x119, "Generic MPF NFC IMX28 BBT", kFile,
                   &BadBlockMgr::New<BBMgr_GMPF_NFC_IMX28_BBT>);
