#include "ops/delete_files/delete_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "files/file_panel/file_panel.h"
#include "platform/disk/drive_seam.h"
#include "shell/status_line/status_line.h"
#include "tests/file_panel_expect.h"
#include "platform/disk/drives.h"
#include "shell/program/program.h"
#include "tests/scenario.h"

namespace {

using namespace panel;

const std::vector<std::string> kFour = {"A.TXT", "B.TXT", "C.TXT", "D.TXT"};

class DeleteTest : public ::testing::Test {
 protected:
  Scenario s;
  std::string host = s.MapDrive('C', "c");

  void File(const std::string& rel, const std::string& content) {
    s.Root().WriteFile("c/" + rel, content);
  }
  bool Exists(const std::string& rel) { return s.Root().Exists("c/" + rel); }

  // Builds the root's list, marks the entries whose bit is set in `marks`
  // (bit 0 the first), runs the delete and returns the names left, in order,
  // after checking the links and the panel state.
  std::vector<std::string> DeleteMarked(unsigned marks) {
    std::vector<std::string> left;
    EXPECT_EQ(s.Run([&] {
      std::unique_ptr<DirEntry, void (*)(DirEntry*)> root(NewDirEntry("\\"), DisposeTree);
      FileList = nullptr;
      BuildFileList(root.get());
      int i = 0;
      for (DirEntry* e = FileList; e; e = e->Next, ++i) e->Marked = (marks >> i) & 1;
      DeleteMarkedFiles(FileList);
      const DirEntry* prev = nullptr;
      for (DirEntry* e = FileList; e; prev = e, e = e->Next) {
        EXPECT_EQ(e->Prev, prev);
        left.push_back(e->Name.Str());
      }
      DisposeTree(FileList);
      FileList = nullptr;
    }), 0);
    return left;
  }
};

TEST_F(DeleteTest, DeletesExactlyTheMarkedFilesForEveryPatternOfMarks) {
  for (unsigned marks = 0; marks < 16; ++marks) {
    SCOPED_TRACE("marks " + std::to_string(marks));
    for (const std::string& name : kFour) {
      File(name, name);
      File("SUB/" + name, "kept");
    }
    s.Key(marks % 2 ? 'y' : 'Y');
    std::vector<std::string> expected;
    for (unsigned i = 0; i < 4; ++i)
      if (!((marks >> i) & 1)) expected.push_back(kFour[i]);
    EXPECT_EQ(DeleteMarked(marks), expected);
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(Exists(kFour[i]), !((marks >> i) & 1)) << kFour[i];
      if (Exists(kFour[i])) {
        EXPECT_EQ(s.Root().ReadFile("c/" + kFour[i]), kFour[i]);
      }
      EXPECT_EQ(s.Root().ReadFile("c/SUB/" + kFour[i]), "kept");
    }
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

TEST_F(DeleteTest, DeletingEveryEntryLeavesNoListAndNoCursor) {
  for (const std::string& name : kFour) File(name, "x");
  s.Key('y');
  EXPECT_TRUE(DeleteMarked(15).empty());
  for (const std::string& name : kFour) EXPECT_FALSE(Exists(name));
}

TEST_F(DeleteTest, AnyOtherAnswerDeletesNothing) {
  struct Answer {
    const char* what;
    bool extended;
    uint8_t code;
  };
  const Answer answers[] = {{"n", false, 'n'},          {"N", false, 'N'},
                            {"Enter", false, kEnter},   {"Esc", false, kEsc},
                            {"blank", false, ' '},      {"x", false, 'x'},
                            {"Down", true, scan::Down}, {"F10", true, scan::F10},
                            {"Alt-Y", true, 21},        {"Right", true, scan::Right}};
  for (const std::string& name : kFour) File(name, "x");
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.what);
    a.extended ? s.Ext(a.code) : s.Key(a.code);
    EXPECT_EQ(DeleteMarked(15), kFour);
    // Both codes of an extended key are the answer; none is left for the panel.
    EXPECT_EQ(s.KeysLeft(), 0u);
    for (const std::string& name : kFour) EXPECT_TRUE(Exists(name));
  }
}

TEST_F(DeleteTest, RefreshesTheFreeSpaceAndTheDriveLetter) {
  File("A.TXT", "x");
  SetFreeSpaceSource([](char letter) -> int64_t { return letter == 'C' ? 4242 : -1; });
  DiskFreeBytes = -1;
  CurrentDrive = "Z";
  s.Key('n');
  DeleteMarked(1);
  EXPECT_EQ(DiskFreeBytes, 4242);
  EXPECT_EQ(CurrentDrive.Str(), "C");
}

TEST_F(DeleteTest, TheQuestionIsRedOnGreyOverAnUnpaintedLine) {
  File("A.TXT", "x");
  s.Then([this] {
    EXPECT_EQ(Scenario::Text(5, 5, 22), "Are you Sure (Y,N) !!!");
    for (int x = 5; x < 27; ++x) EXPECT_EQ(Scenario::Attr(x, 5), 0x74) << x;
    for (int x = 27; x <= 80; ++x) EXPECT_EQ(Scenario::Attr(x, 5), kScreen) << x;
    ASSERT_FALSE(s.Tones().empty());
    EXPECT_EQ(s.Tones().back().Hz, 500);
    EXPECT_EQ(s.Tones().back().DurationMs, 250);
  });
  s.Key('n');
  DeleteMarked(1);
  ExpectBlankScreen();
}

TEST_F(DeleteTest, AFileThatCannotBeDeletedIsReportedAndStaysMarked) {
  for (const std::string& name : kFour) File(name, "x");
  // B.TXT goes behind the program's back once listed; C.TXT cannot be unlinked.
  const std::string locked = host + "/C.TXT";
  bool immutable = std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) == 0;
  struct Unlock {
    std::string path;
    ~Unlock() { (void)std::system(("chattr -i '" + path + "' 2>/dev/null").c_str()); }
  } unlock{locked};
  s.Key('y');
  s.Then([] {
    EXPECT_EQ(Scenario::Text(5, 3, 14), "File Not Found");
    // The progress line in red on grey, under the box's one row.
    EXPECT_EQ(Scenario::Text(5, 5, 26), "Deleting B.TXT            ");
    for (int x = 5; x <= 30; ++x) EXPECT_EQ(Scenario::Attr(x, 5), 0x74) << x;
    EXPECT_EQ(Scenario::Attr(31, 5), kScreen);
  });
  s.Key(' ');
  if (immutable) {
    s.Then([] {
      EXPECT_EQ(Scenario::Text(5, 3, 18), "File Access Denied");
      // After the first box the line is written in the box's white on red.
      EXPECT_EQ(Scenario::Text(5, 5, 14), "Deleting C.TXT");
      EXPECT_EQ(Scenario::Attr(5, 5), 0x4F);
    });
    s.Key(' ');
  }
  std::vector<std::string> left;
  ASSERT_EQ(s.Run([&] {
    std::unique_ptr<DirEntry, void (*)(DirEntry*)> root(NewDirEntry("\\"), DisposeTree);
    FileList = nullptr;
    BuildFileList(root.get());
    std::filesystem::remove(host + "/B.TXT");
    for (DirEntry* e = FileList; e; e = e->Next) e->Marked = 1;
    DeleteMarkedFiles(FileList);
    for (DirEntry* e = FileList; e; e = e->Next) {
      EXPECT_EQ(e->Marked, 1) << e->Name.Str();
      left.push_back(e->Name.Str());
    }
    DisposeTree(FileList);
    FileList = nullptr;
  }), 0);
  EXPECT_EQ(s.KeysLeft(), 0u);
  if (!immutable) GTEST_SKIP() << "chattr +i does not work here; the locked file was deleted";
  EXPECT_EQ(left, (std::vector<std::string>{"B.TXT", "C.TXT"}));
  EXPECT_FALSE(Exists("A.TXT"));
  EXPECT_TRUE(Exists("C.TXT"));
  EXPECT_FALSE(Exists("D.TXT"));
}

class DeleteFromPanelTest : public DeleteTest {
 protected:
  void Shows(std::vector<Row> rows) { panel::Shows(s, std::move(rows)); }
  void Browse() {
    s.Key(kEsc);
    ASSERT_EQ(BrowseDirectory(s, "\\"), 0);
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
};

TEST_F(DeleteFromPanelTest, AKeyDuringTheWalkStopsItAndIsThePanelsNextKey) {
  MakeFiles(s.Root(), "c", 5);
  s.Key(kEnter);  // marks 1
  s.Ext(scan::Down);
  s.Key(kEnter);  // marks 3
  s.Ext(scan::Down);
  s.Key(kEnter);  // marks 5
  s.Key('d');
  s.Key('y');
  s.Later(1);  // typed after the first file's erase
  s.Key('k');
  // Files 2 to 5 left, 3 and 5 still marked until k inverts every mark.
  s.Then([] {
    std::vector<Row> rows = Layout(0, 2, 0);
    for (int i = 2; i <= 5; ++i)
      rows[i - 1] =
          Entry(FileName(i), FileSize(i), i == 2 ? kCursorMarked : (i == 4 ? kMarked : kPlain));
    ExpectScreen(rows);
  });
  Browse();
  EXPECT_FALSE(Exists(FileName(1)));
  for (int i = 2; i <= 5; ++i) EXPECT_TRUE(Exists(FileName(i))) << i;
}

TEST_F(DeleteFromPanelTest, AnExtendedAnswerIsTakenWhole) {
  MakeFiles(s.Root(), "c", 3);
  s.Key(kEnter);
  s.Key('d');
  // Left arrow is 0 and 75: its 75 must not reach the panel as K.
  s.Ext(scan::Left);
  Shows(Layout(3, 2, 1, {1}));
  Browse();
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Exists(FileName(i))) << i;
}

TEST_F(DeleteFromPanelTest, AnExtendedKeyThatClosesTheErrorBoxIsTakenWhole) {
  MakeFiles(s.Root(), "c", 3);
  s.Then([&] { std::filesystem::remove(host + "/" + FileName(1)); });  // gone once listed
  s.Key(kEnter);
  s.Key('d');
  s.Key('y');
  s.Then([] { EXPECT_EQ(Scenario::Text(5, 3, 14), "File Not Found"); });
  // Left closes the box; its 75 must not reach the panel as K (invert marks).
  s.Ext(scan::Left);
  Shows(Layout(3, 2, 1, {1}));
  Browse();
  for (int i = 2; i <= 3; ++i) EXPECT_TRUE(Exists(FileName(i))) << i;
}

TEST_F(DeleteFromPanelTest, ThePanelIsClearedAndRedrawnFromTheTop) {
  MakeFiles(s.Root(), "c", 5);
  s.Ext(scan::Down);
  s.Ext(scan::Down);
  s.Ext(scan::Down);
  s.Key(kEnter);
  s.Key(kEnter);
  Shows(Layout(5, 2, 5, {4, 5}));
  s.Key('D');
  s.Key('y');
  Shows(Layout(3, 2, 1));
  Browse();
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Exists(FileName(i)), i <= 3) << i;
}

TEST_F(DeleteFromPanelTest, DeletingEveryFileLeavesTheHeaderOnly) {
  MakeFiles(s.Root(), "c", 3);
  s.Key('K');
  s.Key('d');
  s.Key('Y');
  Shows(Layout(0, 2, 0));
  s.Then([] {
    EXPECT_EQ(FileList, nullptr);
    EXPECT_EQ(FileCursor, nullptr);
  });
  Browse();
  EXPECT_TRUE(std::filesystem::is_empty(host));
}

// A walk shows each file's line on the terminal before its erase when the
// files take a frame (16 ms) or more each; when they take no time at all the
// lines in between are not each sent, and the screen the walk leaves is shown
// before the next key is read.
TEST(DeleteProgressTest, TheProgressLineReachesTheTerminalAtMostOnceAFrame) {
  const struct {
    int MsPerClockRead;
    std::vector<int> Shown;  // the files whose line the terminal is given
  } kCases[] = {{16, {1, 2, 3, 4}}, {40, {1, 2, 3, 4}}, {0, {1}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("ms per clock read " + std::to_string(c.MsPerClockRead));
    Scenario s;
    std::string host = s.MapDrive('C', "c");
    MakeFiles(s.Root(), "c", 4);
    // Each new progress line the terminal is given, and whether its file
    // was still there then; and the whole screen it was given last.
    std::vector<std::pair<std::string, bool>> shown;
    std::string presented;
    s.OnPresent([&] {
      presented = Scenario::Dump();
      std::string line = Scenario::Text(5, 5, 26);
      line.erase(line.find_last_not_of(' ') + 1);
      if (line.starts_with("Deleting ") && (shown.empty() || shown.back().first != line))
        shown.emplace_back(line, std::filesystem::exists(host + "/" + line.substr(9)));
    });
    s.Key('K');
    s.Key('d');
    s.Then([&] { s.AdvanceClockOnRead(c.MsPerClockRead); });
    s.Key('y');
    s.Then([&] {
      s.AdvanceClockOnRead(0);
      EXPECT_FALSE(Scenario::Text(5, 5, 9).starts_with("Deleting"));
      EXPECT_EQ(presented, Scenario::Dump());
    });
    s.Key(kEsc);
    ASSERT_EQ(BrowseDirectory(s, "\\"), 0);
    EXPECT_EQ(s.KeysLeft(), 0u);
    std::vector<std::pair<std::string, bool>> expected;
    for (int i : c.Shown) expected.emplace_back("Deleting " + FileName(i), true);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(std::filesystem::is_empty(host));
  }
}
}  // namespace
