// Host arrays (filled when taken, given back with their holder, the caller's report when refused)
// and failing a socket.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/HostServices.h"
#include "sim/Programmer.h"

namespace {

// Runs the host helpers against a simulated host and checks both their results and what the host
// recorded: live memory blocks, event-log lines, fail reports and image bytes. Refused memory and
// the answer to a fail report are set on the host before the helper is called.
TEST(HostServices, ArraysAreFilledAndGivenBack) {
  sim::Programmer prog;
  sim::Host& host = prog.host();
  {
    bbm::HostArrays<u32> maps;
    bbm::HostArray<u8> page;
    ASSERT_TRUE(maps.At(2).Allocate(&host, 8, 0xFFFFFFFFu));
    page.AllocateOrRaise(&host, 5, "x", "F", 1, 0xA0);
    // Only slot 2 was allocated, so slot 0 is still null; the two live blocks are that map and the
    // page.
    EXPECT_EQ(maps[0], nullptr);
    ASSERT_NE(maps[2], nullptr);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(maps[2][i], 0xFFFFFFFFu);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(page[i], 0xA0);
    EXPECT_EQ(host.LiveBlocks(), 2u);
  }
  EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(HostServices, RefusalIsTheCallersReport) {
  sim::Programmer prog;
  sim::Host& host = prog.host();
  bbm::HostArray<u16> a;
  // Has the host refuse the allocation, so the text, code and file name given to AllocateOrRaise
  // must come back in the error.
  host.FailMemAllocCall(1);
  try {
    a.AllocateOrRaise(&host, 4, "No Enough memory allocated\n", "Scheme", 9, 0, ALG_ERR_GENERAL);
    FAIL() << "no report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), static_cast<u32>(ALG_ERR_GENERAL));
    EXPECT_EQ(e.Text(), "No Enough memory allocated\n");
    EXPECT_EQ(e.File(), "Scheme");
  }
  EXPECT_TRUE(a.Empty());
}

TEST(HostServices, FailSocketPostsThenReportsThatDut) {
  sim::Programmer prog;
  sim::Host& host = prog.host();
  for (int answer : {1, 0}) {
    host.ClearFailReports();
    host.ClearEventLog();
    host.SetFailReportAnswer(answer);
    // The result is the host's answer turned round: answer 0 gives true, answer 1 gives false.
    EXPECT_EQ(bbm::FailSocketF(&host, 2, 7, 0x4444, "Too many bad (%d) blocks on DUT%d", 3, 2),
              answer == 0);
    ASSERT_EQ(host.EventLog().size(), 1u);
    EXPECT_EQ(host.EventLog()[0], "Too many bad (3) blocks on DUT2");
    ASSERT_EQ(host.FailReports().size(), 1u);
    EXPECT_EQ(host.FailReports()[0].op, AlgorithmTypes::READ);
    // The report carries a mask, not an index: DUT 2 is 1 << 2 = 4.
    EXPECT_EQ(host.FailReports()[0].dut_mask, 4u);
    EXPECT_EQ(host.FailReports()[0].address, 7u);
    EXPECT_EQ(host.FailReports()[0].data, 0x4444u);
  }
}

}  // namespace

// An image read answers whether all n bytes came: a short read is never swapped, and a read past
// 32-bit offsets does not reach the host.
TEST(HostServices, ImageReadsAreWholeAndSwappedWhenAsked) {
  sim::Programmer prog;
  sim::Host& host = prog.host();
  host.SetImage({1, 2, 3, 4, 5, 6});
  struct Case {
    u64 offset;
    u32 n;
    bool swap, ok;
    std::vector<u8> out;
  };
  // The image has 6 bytes. Four from offset 2 are 3 4 5 6, swapped to 4 3 6 5. Four from offset 4
  // find only 5 and 6, which stay in order before the untouched 0xEE bytes. The last read would
  // end past 32 bits and leaves the buffer as it was.
  const Case cases[] = {
      {0, 4, false, true, {1, 2, 3, 4}},
      {2, 4, true, true, {4, 3, 6, 5}},
      {4, 4, true, false, {5, 6, 0xEE, 0xEE}},
      {0xFFFFFFFEull, 4, false, false, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    std::vector<u8> out(c.n, 0xEE);
    EXPECT_EQ(bbm::ReadImage(&host, c.offset, out.data(), c.n, c.swap), c.ok) << c.offset;
    EXPECT_EQ(out, c.out) << c.offset;
  }
}
