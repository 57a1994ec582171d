// What the fault cases read off the screen and the tree: the error box's
// message, the names in the file panel and in the tree, in process (the
// screen model) or from a screen that halvex_headless printed.
#ifndef HALVEX_TESTS_FAULTS_SCENES_H_
#define HALVEX_TESTS_FAULTS_SCENES_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "platform/disk/disk.h"
#include "tests/faults/fault_suite.h"
#include "tests/scenario.h"
#include "tree/dir_tree/dir_tree.h"

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

/// The error box's message at (5, 3), as it would read on the screen.
inline std::string ErrorText() { return TrimRight(Scenario::Text(5, 3, 34)); }

/// The names on the file panel's entry rows (screen rows 6 to 23, column 50).
inline std::vector<std::string> PanelNames() {
  std::vector<std::string> names;
  for (int y = 6; y <= 23; ++y) {
    std::string name = TrimRight(Scenario::Text(50, y, 13));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

/// Every directory of a tree in pre-order, by path.
inline std::vector<std::string> TreePaths(const DirEntry* root) {
  std::vector<std::string> paths;
  std::vector<const DirEntry*> pending{root};
  while (!pending.empty()) {
    const DirEntry* e = pending.back();
    pending.pop_back();
    if (!e) continue;
    paths.push_back(e->Path.Str());
    pending.push_back(e->Next);
    pending.push_back(e->FirstChild);
  }
  return paths;
}

/// len characters from (x, y) of a screen that halvex_headless printed.
inline std::string ScreenText(const std::vector<std::string>& rows, int x, int y, int len) {
  return Cp437ToUtf8(Utf8ToCp437(rows.at(y - 1)).substr(x - 1, len));
}

/// The error box's message on a printed screen.
inline std::string ErrorText(const std::vector<std::string>& rows) {
  return TrimRight(ScreenText(rows, 5, 3, 34));
}

/// The bytes of a listed file as the program reads them through its entry's
/// path; empty with *code set when it cannot be opened.
inline std::string ReadThrough(const DirEntry* entry, int* code) {
  FileVar f;
  BindFile(f, entry->Path.View());
  OpenFile(f, 1);
  *code = TakeIoResult();
  std::string bytes;
  if (*code != 0) return bytes;
  char buffer[4096];
  for (int done = 1; done > 0;) {
    ReadBlock(f, buffer, sizeof buffer, done);
    bytes.append(buffer, done);
  }
  CloseFile(f);
  *code = TakeIoResult();
  return bytes;
}

/// A fault case on drive C: (the directory c of the scenario's root).
class FaultScene : public ::testing::Test {
 protected:
  Scenario s;
  std::string c = s.MapDrive('C', "c");

  std::string Host(std::string_view rel) const { return c + "/" + std::string(rel); }
  void File(std::string_view rel, std::string_view bytes) const {
    s.Root().WriteFile("c/" + std::string(rel), bytes);
  }
  void Dirs(std::string_view rel) const { s.Root().MakeDirs("c/" + std::string(rel)); }

  /// Runs a routine with the list of the directory at path built as the
  /// panel builds it, and frees the list afterwards.
  void WithList(std::string_view path, const std::function<void()>& routine) {
    EXPECT_EQ(s.Run([&] {
      DirEntry* dir = NewDirEntry(path);
      FileList = nullptr;
      BuildFileList(dir);
      delete dir;
      routine();
      DisposeTree(FileList);
      FileList = nullptr;
    }), 0);
  }
};

#endif  // HALVEX_TESTS_FAULTS_SCENES_H_
