// Whole jobs of the partition schemes with maps of their own: set-up, power-up, program and verify
// through the algorithm and the FPGA model on four 1024-block x8 sockets of 2048 + 64 byte pages,
// each with its own bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Part;
using Bad = std::array<std::vector<u32>, 4>;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

bool Has(const std::vector<u32>& v, u32 b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// The n-th good block at or above `from` on a DUT.
u32 SkipFrom(const std::vector<u32>& bad, u32 from, u32 n) {
  for (u32 b = from;; ++b) {
    if (Has(bad, b)) continue;
    if (n-- == 0) return b;
  }
}

bool Erased(const std::vector<u8>& page) {
  return std::all_of(page.begin(), page.end(), [](u8 v) { return v == 0xFF; });
}

// Every device block below `blocks` holds the image block `logical(dut, block)` names, whole
// pages with their spare bytes; kNoBlock: erased, or a bad block's own contents.
void ExpectDevices(opstest::Job& job, u32 blocks,
                   const std::function<u32(u32 dut, u32 block)>& logical) {
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 b = 0; b < blocks; ++b) {
      const u32 l = logical(static_cast<u32>(d), b);
      for (u32 p = 0; p < opstest::kPages; ++p) {
        const std::vector<u8> got = job.dev(d).Page(b, p);
        if (l == kNoBlock) {
          if (!job.IsBad(d, b) && !Erased(got)) {
            ADD_FAILURE() << "block " << b << " page " << p << " programmed";
            return;
          }
          continue;
        }
        const auto at =
            job.image().begin() +
            static_cast<std::ptrdiff_t>((u64{l} * opstest::kPages + p) * opstest::kPageBytes);
        const std::vector<u8> want(at, at + opstest::kPageBytes);
        if (got != want) {
          ADD_FAILURE() << "block " << b << " page " << p << " should hold logical " << l;
          return;
        }
      }
    }
    job.ExpectBadBlocksUntouched(d);
  }
}

// The image block a skip partition puts on device block b of a DUT, or kNoBlock.
u32 SkipHolder(const std::vector<Part>& parts, const std::vector<u32>& bad, u32 b) {
  for (const Part& p : parts)
    for (u32 k = 0; k < p.length; ++k)
      if (SkipFrom(bad, p.start, k) == b) return p.start + k;
  return kNoBlock;
}

// 0x101: each socket skips its own bad blocks inside the partitions; on-chip ECC from block 20;
// the event log shows each socket's partition table and its remapped blocks.
TEST(MpartJob, MpfIeccEachSocketOnItsOwnBlocks) {
  const std::vector<Part> parts = {{0, 9, 8}, {10, 19, 7}, {20, 29, 10}};
  const Bad bad = {{{3, 4}, {12, 13, 14}, {}, {9, 10}}};
  opstest::JobConfig jc;
  jc.range_blocks = 30;
  jc.scheme = 0x101;
  jc.bad_blocks = bad;
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), parts);
  // The last partition has no reserve and no bad block; it asks for the on-chip ECC.
  job.host().SetValue("Internal ECC Starting Block #", 20);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = MPF IECC"));
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(parttest::Logged(job.host(), "Skt P StartB EndB Size BB"));
  EXPECT_TRUE(parttest::Logged(job.host(), "  4 0    0    9    8    2"));
  EXPECT_TRUE(parttest::Logged(job.host(), "  3 1   10   19    7    3"));
  EXPECT_TRUE(parttest::Logged(job.host(), "  1 1   10   19    7    1"));
  EXPECT_TRUE(parttest::Logged(job.host(), "SKT:4, Blocks mapped 3 --> 5"));
  EXPECT_TRUE(parttest::Logged(job.host(), "SKT:3, Blocks mapped 12 --> 15"));
  EXPECT_TRUE(parttest::Logged(job.host(), "SKT:1, Blocks mapped 10 --> 11"));
  EXPECT_TRUE(job.LogHas("BBMgr_MPF_IECC was built on "));

  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  ExpectDevices(job, 40, [&](u32 d, u32 b) { return SkipHolder(parts, bad[d], b); });
}

// The table style reads no page: with "bad block detection" 1 every socket fails and the power-up
// ends (553); with 2 the mark scan runs after all; with 0 it runs directly.
TEST(MpartJob, TableStyleWithoutTablePages) {
  for (u32 id : {0x101u, 0x11Cu}) {
    for (u32 detection : {0u, 1u, 2u}) {
      SCOPED_TRACE(std::to_string(id) + " detection " + std::to_string(detection));
      opstest::JobConfig jc;
      jc.range_blocks = 10;
      jc.scheme = id;
      jc.bad_blocks = {{{3}, {}, {7}, {5}}};
      opstest::Job job(jc);
      parttest::SetPartitions(job.host(), {{0, 3, 3}, {4, 9, 5}});
      if (detection != 0) job.host().SetValue("bad block detection", detection);
      if (detection == 1) {
        try {
          job.Start();
          ADD_FAILURE() << "power-up went on";
        } catch (const HostError& e) {
          EXPECT_EQ(e.Code(), 553u);
        }
        EXPECT_TRUE(job.LogHas("BB mark style As error met"));
        ASSERT_EQ(job.Fails(AlgorithmTypes::BBCHECK).size(), 1u);
        EXPECT_EQ(job.Fails(AlgorithmTypes::BBCHECK)[0].dut_mask, 0xF);
        continue;
      }
      job.Start();
      EXPECT_EQ(job.LogHas("Use BBMARK_DEFAULT BB mark style As error met"), detection == 2);
      EXPECT_TRUE(job.host().FailReports().empty());
      for (u32 d = 0; d < 4; ++d)
        for (u32 b = 0; b < 10; ++b)
          EXPECT_EQ((job.nand().m_PrimaryBadBlockInfo_p[b] >> d) & 1,
                    job.IsBad(static_cast<int>(d), b))
              << "DUT " << d << " block " << b;
    }
  }
}

// A partition with more bad blocks than its reserve fails that socket alone.
TEST(MpartJob, MpfIeccShortPartitionFailsItsSocket) {
  opstest::JobConfig jc;
  jc.range_blocks = 12;
  jc.scheme = 0x101;
  jc.bad_blocks = {{{}, {1, 2, 3}, {}, {}}};
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), {{0, 9, 8}});
  job.Start();
  ASSERT_EQ(job.host().FailReports().size(), 1u);
  EXPECT_EQ(job.host().FailReports()[0].dut_mask, 0x2);
  EXPECT_TRUE(parttest::Logged(job.host(), "Not enough blocks in partition 0 on DUT3 \n"));
}

// With a signed image partitions 1 and 2 are programmed one to one: a socket's bad block there is
// left out on that socket only; partition 3 (from the kernel block) skips.
TEST(MpartJob, DaVinciBootPartitionsOneToOne) {
  const std::vector<Part> parts = {{0, 3, 4}, {4, 9, 6}, {50, 69, 15}};
  const Bad bad = {{{2}, {5, 52}, {}, {7, 50}}};
  opstest::JobConfig jc;
  jc.range_blocks = 70;
  jc.scheme = 0x11C;
  jc.bad_blocks = bad;
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), parts);
  std::vector<u8> first = opstest::ImagePage(1, 0);
  first[0] = 0x00;
  first[1] = 0xED;
  first[2] = 0xAC;
  first[3] = 0xA1;
  job.SetImagePage(1, 0, first);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = MPF - Davinci"));
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(parttest::Logged(job.host(), "SKT:1, Blocks mapped 50 --> 51"));
  EXPECT_FALSE(job.LogHas("Blocks mapped 2 -->"));
  job.host().SetDevOp(AlgorithmTypes::BLANKCHECK);
  ASSERT_EQ(job.nand().BlankCheck(), ALG_RESULT_OK);
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_TRUE(parttest::Logged(job.host(), "Device bad block igored DUT 4 block#: 2"));
  EXPECT_TRUE(parttest::Logged(job.host(), "Device bad block igored DUT 1 block#: 7"));
  job.host().SetDevOp(AlgorithmTypes::VERIFY);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  const std::vector<Part> kernel = {parts[2]};
  ExpectDevices(job, 80, [&](u32 d, u32 b) {
    if (b < 10) return Has(bad[d], b) ? kNoBlock : b;
    return SkipHolder(kernel, bad[d], b);
  });
}

// Without the signature the job ends at block 1.
TEST(MpartJob, DaVinciUnsignedImageEndsTheJob) {
  opstest::JobConfig jc;
  jc.range_blocks = 10;
  jc.scheme = 0x11C;
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), {{0, 3, 4}, {4, 9, 6}});
  std::vector<u8> first = opstest::ImagePage(1, 0);
  first[1] = 0x11;  // bytes 1-3 all wrong and none zero
  first[2] = 0x22;
  first[3] = 0x33;
  job.SetImagePage(1, 0, first);
  job.Start();
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  try {
    job.ProgramAll();
    ADD_FAILURE() << "no error report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.Text(), std::string("Signature missing in image."));
  }
}

// 0xF3 over its three ranges: identity partition 0, pair partition 1, skip partitions 2 and 3.
TEST(MpartJob, MbbsThreeRanges) {
  struct P {
    u32 start, length, size;
  };
  const std::vector<P> parts = {{0, 8, 10}, {10, 6, 10}, {20, 8, 10}, {32, 5, 6}};
  const Bad bad = {{{5}, {13}, {21, 22}, {3, 33, 40}}};
  opstest::JobConfig jc;
  jc.range_blocks = 40;
  jc.scheme = 0xF3;
  jc.bad_blocks = bad;
  opstest::Job job(jc);
  for (u32 i = 0; i < parts.size(); ++i) {
    const std::string n = "ALG_MBBS: Partition " + std::to_string(i);
    job.host().SetValue(n + " Start", parts[i].start);
    job.host().SetValue(n + " Length", parts[i].length);
    job.host().SetValue(n + " Size", parts[i].size);
  }
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Multi bad block scheme multi partition style"));
  EXPECT_TRUE(job.host().FailReports().empty());
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  ExpectDevices(job, 48, [&](u32 d, u32 b) -> u32 {
    const auto& list = bad[d];
    if (b < parts[0].length) return Has(list, b) ? kNoBlock : b;
    if (b >= 10 && b < 10 + parts[1].length) {
      const u32 pair = b & ~1u;
      return Has(list, pair) || Has(list, pair + 1) ? kNoBlock : b;
    }
    for (u32 i = 2; i < parts.size(); ++i)
      for (u32 k = 0; k < parts[i].length; ++k)
        if (SkipFrom(list, parts[i].start, k) == b) return parts[i].start + k;
    return kNoBlock;
  });
}

// 0xD5: the packed image goes to each partition's physical start; a bad block below partition 1
// moves it up by one block on that socket.
TEST(MpartJob, MtkMtdPackedImage) {
  const Bad bad = {{{}, {1}, {5, 6}, {9}}};
  opstest::JobConfig jc;
  jc.range_blocks = 7;
  jc.scheme = 0xD5;
  jc.bad_blocks = bad;
  opstest::Job job(jc);
  // Partition 0: blocks 0-2 from device block 0; partition 2: blocks 3-6 from device block 8
  // (partition 1 has no physical start and no data).
  job.host().SetValue("Partition 0 Physical Start", 0);
  job.host().SetValue("Partition 0 Data Size", 3 * opstest::kPages * 2048);
  job.host().SetValue("Partition 2 Physical Start", 8 * opstest::kPages * 2048);
  job.host().SetValue("Partition 2 Data Size", 4 * opstest::kPages * 2048 + 100);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = MTK_MTD_MP"));
  EXPECT_TRUE(parttest::Logged(job.host(),
                               "Partition #2: PhyStartBlock#8, DataStartBlock#3, DataBlocks#4\n"));
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  ExpectDevices(job, 20, [&](u32 d, u32 b) -> u32 {
    for (u32 l = 0; l < 7; ++l) {
      const u32 pos = l < 3 ? l : 8 + (l - 3);
      if (SkipFrom(bad[d], 0, pos) == b) return l;
    }
    return kNoBlock;
  });
}

}  // namespace
