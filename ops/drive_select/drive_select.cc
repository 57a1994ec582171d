#include "ops/drive_select/drive_select.h"

#include <string>
#include <utility>

#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "screen/window_stack/window_stack.h"
#include "shell/error_box/error_box.h"
#include "shell/status_line/status_line.h"
#include "tree/dir_tree/dir_tree.h"

namespace {

char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Frees the old tree and reads the current drive's tree from its root.
void ReadDriveTree(DirEntry*& root) {
  // Cleared first, so that an early end during the scan never frees the old tree twice.
  DisposeTree(std::exchange(root, nullptr));
  root = NewRootEntry();
  ScanTree("", root);
  SortTree(root->FirstChild);
}

}  // namespace

void SelectDrive(DirEntry*& root, DirEntry*& cursor, int& row) {
  OpenWindow(14, 9, 54, 9);
  FillWindow(15);
  MoveCursor(1, 1);
  SetForeground(4);
  SetBackground(15);
  PathString saved(QueryCurrentDir(0));
  WriteText("Enter drive letter (A,B,C ...) :");

  char key = static_cast<char>(GetKey());
  WriteText(UpCase(key));
  // An extended key's 0 makes a path that ChangeDir takes as empty.
  ChangeDir(std::string{key, ':', '\\'});
  int code = TakeIoResult();
  if (code != 0) {
    ShowIoError(code);
    // Back to the drive and directory of the start; a failure stays pending.
    ChangeDir(saved);
  } else {
    ReadDriveTree(root);
    row = 2;
    cursor = root;
    DiskFreeBytes = QueryFreeSpace(0);
    CurrentDrive = QueryCurrentDir(0);
  }
  CloseWindow();
}
