/*
 * Copies and moves real files between two host directories that stand for drives C and D, then
 * checks the bytes, the host names, the list left and the messages shown. A test first queues the
 * answers to the drive prompt, the chooser and any box, and then calls Run, which lists a
 * directory, sets the marks and starts the operation while the script is played. Since the walk
 * ends at the first failure, most tests place a file behind the failing one and expect it to stay
 * marked. The last group goes through the panel instead and checks what it shows afterwards. Tests
 * that need a tmpfs mount or chattr depend on the host's rights.
 */
#include "ops/copy_move/copy_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "files/file_panel/file_panel.h"
#include "platform/disk/drive_seam.h"
#include "shell/status_line/status_line.h"
#include "tests/file_panel_expect.h"
#include "platform/disk/disk.h"
#include "tests/disk_fixture.h"
#include "platform/disk/drives.h"
#include "screen/window_stack/window_stack.h"
#include "shell/program/program.h"
#include "tests/scenario.h"
#include "tree/chooser/chooser.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;


// Bytes that differ from file to file and from block to block.
std::string Bytes(size_t n, unsigned seed) {
  // The standard fixes this generator's sequence, so the same size and seed give the same bytes
  // again; tests call it a second time for the expected content instead of keeping a copy.
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Sets or clears a host file's immutable flag; false when chattr cannot.
bool Immutable(const std::string& host, bool on) {
  // The flag usually needs root and a file system that knows it, so callers must handle false.
  return std::system(
             ("chattr " + std::string(on ? "+i '" : "-i '") + host + "' 2>/dev/null").c_str()) == 0;
}

// Clears chattr flags at the end of a test, so that the directories can go.
struct Unflag {
  // Being a destructor, this also runs when an assertion or a skip leaves the test early. An
  // object inside a loop clears the flag before the next round rewrites the file.
  std::string Host, Flags;
  ~Unflag() { (void)std::system(("chattr " + Flags + " '" + Host + "' 2>/dev/null").c_str()); }
};

// Queues the user's answers and runs one copy or move outside the panel. The order of calls
// matters: Choose comes first, then the boxes expected in the order they appear, and Run last,
// because Run plays the script.
class CopyTest : public ::testing::Test {
 protected:
  Scenario s;
  // Both drives hold their host directory's path, for changes and checks that go past the program.
  std::string c = s.MapDrive('C', "c");
  std::string d = s.MapDrive('D', "d");

  void SourceFile(const std::string& rel, const std::string& content) {
    s.Root().WriteFile("c/" + rel, content);
  }
  std::string OnC(const std::string& rel) { return s.Root().ReadFile("c/" + rel); }
  std::string OnD(const std::string& rel) { return s.Root().ReadFile("d/" + rel); }
  bool ExistsOnC(const std::string& rel) { return s.Root().Exists("c/" + rel); }
  bool ExistsOnD(const std::string& rel) { return s.Root().Exists("d/" + rel); }
  // Host names in a directory of a drive's host directory, sorted.
  static Names HostNames(const std::string& dir) {
    Names names;
    // Temporary files are listed too, so comparing with the exact names also shows that none was
    // left.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // A directory iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The drive prompt's answer, then the chooser: `downs` times Down, Enter.
  void Choose(char drive, int downs = 0) {
    // The letter answers the prompt; Enter confirms the directory under the chooser's cursor,
    // which starts on the root. With no Downs the target is therefore the drive's root.
    s.Key(static_cast<uint8_t>(drive));
    for (int i = 0; i < downs; ++i) s.Ext(scan::Down);
    s.Key(kEnter);
  }

  // Lists the directory `path` of drive C, marks the files named in
  // `marked`, runs `meanwhile` (changes behind the program's back), then
  // copies or moves with the keys scripted so far. Returns the list left,
  // a marked entry with "*", after checking its links and the panel state.
  Names Run(const std::string& path, const std::set<std::string>& marked, CopyMode mode,
            const std::function<void()>& meanwhile = {}) {
    Names left;
    EXPECT_EQ(s.Run([&] {
      std::unique_ptr<DirEntry, void (*)(DirEntry*)> dir(NewDirEntry(path), DisposeTree);
      FileList = nullptr;
      BuildFileList(dir.get());
      // count gives 1 for a listed name and 0 for the others, the two values a mark can have.
      for (DirEntry* e = FileList; e; e = e->Next) e->Marked = marked.count(e->Name.Str());
      // After listing and marking, so that the list still describes the files as they were before
      // the change.
      if (meanwhile) meanwhile();
      CopyMarkedFiles(FileList, mode);
      EXPECT_EQ(ChooserRoot, nullptr);
      EXPECT_EQ(WindowDepth, 0);
      const DirEntry* prev = nullptr;
      // Each entry must point back to the one just visited, and the first to none; a wrong unlink
      // during a move would show here.
      for (DirEntry* e = FileList; e; prev = e, e = e->Next) {
        EXPECT_EQ(e->Prev, prev);
        left.push_back(e->Name.Str() + (e->Marked ? "*" : ""));
      }
      DisposeTree(FileList);
      FileList = nullptr;
    }), 0) << s.Report();
    return left;
  }

  // Checks, when the program next waits, the error box's message and the
  // progress line under it.
  void ExpectErrorBox(const std::string& message, const std::string& progress) {
    // Captured by value, since the strings passed in are gone when the check runs.
    s.Then([=] {
      // Only the given length is compared, so a test may pass just the start of the progress line.
      EXPECT_EQ(Scenario::Text(5, 3, static_cast<int>(message.size())), message);
      EXPECT_EQ(Scenario::Text(5, 5, static_cast<int>(progress.size())), progress);
    });
    // Takes the box away; without this key the program would go on waiting.
    s.Key(' ');
  }
  // Checks, when the program next waits, the disk-full box over the screen.
  void ExpectDiskFull(const std::string& progress = "") {
    s.Then([this, progress] {
      for (int y = 9; y <= 11; ++y)
        for (int x = 10; x <= 21; ++x) EXPECT_EQ(Scenario::Attr(x, y), 0x50) << x << "," << y;
      // The box is twelve columns wide and the text starts at its second column: one blank, nine
      // characters, two blanks.
      EXPECT_EQ(Scenario::Text(10, 10, 12), " Disk Full  ");
      // An empty progress compares no characters and so checks nothing on that line.
      EXPECT_EQ(Scenario::Text(5, 5, static_cast<int>(progress.size())), progress);
      ASSERT_FALSE(s.Tones().empty());
      EXPECT_EQ(s.Tones().back().Hz, 3000);
      EXPECT_EQ(s.Tones().back().DurationMs, 500);
    });
    s.Key(' ');
  }
};

// Sizes around the copy buffer of 7808 bytes. 7807 is one short block, 7808 one full block
// followed by a read of 0 bytes, and 7809 a full block and one of a single byte. The big file
// takes 403 blocks, the last of 7035 bytes; the empty one ends the loop on its first read.
const std::vector<std::pair<std::string, size_t>> kSizes = {
    {"S0.BIN", 0},       {"S1.BIN", 1},       {"S7807.BIN", 7807},
    {"S7808.BIN", 7808}, {"S7809.BIN", 7809}, {"BIG.BIN", 3 * 1024 * 1024 + 123},
};

TEST_F(CopyTest, CopiesByteForByteAndClearsTheMarks) {
  s.Root().MakeDirs("d/DST");
  std::set<std::string> marked;
  for (size_t i = 0; i < kSizes.size(); ++i) {
    SourceFile(kSizes[i].first, Bytes(kSizes[i].second, i));
    marked.insert(kSizes[i].first);
  }
  SourceFile("UNMARKED.TXT", "stays");
  // One Down, from the root of D to DST.
  Choose('d', 1);
  // No name carries a star, so each copied entry lost its mark, and a copy takes no entry out.
  EXPECT_EQ(Run("\\", marked, kCopy), (Names{"BIG.BIN", "S0.BIN", "S1.BIN", "S7807.BIN",
                                             "S7808.BIN", "S7809.BIN", "UNMARKED.TXT"}));
  for (size_t i = 0; i < kSizes.size(); ++i) {
    const auto& [name, size] = kSizes[i];
    EXPECT_EQ(OnC(name), Bytes(size, i)) << name;
    // The empty file too.
    EXPECT_TRUE(ExistsOnD("DST/" + name)) << name;
    // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of a failure message.
    EXPECT_TRUE(OnD("DST/" + name) == Bytes(size, i)) << name;
  }
  EXPECT_EQ(HostNames(d + "/DST").size(), kSizes.size());  // no temporary either
  EXPECT_EQ(s.KeysLeft(), 0u);
}

// A move must also carry over permissions and modification time. Both are set after the content is
// written, because writing would change the time again, and to values a new file would hardly get
// by chance.
TEST_F(CopyTest, MovesByteForByteAndTakesTheMovedEntriesOut) {
  std::set<std::string> marked;
  for (size_t i = 0; i < kSizes.size(); ++i) {
    SourceFile("SRC/" + kSizes[i].first, Bytes(kSizes[i].second, i));
    marked.insert(kSizes[i].first);
  }
  SourceFile("SRC/UNMARKED.TXT", "stays");
  ASSERT_EQ(chmod((c + "/SRC/S1.BIN").c_str(), 0741), 0);
  const struct timespec times[2] = {{1'500'000'000, 0}, {1'234'567'890, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, (c + "/SRC/S1.BIN").c_str(), times, 0), 0);
  Choose('d');  // the root of D
  EXPECT_EQ(Run("\\SRC", marked, kMove), (Names{"UNMARKED.TXT"}));
  for (size_t i = 0; i < kSizes.size(); ++i) {
    const auto& [name, size] = kSizes[i];
    // The empty file too.
    EXPECT_FALSE(ExistsOnC("SRC/" + name)) << name;
    EXPECT_TRUE(ExistsOnD(name)) << name;
    EXPECT_TRUE(OnD(name) == Bytes(size, i)) << name;
  }
  struct stat st;
  ASSERT_EQ(stat((d + "/S1.BIN").c_str(), &st), 0);
  // The mask drops the file type and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0741u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'234'567'890);
  EXPECT_EQ(OnC("SRC/UNMARKED.TXT"), "stays");
}

// Sixteen patterns over four files cover an unlinked head, middle and tail, neighbours, all and
// none. With marks 5, binary 0101, A and C go to D while B and D.TXT stay linked to each other.
TEST_F(CopyTest, AMoveUnlinksExactlyTheMarkedEntriesForEveryPatternOfMarks) {
  const Names four = {"A.TXT", "B.TXT", "C.TXT", "D.TXT"};
  for (unsigned marks = 0; marks < 16; ++marks) {
    SCOPED_TRACE("marks " + std::to_string(marks));
    // The target is emptied for each pattern; on C the files moved in the last round are simply
    // written again.
    for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    std::set<std::string> marked;
    Names left, moved;
    for (unsigned i = 0; i < 4; ++i) {
      SourceFile(four[i], four[i]);
      bool isMarked = (marks >> i) & 1;
      if (isMarked) marked.insert(four[i]);
      (isMarked ? moved : left).push_back(four[i]);
    }
    Choose('d');
    EXPECT_EQ(Run("\\", marked, kMove), left);
    EXPECT_EQ(HostNames(d), moved);
    EXPECT_EQ(HostNames(c), left);
    for (const std::string& name : moved) EXPECT_EQ(OnD(name), name);
  }
}

// Nothing is marked, so no file is touched, and the failure comes from the change back to the root
// of C. An error there ends the program through CheckIo instead of opening a box. Run of the
// fixture expects exit code 0, hence the direct call.
TEST_F(CopyTest, AFailedChangeBackToTheSourceEndsTheProgram) {
  SourceFile("A.TXT", "a");
  Choose('d');
  int code = s.Run([&] {
    std::unique_ptr<DirEntry, void (*)(DirEntry*)> dir(NewDirEntry("\\"), DisposeTree);
    BuildFileList(dir.get());
    fs::remove_all(c);  // the source drive is gone meanwhile
    CopyMarkedFiles(FileList, kCopy);
  });
  EXPECT_EQ(code, 152);
  EXPECT_EQ(s.Report(), "Runtime error 152 at CopyMarkedFiles.");
}

// The old content is the longer one, so a target overwritten in place and not cut would keep a
// tail of it.
TEST_F(CopyTest, AnExistingTargetIsReplacedWithoutAQuestion) {
  SourceFile("A.TXT", "new content");
  s.Root().WriteFile("d/A.TXT", "old content, longer than the new");
  Choose('d');
  EXPECT_EQ(Run("\\", {"A.TXT"}, kCopy), (Names{"A.TXT"}));
  EXPECT_EQ(OnD("A.TXT"), "new content");
  EXPECT_EQ(HostNames(d), (Names{"A.TXT"}));
  EXPECT_EQ(s.KeysLeft(), 0u);
}

TEST_F(CopyTest, ATargetDirectoryWhosePathWasCutIsRefused) {
  // ABCDEFGH's path is cut to 67 characters: the path of its sibling ABC.
  std::string deep;
  // Seven times "\D1234567" makes 63 characters, and "\ABC" brings the path to exactly 67.
  for (int i = 0; i < 7; ++i) deep += "D1234567/";
  s.Root().MakeDirs("d/" + deep + "ABC");
  s.Root().MakeDirs("d/" + deep + "ABCDEFGH");
  SourceFile("A.TXT", "content");
  // Nine Downs: seven nested directories, then ABC, then ABCDEFGH.
  Choose('d', 9);
  ExpectErrorBox("Path Not Found", "");  // the long progress line has wrapped
  EXPECT_EQ(Run("\\", {"A.TXT"}, kCopy), (Names{"A.TXT*"}));
  // The first of these matters most: the cut path names ABC, so a copy that went ahead would land
  // there.
  EXPECT_TRUE(HostNames(d + "/" + deep + "ABC").empty());
  EXPECT_TRUE(HostNames(d + "/" + deep + "ABCDEFGH").empty());
  EXPECT_EQ(OnC("A.TXT"), "content");
}

// The line is read at the moment an error box keeps it on the screen. A.TXT is copied first and
// B.TXT then fails to open. In the wrapped case "Copying B.TXT to D:" is 19 characters and the
// three long names add 27, which fills the 46 columns, so that "\DDD" starts the next row.
TEST_F(CopyTest, TheProgressLineNamesTheFileAndTheTarget) {
  struct Case {
    CopyMode Mode;
    std::string Dir;  // below D's root, made beforehand
    int Downs;
    std::string Line;
  } cases[] = {
      {kCopy, "", 0, "Copying B.TXT to D:\\"},
      {kMove, "DST", 1, "Moving B.TXT to D:\\DST"},
      // A line longer than the 46 columns wraps inside the window and only
      // the part after the wrap stays.
      {kCopy, "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDD", 4, "\\DDD"},
      // Exactly 46: the last cell written scrolls the row away.
      {kCopy, "AAAAAAAA/BBBBBBBB/CCCCCCCC", 3, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Line);
    fs::remove_all(d);
    s.Root().MakeDirs("d/" + k.Dir);
    SourceFile("A.TXT", "a");
    SourceFile("B.TXT", "b");
    Choose('d', k.Downs);
    // B.TXT goes once listed: its open fails with the progress line shown.
    s.Then([&] {
      std::string line = Scenario::Text(5, 5, 46);
      // Padded to the full width, so remains of A.TXT's longer or wrapped line would be noticed.
      EXPECT_EQ(line, k.Line + std::string(46 - k.Line.size(), ' '));
      for (int x = 5; x <= 50; ++x) EXPECT_EQ(Scenario::Attr(x, 5), 0x74) << x;  // red on grey
      EXPECT_EQ(Scenario::Text(5, 3, 14), "File Not Found");
    });
    s.Key(' ');
    // A move has taken A.TXT out of the list by then, while a copy has cleared its mark; B.TXT
    // keeps its entry and mark although its file is gone.
    Names left = Run("\\", {"A.TXT", "B.TXT"}, k.Mode, [&] { fs::remove(c + "/B.TXT"); });
    EXPECT_EQ(left, (k.Mode == kCopy ? Names{"A.TXT", "B.TXT*"} : Names{"B.TXT*"}));
    std::string where = k.Dir.empty() ? "A.TXT" : k.Dir + "/A.TXT";
    EXPECT_EQ(OnD(where), "a");
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// Records the directory each time a new progress line is presented. D must be empty when A.TXT's
// line appears and hold just A.TXT when B.TXT's does, which shows that the line precedes the
// file's first byte and that no temporary is left over from the file before.
TEST_F(CopyTest, TheProgressLineReachesTheTerminalBeforeTheFileIsWritten) {
  for (CopyMode mode : {kCopy, kMove}) {
    SCOPED_TRACE(mode);
    fs::remove_all(d);
    fs::create_directory(d);
    SourceFile("A.TXT", Bytes(20000, 1));
    SourceFile("B.TXT", Bytes(20000, 2));
    // Each new progress line the terminal is given, with the target
    // directory's files at that moment.
    std::vector<std::pair<std::string, Names>> shown;
    s.OnPresent([&] {
      std::string line = Scenario::Text(5, 5, 46);
      // On a blank line nothing is found, and npos + 1 is 0, so the whole line is erased.
      line.erase(line.find_last_not_of(' ') + 1);
      // Other presents, such as those of the prompt and the chooser, are passed over, and a
      // repeated line counts once.
      if (line.starts_with(mode == kCopy ? "Copying " : "Moving ") &&
          (shown.empty() || shown.back().first != line))
        shown.emplace_back(line, HostNames(d));
    });
    Choose('d');
    Run("\\", {"A.TXT", "B.TXT"}, mode);
    std::string verb = mode == kCopy ? "Copying " : "Moving ";
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, Names>>{
                         {verb + "A.TXT to D:\\", {}}, {verb + "B.TXT to D:\\", {"A.TXT"}}}));
    EXPECT_EQ(HostNames(d), (Names{"A.TXT", "B.TXT"}));
  }
}

// The walk refuses a file when the free space is less than or equal to its size. On an empty tmpfs
// of 1048576 bytes, EQUAL.BIN is refused and ends the walk, so LESS.BIN keeps its mark as well; in
// a second run with 1048575 bytes it passes.
TEST_F(CopyTest, ASizeEqualToTheFreeSpaceIsRefusedOneByteLessCopiedOnASizeLimitedTmpfs) {
  TmpfsMount small(d, "size=1m");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): not tested";
  const int64_t free = 1024 * 1024;
  SourceFile("EQUAL.BIN", Bytes(free, 1));
  SourceFile("LESS.BIN", Bytes(free - 1, 2));
  Choose('d');
  // Checked while the disk-full box waits, when D is still the current drive, to confirm the
  // figure the test relies on.
  s.Then([&] { EXPECT_EQ(QueryFreeSpace(0), free); });
  ExpectDiskFull();
  EXPECT_EQ(Run("\\", {"EQUAL.BIN", "LESS.BIN"}, kCopy), (Names{"EQUAL.BIN*", "LESS.BIN*"}));
  EXPECT_TRUE(fs::is_empty(d));
  Choose('d');
  EXPECT_EQ(Run("\\", {"LESS.BIN"}, kCopy), (Names{"EQUAL.BIN", "LESS.BIN"}));
  EXPECT_TRUE(OnD("LESS.BIN") == Bytes(free - 1, 2));
  EXPECT_EQ(s.KeysLeft(), 0u);
}

// Feeds chosen figures into the free-space test and counts the queries. Each marked file has 100
// bytes and needs at least 101 free.
TEST_F(CopyTest, TheFreeSpaceTestThroughTheFreeSpaceSource) {
  // Free space of D per query, in order; C's is 777.
  std::vector<int64_t> freeOfD;
  size_t queries = 0;
  SetFreeSpaceSource([&](char letter) -> int64_t {
    if (letter != 'D') return 777;
    size_t query = queries++;
    // A query beyond the script gets 0, so an extra one would end the copying and show up in the
    // results.
    return query < freeOfD.size() ? freeOfD[query] : 0;
  });
  SourceFile("A.TXT", std::string(100, 'a'));
  SourceFile("B.TXT", std::string(100, 'b'));
  SourceFile("C.TXT", std::string(100, 'c'));
  struct Case {
    const char* What;
    std::vector<int64_t> Free;  // the drive prompt's query first, then one per candidate
    Names Left;
    Names OnD;
  } cases[] = {
      {"101 passes, 100 does not", {0, 101, 100}, {"A.TXT", "B.TXT*", "C.TXT*"}, {"A.TXT"}},
      {"unreadable (-1) never passes", {0, -1}, {"A.TXT*", "B.TXT*", "C.TXT*"}, {}},
      {"64 bits: 4 GiB + 150 is no 150",
       {0, (int64_t{1} << 32) + 150, (int64_t{1} << 32) + 150, 101},
       {"A.TXT", "B.TXT", "C.TXT"},
       {"A.TXT", "B.TXT", "C.TXT"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    fs::remove_all(d);
    fs::create_directory(d);
    freeOfD = k.Free;
    queries = 0;
    Choose('d');
    // The space is measured before the progress line is drawn, so under the box stands the line of
    // the file copied before, or none when the first file was refused.
    if (k.OnD.size() < 3) ExpectDiskFull(k.OnD.empty() ? "" : "Copying A.TXT to D:\\");
    EXPECT_EQ(Run("\\", {"A.TXT", "B.TXT", "C.TXT"}, kCopy), k.Left);
    EXPECT_EQ(HostNames(d), k.OnD);
    // The first case counts the prompt, A.TXT and B.TXT; C.TXT is not measured because the walk
    // has ended.
    EXPECT_EQ(queries, k.Free.size());  // measured before each candidate
    EXPECT_EQ(DiskFreeBytes, 777);      // and then the source drive's figure
    EXPECT_EQ(CurrentDrive.Str(), "C");
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// The rule is the same as for other files: 1 free byte is more than size 0, while 0 and -1 are
// not. The entry must also pass the walk's test for content, which skips size 0 only for directory
// and system entries.
TEST_F(CopyTest, AnEmptyFileFitsWheneverTheTargetHasFreeSpace) {
  int64_t freeOfD = 0;
  SetFreeSpaceSource([&](char letter) -> int64_t { return letter == 'D' ? freeOfD : 777; });
  struct Case {
    CopyMode Mode;
    int64_t Free;
    Names Left;
    bool Written;
  } cases[] = {
      {kCopy, 1, {"EMPTY.TXT"}, true},   {kMove, 1, {}, true},
      {kCopy, 0, {"EMPTY.TXT*"}, false}, {kMove, 0, {"EMPTY.TXT*"}, false},
      {kMove, -1, {"EMPTY.TXT*"}, false},  // unreadable
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.Mode) + " with " + std::to_string(k.Free) + " free");
    fs::remove_all(d);
    fs::create_directory(d);
    SourceFile("EMPTY.TXT", "");
    freeOfD = k.Free;
    Choose('d');
    if (!k.Written) ExpectDiskFull();
    EXPECT_EQ(Run("\\", {"EMPTY.TXT"}, k.Mode), k.Left);
    EXPECT_EQ(HostNames(d), k.Written ? Names{"EMPTY.TXT"} : Names{});
    // The source goes in one case alone, a move whose target was written.
    EXPECT_EQ(ExistsOnC("EMPTY.TXT"), !(k.Written && k.Mode == kMove));
    if (k.Written) {
      EXPECT_EQ(OnD("EMPTY.TXT"), "");
    }
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// B.TXT with 200 bytes does not fit into 150. C.TXT and the empty file would, but the walk does
// not look past a refused file, so they stay on C with their marks.
TEST_F(CopyTest, ADiskFullMoveKeepsEverythingFromTheRefusedFileOn) {
  SetFreeSpaceSource([](char letter) -> int64_t { return letter == 'D' ? 150 : 0; });
  SourceFile("A.TXT", std::string(100, 'a'));
  SourceFile("B.TXT", std::string(200, 'b'));
  SourceFile("C.TXT", std::string(10, 'c'));
  SourceFile("E.TXT", "");
  Choose('d');
  ExpectDiskFull("Moving A.TXT to D:\\");
  EXPECT_EQ(Run("\\", {"A.TXT", "B.TXT", "C.TXT", "E.TXT"}, kMove),
            (Names{"B.TXT*", "C.TXT*", "E.TXT*"}));
  EXPECT_EQ(HostNames(d), (Names{"A.TXT"}));
  EXPECT_EQ(HostNames(c), (Names{"B.TXT", "C.TXT", "E.TXT"}));
}

TEST_F(CopyTest, AReadOnlySourceIsRefusedAndEndsTheWalkInBothModes) {
  for (CopyMode mode : {kCopy, kMove}) {
    SCOPED_TRACE(mode == kCopy ? "copy" : "move");
    fs::remove_all(d);
    fs::create_directory(d);
    SourceFile("A.TXT", "a");
    SourceFile("B.TXT", "b");
    SourceFile("C.TXT", "c");
    if (!Immutable(c + "/B.TXT", true)) GTEST_SKIP() << "chattr +i does not work here";
    // Made anew in each round: the next one writes B.TXT again, which the flag would forbid.
    Unflag unflag{c + "/B.TXT", "-i"};
    Choose('d');
    ExpectErrorBox("File Access Denied", mode == kCopy ? "Copying B.TXT" : "Moving B.TXT");
    Names left = Run("\\", {"A.TXT", "B.TXT", "C.TXT"}, mode);
    // A.TXT went through before the failure, so it is unmarked after a copy and out of the list
    // after a move.
    EXPECT_EQ(left,
              (mode == kCopy ? Names{"A.TXT", "B.TXT*", "C.TXT*"} : Names{"B.TXT*", "C.TXT*"}));
    EXPECT_EQ(HostNames(d), (Names{"A.TXT"}));
    EXPECT_EQ(OnC("B.TXT"), "b");
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// The walk looks for a waiting key before each file, not within one. The key comes during A.TXT,
// so that file is finished and B.TXT is not begun.
TEST_F(CopyTest, AKeyDuringACopyLetsThatFileFinishAndStopsBeforeTheNext) {
  SourceFile("A.TXT", "a");
  SourceFile("B.TXT", "b");
  SourceFile("C.TXT", "c");
  Choose('d');
  s.Later(1);  // typed while A.TXT is copied
  s.Key('k');
  EXPECT_EQ(Run("\\", {"A.TXT", "B.TXT", "C.TXT"}, kCopy), (Names{"A.TXT", "B.TXT*", "C.TXT*"}));
  EXPECT_EQ(HostNames(d), (Names{"A.TXT"}));
  // The key is left waiting for the panel.
  EXPECT_TRUE(KeyWaiting());
  // The walk only tests for the key and must not read it, so that the panel can act on it later.
  EXPECT_EQ(GetKey(), 'k');
}

// Marks are not looked at until the walk, so the user is asked for drive and directory in any
// case. The list's directory was \SRC, but the change back goes to the root of the source drive.
TEST_F(CopyTest, WithNothingMarkedThePromptAndTheChooserRunAndTheSourceRootIsCurrent) {
  SourceFile("SRC/A.TXT", "a");
  s.Root().MakeDirs("d/DST");
  s.StartIn('C', "SRC");
  s.Then([] { EXPECT_EQ(Scenario::Text(14, 9, 32), "Enter drive letter (A,B,C ...) :"); });
  s.Key('d');
  s.Then([] { EXPECT_EQ(Scenario::Text(5, 5, 42), "Choose Directory, Press Enter to Continue."); });
  s.Ext(scan::Down);
  s.Key(kEnter);
  EXPECT_EQ(Run("\\SRC", {}, kCopy), (Names{"A.TXT"}));
  EXPECT_EQ(QueryCurrentDir(0), "C:\\");
  // Drive 4 is D in the DOS numbering, where 0 stands for the current drive and 1 for A.
  EXPECT_EQ(QueryCurrentDir(4), "D:\\");
  EXPECT_TRUE(fs::is_empty(d + "/DST"));
  for (const ToneHeard& t : s.Tones()) EXPECT_EQ(t.Hz, 1000);  // the chooser's keys only
  // One tone each for Down and Enter; the letter typed at the prompt makes none.
  EXPECT_EQ(s.Tones().size(), 2u);
}

// Esc leaves Confirmed false, so the walk ends before its first entry. The change to the source
// root follows in either case, which is why C stands at its root and no longer in SRC.
TEST_F(CopyTest, EscInTheChooserTouchesNothingButTheSourceRootIsCurrent) {
  SourceFile("SRC/A.TXT", "a");
  s.StartIn('C', "SRC");
  s.Key('d');
  s.Key(kEsc);
  EXPECT_EQ(Run("\\SRC", {"A.TXT"}, kMove), (Names{"A.TXT*"}));
  EXPECT_EQ(QueryCurrentDir(0), "C:\\");
  EXPECT_TRUE(fs::is_empty(d));
  EXPECT_EQ(OnC("SRC/A.TXT"), "a");
}

// Without a chooser tree the whole middle part of the operation is skipped, including the change
// to the root, so C stays in SRC. The free space and the current drive are still read again at the
// end.
TEST_F(CopyTest, AFailedDrivePromptChangesNothing) {
  SourceFile("SRC/A.TXT", "a");
  s.StartIn('C', "SRC");
  SetFreeSpaceSource([](char letter) -> int64_t { return letter == 'C' ? 4242 : 1; });
  s.Key('q');
  ExpectErrorBox("Invalid Drive", "");
  EXPECT_EQ(Run("\\SRC", {"A.TXT"}, kCopy), (Names{"A.TXT*"}));
  EXPECT_EQ(QueryCurrentDir(0), "C:\\SRC");  // not even the root
  EXPECT_EQ(DiskFreeBytes, 4242);
  EXPECT_EQ(CurrentDrive.Str(), "C");
  EXPECT_EQ(s.KeysLeft(), 0u);
}

// Here source and target are the same file. Creating the target must be refused before the source
// is replaced or, in a move, erased. The error ends the walk, so B.TXT is not tried.
TEST_F(CopyTest, ACopyOrMoveIntoTheListsOwnDirectoryLeavesTheFileIntact) {
  struct Case {
    CopyMode Mode;
    std::string Dir;  // the list's directory
    int Downs;        // to it in C's chooser: the root, then SRC
    std::string Line;
  } cases[] = {
      {kCopy, "\\", 0, "Copying A.TXT to C:\\"},
      {kMove, "\\", 0, "Moving A.TXT to C:\\"},
      {kCopy, "\\SRC", 1, "Copying A.TXT to C:\\SRC"},
      {kMove, "\\SRC", 1, "Moving A.TXT to C:\\SRC"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Line);
    std::string rel = k.Dir == "\\" ? "" : "SRC/";
    SourceFile(rel + "A.TXT", "a content");
    SourceFile(rel + "B.TXT", "b content");
    Choose('c', k.Downs);
    ExpectErrorBox("File Access Denied", k.Line);
    EXPECT_EQ(Run(k.Dir, {"A.TXT", "B.TXT"}, k.Mode), (Names{"A.TXT*", "B.TXT*"}));
    EXPECT_EQ(OnC(rel + "A.TXT"), "a content");
    EXPECT_EQ(OnC(rel + "B.TXT"), "b content");
    Names files = HostNames(c + "/" + rel);
    std::erase(files, "SRC");
    EXPECT_EQ(files, (Names{"A.TXT", "B.TXT"}));  // no temporary left
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// The space test passes and the shortage appears only while writing: 600 KiB go into 256 KiB until
// a block comes out short. The temporary must then go, while a file of the same name in the target
// and the source both survive.
TEST_F(CopyTest, ACopyThatRunsOutOfSpaceMidwayOnASmallTmpfsLeavesNoPartialTarget) {
  TmpfsMount small(d, "size=256k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): not tested";
  // The free-space source says there is room, so each copy starts and the
  // tmpfs fills up during it.
  SetFreeSpaceSource([](char letter) -> int64_t { return letter == 'D' ? int64_t{1} << 30 : 0; });
  const std::string big = Bytes(600 * 1024, 7);
  struct Case {
    const char* What;
    CopyMode Mode;
    std::string Old;  // a target of the same name there before, if any
    Names Left;
  } cases[] = {
      {"copy", kCopy, "", {"A.BIN*", "B.TXT*"}},
      {"move", kMove, "", {"A.BIN*", "B.TXT*"}},
      {"copy over a file", kCopy, Bytes(10 * 1024, 8), {"A.BIN*", "B.TXT*"}},
      {"move over a file", kMove, Bytes(10 * 1024, 9), {"A.BIN*", "B.TXT*"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    // Empties the directory but keeps it, because it is the mount point.
    for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    if (!k.Old.empty()) s.Root().WriteFile("d/A.BIN", k.Old);
    SourceFile("A.BIN", big);
    SourceFile("B.TXT", "b");
    Choose('d');
    // The progress line names A.BIN itself, as its copying had begun when the space ran out.
    ExpectDiskFull(k.Mode == kCopy ? "Copying A.BIN to D:\\" : "Moving A.BIN to D:\\");
    EXPECT_EQ(Run("\\", {"A.BIN", "B.TXT"}, k.Mode), k.Left);
    EXPECT_EQ(HostNames(d), k.Old.empty() ? Names{} : Names{"A.BIN"});  // no temporary, no B.TXT
    if (!k.Old.empty()) {
      EXPECT_TRUE(OnD("A.BIN") == k.Old);
    }
    EXPECT_TRUE(OnC("A.BIN") == big);
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// Three kinds of target that must not give way to a new file. The FIFO also guards against a hang,
// since opening one for writing waits for a reader.
TEST_F(CopyTest, ATargetThatMayNotBeReplacedIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* What;
    std::function<bool()> Make;  // false when this host cannot make it
    std::function<void()> Unmake;
  } cases[] = {
      {"a read-only file",
       [&] {
         s.Root().WriteFile("d/A.TXT", "old");
         return Immutable(d + "/A.TXT", true);
       },
       [&] { Immutable(d + "/A.TXT", false); }},
      {"a directory",
       [&] {
         // Writing a file below A.TXT makes A.TXT itself a directory.
         s.Root().WriteFile("d/A.TXT/INSIDE", "kept");
         return true;
       },
       [] {}},
      {"a FIFO", [&] { return mkfifo((d + "/A.TXT").c_str(), 0644) == 0; }, [] {}},
  };
  for (CopyMode mode : {kCopy, kMove})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.What) + (mode == kCopy ? ", copy" : ", move"));
      for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
      SourceFile("A.TXT", "new");
      SourceFile("B.TXT", "b");
      if (!k.Make()) {
        ADD_FAILURE() << "cannot make " << k.What;
        // Leaves before any key is queued, so the next case starts with an empty script.
        continue;
      }
      Choose('d');
      ExpectErrorBox("File Access Denied", mode == kCopy ? "Copying A.TXT" : "Moving A.TXT");
      EXPECT_EQ(Run("\\", {"A.TXT", "B.TXT"}, mode), (Names{"A.TXT*", "B.TXT*"}));
      EXPECT_EQ(HostNames(d), (Names{"A.TXT"}));
      EXPECT_EQ(OnC("A.TXT"), "new");
      // The flag has to go before the next round can empty the directory.
      k.Unmake();
      if (fs::is_directory(d + "/A.TXT")) {
        EXPECT_EQ(OnD("A.TXT/INSIDE"), "kept");
      }
      EXPECT_EQ(s.KeysLeft(), 0u);
    }
}

// Both sources can be read but not removed. The erase is tried out before the target is created,
// so D stays empty; a later discovery would leave the file on both drives.
TEST_F(CopyTest, AMoveWhoseSourceCannotBeErasedWritesNothing) {
  struct Case {
    const char* What;
    std::string Flags, Rel;  // chattr flags and what they are set on, below C
  } cases[] = {
      {"an append-only source", "a", "SRC/A.TXT"},
      {"a source in an immutable directory", "i", "SRC"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    SourceFile("SRC/A.TXT", "a");
    SourceFile("SRC/B.TXT", "b");
    const std::string host = c + "/" + k.Rel;
    if (std::system(("chattr +" + k.Flags + " '" + host + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "chattr does not work here";
    // Cleared at the end of each round, as the second one has to write A.TXT again.
    Unflag unflag{host, "-" + k.Flags};
    Choose('d');
    ExpectErrorBox("File Access Denied", "Moving A.TXT to D:\\");
    EXPECT_EQ(Run("\\SRC", {"A.TXT", "B.TXT"}, kMove), (Names{"A.TXT*", "B.TXT*"}));
    EXPECT_TRUE(fs::is_empty(d));
    EXPECT_EQ(OnC("SRC/A.TXT"), "a");
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// Entries are marked by their short names, but the target must get the long host name. D already
// holds a file with the same short name, LONG_N~1.TXT, which must not be taken for the target and
// replaced.
TEST_F(CopyTest, ACopiedOrMovedFileKeepsItsHostName) {
  for (CopyMode mode : {kCopy, kMove}) {
    SCOPED_TRACE(mode == kCopy ? "copy" : "move");
    for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    SourceFile("Long Name.txt", "long");
    SourceFile("lower.txt", "lower");
    // Its short name in D is the short name of "Long Name.txt" in C.
    s.Root().WriteFile("d/Long Name Too.txt", "another file");
    Choose('d');
    Names left = Run("\\", {"LONG_N~1.TXT", "LOWER.TXT"}, mode);
    EXPECT_EQ(left, (mode == kCopy ? Names{"LONG_N~1.TXT", "LOWER.TXT"} : Names{}));
    // A space sorts before a dot, so "Long Name Too.txt" comes first.
    EXPECT_EQ(HostNames(d), (Names{"Long Name Too.txt", "Long Name.txt", "lower.txt"}));
    EXPECT_EQ(OnD("Long Name.txt"), "long");
    EXPECT_EQ(OnD("lower.txt"), "lower");
    EXPECT_EQ(OnD("Long Name Too.txt"), "another file");
    EXPECT_EQ(ExistsOnC("Long Name.txt"), mode == kCopy);
  }
}

// The entry was listed as a regular file and is then replaced by something else. A plain open of a
// FIFO for reading would wait for a writer and hang the program, so the refusal has to come
// without such a wait.
TEST_F(CopyTest, ASourceThatIsNoLongerARegularFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* What;
    std::function<void(const std::string&)> Replace;
  } cases[] = {
      {"a FIFO", [](const std::string& host) { ASSERT_EQ(mkfifo(host.c_str(), 0644), 0); }},
      {"a directory", [](const std::string& host) { fs::create_directory(host); }},
  };
  for (CopyMode mode : {kCopy, kMove})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.What) + (mode == kCopy ? ", copy" : ", move"));
      // The last round left a FIFO or a directory under this name.
      fs::remove_all(c + "/A.TXT");
      SourceFile("A.TXT", "a");
      SourceFile("B.TXT", "b");
      Choose('d');
      ExpectErrorBox("File Access Denied", mode == kCopy ? "Copying A.TXT" : "Moving A.TXT");
      Names left = Run("\\", {"A.TXT", "B.TXT"}, mode, [&] {
        fs::remove(c + "/A.TXT");
        k.Replace(c + "/A.TXT");
      });
      EXPECT_EQ(left, (Names{"A.TXT*", "B.TXT*"}));
      EXPECT_TRUE(fs::is_empty(d));
      EXPECT_FALSE(fs::is_regular_file(c + "/A.TXT"));  // left as it was
      EXPECT_EQ(s.KeysLeft(), 0u);
    }
}

// From the panel: the keys C and M reach copy and move, and the panel
// redraws from its top afterwards.
class CopyFromPanelTest : public CopyTest {
 protected:
  // Queues the closing Esc and plays the whole script, so it must be the last step before the host
  // files are checked.
  void Browse() {
    s.Key(kEsc);
    ASSERT_EQ(panel::BrowseDirectory(s, "\\"), 0);
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
  // Marks files 2 and 4 of five.
  void MarkTwoAndFour() {
    // Down reaches file 2, Enter marks it and goes on to 3, Down reaches 4, and the second Enter
    // leaves the cursor on file 5.
    s.Ext(scan::Down);
    s.Key(kEnter);
    s.Ext(scan::Down);
    s.Key(kEnter);
  }
};

TEST_F(CopyFromPanelTest, CopyClearsTheMarksAndShowsTheListFromItsTop) {
  panel::MakeFiles(s.Root(), "c", 5);
  MarkTwoAndFour();
  panel::Shows(s, panel::Layout(5, 2, 5, {2, 4}));
  s.Key('c');
  Choose('d');
  // The marks are gone and the cursor is back on file 1, not on file 5 where c was pressed.
  panel::Shows(s, panel::Layout(5, 2, 1));
  Browse();
  EXPECT_EQ(HostNames(d), (Names{panel::FileName(2), panel::FileName(4)}));
  EXPECT_EQ(OnD(panel::FileName(4)), OnC(panel::FileName(4)));
}

// The empty file sorts before the numbered ones, so after a copy it stands on row 2 under the
// cursor and the others follow from row 3. After a move no entry is left and the panel shows its
// header alone.
TEST_F(CopyFromPanelTest, AnEmptyFileIsCopiedAndMovedLikeAnyOther) {
  for (CopyMode mode : {kCopy, kMove}) {
    SCOPED_TRACE(mode);
    for (const std::string& dir : {c, d}) {
      fs::remove_all(dir);
      fs::create_directory(dir);
    }
    panel::MakeFiles(s.Root(), "c", 2);
    SourceFile("EMPTY", "");
    s.Key('K');  // every file marked
    s.Key(mode == kCopy ? 'c' : 'm');
    Choose('d');
    std::vector<panel::Row> rows = panel::Layout(0, 2, 0);
    if (mode == kCopy) {
      rows[1] = panel::Entry("EMPTY", 0, panel::kCursor);
      for (int i = 1; i <= 2; ++i)
        rows[i + 1] = panel::Entry(panel::FileName(i), panel::FileSize(i), panel::kPlain);
    }
    // rows is captured by value, so the check keeps its own copy until the script reaches it.
    s.Then([rows] { panel::ExpectScreen(rows); });
    Browse();
    EXPECT_EQ(HostNames(d), (Names{"EMPTY", panel::FileName(1), panel::FileName(2)}));
    EXPECT_EQ(OnD("EMPTY"), "");
    EXPECT_EQ(HostNames(c), mode == kCopy ? HostNames(d) : Names{});
  }
}

// K marks all five files, and the key arriving during the second stops the walk before the third.
// The panel then reads this k as its next command and inverts the marks, so files 3 to 5 appear
// unmarked. File 3 has become the head and stands on row 2, which is rows[1].
TEST_F(CopyFromPanelTest, MoveTakesTheMovedFilesOutAndAKeyDuringItIsThePanelsNext) {
  panel::MakeFiles(s.Root(), "c", 5);
  s.Key('K');  // every file marked
  s.Key('M');
  Choose('d');
  s.Later(2);  // typed while the second file is moved
  s.Key('k');
  // Files 3 to 5 are left, marked until k inverts every mark.
  s.Then([] {
    std::vector<panel::Row> rows = panel::Layout(0, 2, 0);
    for (int i = 3; i <= 5; ++i)
      rows[i - 2] = panel::Entry(panel::FileName(i), panel::FileSize(i),
                                 i == 3 ? panel::kCursor : panel::kPlain);
    panel::ExpectScreen(rows);
  });
  Browse();
  EXPECT_EQ(HostNames(d), (Names{panel::FileName(1), panel::FileName(2)}));
  EXPECT_EQ(HostNames(c), (Names{panel::FileName(3), panel::FileName(4), panel::FileName(5)}));
}

}  // namespace
