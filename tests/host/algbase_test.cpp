/*
 * Checks what an algorithm that overrides nothing inherits from its base classes, run against a
 * simulated programmer. The fixture builds a fresh BareAlg on the heap and registers the
 * programmer's host through the HVAlgorithm pointer, so errors, supplies and registers can be read
 * back from prog. Two globals record destruction and deletion, which lets the last tests tell an
 * object deleted from the heap from one released back to the LM_Phapi pool.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "host/LM_Phapi.h"
#include "include/FlashAlg64.h"
#include "platform/debug.h"
#include "sim/BoardMap.h"
#include "sim/Programmer.h"

namespace {

// The tests read these numbers back unchanged: 1054 through GetNumSectors, and 330, 800 and 300 as
// supplies 0, 1 and 2 after the root PowerUp.
DEVPARMS g_parms = [] {
  DEVPARMS p{};
  p.num_sectors = 1054;
  p.supply_a = 330;
  p.supply_b = 800;
  p.supply_c = 300;
  return p;
}();

// Both records are globals because they are read after the object that sets them is gone.
int g_destroyed = 0;
bool g_deleted = false;

// The least algorithm: every operation keeps its default.
class BareAlg : public FlashAlg64 {
 public:
  BareAlg() : FlashAlg64(&g_parms, nullptr, nullptr) { m_AlgoType = ALGO_TYPE_FLASH64; }
  ~BareAlg() override { ++g_destroyed; }
  static void* operator new(std::size_t n) { return ::operator new(n); }
  // Declaring the one-argument form in the class hides the global placement form, so new (mem) in
  // the pool test needs this overload. It allocates nothing.
  static void* operator new(std::size_t, void* where) { return where; }
  // The destructor is virtual, so a delete through a base pointer also ends up here and is
  // noticed.
  static void operator delete(void* p) {
    g_deleted = true;
    ::operator delete(p);
  }
};

class AlgBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_destroyed = 0;
    g_deleted = false;
    alg = new BareAlg;
    HVAlgorithm* hv = alg;
    hv->ProgApiPtrSet(&prog.host());
  }
  void TearDown() override {
    // A test that destroys alg itself must set it to null, or this would destroy it twice;
    // AlgorithmDestruct accepts null.
    HVAlgorithm::AlgorithmDestruct(alg);
    LM_Phapi::ModuleExit();
  }
  sim::Programmer prog;
  BareAlg* alg = nullptr;
};

TEST_F(AlgBaseTest, ProgApiPtrSetRegistersTheFlashHost) {
  EXPECT_EQ(alg->m_pProgAPI, &prog.host());
  EXPECT_EQ(alg->m_pFlashProgAPI, &prog.host());
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &prog.host());
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(alg->APITypeGet(), PROG_API_TYPE_FLASH);
  EXPECT_EQ(alg->GetNumSectors(), 1054u);
}

TEST_F(AlgBaseTest, InitializeKeepsTheCompareRegisters) {
  platform::DebugTake();
  HVAlgorithm* hv = alg;
  // The qualified name bypasses virtual dispatch, so the root version runs whatever a class below
  // it overrides.
  hv->HVAlgorithm::Initialize();
  EXPECT_EQ(alg->m_pCompDataReg.Addr(), sim::map::kCompData);
  EXPECT_EQ(alg->m_pCompMaskReg.Addr(), sim::map::kCompMask);
  EXPECT_EQ(alg->m_HostRegs[0], sim::map::kAux);
  EXPECT_EQ(alg->m_HostRegs[1], sim::map::kGangDataPort);
  EXPECT_EQ(platform::DebugTake(), "HVAlgorithm Initialized\n");
}

TEST_F(AlgBaseTest, RootPowerUpAndDownDriveTheSupplies) {
  alg->HVAlgorithm::PowerUp();
  EXPECT_EQ(prog.host().Supply(0), 330);
  EXPECT_EQ(prog.host().Supply(1), 800);
  EXPECT_EQ(prog.host().Supply(2), 300);
  alg->HVAlgorithm::PowerDown();
  EXPECT_EQ(prog.host().Supply(0), 0);
  EXPECT_EQ(prog.host().Supply(2), 0);
}

struct DefaultCase {
  const char* name;
  std::function<int(BareAlg&)> call;
  int result;
  const char* file;
};

TEST_F(AlgBaseTest, DefaultsReportNotSupportedWithTheirHeader) {
  ImagePageInfo w{};
  const char* f = "include\\FlashAlg";
  const char* f64 = "include\\FlashAlg64";
  // The expected header differs by overload: Program() without arguments reports from FlashAlg,
  // while Program(w) reports from FlashAlg64.
  const std::vector<DefaultCase> cases = {
      {"IDCheck", [](BareAlg& a) { return a.IDCheck() ? 1 : 0; }, 0, f64},
      {"Erase", [](BareAlg& a) { return a.Erase(); }, 2, f64},
      {"BlankCheck", [](BareAlg& a) { return a.BlankCheck(); }, 2, f64},
      {"Protect", [](BareAlg& a) { return a.Protect(); }, 2, f64},
      {"Program()", [](BareAlg& a) { return a.Program(); }, 2, f},
      {"Verify()", [](BareAlg& a) { return a.Verify(); }, 2, f},
      {"Read()", [](BareAlg& a) { return a.Read(); }, 2, f},
      {"Program(w)", [&](BareAlg& a) { return a.Program(w); }, 2, f64},
      {"Verify(w)", [&](BareAlg& a) { return a.Verify(w); }, 2, f64},
      {"Read(w)", [&](BareAlg& a) { return a.Read(w); }, 2, f64},
      {"VerifySecProt", [](BareAlg& a) { return a.VerifySecProt(); }, 2, f64},
      {"ReadSecProt", [](BareAlg& a) { return a.ReadSecProt(); }, 2, f64},
      {"EraseBlock", [](BareAlg& a) { return a.EraseBlock(3); }, 0, f64},
      {"Op2", [](BareAlg& a) { return a.Op2(nullptr, 0); }, 0, f64},
  };
  for (const auto& c : cases) {
    // The count is taken again for each case, because reports pile up in one host; back() is then
    // known to belong to this call.
    const std::size_t before = prog.host().Errors().size();
    EXPECT_THROW(c.call(*alg), HostError) << c.name;
    ASSERT_EQ(prog.host().Errors().size(), before + 1) << c.name;
    const auto& e = prog.host().Errors().back();
    EXPECT_EQ(e.code, 33u) << c.name;
    EXPECT_EQ(e.file, c.file) << c.name;
    EXPECT_FALSE(e.has_text) << c.name;
    EXPECT_GT(e.line, 0) << c.name;
  }
}

TEST_F(AlgBaseTest, IsSupportedAnswersOnlyImagePaging) {
  EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
  // A pointer to itself is simply a non-null start value, so the null seen afterwards must have
  // been written by the refused query.
  void* out = &out;
  EXPECT_FALSE(alg->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &out));
  EXPECT_EQ(out, nullptr);
  out = &out;
  EXPECT_FALSE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, &out));
  EXPECT_EQ(out, nullptr);
}

TEST_F(AlgBaseTest, DestructOnTheHeapDeletes) {
  HVAlgorithm* hv = alg;
  EXPECT_EQ(hv->AlgoTypeGet(), 5u);
  HVAlgorithm::AlgorithmDestruct(hv);
  alg = nullptr;
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_TRUE(g_deleted);
  HVAlgorithm::AlgorithmDestruct(nullptr);  // nothing
}

TEST_F(AlgBaseTest, DestructInThePoolFreesTheBlockWithoutDelete) {
  void* mem = LM_Phapi::AlignedBufGet(sizeof(BareAlg));
  auto* pooled = new (mem) BareAlg;
  // The flag tells AlgorithmDestruct to run the destructor and return the block instead of
  // deleting. AlgoTypeGet still answers 5, so the flag does not show in the type.
  pooled->m_AlgoType |= AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF;
  HVAlgorithm* hv = pooled;
  EXPECT_NE(static_cast<void*>(hv), mem);  // the host's part is not the object's start
  EXPECT_EQ(hv->AlgoTypeGet(), 5u);
  platform::DebugTake();
  HVAlgorithm::AlgorithmDestruct(hv);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_FALSE(g_deleted);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  EXPECT_EQ(platform::DebugTake(), "HVAlg Destruct: manual delete from LM_Phapi buffer\n");
}

}  // namespace
