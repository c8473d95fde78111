// Scheme test driver: runs one bad-block scheme the way the NAND algorithm calls it, against the
// simulated host, and collects what each DUT's device receives, page by page.
//
//   schemetest::Geometry g;                  // 64 blocks x 8 pages x (512 + 16) bytes, x8,
//   g.dev_blocks = 128;                      //   at most 4 bad blocks per DUT
//   schemetest::SchemeDriver drv(0x1, g);    // "Bad block handling type" 0x1, DUTs 0-3
//   drv.host().SetValue("Required good block area: Number of blocks", 3);
//   drv.SetBadBlocks(0, {5, 6});             // factory bad blocks of DUT 0's device
//   drv.SetUp();                             // Construct ... NewImageDataNotify
//   ASSERT_FALSE(drv.PowerUp());             // the feeding order; true = the job would stop
//   drv.Program();                           // every logical block, page by page
//   EXPECT_EQ(drv.Phys(5)[0], 7u);           // DUT 0 received logical block 5 in block 7
//   EXPECT_EQ(*drv.Page(0, 7, 0), drv.ImagePage(5, 0));
//   EXPECT_TRUE(drv.Problems().empty());     // no page programmed twice, ...
//
// - The image defaults to PatternImage(): every page starts with its logical block (4 bytes,
//   little-endian), its page (2 bytes) and A5 5A; the rest of the main area is a pattern of both,
//   the spare area is 0xFF. LogicalAt() reads a block's tag back from a device.
// - Set job parameters on host() before the step that reads them; "bad block detection" makes
//   PowerUp run the scheme's page-check or table pass against the devices' contents.
// - A device page never programmed reads 0xFF, a factory-bad block reads 0x00. An x16 page's
//   bus word k is bytes 2k (bits 8-15) and 2k + 1 (bits 0-7) of the page buffer, as the FPGA
//   carries them; the table and page-check passes hand words in that form to the scheme.
// - Product errors arrive as HostError exceptions. DUTs that a socket-failure report names are
//   switched off (as the host does) and take no part in what follows.
// - The manager is constructed in the aligned-buffer pool behind a reserve that stands for the
//   algorithm object and its bus engine (SetPoolReserve). The destructor deletes the manager and
//   fails the test when the scheme left host memory allocated (CheckHostMemory(false) to skip).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "sim/BoardMap.h"
#include "sim/Programmer.h"

namespace schemetest {

struct Geometry {
  u32 dev_blocks = 64;
  u32 img_blocks = 64;
  u32 pages_per_block = 8;
  u32 blk_bad_max = 4;
  u32 main_words = 512;
  u32 spare_words = 16;
  u8 data_width = 8;  // bits
  u32 die_avail_start = 0;
  u32 die_data_start = 0;
  u32 die_avail_end = 0;
  u32 die_data_end = 0;
  u32 whole_avail_size = 0;

  u32 WordBytes() const { return data_width / 8u; }
  u32 PageWords() const { return main_words + spare_words; }
  u32 PageBytes() const { return PageWords() * WordBytes(); }
  u32 MainBytes() const { return main_words * WordBytes(); }
  u64 BlockBytes() const { return static_cast<u64>(PageBytes()) * pages_per_block; }

  BadBlockMgr::BB_SCHEME_PARAMS Params(FlashProgAPI* api) const {
    return {dev_blocks,      img_blocks,     pages_per_block, blk_bad_max,  main_words,
            spare_words,     api,            data_width,      die_avail_start, die_data_start,
            die_avail_end,   die_data_end,   whole_avail_size};
  }
};

// Selects a construct function instead of the registry.
struct Direct {
  BadBlockMgr::BBConstructFunc construct;
};

class SchemeDriver {
 public:
  // The scheme the registry builds for "Bad block handling type" = scheme_id.
  explicit SchemeDriver(u32 scheme_id, const Geometry& g = {}, u8 duts = 0xF)
      : SchemeDriver(Direct{nullptr}, g, duts) {
    prog_.host().SetValue(BadBlockMgr::m_spec_func_BB_type, scheme_id);
  }
  // A scheme built by its construct function, outside the registry (test schemes):
  //   SchemeDriver drv(schemetest::Direct{&MyScheme::Construct}, g);
  explicit SchemeDriver(Direct direct, const Geometry& g = {}, u8 duts = 0xF)
      : g_(g), prog_(Config(duts)), construct_(direct.construct), bad_(4) {
    LM_Phapi::LMRegisterAPI(&prog_.host());
  }
  SchemeDriver(const SchemeDriver&) = delete;
  SchemeDriver& operator=(const SchemeDriver&) = delete;

  ~SchemeDriver() {
    Destroy();
    if (check_memory_) {
      EXPECT_EQ(prog_.host().LeakedBlocks(), 0u) << "host memory left allocated by the scheme";
      EXPECT_TRUE(prog_.host().MemoryProblems().empty());
    }
    LM_Phapi::ModuleExit();
  }

  sim::Programmer& programmer() { return prog_; }
  sim::Host& host() { return prog_.host(); }
  const Geometry& geometry() const { return g_; }
  BadBlockMgr* mgr() { return mgr_; }

  // ---- before SetUp / PowerUp ----
  void SetImage(std::vector<u8> image) { image_ = std::move(image); }
  const std::vector<u8>& Image() const { return image_; }
  void SetBadBlocks(u32 dut, std::vector<u32> blocks) { bad_.at(dut) = std::move(blocks); }
  void SetPoolReserve(u32 bytes) { reserve_bytes_ = bytes; }
  void CheckHostMemory(bool on) { check_memory_ = on; }
  // Offset added to a logical block to form the host's selection-flag index.
  void SetBlockFlagOffset(u32 offset) { flag_offset_ = offset; }

  // ---- the algorithm's calls ----

  // Job set-up: listing, Construct, GetBadBlockMarkOffset, Initialize, NewImageDataNotify,
  // BB_QueryStyle (with "bad block detection"), then the set-up questions.
  void SetUp() {
    if (image_.empty()) image_ = PatternImage(g_);
    prog_.host().SetImage(image_);
    if (reserve_bytes_ != 0 && reserve_ == nullptr) reserve_ = LM_Phapi::AlignedBufGet(reserve_bytes_);
    BadBlockMgr::GetAllBBSchemes();
    params_ = g_.Params(&prog_.host());
    mgr_ = construct_ != nullptr ? construct_(&params_) : BadBlockMgr::Construct(&params_);
    mark_offset_ = mgr_->GetBadBlockMarkOffset();
    mgr_->Initialize();
    mgr_->NewImageDataNotify();
    detection_ = 0;
    prog_.host().SFValueGet("bad block detection", &detection_);
    style_ = BBMARK_DEFAULT;
    if (detection_ != 0) {
      style_ = mgr_->BB_QueryStyle();
      if (style_ < BBMARK_DEFAULT || style_ > BBMARK_TABLE) Problem("unknown BB mark style");
    }
    mgr_->BBMDisturbBlankCheck();
    mgr_->GetNumBlocksPreProg();
    const u32 n = std::min(mgr_->NumBlocksProgGet(), g_.dev_blocks);
    for (u32 b = 0; b < n; ++b)
      if (Selected(b) && mgr_->QueryExpOnChipECCState(static_cast<int>(b)) != 0) break;
  }

  // Power-up: the scan, GetBlocksToMarkBad, NewDevicesNotify, ReportBadBlock (ascending),
  // ReportBackBadBlock, PostBadBlockInfo, BadBlocksReadNotify. Returns true when the algorithm
  // would stop the job (BadBlocksReadNotify true, a failed scan or a refused report).
  bool PowerUp() {
    first_program_ = true;
    const size_t reports = prog_.host().FailReports().size();
    bool stop = false;
    if (!Scan(info_)) {
      stop = true;
    } else {
      new_count_.fill(0);
      new_list_.fill(nullptr);
      mark_page_.assign(g_.PageBytes(), 0xFF);
      new_pages_ = 0;
      new_status_ = mgr_->GetBlocksToMarkBad(new_count_.data(), new_list_.data(),
                                             mark_page_.data(), &new_pages_);
      scan_copy_ = info_;
      if (new_status_ != 2) AddNewBadBlocks(info_);
      mgr_->NewDevicesNotify();
      for (u32 b = 0; b < g_.dev_blocks && !stop; ++b) {
        if (info_[b] != 0 && mgr_->ReportBadBlock(info_[b], b) != 0) {
          Problem("ReportBadBlock refused block " + std::to_string(b));
          stop = true;
        }
      }
      if (!stop) {
        mgr_->ReportBackBadBlock(info_.data());
        mgr_->PostBadBlockInfo();
        stop = mgr_->BadBlocksReadNotify();
      }
    }
    u8 failed = 0;
    for (size_t i = reports; i < prog_.host().FailReports().size(); ++i)
      failed |= prog_.host().FailReports()[i].dut_mask;
    SwitchOff(failed);
    return stop;
  }

  // Program: at the first call of a power cycle the new bad-block marks, the zero fill and the
  // pre-programmed blocks; then every logical block below NumBlocksProgGet, in windows of
  // window_blocks blocks of the image (0: one window for the whole image).
  void Program(u32 window_blocks = 0) {
    if (first_program_) FirstProgram();
    const u64 block_bytes = g_.BlockBytes();
    const u32 image_blocks = static_cast<u32>((image_.size() + block_bytes - 1) / block_bytes);
    if (window_blocks == 0) window_blocks = std::max(image_blocks, 1u);
    for (u32 beg = 0; beg < image_blocks; beg += window_blocks) {
      const u32 num = std::min(window_blocks, image_blocks - beg);
      ImagePageInfo window = Window(image_.data(), image_.size(), beg, num);
      const u32 end = std::min(beg + num, mgr_->NumBlocksProgGet());
      for (u32 b = beg; b < end; ++b) {
        if (pre_programmed_.count(b) != 0 || !Selected(b)) continue;
        std::array<u32, 4> phys{b, b, b, b};
        mgr_->BlockNumTranslate(b, phys.data());
        translations_[b] = phys;
        mgr_->QueryExpOnChipECCState(static_cast<int>(b));
        ProgramBlock(b, phys, window);
      }
    }
  }

  // Read: every logical block below NumBlocksReadGet from DUT dut's device into a window of the
  // image's size, as a read job stores it; NewImageDataNotify at the end.
  std::vector<u8> Read(u32 dut) {
    const u64 block_bytes = g_.BlockBytes();
    const u64 size = std::max<u64>(image_.size(), block_bytes * g_.img_blocks);
    std::vector<u8> buf(size, 0x00);
    const u32 blocks = static_cast<u32>(size / block_bytes);
    ImagePageInfo window = Window(buf.data(), buf.size(), 0, blocks);
    const u32 n = std::min(mgr_->NumBlocksReadGet(), blocks);
    for (u32 b = 0; b < n; ++b) {
      if (!Selected(b)) continue;
      std::array<u32, 4> phys{b, b, b, b};
      mgr_->BlockNumTranslate(b, phys.data());
      for (u32 p = 0; p < g_.pages_per_block; ++p) {
        const u32 bytes = mgr_->NumWordsReadPerPageGet(b, p) * g_.WordBytes();
        u8* dst = nullptr;
        mgr_->PageDataGetRead(b, p, dst, window);
        if (dst == nullptr) continue;
        if (dst < buf.data() || dst + bytes > buf.data() + buf.size()) {
          Problem("read page outside the window: block " + std::to_string(b));
          continue;
        }
        const std::vector<u8> page = DevicePage(dut, phys[dut], p);
        std::memcpy(dst, page.data(), std::min<size_t>(bytes, page.size()));
      }
    }
    mgr_->NewImageDataNotify();
    return buf;
  }

  // Power-down: the rescan (blocks whose marks changed on an active DUT become problems), then
  // CleanUpGetBlocksToMarkBad.
  void PowerDown() {
    std::vector<u8> again;
    if (Scan(again)) {
      if (new_status_ != 2) AddNewBadBlocks(again);
      const u8 active = Active();
      for (u32 b = 0; b < g_.dev_blocks; ++b) {
        if (((again[b] ^ info_[b]) & active) == 0) continue;
        char text[96];
        std::snprintf(text, sizeof text, "Inconsistent Bad Block Info: Block %u was 0x%X, now 0x%X",
                      b, info_[b], again[b]);
        Problem(text);
      }
    }
    mgr_->CleanUpGetBlocksToMarkBad(new_count_.data(), new_list_.data());
    new_status_ = 2;
  }

  // Deletes the manager (DeleteObj) and releases the pool reserve; the destructor does it too.
  void Destroy() {
    if (mgr_ != nullptr) mgr_->DeleteObj();
    mgr_ = nullptr;
    if (reserve_ != nullptr) LM_Phapi::AlignedBufFree(reserve_);
    reserve_ = nullptr;
  }

  // ---- what the devices received ----

  // The bytes DUT dut's device received for a page (the words programmed), or null.
  const std::vector<u8>* Page(u32 dut, u32 block, u32 page) const {
    auto it = pages_[dut].find(Key(block, page));
    return it == pages_[dut].end() ? nullptr : &it->second;
  }
  // Every programmed page of a DUT, keyed block << 32 | page.
  const std::map<u64, std::vector<u8>>& Pages(u32 dut) const { return pages_[dut]; }
  // A page as the device would read it (main and spare bytes).
  std::vector<u8> DevicePage(u32 dut, u32 block, u32 page) const {
    std::vector<u8> out(g_.PageBytes(), FactoryBad(dut, block) ? 0x00 : 0xFF);
    if (const std::vector<u8>* p = Page(dut, block, page))
      std::copy(p->begin(), p->begin() + std::min(p->size(), out.size()), out.begin());
    return out;
  }
  // The physical blocks BlockNumTranslate gave a logical block while programming.
  std::array<u32, 4> Phys(u32 logical) const {
    auto it = translations_.find(logical);
    if (it == translations_.end()) {
      ADD_FAILURE() << "logical block " << logical << " was not programmed";
      return {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    }
    return it->second;
  }
  bool Programmed(u32 logical) const { return translations_.count(logical) != 0; }
  // The logical block whose pattern page 0 a device block holds, or 0xFFFFFFFF.
  u32 LogicalAt(u32 dut, u32 block) const {
    const std::vector<u8>* p = Page(dut, block, 0);
    if (p == nullptr || p->size() < 8 || (*p)[6] != 0xA5 || (*p)[7] != 0x5A) return 0xFFFFFFFFu;
    return u32{(*p)[0]} | u32{(*p)[1]} << 8 | u32{(*p)[2]} << 16 | u32{(*p)[3]} << 24;
  }
  // The image's bytes of a logical page.
  std::vector<u8> ImagePage(u32 logical, u32 page) const {
    const u64 at = (static_cast<u64>(logical) * g_.pages_per_block + page) * g_.PageBytes();
    if (at + g_.PageBytes() > image_.size()) return {};
    return std::vector<u8>(image_.begin() + static_cast<std::ptrdiff_t>(at),
                           image_.begin() + static_cast<std::ptrdiff_t>(at + g_.PageBytes()));
  }
  // The scan result of the last power-up: one byte per block, bit d = DUT d bad.
  const std::vector<u8>& BadBlockInfo() const { return info_; }
  u32 MarkOffset() const { return mark_offset_; }
  BB_MARK_STYLE_E Style() const { return style_; }
  u8 Active() const {
    return static_cast<u8>((prog_.board().Peek(sim::map::kDutSel, 2) >> 12) & 0xF);
  }
  const std::vector<std::string>& Problems() const { return problems_; }

  // The image window the algorithm hands over: num_blocks blocks from beg_block of the buffer
  // data (size bytes, block 0 at data), cut at the buffer's end.
  ImagePageInfo Window(u8* data, size_t size, u32 beg_block, u32 num_blocks) const {
    const u64 from = static_cast<u64>(beg_block) * g_.BlockBytes();
    const u64 to = std::min<u64>(size, from + static_cast<u64>(num_blocks) * g_.BlockBytes());
    ImagePageInfo w{};
    w.beg_data_p = data + from;
    w.end_data_p = data + to - 1;
    w.img_offset_lo = static_cast<u32>(from);
    w.img_offset_hi = static_cast<u32>(from >> 32);
    w.beg_block = beg_block;
    w.num_blocks = num_blocks;
    w.sb_img_offset = ~u64{0};
    return w;
  }

  static std::vector<u8> PatternImage(const Geometry& g) {
    std::vector<u8> image(static_cast<size_t>(g.BlockBytes() * g.img_blocks), 0xFF);
    for (u32 b = 0; b < g.img_blocks; ++b)
      for (u32 p = 0; p < g.pages_per_block; ++p) {
        u8* page = image.data() + (static_cast<u64>(b) * g.pages_per_block + p) * g.PageBytes();
        for (u32 i = 0; i < g.MainBytes(); ++i) page[i] = static_cast<u8>(b * 131 + p * 17 + i);
        const u8 tag[8] = {static_cast<u8>(b),      static_cast<u8>(b >> 8),
                           static_cast<u8>(b >> 16), static_cast<u8>(b >> 24),
                           static_cast<u8>(p),      static_cast<u8>(p >> 8), 0xA5, 0x5A};
        std::memcpy(page, tag, std::min<u32>(8, g.MainBytes()));
      }
    return image;
  }

 private:
  static sim::ProgrammerConfig Config(u8 duts) {
    sim::ProgrammerConfig c;
    c.dut_mask = duts;
    return c;
  }
  static u64 Key(u32 block, u32 page) { return static_cast<u64>(block) << 32 | page; }

  void Problem(std::string text) { problems_.push_back(std::move(text)); }
  bool Selected(u32 b) { return prog_.host().BlockFlagGet(BLKFLAG_PROGRAM, b + flag_offset_); }
  bool FactoryBad(u32 dut, u32 block) const {
    return dut < 4 && std::find(bad_[dut].begin(), bad_[dut].end(), block) != bad_[dut].end();
  }
  u16 DeviceWord(u32 dut, u32 block, u32 page, u32 w) const {
    const std::vector<u8> p = DevicePage(dut, block, page);
    if (g_.data_width != 16) return w < p.size() ? p[w] : 0xFF;
    if (2 * static_cast<size_t>(w) + 1 >= p.size()) return 0xFFFF;
    return static_cast<u16>(p[2 * static_cast<size_t>(w)] << 8 | p[2 * static_cast<size_t>(w) + 1]);
  }

  void SwitchOff(u8 duts) {
    duts &= 0xF;
    if (duts == 0) return;
    const u32 sel = prog_.board().Peek(sim::map::kDutSel, 2);
    prog_.board().Poke(sim::map::kDutSel, 2, sel & ~(static_cast<u32>(duts) << 12));
    for (u32 d = 0; d < 4; ++d)
      if (duts & (1u << d)) prog_.host().SocketStateSet(4, static_cast<int>(4 - d));
  }

  // The scan into info: the scheme's pass when "bad block detection" asks for it, else (or
  // when the pass gives nothing and detection is above 1) the factory marks of the active DUTs.
  bool Scan(std::vector<u8>& info) {
    info.assign(g_.dev_blocks, 0);
    mgr_->BB_InitialHandleBBMark();
    const u8 active = Active();
    if (detection_ != 0 && style_ != BBMARK_DEFAULT) {
      if (style_ == BBMARK_PAGECHECK) PageCheckPass(active);
      if (style_ == BBMARK_TABLE) TablePass();
      if (Active() == 0) {
        Problem("scan: no active DUT left");
        return false;
      }
      if (mgr_->BB_GetBadBlockInfo(info.data())) return true;
      if (detection_ == 1) {
        prog_.host().DutFailReport(AlgorithmTypes::BBCHECK, Active(), 0, 0);
        Problem("scan: BB mark style As error met");
        return false;
      }
      info.assign(g_.dev_blocks, 0);
    }
    for (u32 d = 0; d < 4; ++d)
      if (active & (1u << d))
        for (u32 b : bad_[d])
          if (b < g_.dev_blocks) info[b] = static_cast<u8>(info[b] | 1u << d);
    return true;
  }

  void PageCheckPass(u8 active) {
    const u32 words = g_.PageWords();
    std::vector<u16> expect(words), mask(words), result(words);
    for (u32 b = 0; b < g_.dev_blocks; ++b) {
      for (u32 j = 0; j < g_.pages_per_block &&
                      static_cast<int>(j) < mgr_->BB_MarkGetNumPages(static_cast<int>(b));
           ++j) {
        int page = 0;
        std::fill(expect.begin(), expect.end(), 0xFFFF);
        std::fill(mask.begin(), mask.end(), 0);
        mgr_->BB_MarkQueryPage(static_cast<int>(j), static_cast<int>(b), page, expect.data(),
                               mask.data());
        const u16 bus = g_.data_width == 16 ? 0xFFFF : 0x00FF;
        for (u32 w = 0; w < words; ++w) {
          u16 bits = 0;
          for (u32 d = 0; d < 4; ++d)
            if ((active & (1u << d)) &&
                ((DeviceWord(d, b, static_cast<u32>(page), w) ^ expect[w]) & ~mask[w] & bus))
              bits = static_cast<u16>(bits | 1u << d);
          result[w] = bits;
        }
        const u16 r =
            mgr_->BB_MarkAnalyzePageResult(static_cast<int>(j), static_cast<int>(b), result.data());
        if (((r >> 8) & Active()) != 0) return;
      }
    }
  }

  void TablePass() {
    const u32 words = g_.PageWords();
    std::array<std::vector<u16>, 4> buf;
    for (auto& v : buf) v.assign(words, 0);
    std::array<u16*, 4> ptrs{buf[0].data(), buf[1].data(), buf[2].data(), buf[3].data()};
    const u64 limit = static_cast<u64>(g_.pages_per_block) * g_.dev_blocks;
    for (int i = 0; i < mgr_->BB_TableGetNumPages() && static_cast<u64>(i) < limit; ++i) {
      int block = 0, page = 0;
      mgr_->BB_TableQueryPage(i, block, page);
      for (u32 d = 0; d < 4; ++d)
        for (u32 w = 0; w < words; ++w)
          buf[d][w] = DeviceWord(d, static_cast<u32>(block), static_cast<u32>(page), w);
      if (!mgr_->BB_TableAnalyzeResult(i, ptrs.data())) break;
    }
  }

  void AddNewBadBlocks(std::vector<u8>& info) const {
    const u8 active = Active();
    for (u32 d = 0; d < 4; ++d) {
      if ((active & (1u << d)) == 0 || new_list_[d] == nullptr) continue;
      for (int i = 0; i < new_count_[d]; ++i)
        if (new_list_[d][i] < g_.dev_blocks)
          info[new_list_[d][i]] = static_cast<u8>(info[new_list_[d][i]] | 1u << d);
    }
  }

  void FirstProgram() {
    first_program_ = false;
    const u8 active = Active();
    if (new_status_ == 0) {
      for (u32 d = 0; d < 4; ++d) {
        if ((active & (1u << d)) == 0 || new_list_[d] == nullptr) continue;
        for (int i = 0; i < new_count_[d]; ++i) {
          const u32 b = new_list_[d][i];
          if (b >= g_.dev_blocks || (scan_copy_[b] & (1u << d)) != 0) continue;
          for (int p = 0; p < new_pages_; ++p)
            Store(d, b, static_cast<u32>(p), mark_page_.data(), g_.PageBytes());
        }
      }
    }
    u32 fill = 0;
    prog_.host().SFValueGet("Fill bad block with zero", &fill);
    if (mgr_->FillBadBlocksWithZeros() == 1) fill = 1;
    if (fill == 1) {
      const std::vector<u8> zeros(g_.PageBytes(), 0);
      for (u32 b = 0; b < g_.dev_blocks; ++b) {
        if (info_[b] == 0) continue;
        if (mgr_->EraseBadBlockBeforeFillWithZeros() == 1)
          for (u32 d = 0; d < 4; ++d)
            if (Active() & (1u << d)) Erase(d, b);
        for (u32 d = 0; d < 4; ++d)
          if ((info_[b] & Active() & (1u << d)) != 0)
            for (u32 p = 0; p < 2 && p < g_.pages_per_block; ++p)
              Store(d, b, p, zeros.data(), g_.PageBytes());
      }
    }
    const int n = mgr_->GetNumBlocksPreProg();
    const u64 block_bytes = g_.BlockBytes();
    std::vector<u8> block(static_cast<size_t>(block_bytes));
    for (int i = 0; i < n; ++i) {
      std::array<u32, 4> phys{};
      const u32 b = mgr_->GetPreProgBlock(static_cast<u32>(i), phys.data());
      const u64 from = static_cast<u64>(b) * block_bytes;
      if (from + block_bytes > image_.size()) {
        std::fill(block.begin(), block.end(), 0xFF);
      } else {
        if (!Selected(b)) continue;
        std::memcpy(block.data(), image_.data() + from, static_cast<size_t>(block_bytes));
        pre_programmed_.insert(b);
      }
      ImagePageInfo window = Window(block.data(), block.size(), 0, 1);
      window.img_offset_lo = static_cast<u32>(from);
      window.img_offset_hi = static_cast<u32>(from >> 32);
      window.beg_block = b;
      ProgramBlock(b, phys, window);
    }
  }

  void ProgramBlock(u32 b, const std::array<u32, 4>& phys, ImagePageInfo& window) {
    for (u32 p = 0; p < g_.pages_per_block; ++p) {
      const u32 bytes = mgr_->NumWordsProgPerPageGet(b, p) * g_.WordBytes();
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      u8* data[4] = {};
      mgr_->PageDataGet(b, p, mode, data, window);
      const u8 active = Active();
      for (u32 d = 0; d < 4; ++d) {
        if ((active & (1u << d)) == 0 || phys[d] >= g_.dev_blocks) continue;
        if (mode == BadBlockMgr::DATA_MODE_COMMON || mode == BadBlockMgr::DATA_MODE_PER_DUT) {
          const u8* src = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
          if (src != nullptr) Store(d, phys[d], p, src, bytes);
        } else {
          // Command and confirm without data: the page register's erased content.
          const std::vector<u8> ff(bytes, 0xFF);
          Store(d, phys[d], p, ff.data(), bytes);
        }
      }
    }
  }

  void Store(u32 dut, u32 block, u32 page, const u8* src, u32 bytes) {
    auto [it, fresh] = pages_[dut].try_emplace(Key(block, page), src, src + bytes);
    if (fresh) return;
    Problem("DUT " + std::to_string(dut) + ": block " + std::to_string(block) + " page " +
            std::to_string(page) + " programmed twice");
    // Programming only clears bits.
    std::vector<u8>& old = it->second;
    if (old.size() < bytes) old.resize(bytes, 0xFF);
    for (u32 i = 0; i < bytes; ++i) old[i] &= src[i];
  }

  void Erase(u32 dut, u32 block) {
    auto& m = pages_[dut];
    m.erase(m.lower_bound(Key(block, 0)), m.lower_bound(Key(block + 1, 0)));
  }

  Geometry g_;
  mutable sim::Programmer prog_;
  BadBlockMgr::BBConstructFunc construct_;
  std::vector<std::vector<u32>> bad_;
  std::vector<u8> image_;
  BadBlockMgr::BB_SCHEME_PARAMS params_{};
  BadBlockMgr* mgr_ = nullptr;
  void* reserve_ = nullptr;
  u32 reserve_bytes_ = 4096;
  bool check_memory_ = true;
  u32 flag_offset_ = 0;
  u32 mark_offset_ = 0;
  u32 detection_ = 0;
  BB_MARK_STYLE_E style_ = BBMARK_DEFAULT;
  bool first_program_ = true;
  std::vector<u8> info_;
  std::vector<u8> scan_copy_;
  int new_status_ = 2;
  std::array<int, 4> new_count_{};
  std::array<u32*, 4> new_list_{};
  std::vector<u8> mark_page_;
  int new_pages_ = 0;
  std::set<u32> pre_programmed_;
  std::map<u32, std::array<u32, 4>> translations_;
  std::array<std::map<u64, std::vector<u8>>, 4> pages_;
  std::vector<std::string> problems_;
};

// The physical blocks the manager gives a logical block now, one per DUT.
inline std::array<u32, 4> Translate(BadBlockMgr* mgr, u32 logical) {
  std::array<u32, 4> phys{};
  mgr->BlockNumTranslate(logical, phys.data());
  return phys;
}
inline std::array<u32, 4> Translate(SchemeDriver& drv, u32 logical) {
  return Translate(drv.mgr(), logical);
}

// Bad blocks the manager lists for one DUT, in table order.
inline std::vector<u32> ListedBadBlocks(const BadBlockMgr* mgr, u32 dut) {
  std::vector<u32> listed;
  for (u32 i = 0; i < mgr->m_bad_blk_cnt[dut]; ++i)
    listed.push_back(mgr->m_bad_blk_table[dut][i].dwBadBlk);
  return listed;
}

}  // namespace schemetest
