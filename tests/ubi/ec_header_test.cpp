// The UBI erase-counter header page in both byte orders, and template pages built from it by a
// scheme on the UBI image-header base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UbiImage.h"
#include "schemes/reserve_fs/UbiEcHeader.h"

namespace {

using schemetest::SchemeDriver;


// The expected headers are spelled out byte by byte, so the test does not lean on the writer it
// checks.
TEST(UbiEcHeader, BothByteOrdersByteExact) {
  struct Case {
    UbiEcHeader::Order order;
    std::vector<u8> seq;
    std::vector<u8> want;
  };
  // Lays out 64 bytes: words 0 and 1, zeros up to byte 16, words 4 and 5, the sequence number at
  // 24..27, zeros up to byte 60, then the CRC. Each resize pads to a fixed offset, so the insert
  // order matters.
  auto make = [](std::vector<u8> w0, std::vector<u8> w1, std::vector<u8> w4, std::vector<u8> w5,
                 std::vector<u8> seq, std::vector<u8> crc) {
    std::vector<u8> h;
    h.insert(h.end(), w0.begin(), w0.end());
    h.insert(h.end(), w1.begin(), w1.end());
    h.resize(16, 0x00);
    h.insert(h.end(), w4.begin(), w4.end());
    h.insert(h.end(), w5.begin(), w5.end());
    h.insert(h.end(), seq.begin(), seq.end());
    h.resize(60, 0x00);
    h.insert(h.end(), crc.begin(), crc.end());
    return h;
  };
  // Word 4 is 0x800 and word 5 is 0x1000, high byte first in the standard order and low byte first
  // in the other. The sequence bytes are the same in both, as they are copied and not reversed.
  const std::vector<Case> cases = {
      {UbiEcHeader::Order::Standard, {0x12, 0x34, 0x56, 0x78},
       make({0x55, 0x42, 0x49, 0x23}, {0x01, 0, 0, 0}, {0, 0, 0x08, 0}, {0, 0, 0x10, 0},
            {0x12, 0x34, 0x56, 0x78}, {0xF0, 0xEF, 0x31, 0x82})},
      {UbiEcHeader::Order::WordReversed, {0x12, 0x34, 0x56, 0x78},
       make({0x23, 0x49, 0x42, 0x55}, {0, 0, 0, 0x01}, {0, 0x08, 0, 0}, {0, 0x10, 0, 0},
            {0x12, 0x34, 0x56, 0x78}, {0x10, 0x8A, 0x73, 0x48})},
  };
  for (const Case& c : cases) {
    // The 0xEE fill exposes header bytes that Write would leave unset, the zero ones included.
    std::vector<u8> out(64, 0xEE);
    UbiEcHeader::Write(out.data(), c.seq.data(), c.order);
    EXPECT_EQ(out, c.want);
  }
  // The word-reversed CRC is the standard CRC of the header with the sequence number 0x78563412.
  std::vector<u8> std_hdr(64);
  // Read low byte first, the stored sequence 12 34 56 78 is 0x78563412, and the stored CRC 10 8A
  // 73 48 is 0x48738A10.
  const u8 rev[4] = {0x78, 0x56, 0x34, 0x12};
  UbiEcHeader::Write(std_hdr.data(), rev, UbiEcHeader::Order::Standard);
  EXPECT_EQ(UbiEcHeader::HeaderCrc(std_hdr.data()), 0x48738A10u);
}

TEST(UbiEcHeader, PageAndSwapBuff) {
  // Starts at 0x00 so that the 0xFF behind the header must come from BuildPage.
  std::vector<u8> page(2112, 0x00);
  const u8 seq[4] = {1, 2, 3, 4};
  UbiEcHeader::BuildPage(page.data(), 2112, seq, UbiEcHeader::Order::Standard);
  EXPECT_EQ(page[0], 0x55);
  EXPECT_EQ(page[24], 1);
  for (u32 i = 64; i < 2112; ++i) ASSERT_EQ(page[i], 0xFF) << i;
  u8 buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  UbiEcHeader::SwapBuff(buf, 8);
  EXPECT_EQ(std::vector<u8>(buf, buf + 8), (std::vector<u8>{4, 3, 2, 1, 8, 7, 6, 5}));
}

// A scheme on the base that builds its template pages instead of reading them, with a marker
// for its spare-area ECC.
class BuiltUbi : public BBMgr_UBIFSMPF {
 public:
  using BBMgr_UBIFSMPF::BBMgr_UBIFSMPF;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return SkipCommon::New<BuiltUbi>(p); }
  // Static because Construct receives only the scheme parameters; a test must set it before SetUp,
  // and the value stays for later objects.
  static inline UbiEcHeader::Order order = UbiEcHeader::Order::Standard;
  void Initialize() override {
    BadBlockMgr::Initialize();
    ReadImageHeader();
    SelectBlocks();
    AllocateMaps();
    // The last two arguments are the page and block sizes in bytes, 2112 and 33792 with 16 pages
    // per block.
    BuildTemplatePages(order, PageBytes(), u64{PageBytes()} * m_pages_per_blk);
    AllocateBlankPage();
  }
  void CalculateSpareData(const u8* data, u8* spare) override {
    // Depends on the first header byte, so it shows the header was in place before this call: 0x55
    // gives 0xF5 and 0x23 gives 0x83, while a blank page would give 0x5F.
    spare[12] = static_cast<u8>(data[0] ^ 0xA0);
    ++spare_calls;
  }
  int spare_calls = 0;
};

// Sequence number from page 0 of each UBI partition's first data block; x16 pages reach the
// device byte-pair swapped; a second Initialize keeps the built pages.
TEST(UbiEcHeader, TemplatePagesBuiltFromTheImage) {
  for (u8 width : {8, 16}) {
    for (UbiEcHeader::Order order : {UbiEcHeader::Order::Standard, UbiEcHeader::Order::WordReversed}) {
      SCOPED_TRACE(::testing::Message() << "x" << static_cast<int>(width));
      BuiltUbi::order = order;
      schemetest::Geometry g = ubitest::Geometry2K(width);
      ubitest::ImageSpec s;
      s.count = 3;
      s.recs = {{0, 4, 10, 8}, {4, 3, 20, 6}, {7, 2, 30, 6}};
      s.flags = {1, 2, 1};
      s.swap_table = width == 16;
      std::vector<u8> image = ubitest::MakeImage(g, s);
      const size_t bb = static_cast<size_t>(g.BlockBytes());
      const u8 seq0[4] = {0x12, 0x34, 0x56, 0x78};
      const u8 seq2[4] = {0xA1, 0xB2, 0xC3, 0xD4};
      // Data of a record start at image block LStart + 1, here 1 and 8. The image bytes are not
      // swapped for x16, yet the built page then holds 34 12 78 56.
      std::memcpy(&image[1 * bb + 24], seq0, 4);
      std::memcpy(&image[8 * bb + 24], seq2, 4);
      SchemeDriver drv(schemetest::Direct{&BuiltUbi::Construct}, g);
      drv.SetImage(image);
      drv.SetUp();
      auto& m = dynamic_cast<BuiltUbi&>(*drv.mgr());
      EXPECT_EQ(m.spare_calls, 2);
      // Flag 2 is not a UBI partition, so record 1 gets no page and no parity call.
      EXPECT_TRUE(m.m_pUbiPage[1].Empty());
      for (u32 i : {0u, 2u}) {
        std::vector<u8> want(2112, 0xFF);
        UbiEcHeader::Write(want.data(), i == 0 ? seq0 : seq2, order);
        want[2048 + 12] = static_cast<u8>(want[0] ^ 0xA0);
        // Swapped last, since the marker is computed on the page in logical byte order.
        if (width == 16)
          for (size_t k = 0; k < want.size(); k += 2) std::swap(want[k], want[k + 1]);
        ASSERT_FALSE(m.m_pUbiPage[i].Empty());
        EXPECT_EQ(std::vector<u8>(m.m_pUbiPage[i].Get(), m.m_pUbiPage[i].Get() + 2112), want);
      }
      const std::vector<u8> before(m.m_pUbiPage[0].Get(), m.m_pUbiPage[0].Get() + 2112);
      m.Initialize();
      // Equal bytes alone would also pass after an identical rebuild; the unchanged count rules
      // that out.
      EXPECT_EQ(m.spare_calls, 2);
      EXPECT_EQ(std::vector<u8>(m.m_pUbiPage[0].Get(), m.m_pUbiPage[0].Get() + 2112), before);
    }
  }
}

}  // namespace
