#include "shell/program/program.h"

#include <string>
#include <utility>

#include "files/file_list/file_list.h"
#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "screen/window_stack/window_stack.h"
#include "shell/status_line/status_line.h"
#include "tree/chooser/chooser.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_browser/tree_browser.h"

namespace {

// The tree is ready: four rising steps of 100 ms, without a break between them.
void SoundChime() {
  for (int hz : {550, 660, 750, 850}) {
    StartTone(hz);
    Pause(100);
  }
  StopTone();
}

// Cleared before the tree is freed, so that no later clean-up frees it again.
void DisposeAndClear(DirEntry*& tree) { DisposeTree(std::exchange(tree, nullptr)); }

}  // namespace

void ShowTitle() {
  MoveCursor(1, 2);
  SetForeground(14);
  WriteText(std::string(32, ' ') + "Halvex " HALVEX_VERSION);
  MoveCursor(50, 21);
  WriteText("\x1b\xd9" "Enter to continue");
  GetKey();
}

void RunProgram() {
  InitWindows();
  OpenWindow(3, 3, 78, 23);  // the title panel, the backdrop of the whole run
  FillWindow(13);
  ShowTitle();
  OpenWindow(11, 11, 71, 21);  // the tree panel's shadow
  FillWindow(1);
  OpenWindow(10, 10, 70, 20);  // the tree panel, current while the browser runs
  FillWindow(3);

  TreeRoot = NewRootEntry();
  ScanTree("", TreeRoot);
  SortTree(TreeRoot->FirstChild);
  SoundChime();
  DiskFreeBytes = QueryFreeSpace(0);
  CurrentDrive = QueryCurrentDir(0);
  BrowseTree();

  DisposeAndClear(TreeRoot);
  for (int i = 0; i < 3; ++i) CloseWindow();
  MoveCursor(1, 25);
}

void FreeProgramState() {
  DisposeAndClear(TreeRoot);
  DisposeAndClear(FileList);
  DisposeAndClear(ChooserRoot);
  ReleaseWindows();
}
