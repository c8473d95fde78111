/*
 * Lays out the reserved blocks at the end of a flash device, builds the pages stored in them and
 * maps logical blocks to physical ones. Control runs in a fixed order: the area parameters are
 * read into m_layout and checked, then each DUT's special blocks and replacements are chosen from
 * its bad-block list. Only then can the maps be written and blocks translated, since both read the
 * replacements stored in that list. Each page is built in a buffer and then passed to FinishPage,
 * which adds the spare bytes and swaps byte pairs last; composed large pages are assembled from
 * pages finished this way. Geometry, bad-block lists and host calls come from the manager that the
 * object refers to.
 */
#include "schemes/reserve_fs/GBBM.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/EccGen.h"
#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {

using bbm::bytes::PutLe16;
using bbm::bytes::PutLe32;

constexpr u8 kMapHeader[3] = {0xFE, 0xFC, 0x00};  // third byte from the caller, fourth 0x00
constexpr u32 kPartitionTag = 0x11000;
constexpr u8 kLargeSpare[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
constexpr u32 kSlotCodeAt = 8;  // a composed section's code in its spare slot
const char kUnlockedStart[] = "Unlocked area: Start block";
const char kOSStart[] = "OS: Start block";
const char kOSBlocks[] = "OS: Number of blocks";

}  // namespace

// The manager is held by reference and has to outlive this object. The options are copied, but
// their file pointer is not duplicated, so the name it points to must stay valid too.
GBBM::GBBM(BadBlockMgr& mgr, const Options& options) : m_mgr(mgr), m_opt(options) {}

// Declared noreturn, and callers rely on it: switch cases without a break, a bool method with no
// final return and array accesses after a range check all assume that control does not come back.
void GBBM::Raise(u32 code, u16 line, const char* text) const {
  BadBlockMgr::ErrorRaiseOn(m_mgr.m_prog_api_p, code, line, m_opt.file, text);
}

// ---------------------------------------------------------------- structures

void GBBM::WritePCBHeader(u8* page, u32 main_bytes, const char* signature, u32 next_block) {
  // A main area below 512 bytes leaves the buffer untouched, with no error reported.
  if (main_bytes < SECTION_BYTES) return;
  std::memset(page, 0xFF, SECTION_BYTES);
  // Exactly eight characters are copied without a terminator, so a signature needs at least eight
  // bytes.
  std::memcpy(page, signature, 8);
  PutLe16(page + 8, 1);
  // The field is 16 bits wide, at bytes 10-11; the zeros that follow take bytes 12-19, and 20-511
  // stay 0xFF.
  PutLe16(page + 10, next_block);
  std::memset(page + 12, 0x00, 8);
}

// Works in two passes: first every section that fits is blanked and given its header, then the
// matching entries are filled in. A section without entries is therefore still a valid empty map.
// The replacements must already be in the list, because this code copies dwReDirectBlk as it
// stands.
u32 GBBM::WriteMapSections(u8* page, u32 main_bytes, u32 sections,
                           const BadBlockMgr::BadBlkTable* list, u32 count, u32 lo, u32 hi,
                           u32 rba_start, u8 header2) {
  u32 written = 0;
  // With 2048 main bytes at most four sections are written, and with 512 just one, whatever number
  // the caller asks for.
  while (written < sections && (written + 1) * SECTION_BYTES <= main_bytes) {
    u8* section = page + written * SECTION_BYTES;
    std::memset(section, 0xFF, SECTION_BYTES);
    section[0] = kMapHeader[0];
    section[1] = kMapHeader[1];
    section[2] = header2;
    section[3] = 0x00;
    ++written;
  }
  u32 recorded = 0;
  // A null list gives maps with headers and no entries.
  for (u32 i = 0; i < count && list != nullptr; ++i) {
    const u32 b = list[i].dwBadBlk;
    if (b < lo || b >= hi) continue;
    const u32 s = recorded / MAP_SECTION_ENTRIES;
    // Once the written sections are full no later entry can fit, so the scan ends. This also
    // covers the case where no section was written at all.
    if (s >= written) break;
    // The 4 header bytes plus 127 entries of 4 bytes fill the 512 exactly. Counting from 0, entry
    // 130 goes to section 1, position 3, which is byte 512 + 4 + 12 = 528.
    u8* entry = page + s * SECTION_BYTES + 4 + 4 * (recorded % MAP_SECTION_ENTRIES);
    PutLe16(entry, b);
    // Stored relative to the RBA: with the RBA starting at 1000, replacement 1021 is written as
    // 21. A replacement below the RBA start would wrap.
    PutLe16(entry + 2, list[i].dwReDirectBlk - rba_start);
    ++recorded;
  }
  return recorded;
}

void GBBM::WritePartitionPage(u8* page, u32 main_bytes, const PartEntry* entries, u32 n) const {
  // 16 header bytes plus 31 entries of 16 bytes are exactly 512, so one more entry would run past
  // the section.
  if (n > MAX_PART_ENTRIES) Raise(ALG_ERR_ASSERT, __LINE__, "assert failed: n <= 31");
  if (main_bytes < SECTION_BYTES) return;
  // The zero form clears the whole main area, while the other form sets just the first 512 bytes
  // and leaves the rest of the buffer as the caller prepared it.
  if (m_opt.partition == PARTI_ZERO) {
    std::memset(page, 0x00, main_bytes);
    std::memcpy(page, SIG_PARTI_ZERO, 8);
  } else {
    std::memset(page, 0xFF, SECTION_BYTES);
    std::memcpy(page, SIG_PARTITION, 8);
  }
  PutLe32(page + 8, kPartitionTag);
  PutLe32(page + 12, n);
  for (u32 i = 0; i < n; ++i) {
    u8* e = page + 16 + 16 * i;
    PutLe32(e, entries[i].id);
    PutLe32(e + 4, entries[i].attribute);
    PutLe32(e + 8, entries[i].start);
    PutLe32(e + 12, entries[i].length);
  }
}

// The 8 bytes of ID and size plus 504 information bytes cover the 512-byte section completely, so
// no fill is needed first. The caller's info must hold all 504 bytes.
void GBBM::WriteEPIAPage(u8* page, u32 main_bytes, u32 id, u32 size, const u8* info) {
  if (main_bytes < SECTION_BYTES) return;
  PutLe32(page, id);
  PutLe32(page + 4, size);
  std::memcpy(page + 8, info, EPIA_INFO_BYTES);
}

// ---------------------------------------------------------------- spare area

void GBBM::SetSpareAreaValues(const u8* page, u8* spare, u32 kind) const {
  // The kind is checked before anything is written, so a refused page keeps its spare area.
  if (kind > m_opt.last_kind) {
    dbgprintf("special_block = %d\n", static_cast<int>(kind));
    Raise(ALG_ERR_DATA, __LINE__, "Not a special block.");
  }
  // Returns ahead of the size check, so a partition page keeps whatever spare bytes its buffer
  // already had.
  if (kind == KIND_PARTI) return;
  if (m_mgr.m_spare_sz_bytes < SLOT_BYTES || m_mgr.m_mainarea_sz_bytes < SECTION_BYTES)
    Raise(ALG_ERR_DATA, __LINE__, "Not defined spare area.");
  // The result lands in ecc_gen, which is not local to this method. Nothing that computes another
  // code may run between this call and the reads below.
  EccGen3(page, false);
  u8 v[SLOT_BYTES];
  std::memset(v, 0xFF, sizeof v);
  u32 at = 0;
  if (kind == KIND_UPCB || kind == KIND_LPCB || kind == KIND_UNLOCKED_MAP) {
    // The page number comes from the area bounds, not from the good block chosen for a DUT, so it
    // is the same on every DUT. With the RBA at block 1000 and 64 pages per block, the PCB page
    // gets 64000 and the unlocked map 64002. The layout must be set by then.
    u32 a = m_layout.rba_start * m_mgr.m_pages_per_blk;
    if (kind == KIND_LPCB) a = (m_mgr.m_dev_blocks - 1) * m_mgr.m_pages_per_blk;
    if (kind == KIND_UNLOCKED_MAP) a += 2;
    bbm::bytes::PutField(v, a, 3, false);
    // The page number pushes the other fields back by three: 0xFE sits at byte 3, the code at 6-8
    // and the zeros at 9-10. Without it they sit at 0, 3-5 and 6-7.
    at = 3;
  }
  v[at] = 0xFE;
  v[at + 3] = ecc_gen[0];
  v[at + 4] = ecc_gen[1];
  v[at + 5] = ecc_gen[2];
  v[at + 6] = 0x00;
  v[at + 7] = 0x00;
  // Just the first 16 spare bytes are replaced; a longer spare area keeps its remaining bytes.
  std::memcpy(spare, v, sizeof v);
}

void GBBM::SetSpareAreaValuesLargeDW(const u8* page, u8* spare, u32 kind) const {
  if (kind > m_opt.last_kind) {
    dbgprintf("special_block = %d\n", static_cast<int>(kind));
    Raise(ALG_ERR_DATA, __LINE__, "Not a special block.");
  }
  // The pattern alone needs 8 spare bytes. A code starts at byte 8 and may take 8 more, hence 16
  // when one is configured.
  const u32 needs = m_opt.large_code != nullptr ? SLOT_BYTES : sizeof kLargeSpare;
  if (m_mgr.m_spare_sz_bytes < needs)
    Raise(ALG_ERR_DATA, __LINE__, "Not defined spare area.");
  std::memcpy(spare, kLargeSpare, sizeof kLargeSpare);
  if (m_opt.large_code != nullptr) m_opt.large_code(page, spare + kSlotCodeAt, m_mgr.m_dev_word_size);
}

bool GBBM::SwapsPairs() const {
  return bbm::bytes::PairSwapApplies(bbm::bytes::PairSwap::On16BitUnlessHost,
                                     m_mgr.m_dev_word_size, m_mgr.m_prog_api_p);
}

void GBBM::FinishPage(u8* page, u32 kind) const {
  u8* spare = page + m_mgr.m_mainarea_sz_bytes;
  // The size is counted in words, not bytes: 1024 words on a 16-bit bus are 2048 main bytes.
  switch (m_mgr.m_page_size) {
    case 512:
      if (m_mgr.m_dev_word_bits == 8) {
        SetSpareAreaValues(page, spare, kind);
      } else if (m_mgr.m_dev_word_bits == 16) {
        switch (m_opt.small_x16) {
          case X16_SPARE_VALUES:
            SetSpareAreaValues(page, spare, kind);
            break;
          case X16_FE_5_21:
            // Byte 21 is the highest one set, so 22 spare bytes are the least that will do.
            if (m_mgr.m_spare_sz_bytes < 22) Raise(ALG_ERR_DATA, __LINE__, "Not defined spare area.");
            std::memset(spare, 0xFF, m_mgr.m_spare_sz_bytes);
            spare[5] = 0xFE;
            spare[21] = 0xFE;
            break;
          case X16_ALL_FF:
            std::memset(spare, 0xFF, m_mgr.m_spare_sz_bytes);
            break;
        }
      }
      break;
    case 1024:
    case 2048:
      SetSpareAreaValuesLargeDW(page, spare, kind);
      break;
    case 256:
      // No break is needed, since Raise does not return and control cannot reach the default case.
      Raise(ALG_ERR_DATA, __LINE__, "Under development.");
    default:
      dbgprintf("m_page_size = %d\n", static_cast<int>(m_mgr.m_page_size));
      Raise(ALG_ERR_DATA, __LINE__, "Not defined spare area.");
  }
  // Has to stay last, because the codes above are taken over the unswapped bytes. It works in
  // place on main and spare area together, so a page should be finished once per build: a second
  // call would compute its code over swapped data and swap the pairs back.
  if (SwapsPairs()) m_mgr.BBMgr_SwapEndian(page, m_mgr.m_page_sz_bytes, page, 16);
}

// ---------------------------------------------------------------- composed large pages

bool GBBM::Composable() const {
  return m_mgr.m_mainarea_sz_bytes == 4 * SECTION_BYTES && m_mgr.m_spare_sz_bytes >= 4 * SLOT_BYTES;
}

bool GBBM::LargeSpecialPages(bool with_2048, bool x16_only) const {
  const u32 size = m_mgr.m_page_size;
  if (size == 512) return false;
  const bool large = size == 1024 || (with_2048 && size == 2048);
  // A large page that fails the composition or bus-width test falls through to the error below, as
  // does 2048 words without with_2048.
  if (large && Composable() && (!x16_only || m_mgr.m_dev_word_bits == 16)) return true;
  if (large || size == 2048 || size == 256) Raise(ALG_ERR_DATA, __LINE__, "Under development.");
  dbgprintf("m_page_size = %d\n", static_cast<int>(size));
  Raise(ALG_ERR_DATA, __LINE__, "Not defined spare area.");
}

void GBBM::PutSection(u8* page, u32 s, const u8* src_section, const u8* src_slot) const {
  u8* section = page + s * SECTION_BYTES;
  u8* slot = page + m_mgr.m_mainarea_sz_bytes + s * SLOT_BYTES;
  // memmove allows the source to overlap the target, for instance when a section is repeated
  // within the same page.
  if (src_section != nullptr) std::memmove(section, src_section, SECTION_BYTES);
  else std::memset(section, 0xFF, SECTION_BYTES);
  if (src_slot != nullptr) std::memmove(slot, src_slot, SLOT_BYTES);
  else std::memset(slot, 0xFF, SLOT_BYTES);
}

void GBBM::PutCodedSection(u8* w, u32 s, const Source& src) const {
  if (src.page == nullptr) {
    PutSection(w, s, nullptr, nullptr);
    return;
  }
  // Whichever section is taken, its slot is the source page's first one; the code bytes in it are
  // then replaced below.
  PutSection(w, s, src.page + src.section * SECTION_BYTES, Slot0(src.page));
  // Computed on the copy in w, so on a 16-bit device it covers the bytes in the order in which
  // they already stand after the swap.
  EccGen_S(w + s * SECTION_BYTES, w + m_mgr.m_mainarea_sz_bytes + s * SLOT_BYTES + kSlotCodeAt);
}

void GBBM::ComposePCBPage(u8* w, const u8* image, const u8* pcb) const {
  // The image goes in first, because the PCB sections must overwrite it. The image may be w
  // itself, but pcb must lie outside w, or it would be lost here.
  if (image != nullptr) std::memmove(w, image, m_mgr.m_page_sz_bytes);
  else PageFill(w);
  PutSection(w, 0, pcb, Slot0(pcb));
  PutSection(w, 1, pcb, Slot0(pcb));
}

void GBBM::ComposePair(u8* w, const u8* first, const u8* second) const {
  // The fill wipes w before the sources are read, so neither source may be w.
  PageFill(w);
  PutSection(w, 0, first, Slot0(first));
  PutSection(w, 1, first, Slot0(first));
  if (second == nullptr) return;
  PutSection(w, 2, second, Slot0(second));
  PutSection(w, 3, second, Slot0(second));
}

void GBBM::ComposeMapPage(u8* w, const u8* map) const {
  const u8* slot = Slot0(map);
  PageFill(w);
  PutSection(w, 0, map, slot);
  PutSection(w, 1, map, slot);
  for (u32 s = 2; s < 4; ++s) {
    PutSection(w, s, nullptr, slot);
    // These four bytes are taken from the finished map, so the repeated header has the same byte
    // order as the one in section 0.
    std::memcpy(w + s * SECTION_BYTES, map, 4);
  }
}

u8* GBBM::SmallPCBPage(u32 page, u8* pcb, u8* middle, u8* map, u8* work) const {
  // Off the 16-bit bus the caller gets the page buffer itself, not a copy, so writing through the
  // result would change the built page.
  if (m_mgr.m_dev_word_bits != 16) return page < 2 ? pcb : page < 4 ? middle : map;
  const u8* p = page == 0 ? pcb : page == 1 ? middle : map;
  if (p == nullptr) return nullptr;
  std::memcpy(work, p, m_mgr.m_page_sz_bytes);
  // Follows the full copy because it reads section 0 from work. The next call with the same work
  // buffer overwrites this result, so pages needed at the same time want separate buffers.
  std::memcpy(work + SECTION_BYTES, work, SECTION_BYTES);
  return work;
}

// ---------------------------------------------------------------- layout

u32 GBBM::ReadUnlockedAndLimit(u32 specials) const {
  u32 unlocked = 0;
  m_mgr.SFValueGetPrivate(kUnlockedStart, &unlocked, __LINE__, m_opt.file);
  u32 rba_blocks = 0;
  m_mgr.SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_size, &rba_blocks, __LINE__, m_opt.file);
  // The special blocks come out of the RBA; a smaller one would wrap the limit.
  if (rba_blocks < specials) {
    char text[64];
    std::snprintf(text, sizeof text, "RBA area holds fewer than %u blocks.",
                  static_cast<unsigned>(specials));
    Raise(ALG_ERR_GENERAL, __LINE__, text);
  }
  // An RBA of 20 blocks with 3 specials leaves 17. AssignSpecialBlocks later fails any DUT that
  // lists more bad blocks than this.
  m_mgr.m_blk_bad_max = rba_blocks - specials;
  // The qualified name selects the base version, so a scheme that overrides Initialize and calls
  // this step does not re-enter itself.
  m_mgr.BadBlockMgr::Initialize();
  return unlocked;
}

const GBBM::Layout& GBBM::ReadAreas(u32 unlocked_start, bool os) {
  // The values are gathered here and stored in m_layout together at the end. Nothing in this
  // method tests them; that is left to CheckLayout.
  Layout a;
  a.unlocked_start = unlocked_start;
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  char text[96];
  m_mgr.SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_start, &a.rba_start, __LINE__, m_opt.file);
  m_mgr.SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_size, &a.rba_blocks, __LINE__, m_opt.file);
  std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d",
                static_cast<int>(a.rba_start), static_cast<int>(a.rba_blocks));
  api->EvtLogPost(text);
  m_mgr.SFValueGetPrivate(BadBlockMgr::m_spec_func_UBA_start, &a.uba_start, __LINE__, m_opt.file);
  std::snprintf(text, sizeof text, "m_usUBAStartNo=%d", static_cast<int>(a.uba_start));
  api->EvtLogPost(text);
  if (os) {
    u32 unused = 0;
    m_mgr.SFValueGetPrivate(kOSStart, &unused, __LINE__, m_opt.file);
    m_mgr.SFValueGetPrivate(kOSBlocks, &unused, __LINE__, m_opt.file);
  }
  std::snprintf(text, sizeof text, "m_UnlockedAreaStartBlk=%d", static_cast<int>(unlocked_start));
  api->EvtLogPost(text);
  m_layout = a;
  // The reference is to the member, so a later ReadAreas or SetLayout changes what the caller sees
  // through it.
  return m_layout;
}

void GBBM::CheckLayout() const {
  const Layout& a = m_layout;
  // Summed wide: an RBA that wraps past 2^32 lies beyond the device.
  const u64 rba_end = static_cast<u64>(a.rba_start) + a.rba_blocks;
  const char* text = nullptr;
  // The first failing test decides the message, and later tests lean on earlier ones. Once all
  // pass, UBA start <= unlocked start < RBA start holds and the RBA ends exactly at the device
  // end, which the walks and translations below assume.
  if (m_mgr.m_img_blocks > m_mgr.m_dev_blocks) text = "Image blks exceed device blks";
  else if (a.uba_start >= m_mgr.m_dev_blocks) text = "UBA area exceeds device size.";
  else if (rba_end > m_mgr.m_dev_blocks) text = "RBA area exceeds device size.";
  else if (rba_end != m_mgr.m_dev_blocks) text = "RBA area is not at the end of the device";
  else if (a.rba_start <= a.uba_start && a.uba_start <= rba_end) text = "UBA start block is in RBA area.";
  else if (a.unlocked_start < a.uba_start) text = "Start of second partition is below UBA start";
  else if (a.unlocked_start >= a.rba_start) text = "Start of second partition overlaps with RBA area";
  if (text != nullptr) Raise(ALG_ERR_GENERAL, __LINE__, text);
}

u32 GBBM::DataBlocks() const {
  const Layout& a = m_layout;
  // Summed in 64 bits so that large areas cannot wrap and slip past the comparison. An image of
  // 1024 blocks with UBA start 10 and 24 RBA blocks leaves 1024 - 34 = 990 data blocks.
  u64 taken = a.uba_start;
  if (a.uba_start < a.rba_start) taken += a.rba_blocks;
  if (m_mgr.m_img_blocks < taken)
    Raise(ALG_ERR_GENERAL, __LINE__, "Image blks do not cover UBA start and RBA area");
  return m_mgr.m_img_blocks - static_cast<u32>(taken);
}

void GBBM::TranslateData(u32 logical, u32 phys[4]) const {
  const Layout& a = m_layout;
  u64 p = static_cast<u64>(logical) + a.uba_start;
  // With UBA start 10 and an RBA of 1000-1023, logical block 989 becomes 999. Block 990 would
  // reach 1000, is moved past the RBA to 1024 and is refused on a device of 1024 blocks.
  if (a.uba_start <= a.rba_start && a.rba_start <= p) p += a.rba_blocks;
  if (p >= m_mgr.m_dev_blocks)
    Raise(ALG_ERR_GENERAL, __LINE__, "effective block number exceeds device size");
  // Each DUT has its own bad blocks, so one logical block may end up at different physical places.
  // The replacements must have been assigned before this.
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d)
    phys[d] = bbm::BadList::Of(m_mgr, d).Redirected(static_cast<u32>(p));
}

void GBBM::AssignReplacements(u32 dut, u32* top, u32 n_top, u32* bottom, u32 n_bottom,
                              u32 locked_from) const {
  const Layout& a = m_layout;
  const bbm::BadList listed = bbm::BadList::Of(m_mgr, dut);
  // The walks take good blocks only: down from the device's last block, up from the RBA start.
  auto down = [&](u32 b) { return static_cast<u32>(listed.GoodAtOrBelow(b)); };
  auto up = [&](u32 b) { return static_cast<u32>(listed.GoodAtOrAbove(b)); };
  // t and u are the next candidates of the two walks. Special blocks are taken first, so
  // replacements cannot displace them from the ends. Take an RBA of 1000-1023 with 1023 bad, one
  // top and two bottom blocks: the top is 1022 and the bottoms 1000 and 1001. A bad locked block
  // then gets 1021 and a bad unlocked one 1002.
  u32 t = m_mgr.m_dev_blocks - 1;
  u32 u = a.rba_start;
  for (u32 i = 0; i < n_top; ++i) {
    t = down(t);
    top[i] = t--;
  }
  for (u32 i = 0; i < n_bottom; ++i) {
    u = up(u);
    bottom[i] = u++;
  }
  BadBlockMgr::BadBlkTable* list = m_mgr.m_bad_blk_table[dut];
  for (u32 i = 0; i < listed.Count(); ++i) {
    const u32 b = list[i].dwBadBlk;
    if (b < locked_from) continue;
    if (b < a.unlocked_start) {
      t = down(t);
      list[i].dwReDirectBlk = t--;
    } else if (b < a.rba_start) {
      u = up(u);
      list[i].dwReDirectBlk = u++;
    } else {
      // A bad block inside the RBA gets no replacement, since the walks already step over it.
      // Pointing it at itself leaves it unmoved.
      list[i].dwReDirectBlk = b;
    }
  }
  // u - 1 is the last block taken upward, t + 1 the last taken downward.
  if (u - 1 >= t + 1) Raise(ALG_ERR_DATA, __LINE__, "RBA table overflow");
}

// ---------------------------------------------------------------- page buffers

bool GBBM::AssignSpecialBlocks(u32* const* top, u32 n_top, u32* const* bottom, u32 n_bottom,
                               u32 locked_from) const {
  constexpr u32 kMost = 8;
  // Guards the fixed arrays t and b below, which AssignReplacements fills without a check of its
  // own.
  if (n_top > kMost || n_bottom > kMost) Raise(ALG_ERR_ASSERT, __LINE__, "assert failed: n <= 8");
  bool stop = false;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    const u32 n = m_mgr.m_bad_blk_cnt[d];
    if (n > m_mgr.m_blk_bad_max) {
      // Every special block of the DUT is marked, so testing any one of them for NO_BLOCK is
      // enough to recognize a failed DUT.
      for (u32 i = 0; i < n_top; ++i) top[i][d] = NO_BLOCK;
      for (u32 i = 0; i < n_bottom; ++i) bottom[i][d] = NO_BLOCK;
      if (bbm::FailSocketF(m_mgr.m_prog_api_p, d, 0, 1,
                           "Reserved block array too small, need:%d blocks on DUT%d \n",
                           static_cast<int>(n), static_cast<int>(d + 1)))
        stop = true;
      // The loop goes on even after a stop request, so the remaining DUTs still get their blocks
      // or their own failure.
      continue;
    }
    u32 t[kMost];
    u32 b[kMost];
    AssignReplacements(d, t, n_top, b, n_bottom, locked_from);
    for (u32 i = 0; i < n_top; ++i) top[i][d] = t[i];
    for (u32 i = 0; i < n_bottom; ++i) bottom[i][d] = b[i];
  }
  return stop;
}

bool GBBM::AssignPCBBlocks(u32 lpcb[4], u32 upcb1[4], u32 upcb2[4]) const {
  u32* const top[1] = {lpcb};
  u32* const bottom[2] = {upcb1, upcb2};
  return AssignSpecialBlocks(top, 1, bottom, 2);
}

bool GBBM::AssignSpecialBlocksV22(u32 (&special)[kV22SpecialBlocks][4], u32 locked_from) const {
  // Array order is walk order. If every RBA block of 1000-1023 is good, special[0] to special[3]
  // are 1000-1003, special[4] is 1023 and special[5] is 1022.
  u32* const top[2] = {special[4], special[5]};
  u32* const bottom[4] = {special[0], special[1], special[2], special[3]};
  const bool stop = AssignSpecialBlocks(top, 2, bottom, 4, locked_from);
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    if (special[4][d] == NO_BLOCK) continue;  // failed
    dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", static_cast<int>(d),
              static_cast<int>(special[2][d]), static_cast<int>(d),
              static_cast<int>(special[4][d]));
  }
  return stop;
}

void GBBM::TranslateV22(const u32 (&special)[kV22SpecialBlocks][4], u32 data_blocks, u32 logical,
                        u32 phys[4]) const {
  // Keeps k below 6 in the lookup that follows. With 990 data blocks, 990-995 select the special
  // blocks and 996 is refused.
  if (logical >= data_blocks + kV22SpecialBlocks) Raise(ALG_ERR_RANGE, __LINE__, nullptr);
  if (logical >= data_blocks) {
    const u32 k = logical - data_blocks;
    for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) phys[d] = special[k][d];
    return;
  }
  TranslateData(logical, phys);
}

bool GBBM::MapTooSmall(u32 d, u32 capacity, bool& stop) const {
  // The whole list is counted, including bad blocks of the RBA that go into neither map. A DUT can
  // therefore fail although each of its maps alone would fit.
  const u32 n = m_mgr.m_bad_blk_cnt[d];
  if (n <= capacity) return false;
  if (bbm::FailSocketF(m_mgr.m_prog_api_p, d, 0, 1,
                       "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n),
                       static_cast<int>(d + 1)))
    stop = true;
  return true;
}

void GBBM::TranslatePCB(u32 k, const u32 upcb1[4], const u32 upcb2[4], const u32 lpcb[4],
                        u32 phys[4]) {
  const u32* special = k == 0 ? upcb1 : k == 1 ? upcb2 : lpcb;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) phys[d] = special[d];
}

bool GBBM::WritePCBPages(u32 d, const PCBPages& p, bool& stop) const {
  const u32 n = m_mgr.m_bad_blk_cnt[d];
  // Tested before any write, so the caller's buffers keep their contents on failure. stop is set
  // but not cleared here, which lets one flag collect the result of several DUTs.
  if (MapTooSmall(d, p.capacity, stop)) return false;
  const u32 main = m_mgr.m_mainarea_sz_bytes;
  const BadBlockMgr::BadBlkTable* list = m_mgr.m_bad_blk_table[d];
  // The builders cover just the sections they write, so the caller must have filled the rest of
  // each buffer beforehand.
  WritePCBHeader(p.upcb, main, SIG_UNLOCKED, p.upcb_next);
  FinishPage(p.upcb, KIND_UPCB);
  WritePCBHeader(p.lpcb, main, SIG_LOCKED, p.lpcb_next);
  FinishPage(p.lpcb, KIND_LPCB);
  // The two maps split the list at the unlocked start: this one takes blocks from there up to the
  // RBA start, the locked map those from locked_from up to the unlocked start. No bad block
  // appears in both.
  WriteMapSections(p.umap, main, p.sections, list, n, p.unlocked_start, p.rba_start, p.rba_start,
                   p.umap_header2);
  FinishPage(p.umap, KIND_UNLOCKED_MAP);
  WriteMapSections(p.lmap, main, p.sections, list, n, p.locked_from, p.unlocked_start, p.rba_start,
                   p.lmap_header2);
  FinishPage(p.lmap, KIND_LOCKED_MAP);
  return true;
}

bool GBBM::ImagePageGet(u32 block, u32 page, u32 data_blocks, u32 prog_blocks,
                        BadBlockMgr::DATA_MODE_E& mode, u8* data[4],
                        ImagePageInfo& window) const {
  if (block >= prog_blocks || page >= m_mgr.m_pages_per_blk)
    Raise(ALG_ERR_RANGE, __LINE__, nullptr);
  // On false, mode and data are left as they were, and the caller has to supply the special page.
  if (block >= data_blocks) return false;
  m_mgr.BadBlockMgr::PageDataGet(block, page, mode, data, window);
  return true;
}

void GBBM::SelectSpecialBlocks(u32 from, u32 to) const {
  for (u32 b = from; b < to; ++b) {
    m_mgr.m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
    m_mgr.m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, b, true);
  }
  // One commit covers all the flags set above; it also runs when the range is empty.
  m_mgr.m_prog_api_p->BlockFlagsCommit();
}

// ---------------------------------------------------------------- version-2 steps

void GBBM::InitializeV2(GBBM2Members& m) {
  const u32 unlocked = ReadUnlockedAndLimit(GBBM2Members::kSpecialBlocks);
  PagesV2(m);
  // The areas are read here but not checked. CheckLayoutV2 must follow before m_logical_blocks can
  // be used.
  AreasV2(m, unlocked, true);
}

void GBBM::PagesV2(GBBM2Members& m, bbm::HostArrays<u8>* extra) const {
  // Main and spare sizes are in words: 2 x (1024 + 32) gives 2112 bytes.
  m.m_page_bytes = m_mgr.m_dev_word_size * (m_mgr.m_page_size + m_mgr.m_spare_size);
  for (bbm::HostArrays<u8>* set :
       {&m.m_pUPCBPage, &m.m_pLPCBPage, &m.m_pUBMPPage, &m.m_pLBMPPage, &m.m_pWorkPage, extra})
    if (set != nullptr)
      for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) PageReady(set->At(d));
  PageReady(m.m_pBlankPage);
}

void GBBM::AreasV2(GBBM2Members& m, u32 unlocked_start, bool os) {
  const Layout& a = ReadAreas(unlocked_start, os);
  // These are copies of the layout. A later SetLayout does not reach them, so both need updating
  // together.
  m.m_usRBAStartNo = a.rba_start;
  m.m_usRBABlkAmount = a.rba_blocks;
  m.m_usUBAStartNo = a.uba_start;
  m.m_UnlockedAreaStartBlk = a.unlocked_start;
}

void GBBM::CheckLayoutV2(GBBM2Members& m) const {
  // The checks come first because DataBlocks takes its areas from the same layout.
  CheckLayout();
  m.m_logical_blocks = DataBlocks();
}

bool GBBM::CalculateReplacementBlksV2(GBBM2Members& m) const {
  return AssignPCBBlocks(m.m_first_LPCB_blk, m.m_first_UPCB_blk, m.m_second_UPCB_blk);
}

bool GBBM::PCBBufferGenerateV2(GBBM2Members& m) const {
  // On a stop the page buffers are neither refilled nor built and may still hold the previous
  // devices' pages.
  if (CalculateReplacementBlksV2(m)) return true;
  bool stop = false;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    // Nothing of the previous devices stays behind, built or not.
    for (u8* page : {m.m_pUPCBPage[d], m.m_pLPCBPage[d], m.m_pUBMPPage[d], m.m_pLBMPPage[d]})
      PageFill(page);
    // The result can be ignored: a DUT whose maps are too small keeps the 0xFF pages filled in
    // above. The unlocked PCB page names the second unlocked block, while the locked one, having
    // no partner here, names its own block.
    WritePCBPages(d,
                  {m.m_pUPCBPage[d], m.m_pLPCBPage[d], m.m_pUBMPPage[d], m.m_pLBMPPage[d],
                   m.m_second_UPCB_blk[d], m.m_first_LPCB_blk[d], 0x01, 0x01,
                   m.m_UnlockedAreaStartBlk, m.m_usRBAStartNo, 0, 1, MAP_SECTION_ENTRIES},
                  stop);
  }
  return stop;
}

void GBBM::BlockNumTranslateV2(const GBBM2Members& m, u32 logical, u32 phys[4]) const {
  // With L = 990, blocks 990 and 991 are the unlocked PCB blocks, 992 is the locked one and 993 is
  // refused.
  if (logical >= m.m_logical_blocks + GBBM2Members::kSpecialBlocks)
    Raise(ALG_ERR_RANGE, __LINE__, nullptr);
  if (logical >= m.m_logical_blocks) {
    TranslatePCB(logical - m.m_logical_blocks, m.m_first_UPCB_blk, m.m_second_UPCB_blk,
                 m.m_first_LPCB_blk, phys);
    return;
  }
  TranslateData(logical, phys);
}

void GBBM::SmallPageGetV2(const GBBM2Members& m, u32 block, u32 k, u32 page,
                          BadBlockMgr::DATA_MODE_E& mode, u8* data[4],
                          ImagePageInfo& window) const {
  if (k == 2 && (page == 2 || page == 3)) {
    m_mgr.BadBlockMgr::PageDataGet(block, page, mode, data, window);
    return;
  }
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
  // All DUTs may receive this same buffer, so the page data must be treated as read-only.
  u8* blank = m.m_pBlankPage.Get();
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    u8* p = blank;
    if (k == 0) p = page < 2 ? m.m_pUPCBPage[d] : page < 4 ? blank : m.m_pUBMPPage[d];
    if (k == 2) p = page < 2 ? m.m_pLPCBPage[d] : m.m_pLBMPPage[d];
    data[d] = p;
  }
}

void GBBM::PageReady(bbm::HostArray<u8>& page) const {
  // A buffer already held is reused, not resized, so the page size must stay what it was when the
  // buffer was allocated.
  if (page.Empty())
    page.AllocateOrRaise(m_mgr.m_prog_api_p, m_mgr.m_page_sz_bytes,
                         "Cannot allocate the GBBM page buffers", m_opt.file, __LINE__, 0xFF);
  else
    PageFill(page.Get());
}

// Covers main and spare area, so the buffer must hold a full m_page_sz_bytes.
void GBBM::PageFill(u8* page) const { std::memset(page, 0xFF, m_mgr.m_page_sz_bytes); }

u8* GBBM::WorkSpacePages(u32 pages) const {
  void* area = nullptr;
  const u32 size = m_mgr.m_prog_api_p->WorkSpaceGet(&area);
  // The zero test protects the division, and dividing instead of multiplying avoids overflow for
  // large page counts. A space of 8192 bytes holds 3 pages of 2112.
  if (area == nullptr || m_mgr.m_page_sz_bytes == 0 || size / m_mgr.m_page_sz_bytes < pages)
    Raise(ALG_ERR_NO_MEMORY, __LINE__, "Work space is too small for the GBBM page buffers");
  // The pages are returned with whatever they contain, and the memory still belongs to the host.
  return static_cast<u8*>(area);
}
