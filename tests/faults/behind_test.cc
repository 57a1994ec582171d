// Files and directories that change behind the program's back between the
// scan or the listing and the command: removed, replaced by a directory or
// a link, renamed, or a new entry taking an old one's short name. A stale
// entry is refused; it never acts on another file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "ops/delete_files/delete_files.h"
#include "platform/console/console.h"
#include "platform/short_names/short_names.h"
#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace {

namespace fs = std::filesystem;

// What a delete of one marked entry showed: the box's message ("" for
// none), whether the entry kept its mark, and the disk just before it.
struct DeleteSeen {
  std::string Error;
  bool Kept = false;
  DiskImage Before;
};

class BehindTest : public FaultScene {
 protected:
  // Lists the directory, marks the entry, makes the change and deletes with
  // Y answered, the box dismissed.
  DeleteSeen DeleteAfterChange(const std::string& dosDir, std::string_view marked,
                               const std::function<void()>& change) {
    DeleteSeen seen;
    s.Key('y');
    s.Then([&] { seen.Error = ErrorText(); });
    s.Key(' ');
    WithList(dosDir, [&] {
      for (DirEntry* e = FileList; e; e = e->Next) e->Marked = e->Name == marked;
      change();
      seen.Before = ReadDisk(c);
      DeleteMarkedFiles(FileList);
      for (DirEntry* e = FileList; e; e = e->Next)
        seen.Kept |= e->Name == marked && e->Marked == 1;
    });
    return seen;
  }
};

struct StaleFile {
  const char* Case;
  const char* Marked;                                      // the entry deleted
  std::function<void(const std::string& dir)> Change;      // made after the listing
  const char* Error;                                       // the box's message, "" for none
  std::vector<std::string> Gone;                           // host names the delete removes
};

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

const std::vector<StaleFile> kStaleFiles = {
    {"stale/delete-removed", "A.TXT", [](const std::string& d) { fs::remove(d + "/a.txt"); },
     "File Not Found", {}},
    {"stale/delete-replaced-by-directory", "A.TXT",
     [](const std::string& d) {
       fs::remove(d + "/a.txt");
       Write(d + "/a.txt/kept.txt", "kept");
     },
     "File Access Denied", {}},
    {"stale/delete-renamed", "A.TXT",
     [](const std::string& d) { fs::rename(d + "/a.txt", d + "/c.txt"); }, "File Not Found", {}},
    {"stale/delete-new-file-takes-short-name", "LONGNA~1.TXT",
     [](const std::string& d) {
       fs::remove(d + "/longname1.txt");
       Write(d + "/longname2.txt", "long 2");
     },
     "File Not Found", {}},
    {"stale/delete-other-case-takes-name", "A.TXT",
     [](const std::string& d) {
       fs::remove(d + "/a.txt");
       Write(d + "/A.TXT", "capital");
     },
     "File Not Found", {}},
    {"stale/delete-replaced-by-link", "A.TXT",
     [](const std::string& d) {
       fs::remove(d + "/a.txt");
       fs::create_symlink("b.txt", d + "/a.txt");
     },
     "", {"a.txt"}},
};

// Every change made between the listing and the delete: the marked entry's
// own host name is removed or nothing is (a replaced name is deleted as the
// name it is, the link and not what it names), and a refused entry stays
// listed with its mark.
TEST_F(BehindTest, DeleteOfAStaleEntry) {
  for (size_t k = 0; k < kStaleFiles.size(); ++k) {
    const StaleFile& stale = kStaleFiles[k];
    SCOPED_TRACE(stale.Case);
    FaultCase fc(stale.Case, 20);
    std::string name = "case" + std::to_string(k + 1), dir = Host(name);
    Write(dir + "/a.txt", "a");
    Write(dir + "/b.txt", "b");
    Write(dir + "/longname1.txt", "long 1");
    DeleteSeen seen = DeleteAfterChange("\\" + UpperCase(name), stale.Marked,
                                        [&] { stale.Change(dir); });
    EXPECT_EQ(seen.Error, stale.Error);
    EXPECT_EQ(seen.Kept, stale.Gone.empty());
    DiskChanges changes;
    for (const std::string& gone : stale.Gone) changes.Remove(name + "/" + gone);
    ExpectDisk(fc, c, seen.Before, changes);
    if (s.KeysLeft() > 0) s.Run([] { GetKey(); });  // the dismissal no box took
  }
}

// The listed directory WORK swapped behind the program's back: for a link to
// another directory that holds a file of the same name, or for another
// directory of its name. Neither is ever touched through the old entry.
struct Swap {
  const char* Kind;
  std::function<void(const std::string& parent)> Make;  // of work and other
};

const std::vector<Swap> kSwaps = {
    {"link",
     [](const std::string& p) {
       fs::rename(p + "/work", p + "/work.old");
       fs::create_directory_symlink("other", p + "/work");
     }},
    {"directory",
     [](const std::string& p) {
       fs::rename(p + "/work", p + "/work.old");
       Write(p + "/work/victim.txt", "a newcomer");
     }},
};

// A delete from the list of a swapped directory: refused as for a vanished
// one, the entry keeps its mark, and no file of that name anywhere goes.
TEST_F(BehindTest, DeleteInASwappedDirectory) {
  for (size_t k = 0; k < kSwaps.size(); ++k) {
    const Swap& swap = kSwaps[k];
    SCOPED_TRACE(swap.Kind);
    FaultCase fc(std::string("held/delete-in-directory-swapped-for-") + swap.Kind, 20);
    std::string name = "case" + std::to_string(k + 1), dir = Host(name);
    Write(dir + "/work/victim.txt", "listed");
    Write(dir + "/other/victim.txt", "never listed");
    DeleteSeen seen = DeleteAfterChange("\\" + UpperCase(name) + "\\WORK", "VICTIM.TXT",
                                        [&] { swap.Make(dir); });
    EXPECT_EQ(seen.Error, "Path Not Found");
    EXPECT_TRUE(seen.Kept);
    ExpectDisk(fc, c, seen.Before);
  }
}

// O and then M with a new name on the cursor's directory: the error each
// shows, and the names of the panel (none when it never opened).
void ListAndMakeIn(Scenario& s, std::vector<std::string>& errors, std::vector<std::string>& panel) {
  s.Key('o');
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Key(' ');
  s.Then([&] { panel = PanelNames(); });
  s.Key(kEsc);
  s.Keys("mnew\r");
  s.Then([&] { errors.push_back(ErrorText()); });
}

// The tree's WORK swapped after the scan: its file list, a new directory in
// it and a change into it are refused; nothing is made in the directory that
// took its place, and the process never enters it.
class SwappedTreeTest : public FaultScene, public ::testing::WithParamInterface<size_t> {};

TEST_P(SwappedTreeTest, TreeCommandsInASwappedDirectory) {
  const Swap& swap = kSwaps[GetParam()];
  FaultCase fc(std::string("held/tree-directory-swapped-for-") + swap.Kind, 20);
  File("other/victim.txt", "never listed");
  File("work/w.txt", "w");
  DiskImage before;
  std::vector<std::string> errors, panel{"never opened"};
  s.Key(kEnter);
  s.Then([&] {
    swap.Make(c);
    before = ReadDisk(c);
  });
  s.Ext(scan::Down);  // \OTHER
  s.Ext(scan::Down);  // \WORK
  ListAndMakeIn(s, errors, panel);
  s.Keys(" c");
  EXPECT_EQ(s.RunProgram(), 3);
  EXPECT_EQ(s.Report(), "Runtime error 003 at BrowseTree.");
  EXPECT_EQ(errors, std::vector<std::string>(2, "Path Not Found"));
  EXPECT_TRUE(panel.empty());
  ExpectDisk(fc, c, before);
}

INSTANTIATE_TEST_SUITE_P(LinkOrDirectory, SwappedTreeTest, ::testing::Values(0, 1));

// A directory of the tree that has gone: its file list, a new directory in
// it and its removal are refused with "Path Not Found", once each.
TEST_F(BehindTest, TreeEntryOfARemovedDirectory) {
  FaultCase fc("stale/tree-directory-removed", 20);
  File("gone/f.txt", "f");
  File("stay/s.txt", "s");
  DiskImage before;
  std::vector<std::string> errors, panel{"never opened"};
  s.Key(kEnter);
  s.Then([&] {
    fs::remove_all(Host("gone"));
    before = ReadDisk(c);
  });
  s.Ext(scan::Down);  // \GONE
  ListAndMakeIn(s, errors, panel);
  s.Keys(" ry");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Key(' ');
  s.Then([&] {
    EXPECT_EQ(TreePaths(TreeRoot), (std::vector<std::string>{"\\", "\\GONE", "\\STAY"}));
  });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(errors, std::vector<std::string>(3, "Path Not Found"));
  EXPECT_TRUE(panel.empty());
  ExpectDisk(fc, c, before);
}

TEST_F(BehindTest, TreeEntryOfADirectoryReplacedByAFile) {
  FaultCase fc("stale/tree-directory-replaced-by-file", 20);
  Dirs("gone");
  File("stay/s.txt", "s");
  DiskImage before;
  std::vector<std::string> errors;
  s.Key(kEnter);
  s.Then([&] {
    fs::remove(Host("gone"));
    File("gone", "now a file");
    before = ReadDisk(c);
  });
  s.Ext(scan::Down);
  s.Key('o');
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Keys(" \x1b");
  s.Keys("mnew\r");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Keys(" ry");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Keys(" \x1b");
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(errors, std::vector<std::string>(3, "Path Not Found"));
  ExpectDisk(fc, c, before);
}

// The directory is renamed and a new one takes its short name: the entry
// still names the old host directory, so the new one is never listed,
// filled or removed through it.
TEST_F(BehindTest, ANewDirectoryTakesTheShortNameOfARenamedOne) {
  FaultCase fc("stale/tree-new-directory-takes-short-name", 20);
  File("work/w.txt", "old work");
  DiskImage before;
  std::vector<std::string> errors, panel{"never opened"};
  s.Key(kEnter);
  s.Then([&] {
    fs::rename(Host("work"), Host("old"));
    Dirs("WORK");
    before = ReadDisk(c);
  });
  s.Ext(scan::Down);  // WORK, the entry of the old host directory
  ListAndMakeIn(s, errors, panel);
  s.Keys(" ry");  // the new WORK is empty: a remove through the entry would take it
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Keys(" \x1b");
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(errors, std::vector<std::string>(3, "Path Not Found"));
  EXPECT_TRUE(panel.empty());
  ExpectDisk(fc, c, before);
}

// A directory that gained a file after the scan is not removed.
TEST_F(BehindTest, RemoveOfADirectoryThatFilledUp) {
  FaultCase fc("stale/remove-directory-filled", 20);
  Dirs("empty");
  DiskImage before;
  std::string error;
  s.Key(kEnter);
  s.Then([&] {
    File("empty/late.txt", "late");
    before = ReadDisk(c);
  });
  s.Ext(scan::Down);
  s.Keys("ry");
  s.Then([&] { error = ErrorText(); });
  s.Key(' ');
  s.Then([&] { EXPECT_EQ(TreePaths(TreeRoot), (std::vector<std::string>{"\\", "\\EMPTY"})); });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(error, "File Access Denied");
  ExpectDisk(fc, c, before);
}

// Changing into a directory that has gone ends the program with the
// run-time error report (the browser's change is checked so); nothing on
// the disk is touched.
TEST_F(BehindTest, ChangeIntoARemovedDirectory) {
  FaultCase fc("stale/change-into-removed-directory", 20);
  Dirs("gone");
  Dirs("stay");
  DiskImage before;
  s.Key(kEnter);
  s.Then([&] {
    fs::remove(Host("gone"));
    before = ReadDisk(c);
  });
  s.Ext(scan::Down);
  s.Key('c');
  EXPECT_EQ(s.RunProgram(), 3);
  EXPECT_EQ(s.Report(), "Runtime error 003 at BrowseTree.");
  ExpectDisk(fc, c, before);
}

}  // namespace
