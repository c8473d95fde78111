// StdNand: the power-up bad-block scan (mark pages, special-mark tables, the scheme's page-check
// and table passes), the feeding of the bad-block manager, and the check of the image's own marks.
#include <cstdio>
#include <cstring>

#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

namespace {

constexpr u8 kCmdReset = 0xFF;
constexpr u8 kCmdRead = 0x00;
constexpr u8 kCmdReadConfirm = 0x30;
// Small-page devices reach the spare area through this separate command, so their column counts
// from the start of the spare. Large-page devices use the plain read and add the main-area size to
// the column.
constexpr u8 kCmdReadSpare = 0x50;

constexpr int kSktStateActive = 1;

// Starts the read of page p of block b for a scan pass and leaves the data port ready; false,
// after the pass's trace, when the address phase or the busy wait failed.
bool StartScanRead(StdNand& n, bool largePage, u32 b, u32 dieBlock[4], u32 p,
                   const char* large_text, const char* small_text) {
  // The small-page branch has no confirm command, busy wait or delay of its own here, so success
  // rests on BlkAddSet's result alone.
  if (!largePage) {
    if (n.BlkAddSet(kCmdRead, true, b, dieBlock, p, n.m_read_timeout, false) == 0) return true;
    zr_printf("%s", small_text);
    return false;
  }
  if (n.BlkAddSet(kCmdRead, false, b, dieBlock, p, n.m_read_timeout, false) != 0) {
    zr_printf("%s", large_text);
    return false;
  }
  // On large pages the address phase only selects the page; the confirm command starts the
  // transfer into the page register. The busy wait must therefore follow it, and no data may be
  // taken before that wait succeeds.
  n.CmdCycle(kCmdReadConfirm);
  if (n.BusyWait(static_cast<int>(n.m_read_timeout), AlgorithmTypes::READ,
                 static_cast<int>(n.DeviceAddrCompute(b, p)), true) != 0) {
    zr_printf("BusyWait(m_read_timeout, READ, addr) != 0\n");
    return false;
  }
  // A read command without address or confirm turns a device that was showing its status back to
  // data output, so the port reads that follow deliver page content from the addressed column.
  n.CmdCycle(kCmdRead);
  platform::DelayLoop(10);
  return true;
}

// dev_flags: pages that carry a block's bad-block mark, in the order they are counted.
struct MarkPageBit {
  u32 bit;
  // With 64 pages per block, 2 gives page 62 and 1 gives page 63. page_index is ignored for such
  // entries.
  int page_from_end;  // -1: counted from the start (page_index), else pages before the end
  int page_index;
};
constexpr MarkPageBit kMarkPageBits[] = {
    {0x40, -1, 0},
    {0x2000, -1, 1},
    {0x20, 2, 0},
    {0x10, 1, 0},
};
constexpr u32 kMarkPageMask = 0x40 | 0x2000 | 0x20 | 0x10;

// Mark-page choice, computed on first use. A build serves one device, so the choice never
// changes; the key only guards against a different geometry.
struct MarkPageCache {
  bool valid = false;
  u32 dev_flags = 0;
  u32 pages_per_block = 0;
  int count = 0;
  int pages[4] = {0, 0, 0, 0};
};
MarkPageCache g_mark_pages;

// The returned reference points at the one shared cache object, so a later call with another key
// or geometry overwrites what an earlier caller holds. Example: flags 0x40 and 0x20 with 64 pages
// per block give count 2 and pages 0, 62.
const MarkPageCache& MarkPagesFor(u32 dev_flags, u32 pages_per_block) {
  MarkPageCache& c = g_mark_pages;
  // Other dev_flags bits are stripped first, so they neither affect the choice nor force a
  // recomputation.
  const u32 key = dev_flags & kMarkPageMask;
  if (c.valid && c.dev_flags == key && c.pages_per_block == pages_per_block) return c;
  // Clearing the whole object puts count back to 0, which the append below relies on. The four
  // slots in pages match the four table rows, so a new row needs a larger array and a wider
  // kMarkPageMask.
  c = MarkPageCache{};
  c.valid = true;
  c.dev_flags = key;
  c.pages_per_block = pages_per_block;
  for (const MarkPageBit& m : kMarkPageBits) {
    if ((key & m.bit) == 0) continue;
    c.pages[c.count++] = m.page_from_end < 0
                             ? m.page_index
                             : static_cast<int>(pages_per_block) - m.page_from_end;
  }
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mark pages

int StdNand::GetBBMarkPages(int /*block*/) {
  const MarkPageCache& c = MarkPagesFor(m_pDevParms->dev_flags, m_PagesPerBlock);
  // Without a mark-page flag two pages are examined. GetRealBBMarkPage then returns the index
  // itself, so they are pages 0 and 1; both methods have to keep the same fallback.
  return c.count == 0 ? 2 : c.count;
}

int StdNand::GetRealBBMarkPage(int /*block*/, int index) {
  const MarkPageCache& c = MarkPagesFor(m_pDevParms->dev_flags, m_PagesPerBlock);
  if (c.count == 0) return index;
  // An index outside the list is only traced, and the index comes back as the page number. Callers
  // stay in range by looping up to GetBBMarkPages.
  if (index < 0 || index >= c.count) {
    zr_printf("GetRealBBMarkPage non right condition met!\n");
    return index;
  }
  return c.pages[index];
}

// ---------------------------------------------------------------------------------------------
// Scan bytes

bool StdNand::IsBlockBad(u32 dut, u32 block) {
  if (block >= m_DevBlocks)
    RaiseError(ALG_ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
  // Each table byte describes one block, with bit n standing for DUT n counted from 0. A value of
  // 0x05 means the block is bad on DUTs 0 and 2 and good on the others.
  return ((m_PrimaryBadBlockInfo_p[block] >> dut) & 1) != 0;
}

// Merges the manager's per-DUT lists into the scan table. Bits are only ORed in, so marks found by
// the scan survive and a block listed twice does no harm. Inactive DUTs and DUTs without a list
// are left out.
void StdNand::AddNewBadBlocksToTable(u8* info) {
  if (info == nullptr || m_pNewBadBlkCount == nullptr || m_pNewBadBlkList == nullptr) return;
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (u32 n = 0; n < 4; ++n) {
    if (((active >> n) & 1) == 0 || m_pNewBadBlkList[n] == nullptr) continue;
    for (int i = 0; i < m_pNewBadBlkCount[n]; ++i) {
      const u32 b = m_pNewBadBlkList[n][i];
      if (b < m_DevBlocks) info[b] |= static_cast<u8>(1u << n);  // blocks beyond the device: skipped
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Special-mark compare: the spare area is addressed; each table entry reads one bus word.

u16 StdNand::SpecialBBmarkCompare(u16* table) {
  // Returns one bit per DUT with a bad mark. The caller must already have addressed the spare area
  // at column 0. Outside flag mode it must also have loaded the compare data register, because
  // only flag mode loads an expected value here.
  FlashProgAPI* api = m_pFlashProgAPI;
  // Each table entry may load its own mask, so the caller's mask is kept and put back at the end.
  // The compare data register is not preserved; it is left at all ones.
  const u16 savedMask = *m_pCompMaskReg;
  u32 flagType = 0;
  const bool flagMode = api->SFValueGet("Bad Block Flag Type", &flagType) != 0 && flagType != 0;
  if (flagMode) {
    u32 flag = 0;
    if (api->SFValueGet("Special BB flag", &flag) == 0)
      RaiseError(ALG_ERR_DATA, __LINE__, "Cannot find Special BB mark");
    *m_pCompDataReg = static_cast<u16>(flag);
  }
  // Sockets are numbered opposite to the DUT bits: socket 4 belongs to bit 0 and socket 1 to bit
  // 3.
  u16 activeSockets = 0;
  if (flagMode)
    for (int d = 0; d < 4; ++d)
      if (api->SocketStateGet(4 - d) == kSktStateActive) activeSockets |= static_cast<u16>(1u << d);

  // The position argument goes unused because each access to the data port moves on to the next
  // word. The evaluation must therefore call this for the entries in table order.
  auto read = [&](u32 /*pos*/, u16 code) -> u16 {
    // An entry without bits to check still consumes its bus word; skipping that read would shift
    // the later entries onto the wrong spare words.
    const u16 bits = BadBlockMgr::SpecialBBmarkBits(code);
    if (bits == 0) {
      (void)static_cast<u16>(*m_pNandAPI->m_pDataReg);
      return 0;
    }
    *m_pCompMaskReg = static_cast<u16>(~bits);
    // Set mask bits are ignored by the compare, hence the inverted code bits in the mask. The low
    // four bits of the port then show which DUTs differ.
    const u16 mismatch = static_cast<u16>(*m_pNandAPI->m_pDataReg & 0xF);
    if (!flagMode) return mismatch;
    // In flag mode a match means bad, so the mismatch bits are inverted and limited to active
    // sockets. Example: mismatch 0001 with active 0011 gives 0010. Without the limit an idle
    // socket could be reported as marked.
    return static_cast<u16>(~mismatch & 0xF & activeSockets);
  };
  const u16 result = BadBlockMgr::SpecialBBmarkEvaluate(table, read);
  *m_pCompMaskReg = savedMask;
  *m_pCompDataReg = static_cast<u16>(0xFFFF);
  return result;
}

// ---------------------------------------------------------------------------------------------
// The scan

namespace {
// Every way out of the scan leaves the compare mask as the bus expects it and tells the host the
// scan is over.
struct ScanExit {
  StdNand* alg;
  // Being a destructor, it covers the early returns and an exception passing through, so the host
  // is not left waiting on the false set at the start of the scan.
  ~ScanExit() {
    *alg->m_pCompMaskReg = alg->m_usDataMask;
    alg->m_pFlashProgAPI->BBScanDoneSet(true);
  }
};
}  // namespace

// For each block the manager names the pages, the expected words and the masks, and then judges
// the raw compare results. The verdicts stay in the manager, where BadBlockMemUpdate fetches them;
// the return value is 0 however the pass ended.
int StdNand::ScanPageCheck(u32 dies, int& count) {
  FlashProgAPI* api = m_pFlashProgAPI;
  // Two bytes are reserved per bus word on 8-bit devices too, because the compare registers are
  // handled as 16-bit values.
  const u32 bytes = m_PageWords * 2;
  u16* expect = static_cast<u16*>(api->MemAlloc(bytes));
  if (expect == nullptr) RaiseError(ALG_ERR_GENERAL, __LINE__, "NO enough memory for pcompdata\n");
  u16* mask = static_cast<u16*>(api->MemAlloc(bytes));
  if (mask == nullptr) {
    // The guard below exists only once all three buffers are there, so a failure before that point
    // has to release the earlier ones by hand.
    api->MemFree(expect);
    RaiseError(ALG_ERR_GENERAL, __LINE__, "NO enough memory for pcompmask\n");
  }
  u16* result = static_cast<u16*>(api->MemAlloc(bytes));
  if (result == nullptr) {
    api->MemFree(expect);
    api->MemFree(mask);
    RaiseError(ALG_ERR_GENERAL, __LINE__, "NO enough memory for pcompresult\n");
  }
  struct Bufs {
    FlashProgAPI* api;
    u16* p[3];
    ~Bufs() { for (u16* b : p) api->MemFree(b); }
  } bufs{api, {expect, mask, result}};

  std::memset(expect, 0xFF, bytes);
  std::memset(mask, 0, bytes);
  bool going = true;
  const bool largePage = LargePage();
  for (u32 d = 0; d < dies && going; ++d) {
    SwitchToDie(d, nullptr);
    // die_last_blk is inclusive; the additional test against m_DevBlocks cuts off a die range that
    // reaches past the device.
    for (u32 b = m_pDieInfo[d].die_first_blk;
         b <= m_pDieInfo[d].die_last_blk && b < m_DevBlocks && going; ++b) {
      if (!m_bCloseSafetyID) {
        if (m_pDevParms->cmd_flags & 0x20000) CEPulse();
        char text[128];
        std::snprintf(text, sizeof text,
                      "StdNand::BadBlockMemUpdate() BBMARK_PAGECHECK: ID read failed at blk=%d on "
                      "socket(s): ",
                      static_cast<int>(b));
        if (!IDCheckNoDieSwitch(text)) {
          // The break leaves only the block loop; clearing going also ends the die loop.
          going = false;
          break;
        }
      }
      u32 dieBlock[4] = {b, b, b, b};
      BlockNumTranslate(b, nullptr, dieBlock, nullptr);
      for (int j = 0; j < static_cast<int>(m_PagesPerBlock) &&
                      j < m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
           ++j) {
        int page = 0;
        m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(b), page, expect, mask);
        const u32 p = static_cast<u32>(page);
        // A failed read abandons the remaining pages of this block only, and the pass carries on
        // with the next block.
        if (!StartScanRead(*this, largePage, b, dieBlock, p,
                           "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                           "checkpageindex, m_read_timeout) != 0\n",
                           "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, "
                           "checkpageindex, m_read_timeout) != 0\n"))
          break;
        // Mask and expected word have to be in the registers before the port is read, because that
        // read both fetches the word and yields its compare result.
        for (u32 k = 0; k < m_PageWords; ++k) {
          *m_pCompMaskReg = mask[k];
          *m_pCompDataReg = expect[k];
          result[k] = *m_pNandAPI->m_pDataReg;
        }
        const u16 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(b), result);
        // The low byte of the verdict counts the page as a hit; the high byte holds DUTs for which
        // the pass must stop. Example: 0x0102 is counted, and it ends the scan if DUT 0 is active.
        if ((r & 0xFF) != 0) ++count;
        if (((r >> 8) & LM_Phapi::ActiveDUTMaskGet()) != 0) {
          going = false;
          break;
        }
      }
    }
  }
  SwitchToDie(0, nullptr);
  return 0;
}

int StdNand::ScanTable() {
  FlashProgAPI* api = m_pFlashProgAPI;
  const u32 bytes = m_PageWords * 2;
  u16* buf[4] = {nullptr, nullptr, nullptr, nullptr};
  // The guard is set up before the allocations and sees the array itself, so buffers already
  // obtained are released when a later one fails.
  struct Bufs {
    FlashProgAPI* api;
    u16** p;
    ~Bufs() { for (int i = 0; i < 4; ++i) api->MemFree(p[i]); }
  } bufs{api, buf};
  for (int i = 0; i < 4; ++i) {
    buf[i] = static_cast<u16*>(api->MemAlloc(bytes));
    if (buf[i] == nullptr) RaiseError(ALG_ERR_GENERAL, __LINE__, "No enough memory allocated\n");
  }
  vreg16_p result[4];
  for (int i = 0; i < 4; ++i)
    result[i] = vreg16_p(api->HWAddrGet(static_cast<HW_ADDR_E>(HWADDR_DUT0_RESULT + i)));

  const bool largePage = LargePage();
  const u32 limit = m_PagesPerBlock * m_DevBlocks;
  // The manager's page count is asked for on every round, so a change made while a page is
  // analysed takes effect at once. The device's total page count is the upper bound.
  for (u32 i = 0; i < limit && static_cast<int>(i) < m_bb_mgr_p->BB_TableGetNumPages(); ++i) {
    int block = 0;
    int page = 0;
    m_bb_mgr_p->BB_TableQueryPage(static_cast<int>(i), block, page);
    const u32 b = static_cast<u32>(block);
    const u32 p = static_cast<u32>(page);
    if (b >= m_DevBlocks || p >= m_PagesPerBlock) break;  // no such page on the device
    u32 dieBlock[4] = {b, b, b, b};
    u32 dieIndex[4] = {0, 0, 0, 0};
    BlockNumTranslate(b, nullptr, dieBlock, dieIndex);
    // The die of the first DUT's translation is selected for the whole gang.
    SwitchToDie(dieIndex[0], nullptr);
    if (!m_bCloseSafetyID) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "StdNand::BadBlockMemUpdate() BBMARK_TABLE : ID read failed at pageindex=%d "
                    "on socket(s): ",
                    static_cast<int>(i));
      if (!IDCheckNoDieSwitch(text)) break;
      // The die is selected again after the ID check, so that the read below starts on the die
      // that holds the table page.
      SwitchToDie(dieIndex[0], nullptr);
    }
    if (!StartScanRead(*this, largePage, b, dieBlock, p,
                       "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                       "checkpageindex, m_read_timeout) != 0\n",
                       "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, "
                       "checkpage, m_read_timeout) != 0\n"))
      break;
    // The data port read clocks one word out of the devices, and only then do the result registers
    // hold each DUT's own value. Its return value is not needed, but the access is.
    for (u32 k = 0; k < m_PageWords; ++k) {
      (void)static_cast<u16>(*m_pNandAPI->m_pDataReg);
      for (int d = 0; d < 4; ++d) buf[d][k] = *result[d];
    }
    if (!m_bb_mgr_p->BB_TableAnalyzeResult(static_cast<int>(i), buf)) break;
  }
  SwitchToDie(0, nullptr);
  return 0;
}

// Fills info with one byte of DUT bits per block and returns 0, or 1 on failure. The scheme's own
// pass runs first if detection is on; the scan of the mark pages runs when that pass did not
// supply the table.
int StdNand::BadBlockMemUpdate(u8* info) {
  FlashProgAPI* api = m_pFlashProgAPI;
  const DEVPARMS* parms = m_pDevParms;
  const bool byteSwap = api->HostOptionGet(HOST_OPT_BYTE_SWAP);
  api->BBScanDoneSet(false);
  ScanExit exitGuard{this};
  platform::DelayLoop(5000);
  if (ResetDevice() != 0) return 1;
  SetChipECC(0);
  m_bb_mgr_p->BB_InitialHandleBBMark();
  int count = 0;
  const u32 dies = DieNumGet();

  bool markScan = true;
  // Detection 0 goes straight to the mark pages. With 1, a scheme pass that yields no table is an
  // error; above 1, it falls back to the mark pages.
  if (m_BBDetection != 0) {
    CESet(PIN_LEVEL_LOW);
    if (m_BBMarkStyle == BBMARK_TABLE)
      ScanTable();
    else if (m_BBMarkStyle == BBMARK_PAGECHECK)
      ScanPageCheck(dies, count);
    if (m_BBMarkStyle != BBMARK_DEFAULT) {
      if (LM_Phapi::ActiveDUTMaskGet() == 0) {
        zr_printf("No active sockets left!\n");
        return 1;
      }
      if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
        zr_printf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        markScan = false;
      } else if (m_BBDetection > 1) {
        Post2EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
        // The scheme pass may have stopped in the middle of a page, so the devices are reset
        // before the fallback scan addresses them.
        if (ResetDevice() != 0) return 1;
      } else {
        Post2EvtLog("BB mark style As error met\n");
        MisCompare(BBCHECK, static_cast<u8>(LM_Phapi::ActiveDUTMaskGet()), 0, 0);
        return 1;
      }
    }
  }

  int result = 0;
  if (markScan) {
    const bool bus16 = m_DataWidth == 16;
    const bool special = m_bb_mgr_p->HasSpecialBBmark();
    const bool largePage = LargePage();
    // With this flag a mark of zeros means bad. The expected word becomes 0 and a match, not a
    // mismatch, marks the block.
    const bool markZeroBad = (parms->dev_flags & 0x80) != 0;
    CESet(PIN_LEVEL_LOW);
    for (u32 d = 0; d < dies; ++d) {
      SwitchToDie(d, nullptr);
      for (u32 b = m_pDieInfo[d].die_first_blk; b <= m_pDieInfo[d].die_last_blk && b < m_DevBlocks;
           ++b) {
        // Safety ID check before the block.
        if ((parms->dev_flags & 0x2) && count != 0) {
          // On devices with this flag, a hit since the last check lets the ID check be skipped for
          // one block. Clearing count brings the check back for the following block unless that
          // skipped block adds another hit.
          count = 0;
        } else if (!m_bCloseSafetyID) {
          char text[112];
          std::snprintf(text, sizeof text,
                        "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                        static_cast<int>(b));
          if (!IDCheckNoDieSwitch(text)) return 1;
        }
        const u16 active = LM_Phapi::ActiveDUTMaskGet();
        u32 dieBlock[4] = {b, b, b, b};
        BlockNumTranslate(b, nullptr, dieBlock, nullptr);

        u8 bits = 0;
        const int markPages = GetBBMarkPages(static_cast<int>(b));
        for (int j = 0; j < markPages; ++j) {
          const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), j));
          // A special table is walked from the first spare word, the default mark sits at its own
          // offset. Example: 2048 main words and offset 5 give column 2053 on a large page and 5
          // on a small one.
          u32 column = special ? 0 : m_BadBlkmarkOffset;
          if (largePage) column += m_MainWords;
          if (parms->timing_flags & 0x40) {
            CEPulse();
            CmdCycle(kCmdReset);
            if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true) != 0) return 1;
          }
          CmdCycle(largePage ? kCmdRead : kCmdReadSpare);
          if (parms->cmd_flags & 0x10000) CEPulse();
          AddrCyclesSend(dieBlock, page, column, false);
          if (largePage) CmdCycle(kCmdReadConfirm);
          const u32 addr = DeviceAddrCompute(dieBlock[0], page) + column;
          if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(addr), true) != 0) {
            // A timeout drops the remaining mark pages of this block but not the scan. The failure
            // is kept in result, while info still receives the bits collected so far.
            result = 1;
            break;
          }
          platform::DelayLoop(10);
          if (largePage) {
            CmdCycle(kCmdRead);
            if (parms->cmd_flags & 0x10) CmdCycle(kCmdReadConfirm);
          } else {
            CmdCycle(kCmdReadSpare);
          }

          u16 cmpMask = m_BBMarkCompMask;
          // On a 16-bit bus with 8-bit marks only one byte counts. 0x00FF ignores the low byte,
          // and 0xFF00 ignores the high byte when the host swaps bytes.
          if (bus16 && m_bUse8BitBadBlockMarking) cmpMask = byteSwap ? 0xFF00 : 0x00FF;
          *m_pCompMaskReg = cmpMask;
          *m_pCompDataReg = markZeroBad ? static_cast<u16>(0) : static_cast<u16>(0xFFFF);

          u8 marked;
          if (special) {
            marked = static_cast<u8>(SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark()));
          } else if (bus16 && m_MainWords < 1024) {
            marked = static_cast<u8>(SpecialBBmarkCompare(default_BBmark_16bitsmallpage));
          } else {
            const u8 mismatch = static_cast<u8>(*m_pNandAPI->m_pDataReg & 0xF);
            // Example for zero marks: active 0xF and mismatch 0xE leave 0x1, so only DUT 0 is
            // marked. Masking with active keeps an idle socket from counting as a match.
            marked = markZeroBad ? static_cast<u8>(active & ~mismatch & 0xF) : mismatch;
          }
          *m_pCompMaskReg = m_usDataMask;
          bits |= marked;
          if (marked != 0) {
            ++count;
            u16 values[4];
            GetDutsValue(values);
            for (int n = 0; n < 4; ++n) {
              if (((marked >> n) & 1) == 0) continue;
              const u16 v = m_DataWidth == 8 ? static_cast<u16>(values[n] & 0xFF) : values[n];
              if (v != 0)
                zr_printf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                          v, static_cast<int>(b), static_cast<int>(page), n + 1);
            }
          }
        }
        // This must wait until every mark page has been read; programming inside the page loop
        // would change the marks still to be examined.
        if (m_bFill00InitialBB && bits != 0) Fill00MarkPages(b, dieBlock, bits);
        info[b] = bits;
      }
      SetDutsState(0xFF);
    }
  }
  if (ResetDevice() != 0) result = 1;
  return result;
}

// Programs zeros over the full mark pages of one block, one DUT at a time, so that DUTs where the
// block is good keep their content.
void StdNand::Fill00MarkPages(u32 block, u32 dieBlock[4], u8 duts) {
  FlashProgAPI* api = m_pFlashProgAPI;
  u8* zeros = static_cast<u8*>(api->MemAlloc(m_PageBytes));
  if (zeros == nullptr) RaiseError(ALG_ERR_NO_MEMORY, __LINE__, "No memory for the zero fill page");
  std::memset(zeros, 0, m_PageBytes);
  struct Buf {
    FlashProgAPI* api;
    u8* p;
    ~Buf() { api->MemFree(p); }
  } guard{api, zeros};
  const int markPages = GetBBMarkPages(static_cast<int>(block));
  for (int n = 0; n < 4; ++n) {
    if (((duts >> n) & 1) == 0) continue;
    for (int j = 0; j < markPages; ++j)
      PageProgramDut(n, block, dieBlock,
                     static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), j)), zeros,
                     m_PageWords);
  }
}

// ---------------------------------------------------------------------------------------------
// Manager feeding after the power-up scan

void StdNand::PowerUpScanAndFeed() {
  if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
    RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling BadBlockMemUpdate");
  m_NewBadBlkStatus = m_bb_mgr_p->GetBlocksToMarkBad(m_pNewBadBlkCount, m_pNewBadBlkList,
                                                     m_pBBMarkPageBuf, &m_NewBadBlkPages);
  if (m_NewBadBlkStatus != 2) {
    if (m_pScanBadBlockCopy != nullptr)
      RaiseError(ALG_ERR_GENERAL, __LINE__, "Memory Leak Detected");
    // The copy is taken before the manager's new blocks are merged, so it holds the scan result
    // alone.
    m_pScanBadBlockCopy = new u8[m_DevBlocks];
    std::memcpy(m_pScanBadBlockCopy, m_PrimaryBadBlockInfo_p, m_DevBlocks);
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
  }
  // The order matters: the manager hears of the new devices first, then receives the bad blocks
  // one by one, and only afterwards writes its view back into the table and posts it.
  m_bb_mgr_p->NewDevicesNotify();
  for (u32 b = 0; b < m_DevBlocks; ++b) {
    const u8 v = m_PrimaryBadBlockInfo_p[b];
    if (v != 0 && m_bb_mgr_p->ReportBadBlock(v, b) != 0)
      RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ReportBadBlock");
  }
  m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
  m_bb_mgr_p->PostBadBlockInfo();
  if (m_bb_mgr_p->BadBlocksReadNotify())
    RaiseError(ALG_ERR_GENERAL, __LINE__, "unexpected number or position of bad blocks see eventlog");
}

// ---------------------------------------------------------------------------------------------
// The image's own marks

void StdNand::CheckImageBadBlkmark(u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode,
                                   u32 block, u32 page, u16* table) {
  // Images without spare words carry no mark, and after programming the check is no longer made.
  if (m_bProgramDone || words <= m_MainWords || data == nullptr) return;
  const u32 wordBytes = m_DataWidth / 8;
  const u32 spare = m_MainWords * wordBytes;
  const u32 pageBytes = words * wordBytes;
  const bool perDut = mode == BadBlockMgr::DATA_MODE_PER_DUT;
  const bool byteSwap = m_pFlashProgAPI->HostOptionGet(HOST_OPT_BYTE_SWAP);
  // In per-DUT mode four images are checked; otherwise a single pass looks at data[3].
  for (int n = perDut ? 0 : 3; n < 4; ++n) {
    const u8* p = data[n];
    if (p == nullptr) continue;
    const u8* s = p + spare;
    const u32 spareBytes = pageBytes - spare;
    char line[160];
    if (table != nullptr) {
      bool anyOf = false;
      bool sawCode = false;
      bool pass = false;
      bool decided = false;
      u32 i = 0;
      // Entry i describes spare word i, and 15 ends the table. Odd codes pass the page as soon as
      // one of them is erased; even codes fail it as soon as one is not.
      for (; table[i] != 15; ++i) {
        const u32 off = i * wordBytes;
        if (off + wordBytes > spareBytes) break;  // the page carries no more spare data
        const u16 code = table[i];
        u16 w = wordBytes == 2 ? static_cast<u16>(s[off] << 8 | s[off + 1]) : s[off];
        bool erased;
        // On a 16-bit bus codes 1 and 2 test the whole word, 3 and 4 its second byte, 5 and 6 its
        // first. Bytes 00 FF are thus erased for code 3 but not for 1 or 5.
        switch (code) {
          case 1: case 2: erased = wordBytes == 2 ? w == 0xFFFF : s[off] == 0xFF; break;
          case 3: case 4: erased = (wordBytes == 2 ? s[off + 1] : s[off]) == 0xFF; break;
          case 5: case 6: erased = s[off] == 0xFF; break;
          default: continue;
        }
        sawCode = true;
        if (code & 1) {
          if (erased) {
            pass = true;
            decided = true;
            break;
          }
        } else {
          anyOf = true;
          if (!erased) {
            pass = false;
            decided = true;
            break;
          }
        }
      }
      // When no entry settled it, the page passes only if an even code was seen. A table of odd
      // codes with none erased fails, and so does one without a testable code.
      if (!decided) pass = sawCode && anyOf;
      if (pass) continue;
      if (perDut)
        std::snprintf(line, sizeof line,
                      "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL "
                      "i =  %d\n",
                      static_cast<int>(block), static_cast<int>(page), 4 - n, static_cast<int>(i));
      else
        std::snprintf(line, sizeof line,
                      "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                      static_cast<int>(block), static_cast<int>(page), static_cast<int>(i));
      Post2EvtLog(line);
      RaiseError(ALG_ERR_GENERAL, __LINE__, line);
    }
    bool ok;
    u32 adjusted = 0;
    if (wordBytes == 1) {
      ok = m_BadBlkmarkOffset >= spareBytes || s[m_BadBlkmarkOffset] == 0xFF;
    } else if (m_bUse8BitBadBlockMarking) {
      // The offset counts words, so it is doubled for bytes, and the host's byte swap selects the
      // second byte. Offset 5 gives byte 10, or 11 with the swap. A mark beyond the image's spare
      // data counts as good.
      adjusted = 2 * m_BadBlkmarkOffset + (byteSwap ? 1 : 0);
      ok = adjusted >= spareBytes || s[adjusted] == 0xFF;
    } else {
      const u32 off = 2 * m_BadBlkmarkOffset;
      const u16 w = off + 1 < spareBytes ? static_cast<u16>(s[off] << 8 | s[off + 1]) : 0xFFFF;
      // Masked bits are forced to one before the test. Word 0x12FF with mask 0xFF00 becomes 0xFFFF
      // and passes.
      ok = (w | m_BBMarkCompMask) == 0xFFFF;
    }
    if (ok) continue;
    std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d\n",
                  static_cast<int>(block), static_cast<int>(page));
    Post2EvtLog(line);
    std::snprintf(line, sizeof line,
                  "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                  "m_BadBlkmarkOffset = %d\n",
                  m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                  static_cast<int>(m_BadBlkmarkOffset));
    RaiseError(ALG_ERR_GENERAL, __LINE__, line);
  }
}
