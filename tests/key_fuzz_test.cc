// Whole-program key fuzzing in the test run: the seed corpus, then a fixed
// number of random and mutated scripts from fixed seeds, each checked at
// every key read (tests/key_fuzz.h). A failing script is printed in the
// corpus's text form, to be kept in tests/fuzz/corpus as a regression case.
#include "tests/key_fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = fs::path(HALVEX_SOURCE_DIR) / "tests/fuzz/corpus";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(kCorpus))
    if (e.path().extension() == ".keys") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Faults(const FuzzOutcome& o) {
  std::string out;
  for (const std::string& f : o.Faults) out += "  " + f + "\n";
  return out;
}

// Runs one script; on a fault, fails with the faults and the script.
FuzzOutcome ExpectClean(const KeyScript& keys, const std::string& label) {
  FuzzOutcome o = RunKeyScript(keys);
  EXPECT_TRUE(o.Faults.empty()) << label << ", exit code " << o.ExitCode << ":\n"
                                << Faults(o) << "the keys:\n"
                                << FormatKeyScript(keys);
  return o;
}

TEST(KeyScriptText, ReadsEveryKindOfToken) {
  KeyScript keys =
      ParseKeyScript("O r # comment Up\n\"a b\" Enter ^C F10 Ext:133 Ahead Key:200 Break **2 Up*2"
                     " Ahead Vanish Swap Esc");
  const FuzzKey vanish{{}, false, false, DiskChange::Vanish},
      swap{{}, false, false, DiskChange::Swap};
  KeyScript expected = {{{'O'}},    {{'r'}},   {{'a'}},    {{' '}},   {{'b'}},  {{13}},
                        {{3}},      {{0, 68}}, {{0, 133}}, {{200}, false, true},  {{}, true},
                        {{'*'}},    {{'*'}},   {{0, 72}},  {{0, 72}}, vanish,   swap,
                        {{27}, false, true}};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(ParseKeyScript(FormatKeyScript(keys)), keys);
}

TEST(KeyScriptText, RefusesUnknownTokens) {
  for (const char* bad : {"Enterr", "Key:256", "Key:0", "Ext:", "ab", "\"open", "x Ahead"})
    EXPECT_THROW(ParseKeyScript(bad), std::invalid_argument) << bad;
}

TEST(KeyScriptText, LooseReadingTakesUnknownTokensAsTheirCharacters) {
  KeyScript expected = {{{0, 72}}, {{'x'}}, {{'q'}}, {{'3'}}, {{13}}, {{'"'}}, {{'a'}}};
  EXPECT_EQ(ReadKeysLoosely("Up xq3\tEnter \"a"), expected);
  using namespace std::string_view_literals;
  EXPECT_EQ(ReadKeysLoosely("\"b\0\""sv), (KeyScript{{{'"'}}, {{'b'}}, {{'"'}}}));
}

TEST(KeyScriptText, RandomScriptsReadBack) {
  std::mt19937_64 rng(7);
  KeyScript keys = RandomKeys(rng, 2000);
  EXPECT_EQ(ParseKeyScript(FormatKeyScript(keys)), keys);
}

// The watch itself: a run that leaves the program waiting is a fault, and a
// plain walk is clean.
TEST(KeyFuzz, ReportsAProgramThatDoesNotEnd) {
  FuzzOutcome clean = RunKeyScript(ParseKeyScript("Enter Down Down Up Esc"));
  EXPECT_TRUE(clean.Faults.empty()) << Faults(clean);
  EXPECT_EQ(clean.ExitCode, 0);
  FuzzOutcome broken = RunKeyScript(ParseKeyScript("Enter Break"));
  EXPECT_EQ(broken.ExitCode, 255);
  EXPECT_TRUE(broken.Faults.empty()) << Faults(broken);
}

// The corpus runs clean and, together, reads keys on every screen there is.
TEST(KeyFuzz, CorpusScriptsRunCleanOnEveryScreen) {
  std::vector<fs::path> files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no key scripts in " << kCorpus;
  std::map<std::string, int> reads;
  for (const fs::path& p : files) {
    FuzzOutcome o = ExpectClean(ParseKeyScript(ReadText(p)), p.filename().string());
    for (const auto& [screen, n] : o.Reads) reads[screen] += n;
  }
  for (const char* screen :
       {"title screen", "tree browser", "make or remove prompt", "drive prompt", "error box",
        "file panel", "delete question", "destination chooser", "disk full box"})
    EXPECT_GT(reads[screen], 0) << "the corpus never reaches the " << screen;
}

// Fixed seeds, fixed lengths: the same scripts on every run. Each shard is its
// own test, so the shards run side by side.
constexpr int kRunsPerShard = 150;
constexpr size_t kRandomKeys = 200;

class KeyFuzzShard : public testing::TestWithParam<int> {};

TEST_P(KeyFuzzShard, RandomAndMutatedScriptsRunClean) {
  std::mt19937_64 rng(0x4a17e5ull * (GetParam() + 1));
  std::vector<KeyScript> seeds;
  for (const fs::path& p : CorpusFiles()) seeds.push_back(ParseKeyScript(ReadText(p)));
  for (int run = 0; run < kRunsPerShard; ++run) {
    KeyScript keys = run % 2 ? MutateKeys(seeds[rng() % seeds.size()], rng)
                             : RandomKeys(rng, kRandomKeys);
    ExpectClean(keys, "shard " + std::to_string(GetParam()) + " run " + std::to_string(run));
    if (HasFailure()) return;  // the first failing script is the one to keep
  }
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, KeyFuzzShard, testing::Range(0, 8));

}  // namespace
