// The NAND device model driven cycle by cycle, with explicit model time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sim/NandDevice.h"
#include "sim/Timing.h"

namespace {

using sim::NandConfig;
using sim::NandDevice;

// Drives a simulated NAND device one bus cycle at a time against a model clock, so busy periods
// are exact numbers instead of real waits. The helpers string command, address and data cycles
// into the usual read, program and status sequences, and each cycle moves the shared time t on by
// 50 ns. A test calls Make first, since dev is null until then, and WaitReady before it relies on
// the outcome of an operation.
class NandDeviceTest : public ::testing::Test {
 protected:
  void Make(const NandConfig& cfg = {}) { dev = std::make_unique<NandDevice>(cfg, store); }

  void Cmd(u8 c) { dev->Command(c, t += 50); }
  void Addr(u8 a) { dev->Address(a, t += 50); }
  // Sends two column and two row cycles, low byte first. Block 5 page 3 is row 5 x 64 + 3 = 323 =
  // 0x143, sent as 0x43, 0x01. Rows above 65535 do not fit and need their own addressing.
  void RowAddr(u32 block, u32 page, u32 col = 0) {
    const u32 row = block * 64 + page;
    Addr(col & 0xFF);
    Addr(col >> 8);
    Addr(row & 0xFF);
    Addr((row >> 8) & 0xFF);
  }
  void WaitReady() {
    if (dev->BusyUntil() > t) t = dev->BusyUntil();
  }
  // Leaves the device in status output, so a caller that wants page data afterwards must send 00h
  // again.
  u8 StatusNow() {
    Cmd(0x70);
    return static_cast<u8>(dev->DataOut(t += 50));
  }
  // Returns while the device may still be busy, with t at the 10h cycle, so callers can measure
  // the busy time from the confirm.
  void Program(u32 block, u32 page, const std::vector<u8>& data, u32 col = 0) {
    Cmd(0x80);
    RowAddr(block, page, col);
    for (u8 b : data) dev->DataIn(b, t += 50);
    Cmd(0x10);
  }
  std::vector<u8> Read(u32 block, u32 page, u32 bytes, u32 col = 0) {
    Cmd(0x00);
    RowAddr(block, page, col);
    Cmd(0x30);
    WaitReady();
    std::vector<u8> out(bytes);
    for (auto& b : out) b = static_cast<u8>(dev->DataOut(t += 50));
    return out;
  }

  sim::PageStore store;
  std::unique_ptr<NandDevice> dev;
  u64 t = 0;
};

TEST_F(NandDeviceTest, ErasedReadsFFAndProgrammingOnlyClearsBits) {
  Make();
  EXPECT_EQ(Read(5, 3, 4), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF}));

  Program(5, 3, {0xF0, 0x3C, 0xFF});
  EXPECT_FALSE(dev->Ready(t));
  WaitReady();
  // 0xE0 is a finished, successful program: bit 6 ready, bit 0 (fail) clear, bit 7 set because
  // nothing is write protected.
  EXPECT_EQ(StatusNow(), 0xE0);
  Program(5, 3, {0x0F, 0xFF, 0x00});  // second program without erase: bits only clear
  WaitReady();
  // The two programs combine as an AND: 0xF0 & 0x0F = 0x00, 0x3C & 0xFF = 0x3C, 0xFF & 0x00 =
  // 0x00. The fourth byte was never sent and stays 0xFF.
  EXPECT_EQ(Read(5, 3, 4), (std::vector<u8>{0x00, 0x3C, 0x00, 0xFF}));
  EXPECT_EQ(dev->ProgramCount(5, 3), 2u);
  EXPECT_EQ(dev->stats().reprograms, 1u);

  // Erase takes row cycles only: 5 x 64 = 0x140 goes out as 0x40, 0x01. It also returns the page's
  // program count to zero.
  Cmd(0x60);
  Addr((5 * 64) & 0xFF);
  Addr(((5 * 64) >> 8) & 0xFF);
  Cmd(0xD0);
  WaitReady();
  EXPECT_TRUE(dev->PageErased(5, 3));
  EXPECT_EQ(dev->ProgramCount(5, 3), 0u);
  EXPECT_EQ(Read(5, 3, 2), (std::vector<u8>{0xFF, 0xFF}));
}

TEST_F(NandDeviceTest, BusyTimesFollowTheSlcFigures) {
  Make();
  Program(1, 0, {0x00});
  const u64 confirm = t;
  EXPECT_EQ(dev->BusyUntil(), confirm + sim::timing::kNandProgramNs);
  Cmd(0x70);
  EXPECT_EQ(dev->DataOut(t) & 0x40, 0);  // busy
  WaitReady();
  Cmd(0x00);
  RowAddr(1, 0);
  Cmd(0x30);
  EXPECT_EQ(dev->BusyUntil(), t + sim::timing::kNandReadNs);
  // data read before the array is ready is not the page
  EXPECT_EQ(dev->DataOut(t + 100), 0x00);
  // The status read during the program above does not count, which leaves this one early data
  // read.
  EXPECT_EQ(dev->stats().reads_while_busy, 1u);
}

TEST_F(NandDeviceTest, StatusReadThenReadModeContinuesTheDataOutput) {
  Make();
  std::vector<u8> page(2112);
  for (u32 i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i * 7);
  Program(2, 1, page);
  WaitReady();
  Cmd(0x00);
  RowAddr(2, 1, 2048);  // spare area
  Cmd(0x30);
  WaitReady();
  // Polling switches the output to status but must not move the column, or the next data cycle
  // would not give byte 2048.
  EXPECT_EQ(StatusNow() & 0x40, 0x40);
  Cmd(0x00);  // back to data output without a new address
  EXPECT_EQ(dev->DataOut(t += 50), page[2048]);
  EXPECT_EQ(dev->DataOut(t += 50), page[2049]);
  EXPECT_EQ(dev->stats().array_reads, 1u);
}

TEST_F(NandDeviceTest, FaultsShowInTheStatusAndLeaveTheContents) {
  NandConfig cfg;
  // Block 7 fails on page 2 alone, block 8 on any page. Block 9 refuses to erase and starts with
  // 0x12, so a kept page can be told from an erased one.
  cfg.faults.program_fail = {{7, 2}, {8, sim::NandFaults::kAnyPage}};
  cfg.faults.erase_fail = {9};
  cfg.contents = {{9, 0, {0x12}}};
  Make(cfg);

  Program(7, 2, {0x00});
  WaitReady();
  EXPECT_EQ(StatusNow(), 0xE1);
  EXPECT_TRUE(dev->PageErased(7, 2));
  Program(7, 3, {0x00});
  WaitReady();
  EXPECT_EQ(StatusNow(), 0xE0);
  Program(8, 63, {0x00});
  WaitReady();
  EXPECT_EQ(StatusNow(), 0xE1);

  Cmd(0x60);
  Addr((9 * 64) & 0xFF);
  Addr((9 * 64) >> 8);
  Cmd(0xD0);
  WaitReady();
  EXPECT_EQ(StatusNow(), 0xE1);
  EXPECT_EQ(dev->Page(9, 0)[0], 0x12);
}

TEST_F(NandDeviceTest, WriteProtectBlocksProgramAndEraseAndClearsStatusBit7) {
  NandConfig cfg;
  cfg.write_protected = true;
  Make(cfg);
  Program(3, 0, {0x00});
  // A blocked program never makes the device busy, hence no WaitReady. The status 0x60 is 0xE0
  // without bit 7, and the fail bit stays clear.
  EXPECT_TRUE(dev->Ready(t));
  EXPECT_EQ(StatusNow(), 0x60);
  EXPECT_TRUE(dev->PageErased(3, 0));
}

TEST_F(NandDeviceTest, ReprogramCanBeMadeAFailure) {
  NandConfig cfg;
  cfg.faults.fail_on_reprogram = true;
  Make(cfg);
  Program(4, 4, {0xF0});
  WaitReady();
  Program(4, 4, {0x0F});
  WaitReady();
  EXPECT_EQ(StatusNow(), 0xE1);
  // Had the second program gone through, the byte would be 0xF0 & 0x0F = 0x00.
  EXPECT_EQ(dev->Page(4, 4)[0], 0xF0);
}

TEST_F(NandDeviceTest, NeverReadyDeviceStaysBusyThroughReset) {
  NandConfig cfg;
  cfg.faults.never_ready = true;
  Make(cfg);
  Cmd(0xFF);
  t += 1'000'000'000;
  EXPECT_EQ(StatusNow() & 0x40, 0);
  Program(1, 1, {0x00});
  EXPECT_TRUE(dev->PageErased(1, 1));
  EXPECT_GT(dev->stats().commands_while_busy, 0u);
}

TEST_F(NandDeviceTest, BitFlipsOnReadLeaveTheStorage) {
  NandConfig cfg;
  // Each entry is block, page, byte, bit: bit 3 of byte 10 turns 0xFF into 0xF7, bit 0 of byte
  // 2049 gives 0xFE. The flip touches only the data read out, so the stored page still counts as
  // erased.
  cfg.faults.read_flips = {{6, 1, 10, 3}, {6, 1, 2049, 0}};
  Make(cfg);
  auto page = Read(6, 1, 2112);
  EXPECT_EQ(page[10], 0xF7);
  EXPECT_EQ(page[2049], 0xFE);
  EXPECT_EQ(page[11], 0xFF);
  EXPECT_TRUE(dev->PageErased(6, 1));
}

TEST_F(NandDeviceTest, IdBytesAndFactoryBadBlockMarks) {
  NandConfig cfg;
  cfg.id = {0xC2, 0xF1, 0x11, 0x22};
  cfg.bad_blocks = {12};
  Make(cfg);
  Cmd(0x90);
  Addr(0x00);
  std::vector<u8> id;
  // Five reads of a four-byte ID: the output wraps and the fifth gives the first byte again.
  for (int i = 0; i < 5; ++i) id.push_back(static_cast<u8>(dev->DataOut(t += 50)));
  EXPECT_EQ(id, (std::vector<u8>{0xC2, 0xF1, 0x11, 0x22, 0xC2}));

  EXPECT_EQ(Read(12, 0, 1, 2048)[0], 0x00);
  EXPECT_EQ(Read(12, 1, 1, 2048)[0], 0x00);
  EXPECT_EQ(Read(12, 2, 1, 2048)[0], 0xFF);
  EXPECT_EQ(Read(13, 0, 1, 2048)[0], 0xFF);
}

TEST_F(NandDeviceTest, ResetDuringProgramLetsTheProgramFinish) {
  Make();
  Program(2, 2, {0x5A});
  // Taken before the reset is sent: the reset time is added to the end of the running program, not
  // to the moment of the FFh cycle.
  const u64 done = dev->BusyUntil();
  Cmd(0xFF);
  EXPECT_EQ(dev->BusyUntil(), done + sim::timing::kNandResetNs);
  WaitReady();
  EXPECT_EQ(dev->Page(2, 2)[0], 0x5A);
}

TEST_F(NandDeviceTest, RowBeyondTheDeviceIsCountedAndWraps) {
  Make();
  Cmd(0x80);
  Addr(0);
  Addr(0);
  Addr(0x05);
  Addr(0x00);
  Addr(0x01);  // a fifth cycle: row 0x10005
  dev->DataIn(0x00, t += 50);
  Cmd(0x10);
  EXPECT_EQ(dev->stats().address_overflows, 1u);
  // Row 0x10005 wraps to row 5, which is block 0 page 5. PageErased takes no time argument, so the
  // result shows without waiting for ready.
  EXPECT_FALSE(dev->PageErased(0, 5));
}

TEST_F(NandDeviceTest, OtpPrefixReachesTheOtpAreaUntilReset) {
  Make();
  // 30h followed by 65h switches the mode; the ordinary program sequence then reaches the OTP
  // page, and the array page with the same number stays erased.
  Cmd(0x30);
  Cmd(0x65);
  EXPECT_TRUE(dev->InOtpMode());
  Program(0, 4, {0xAB, 0xCD});
  WaitReady();
  EXPECT_EQ(dev->OtpPage(4)[1], 0xCD);
  EXPECT_TRUE(dev->PageErased(0, 4));

  // OTP reads output the page straight after the address
  Cmd(0x00);
  RowAddr(0, 4);
  EXPECT_EQ(dev->DataOut(t += 50), 0xAB);
  Cmd(0xFF);
  WaitReady();
  EXPECT_FALSE(dev->InOtpMode());
  EXPECT_EQ(Read(0, 4, 1)[0], 0xFF);
  EXPECT_EQ(dev->stats().otp_programs, 1u);
}

TEST_F(NandDeviceTest, FeatureStyleOtpModeAndProtection) {
  NandConfig cfg;
  cfg.otp_access = sim::OtpAccess::kFeature;
  Make(cfg);
  // OTP program command in normal mode
  Cmd(0xA0);
  RowAddr(0, 2);
  dev->DataIn(0x11, t += 50);
  Cmd(0x10);
  WaitReady();
  EXPECT_EQ(dev->OtpPage(2)[0], 0x11);

  // SET FEATURES 90h = 01h: OTP operation mode
  Cmd(0xEF);
  Addr(0x90);
  // The feature takes four parameter bytes after its address; EEh with the same address then reads
  // the first one back.
  for (u8 p : {0x01, 0x00, 0x00, 0x00}) dev->DataIn(p, t += 50);
  WaitReady();
  EXPECT_TRUE(dev->InOtpMode());
  Cmd(0xEE);
  Addr(0x90);
  WaitReady();
  EXPECT_EQ(dev->DataOut(t += 50), 0x01);

  Program(0, 1, {0x00});  // program of the protect page locks the area
  WaitReady();
  EXPECT_TRUE(dev->OtpLocked());
  Program(0, 3, {0x00});
  WaitReady();
  EXPECT_EQ(StatusNow(), 0xE1);
  EXPECT_EQ(dev->OtpPage(3)[0], 0xFF);
}

TEST_F(NandDeviceTest, SixteenBitDeviceAddressesWordsAndStoresThemHighByteFirst) {
  NandConfig cfg;
  cfg.geometry.width = 16;
  cfg.geometry.main_bytes = 2048;
  cfg.geometry.spare_bytes = 64;
  Make(cfg);
  Cmd(0x80);
  RowAddr(1, 0, 1);  // word column 1 = byte 2
  // One 16-bit cycle fills two stored bytes, 0x12 at byte 2 and 0x34 at byte 3, and the read joins
  // them again.
  dev->DataIn(0x1234, t += 50);
  Cmd(0x10);
  WaitReady();
  const auto page = dev->Page(1, 0);
  EXPECT_EQ(page[2], 0x12);
  EXPECT_EQ(page[3], 0x34);
  Cmd(0x00);
  RowAddr(1, 0, 1);
  Cmd(0x30);
  WaitReady();
  EXPECT_EQ(dev->DataOut(t += 50), 0x1234);
}

TEST_F(NandDeviceTest, EqualPagesOfSeveralDevicesShareOneBuffer) {
  Make();
  NandDevice other(NandConfig{}, store);
  const std::vector<u8> data(2112, 0x42);
  dev->SetPage(1, 1, data);
  other.SetPage(1, 1, data);
  EXPECT_EQ(store.Buffers(), 1u);
  EXPECT_EQ(other.Page(1, 1), data);
}

}  // namespace

// ---- small-page devices (512-byte main area, one column cycle, pointer commands) ----

class SmallPageTest : public NandDeviceTest {
 protected:
  // 512 + 16 bytes, 32 pages a block; rows of 2 bytes (style 0) or 3 (style 1).
  void MakeSmall(u32 width, u32 row_cycles, u32 blocks = 64) {
    NandConfig cfg;
    cfg.geometry = {blocks, 32, 512, 16, width, 1, row_cycles, 8};
    Make(cfg);
  }
  // One column byte, then the row, low byte first. Block 700 page 3 is row 22403 = 0x5783, sent as
  // 0x83, 0x57 and, with three row cycles, 0x00.
  void SmallAddr(u32 block, u32 page, u32 col) {
    const u32 row = block * 32 + page;
    Addr(static_cast<u8>(col));
    for (u32 k = 0; k < dev->geometry().row_cycles; ++k) Addr(static_cast<u8>(row >> (8 * k)));
  }
  // The read the algorithm issues: command, address, status polls, the command again.
  std::vector<u16> SmallRead(u8 cmd, u32 block, u32 page, u32 col, u32 words) {
    Cmd(cmd);
    SmallAddr(block, page, col);
    EXPECT_FALSE(dev->Ready(t)) << "the read starts at the last address cycle";
    WaitReady();
    EXPECT_EQ(StatusNow() & 0x40, 0x40);
    // The poll left the device in status output; repeating the command returns it to the page data
    // without a new address.
    Cmd(cmd);
    std::vector<u16> out(words);
    for (auto& w : out) w = dev->DataOut(t += 50);
    return out;
  }
  // The pointer command selects the area for the 80h that follows. Passing 0x80 as pointer sends
  // 80h twice and so programs with whatever area is already in force.
  void SmallProgram(u8 pointer, u32 block, u32 page, u32 col, const std::vector<u16>& words) {
    Cmd(pointer);
    Cmd(0x80);
    SmallAddr(block, page, col);
    for (u16 w : words) dev->DataIn(w, t += 50);
    Cmd(0x10);
    WaitReady();
  }
};

TEST_F(SmallPageTest, PointerCommandsChooseTheAreaOnAnEightBitDevice) {
  for (u32 rows : {2u, 3u}) {
    MakeSmall(8, rows, rows == 2 ? 64 : 1024);
    const u32 block = rows == 2 ? 9 : 700;  // 700 x 32 pages needs the third row byte
    std::vector<u8> page(528);
    for (u32 i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i * 7 + 1);
    dev->SetPage(block, 3, page);

    // The command sets the base that the column is added to: 00h gives 0 + 4, 01h gives 256 + 4 =
    // 260, 50h gives 512 + 5 = 517.
    EXPECT_EQ(SmallRead(0x00, block, 3, 4, 2), (std::vector<u16>{page[4], page[5]}));
    EXPECT_EQ(SmallRead(0x01, block, 3, 4, 1), (std::vector<u16>{page[260]}));
    EXPECT_EQ(SmallRead(0x50, block, 3, 5, 2), (std::vector<u16>{page[517], page[518]}));
    EXPECT_EQ(dev->stats().address_overflows, 0u);

    // 50h stays for the next program; 00h or a reset brings back the main area
    SmallProgram(0x50, block, 4, 5, {0x00});
    EXPECT_EQ(dev->Page(block, 4)[512 + 5], 0x00);
    EXPECT_EQ(dev->Page(block, 4)[5], 0xFF);
    Cmd(0x80);
    SmallAddr(block, 5, 0);
    dev->DataIn(0x12, t += 50);
    Cmd(0x10);
    WaitReady();
    EXPECT_EQ(dev->Page(block, 5)[512], 0x12) << "the spare pointer is kept";
    Cmd(0xFF);
    WaitReady();
    SmallProgram(0x80, block, 6, 0, {0x34});  // no pointer command after the reset
    EXPECT_EQ(dev->Page(block, 6)[0], 0x34);
    EXPECT_EQ(dev->stats().unknown_commands, 0u);

    // 01h holds for one operation only
    SmallProgram(0x01, block, 7, 1, {0x56});
    // Column 1 after 01h was byte 257; this program, sent without a pointer command, is back at
    // byte 1.
    SmallProgram(0x80, block, 8, 1, {0x78});
    EXPECT_EQ(dev->Page(block, 7)[257], 0x56);
    EXPECT_EQ(dev->Page(block, 8)[1], 0x78);

    // erase: row cycles only
    Cmd(0x60);
    for (u32 k = 0; k < rows; ++k) Addr(static_cast<u8>((block * 32) >> (8 * k)));
    Cmd(0xD0);
    WaitReady();
    EXPECT_TRUE(dev->PageErased(block, 3));
    // a large-page confirm after the address starts no second read
    const u64 reads = dev->stats().array_reads;
    Cmd(0x00);
    SmallAddr(block, 3, 0);
    WaitReady();
    Cmd(0x30);
    EXPECT_TRUE(dev->Ready(t));
    EXPECT_EQ(dev->stats().array_reads, reads + 1);
  }
}

TEST_F(SmallPageTest, SixteenBitDeviceAddressesWordsInBothAreas) {
  MakeSmall(16, 2);
  std::vector<u8> page(528, 0xFF);
  // Columns count words in both areas: main word 100 is bytes 200 and 201, spare word 3 is bytes
  // 518 and 519, high byte first.
  page[2 * 100] = 0xAB;
  page[2 * 100 + 1] = 0xCD;
  page[512 + 2 * 3] = 0x12;
  page[512 + 2 * 3 + 1] = 0x34;
  dev->SetPage(2, 31, page);
  EXPECT_EQ(SmallRead(0x00, 2, 31, 100, 1), (std::vector<u16>{0xABCD}));
  EXPECT_EQ(SmallRead(0x50, 2, 31, 3, 2), (std::vector<u16>{0x1234, 0xFFFF}));
  Cmd(0x01);  // x16 devices have no second half
  EXPECT_EQ(dev->stats().unknown_commands, 1u);

  SmallProgram(0x00, 2, 30, 0, {0x0102, 0x0304});
  EXPECT_EQ(dev->Page(2, 30)[0], 0x01);
  EXPECT_EQ(dev->Page(2, 30)[3], 0x04);
}

TEST_F(NandDeviceTest, FactoryMarksAtTheirConfiguredPlaceAndValue) {
  struct Case {
    u32 width, mark_byte;
    u8 value;
    std::vector<u32> pages;
  };
  // The mark position counts bytes from the start of the spare area: the first case marks byte
  // 2053, the second 2048. On x16 a mark fills a whole word, so the third covers bytes 2050 and
  // 2051.
  const Case cases[] = {{8, 5, 0x00, {0, 1}}, {8, 0, 0xF0, {63}}, {16, 2, 0x00, {0, 62}}};
  for (const Case& c : cases) {
    NandConfig cfg;
    cfg.geometry.width = c.width;
    cfg.bad_blocks = {7};
    cfg.bad_block_mark_pages = c.pages;
    cfg.mark_byte = c.mark_byte;
    cfg.mark_value = c.value;
    Make(cfg);
    for (u32 p = 0; p < 64; ++p) {
      const bool marked = std::find(c.pages.begin(), c.pages.end(), p) != c.pages.end();
      std::vector<u8> want(2112, 0xFF);
      if (marked)
        for (u32 k = 0; k < c.width / 8; ++k) want[2048 + c.mark_byte + k] = c.value;
      EXPECT_EQ(dev->Page(7, p), want) << c.width << " " << c.mark_byte << " page " << p;
    }
    EXPECT_TRUE(dev->PageErased(6, 0));
  }
}

TEST_F(NandDeviceTest, LargePageWithThreeRowCycles) {
  NandConfig cfg;
  cfg.geometry.blocks = 2048;  // 131072 pages
  cfg.geometry.row_cycles = 3;
  Make(cfg);
  // 1500 x 64 + 7 = 96007 = 0x17707 does not fit two row cycles; it goes out as 0x07, 0x77, 0x01.
  const u32 row = 1500 * 64 + 7;
  auto address = [&](u32 col) {
    Addr(col & 0xFF);
    Addr(col >> 8);
    for (int k = 0; k < 3; ++k) Addr(static_cast<u8>(row >> (8 * k)));
  };
  Cmd(0x80);
  address(10);
  dev->DataIn(0x5A, t += 50);
  Cmd(0x10);
  WaitReady();
  EXPECT_EQ(dev->Page(1500, 7)[10], 0x5A);
  Cmd(0x00);
  address(10);
  Cmd(0x30);
  WaitReady();
  EXPECT_EQ(dev->DataOut(t += 50), 0x5A);
  EXPECT_EQ(dev->stats().address_overflows, 0u);
}
