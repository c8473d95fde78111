// The start-up handshake between the simulated host and the load module's main process.
#include <gtest/gtest.h>

#include <string>

#include "alg/stdnand.h"
#include "host/LM_Phapi.h"
#include "host/lm_alg.h"
#include "platform/debug.h"
#include "platform/ose.h"
#include "sim/Module.h"
#include "sim/Programmer.h"

namespace {

constexpr u32 kQuietMs = 100;  // long enough for the module to have answered if it were to

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos;
       pos = text.find(what, pos + what.size()))
    ++n;
  return n;
}

class HandshakeTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::DebugTake(); }
  void TearDown() override {
    LM_Phapi::ModuleExit();
    platform::DebugTake();
  }

  sim::Programmer prog;
};

TEST_F(HandshakeTest, FullStartUpAndDestroyLeavesNothingBehind) {
  {
    sim::Module module(lm_alg_main, LM_IDENTITY);
    ASSERT_TRUE(module.Connect(&prog.host()));

    auto* alg = module.Algorithm<HVAlgorithm>();
    ASSERT_NE(alg, nullptr);
    auto* nand = dynamic_cast<StdNand*>(alg);
    ASSERT_NE(nand, nullptr);
    EXPECT_EQ(alg->m_pProgAPI, &prog.host());
    EXPECT_EQ(nand->m_pFlashProgAPI, &prog.host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &prog.host());
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(alg->m_AlgoType, 0x80000005u);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);

    ASSERT_TRUE(module.Destroy());
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);

    // The module traces after it answers: the whole story is in once the destroy reply is.
    const std::string trace = platform::DebugTake();
    std::size_t at = 0;
    for (const char* step :
         {"HVAlgorithm Constructed\n", "StdNand CtorInit\n",
          "LmAlgInit():  Received ptr to ProgAPI\n", "LmAlgInit():  Sent ptr to HVAlgorithm.\n",
          "HVAlg Destruct: manual delete from LM_Phapi buffer\n", "StdNand dtor\n"}) {
      const std::size_t pos = trace.find(step, at);
      ASSERT_NE(pos, std::string::npos) << step << " after offset " << at << " in\n" << trace;
      at = pos;
    }
  }
  EXPECT_EQ(prog.host().LiveBlocks(), 0u);
  EXPECT_EQ(prog.host().LeakedBlocks(), 0u);
  EXPECT_TRUE(prog.host().MemoryProblems().empty());
  EXPECT_TRUE(prog.host().Errors().empty());
  EXPECT_EQ(platform::ose::LiveSignals(), 0u);
}

TEST_F(HandshakeTest, CreationFailureLeavesOnlyTheDestroyAnswer) {
  // A full pool makes AlgoCreate fail before any host object is known.
  void* filler = LM_Phapi::AlignedBufGet(14336);
  ASSERT_NE(filler, nullptr);
  {
    sim::Module module(lm_alg_main, LM_IDENTITY);
    module.SendConnect(&prog.host());
    module.SendDestroy();
    EXPECT_TRUE(module.WaitDestroyReply(module.Timeout()));
    EXPECT_FALSE(module.WaitConnectReply(0).has_value());
    EXPECT_EQ(module.PendingReplies(), 0);
  }
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);

  const std::string trace = platform::DebugTake();
  const std::size_t pool = trace.find("unable to alloc");
  const std::size_t failed = trace.find("LmAlgInit():  Unable to create algorithm.\n");
  const std::size_t unknown = trace.find("LmAlgInit(): Received unknown signal\n");
  ASSERT_NE(pool, std::string::npos) << trace;
  ASSERT_NE(failed, std::string::npos) << trace;
  ASSERT_NE(unknown, std::string::npos) << trace;
  EXPECT_LT(pool, failed);
  EXPECT_LT(failed, unknown);
  EXPECT_EQ(trace.find("StdNand CtorInit"), std::string::npos);
  EXPECT_EQ(trace.find("Received ptr to ProgAPI"), std::string::npos);
  LM_Phapi::AlignedBufFree(filler);
}

TEST_F(HandshakeTest, DestroyBeforeConnectWaitsForTheHandshake) {
  sim::Module module(lm_alg_main, LM_IDENTITY);
  module.SendDestroy();
  EXPECT_FALSE(module.WaitDestroyReply(kQuietMs));
  // The request waits in the module's queue while the object lives.
  EXPECT_EQ(platform::ose::QueuedSignals(module.Pid()), 1u);

  module.SendConnect(&prog.host());
  std::optional<void*> alg = module.WaitConnectReply(module.Timeout());
  ASSERT_TRUE(alg.has_value());
  EXPECT_NE(*alg, nullptr);
  EXPECT_TRUE(module.WaitDestroyReply(module.Timeout()));
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  EXPECT_EQ(Count(platform::DebugTake(), "StdNand dtor\n"), 1);
}

TEST_F(HandshakeTest, SecondDestroyOnlyGetsItsReply) {
  sim::Module module(lm_alg_main, LM_IDENTITY);
  ASSERT_TRUE(module.Connect(&prog.host()));
  module.SendDestroy();
  module.SendDestroy();
  EXPECT_TRUE(module.WaitDestroyReply(module.Timeout()));
  EXPECT_TRUE(module.WaitDestroyReply(module.Timeout()));
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  const std::string trace = platform::DebugTake();
  EXPECT_EQ(Count(trace, "StdNand dtor\n"), 1);
  EXPECT_EQ(Count(trace, "HVAlg Destruct: manual delete from LM_Phapi buffer\n"), 1);
  EXPECT_EQ(Count(trace, "Received unknown signal"), 0);
}

// A connect request after the handshake, or after destruction, is an unknown signal: no reply,
// no second host registered, the object neither rebuilt nor touched.
struct LateConnectCase {
  const char* name;
  bool destroy_first;
};

class LateConnectTest : public HandshakeTest,
                        public ::testing::WithParamInterface<LateConnectCase> {};

TEST_P(LateConnectTest, IsTracedAndDropped) {
  sim::Host other(prog.board());
  sim::Module module(lm_alg_main, LM_IDENTITY);
  ASSERT_TRUE(module.Connect(&prog.host()));
  if (GetParam().destroy_first) {
    ASSERT_TRUE(module.Destroy());
  }
  platform::DebugTake();

  module.SendConnect(&other);
  module.SendSignal(77, 16);
  // The module serves its queue in order: once this reply is in, both were handled.
  module.SendDestroy();
  ASSERT_TRUE(module.WaitDestroyReply(module.Timeout()));
  EXPECT_FALSE(module.WaitConnectReply(0).has_value());
  EXPECT_EQ(module.PendingReplies(), 0);

  const std::string trace = platform::DebugTake();
  EXPECT_EQ(Count(trace, "LmAlgInit(): Received unknown signal\n"), 2) << trace;
  EXPECT_EQ(Count(trace, "StdNand dtor\n"), GetParam().destroy_first ? 0 : 1) << trace;
  EXPECT_EQ(trace.find("StdNand CtorInit"), std::string::npos);
  EXPECT_EQ(trace.find("Received ptr to ProgAPI"), std::string::npos);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &prog.host());
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  EXPECT_TRUE(other.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(States, LateConnectTest,
                         ::testing::Values(LateConnectCase{"Serving", false},
                                           LateConnectCase{"Destroyed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An error report raised while the host object is registered (here: a board the facade does
// not recognise) reaches the host, and the host still gets its answer and can destroy the object.
TEST(HandshakeHostError, ConnectIsStillAnswered) {
  sim::ProgrammerConfig config;
  config.board_gen = sim::BoardGen::kUnknown;
  sim::Programmer prog(config);
  {
    sim::Module module(lm_alg_main, LM_IDENTITY);
    ASSERT_TRUE(module.Connect(&prog.host()));
    EXPECT_NE(module.Algorithm(), nullptr);
    ASSERT_EQ(prog.host().Errors().size(), 1u);
    EXPECT_EQ(prog.host().Errors()[0].code, 37u);
    EXPECT_TRUE(module.Destroy());
  }
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  LM_Phapi::ModuleExit();
  platform::DebugTake();
}

// A module that never answers shows as a failed connect within the time-out.
TEST(ModuleTimeout, MissingReplyIsAFailureNotAHang) {
  static const SIGSELECT any[] = {0};
  auto mute = [] {
    for (;;) {
      union SIGNAL* sig = receive(any);
      free_buf(&sig);
    }
  };
  sim::Module module(+mute, "mute", 50);
  sim::Programmer prog;
  EXPECT_FALSE(module.Connect(&prog.host()));
  EXPECT_EQ(module.Algorithm(), nullptr);
  EXPECT_FALSE(module.Destroy());
}

}  // namespace
