// The scheme registry: registration order, listing, the factory and its errors, lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "support/SchemeDriver.h"
#include "tests/bbm/SchemeTable.h"

namespace {

// The registered entries as the query functions answer them.
struct Registered {
  u32 id;
  std::string name;
  std::string file;
};

std::vector<Registered> RegistryEntries() {
  std::vector<Registered> out;
  for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    BadBlockMgr::BBQueryFunc q = BadBlockMgr::BBQ_Ptrs[i];
    EXPECT_TRUE(q(BadBlockMgr::BBQ_SCHEME_NAME, &name));
    EXPECT_TRUE(q(BadBlockMgr::BBQ_UNIQUE_ID, &id));
    EXPECT_TRUE(q(BadBlockMgr::BBQ_FILE_NAME, &file));
    out.push_back({static_cast<u32>(reinterpret_cast<std::uintptr_t>(id)),
                   static_cast<const char*>(name), static_cast<const char*>(file)});
  }
  return out;
}

// Runs f and returns the error report it raised.
HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

// Swaps the registry out for the test's own entries and puts it back afterwards.
class RegistrySandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(BadBlockMgr::BBQ_Ptrs), std::end(BadBlockMgr::BBQ_Ptrs), saved_);
    saved_count_ = BadBlockMgr::iNumBBQEntries;
    std::fill(std::begin(BadBlockMgr::BBQ_Ptrs), std::end(BadBlockMgr::BBQ_Ptrs), nullptr);
    BadBlockMgr::iNumBBQEntries = 0;
    platform::DebugTake();
  }
  void TearDown() override {
    std::copy(std::begin(saved_), std::end(saved_), BadBlockMgr::BBQ_Ptrs);
    BadBlockMgr::iNumBBQEntries = saved_count_;
  }
  BadBlockMgr::BBQueryFunc saved_[BadBlockMgr::kMaxBBSchemes];
  int saved_count_ = 0;
};

// A host with a job, for the factory.
class Factory : public ::testing::Test {
 protected:
  void SetUp() override {
    LM_Phapi::LMRegisterAPI(&prog_.host());
    params_ = geometry_.Params(&prog_.host());
  }
  void TearDown() override { LM_Phapi::ModuleExit(); }
  sim::Host& host() { return prog_.host(); }

  sim::Programmer prog_;
  schemetest::Geometry geometry_;
  BadBlockMgr::BB_SCHEME_PARAMS params_{};
};

bool FakeQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
  return BadBlockMgr::BBSchemeAnswer(what, out, "Fake scheme", "BBMgr_Fake", 0x77,
                                     &BBMgr_Skip::Construct);
}
bool NoFileQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
  if (what == BadBlockMgr::BBQ_FILE_NAME) return false;
  return FakeQuery(what, out);
}
bool NoNameQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
  if (what == BadBlockMgr::BBQ_SCHEME_NAME) return false;
  return FakeQuery(what, out);
}
bool NullNameQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
  if (what == BadBlockMgr::BBQ_SCHEME_NAME) {
    *out = nullptr;
    return true;
  }
  return FakeQuery(what, out);
}
bool NoConstructQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
  if (what == BadBlockMgr::BBQ_CONSTRUCT) return false;
  return FakeQuery(what, out);
}
bool NullConstructQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
  if (what == BadBlockMgr::BBQ_CONSTRUCT) {
    *out = nullptr;
    return true;
  }
  return FakeQuery(what, out);
}

std::vector<std::string> g_chunks;
int Collect(const char* text) {
  g_chunks.emplace_back(text);
  return static_cast<int>(std::strlen(text));
}

}  // namespace

// ---------------------------------------------------------------- the registry as built

TEST(Registry, FollowsTheSchemeTableForEverySchemeBuilt) {
  const std::vector<Registered> entries = RegistryEntries();
  ASSERT_FALSE(entries.empty());
  std::map<u32, size_t> table_pos;
  for (size_t i = 0; i < schemetable::kSchemes.size(); ++i)
    table_pos[schemetable::kSchemes[i].id] = i;

  size_t last = 0;
  std::map<u32, int> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Registered& e = entries[i];
    SCOPED_TRACE("registry entry " + std::to_string(i) + ": " + e.name);
    EXPECT_EQ(++seen[e.id], 1) << "ID registered twice";
    auto it = table_pos.find(e.id);
    ASSERT_NE(it, table_pos.end()) << "ID 0x" << std::hex << e.id << " is not in the table";
    EXPECT_STREQ(schemetable::kSchemes[it->second].name, e.name.c_str());
    if (i > 0) {
      EXPECT_GT(it->second, last) << "out of registry order";
    }
    last = it->second;
    EXPECT_FALSE(e.file.empty());
  }
}

TEST(Registry, BaseSchemesAndAliasesAreRegistered) {
  const std::vector<std::pair<u32, const char*>> expected = {
      {0x0, "BBMgr_None"},  {0x1, "BBMgr_Skip"}, {0x6, "BBMgr_Qualcomm"},
      {0xB5, "BBMgr_Skip_Atmel_BBM_Largepage"}, {0x116, "BBMgr_Skip_3ByteECC"},
      {0x12B, "BBMgr_Skip_With_ECC"}};
  const std::vector<Registered> entries = RegistryEntries();
  for (auto [id, file] : expected) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.id == id; });
    ASSERT_NE(it, entries.end()) << std::hex << id;
    EXPECT_EQ(it->file, file);
  }
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, 0x0u);
  EXPECT_EQ(entries[1].id, 0x1u);
}

TEST(Registry, ListingPrintsEveryEntryInOrder) {
  platform::DebugTake();
  EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
  const std::string out = platform::DebugTake();
  ASSERT_EQ(out.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
  EXPECT_NE(out.find("    None                          \tID=0x 0  FileName=BBMgr_None          \n"),
            std::string::npos);
  size_t at = 0;
  for (const Registered& e : RegistryEntries()) {
    char id[16];
    std::snprintf(id, sizeof id, "\tID=0x%2X  ", e.id);
    const size_t pos = out.find("    " + e.name, at);
    ASSERT_NE(pos, std::string::npos) << e.name;
    EXPECT_EQ(out.compare(pos + 4 + std::max<size_t>(30, e.name.size()), std::strlen(id), id), 0);
    at = pos + 1;
  }
}

// ---------------------------------------------------------------- registration and listing

TEST_F(RegistrySandbox, AddCountsEntriesAndRefusesThe257th) {
  for (int i = 1; i <= 256; ++i) ASSERT_EQ(BadBlockMgr::AddBBScheme(&FakeQuery), i);
  platform::DebugTake();
  EXPECT_EQ(BadBlockMgr::AddBBScheme(&FakeQuery), -1);
  EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
  EXPECT_EQ(platform::DebugTake(),
            "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
}

TEST_F(RegistrySandbox, ListingOf169EntriesComesInChunksOfAtLeast1024) {
  for (int i = 0; i < 169; ++i) BadBlockMgr::AddBBScheme(&FakeQuery);
  g_chunks.clear();
  EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(&Collect), 169);
  ASSERT_GE(g_chunks.size(), 3u);
  for (size_t i = 0; i + 1 < g_chunks.size(); ++i) {
    EXPECT_GE(g_chunks[i].size(), 1024u);
    EXPECT_LT(g_chunks[i].size(), 2048u);
  }
  EXPECT_LT(g_chunks.back().size(), 1024u);
  std::string all;
  for (auto& c : g_chunks) all += c;
  const std::string line = "    Fake scheme                   \tID=0x77  FileName=BBMgr_Fake          \n";
  EXPECT_EQ(all, "Registered Bad Blocking schemes are:\n" + [&] {
    std::string s;
    for (int i = 0; i < 169; ++i) s += line;
    return s;
  }());
  // The debug channel gets the same text.
  BadBlockMgr::GetAllBBSchemes();
  EXPECT_EQ(platform::DebugTake(), all);
}

TEST_F(RegistrySandbox, ListingShowsAnEntryThatDoesNotAnswer) {
  BadBlockMgr::AddBBScheme(&NoFileQuery);
  BadBlockMgr::AddBBScheme(&FakeQuery);
  BadBlockMgr::GetAllBBSchemes();
  EXPECT_EQ(platform::DebugTake(),
            "Registered Bad Blocking schemes are:\nError querying BadBlocking Scheme\n"
            "    Fake scheme                   \tID=0x77  FileName=BBMgr_Fake          \n");
}

TEST_F(RegistrySandbox, ListingReportsANullEntry) {
  sim::Programmer prog;
  LM_Phapi::LMRegisterAPI(&prog.host());
  BadBlockMgr::AddBBScheme(nullptr);
  const HostError e = Raised([] { BadBlockMgr::GetAllBBSchemes(); });
  EXPECT_EQ(e.Code(), 32u);
  EXPECT_EQ(e.Text(), "assert failed: fpQuery!=NULL");
  EXPECT_EQ(e.File(), "BadBlockMgr");
  LM_Phapi::ModuleExit();
}

TEST(Registry, QueryFunctionAnswersItsFourQuestionsOnly) {
  void* v = reinterpret_cast<void*>(0x1234);
  EXPECT_FALSE(FakeQuery(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &v));
  EXPECT_EQ(v, reinterpret_cast<void*>(0x1234));
  ASSERT_TRUE(FakeQuery(BadBlockMgr::BBQ_CONSTRUCT, &v));
  EXPECT_EQ(reinterpret_cast<BadBlockMgr::BBConstructFunc>(v), &BBMgr_Skip::Construct);
}

// ---------------------------------------------------------------- lookups

TEST(Registry, LookupsByIdNameAndConstruct) {
  BadBlockMgr::BBQueryFunc q = &FakeQuery;
  EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x1, &q));
  const char* name = "x";
  EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
  EXPECT_STREQ(name, "Skip Bad Blocks");

  EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x1000, &q));
  EXPECT_EQ(q, nullptr);

  EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&NullNameQuery, &name));
  EXPECT_EQ(name, nullptr);
  EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&NoNameQuery, &name));

  BadBlockMgr* mgr = reinterpret_cast<BadBlockMgr*>(0x10);
  BadBlockMgr::BB_SCHEME_PARAMS params{};
  EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&NullConstructQuery, &params, &mgr));
  EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&NoConstructQuery, &params, &mgr));
  EXPECT_EQ(mgr, reinterpret_cast<BadBlockMgr*>(0x10));
}

TEST_F(Factory, SubManagerThroughTheLookups) {
  BadBlockMgr::BBQueryFunc q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x6, &q));
  BadBlockMgr* mgr = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &params_, &mgr));
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
  EXPECT_EQ(mgr->NumBlocksProgGet(), geometry_.dev_blocks - geometry_.blk_bad_max);
  platform::DebugTake();
  mgr->DeleteObj();
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  EXPECT_EQ(platform::DebugTake(),
            "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// ---------------------------------------------------------------- the factory

TEST_F(Factory, AliasPostsItsOwnNameAndBuildsASkipManager) {
  const std::vector<std::pair<u32, std::string>> cases = {
      {0xB5, "Skip with Atmel BBM Largepage"},
      {0x116, "Skip With 3 ByteECC"},
      {0x12B, "Skip Bad Blocks with ECC"},
      {0x1, "Skip Bad Blocks"}};
  for (auto& [id, name] : cases) {
    host().ClearEventLog();
    host().SetValue("Bad block handling type", id);
    BadBlockMgr* mgr = BadBlockMgr::Construct(&params_);
    ASSERT_NE(dynamic_cast<BBMgr_Skip*>(mgr), nullptr) << name;
    EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Bad blocking scheme = " + name});
    mgr->DeleteObj();
  }
}

TEST_F(Factory, ErrorsOfTheFactory) {
  struct Case {
    const char* what;
    std::function<void(sim::Host&)> job;
    const char* parameter;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"parameter missing", [](sim::Host&) {}, nullptr,
       "Missing parameter: Bad block handling type"},
      {"unknown ID, four digits",
       [](sim::Host& h) { h.SetValue("Bad block handling type", 0x1000); }, nullptr,
       "Unsupported Bad block handling type ID=0x1000"},
      {"unknown ID, one digit padded",
       [](sim::Host& h) { h.SetValue("Bad block handling type", 7); }, nullptr,
       "Unsupported Bad block handling type ID=0x 7"},
      {"caller's parameter name",
       [](sim::Host& h) { h.SetValue("Bad block handling type", 0x1); }, "Second scheme",
       "Missing parameter: Second scheme"},
      {"caller's parameter, unknown ID", [](sim::Host& h) { h.SetValue("Second scheme", 0xABC); },
       "Second scheme", "Unsupported Second scheme ID=0xABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host().ClearParameter("Bad block handling type");
    host().ClearParameter("Second scheme");
    host().ClearEventLog();
    c.job(host());
    const HostError e = Raised([&] { BadBlockMgr::Construct(&params_, c.parameter); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BadBlockMgr");
    EXPECT_TRUE(host().EventLog().empty());
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  }
}

TEST_F(Factory, CallersParameterSelectsTheScheme) {
  host().SetValue("Bad block handling type", 0x1);
  host().SetValue("Second scheme", 0x0);
  BadBlockMgr* mgr = BadBlockMgr::Construct(&params_, "Second scheme");
  EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Bad blocking scheme = None"});
  EXPECT_EQ(mgr->NumBlocksProgGet(), geometry_.img_blocks);
  mgr->DeleteObj();
}

TEST_F(RegistrySandbox, FactoryErrorsOfSchemesThatDoNotAnswer) {
  sim::Programmer prog;
  LM_Phapi::LMRegisterAPI(&prog.host());
  schemetest::Geometry g;
  BadBlockMgr::BB_SCHEME_PARAMS params = g.Params(&prog.host());
  prog.host().SetValue("Bad block handling type", 0x77);
  const std::vector<std::pair<BadBlockMgr::BBQueryFunc, std::string>> cases = {
      {&NoNameQuery, "Error querying BadBlocking Scheme"},
      {&NullNameQuery, "Error querying BadBlocking Scheme"},
      {&NoConstructQuery, "Error constructing BadBlocking Scheme"},
      {&NullConstructQuery, "Error constructing BadBlocking Scheme"}};
  for (auto& [query, text] : cases) {
    BadBlockMgr::iNumBBQEntries = 0;
    BadBlockMgr::AddBBScheme(query);
    BadBlockMgr::AddBBScheme(&FakeQuery);  // same ID, later: never chosen
    prog.host().ClearEventLog();
    const HostError e = Raised([&] { BadBlockMgr::Construct(&params); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), text);
    // The name is posted only by a scheme that answered it.
    EXPECT_EQ(prog.host().EventLog().size(), text.find("constructing") != std::string::npos ? 1u : 0u);
  }
  LM_Phapi::ModuleExit();
}

TEST_F(RegistrySandbox, FactoryTakesTheFirstEntryWithTheId) {
  sim::Programmer prog;
  LM_Phapi::LMRegisterAPI(&prog.host());
  schemetest::Geometry g;
  BadBlockMgr::BB_SCHEME_PARAMS params = g.Params(&prog.host());
  BadBlockMgr::AddBBScheme(&FakeQuery);
  BadBlockMgr::AddBBScheme(&NoConstructQuery);
  prog.host().SetValue("Bad block handling type", 0x77);
  BadBlockMgr* mgr = BadBlockMgr::Construct(&params);
  ASSERT_NE(mgr, nullptr);
  mgr->DeleteObj();
  LM_Phapi::ModuleExit();
}

// Every registered scheme is constructed and deleted next to the algorithm object and its bus
// engine in the aligned-buffer pool (the driver's reserve).
TEST(Registry, EverySchemeFitsThePoolNextToTheAlgorithm) {
  for (const Registered& e : RegistryEntries()) {
    SCOPED_TRACE(e.name);
    schemetest::SchemeDriver drv(e.id);
    drv.CheckHostMemory(false);
    try {
      drv.SetUp();
    } catch (const HostError& err) {
      // Parameters a scheme requires are not set here; only the pool matters.
      EXPECT_NE(err.Code(), 31u) << err.what();
    }
  }
}
