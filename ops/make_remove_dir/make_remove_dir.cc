#include "ops/make_remove_dir/make_remove_dir.h"

#include <string>

#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "screen/window_stack/window_stack.h"
#include "shell/error_box/error_box.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace {

constexpr int kPathNotFound = 3;

// Both prompts: three light grey rows, red text from the top-left cell.
void OpenPrompt() {
  OpenWindow(14, 9, 54, 11);
  FillWindow(15);
  MoveCursor(1, 1);
  SetForeground(4);
  SetBackground(15);
}

std::string UpperCased(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Creates the directory name under parentPath and returns the result code. A
// name holding a "\" would create a directory elsewhere than under the parent
// the tree would show it in, so it is refused as a path the name cannot be;
// so is a parent path that fills its string, which may be another one cut.
int CreateSubdirectory(const PathString& parentPath, const std::string& name) {
  if (parentPath.Full() || name.find('\\') != std::string::npos) return kPathNotFound;
  std::string_view base = parentPath == "\\" ? std::string_view() : parentPath.View();
  CreateDir(std::string(base) + "\\" + name);
  return TakeIoResult();
}

// Links a new entry for name in front of the children of TreeCursor.
void AddFirstChild(const std::string& name) {
  std::string upper = UpperCased(name);
  DirEntry* entry = NewDirEntry(PathBelow(TreeCursor->Path, upper));
  entry->FirstChild = nullptr;
  entry->Next = TreeCursor->FirstChild;
  TreeCursor->FirstChild = entry;
  if (entry->Next) entry->Next->Prev = entry;
  entry->Prev = TreeCursor;
  CountLinkedEntry(entry);
  entry->Name = upper;
}

// Unlinks and frees the entry at TreeCursor, which moves to the entry's Prev.
void UnlinkCursorEntry() {
  DirEntry* removed = TreeCursor;
  UncountSubtree(removed);
  DirEntry* prev = removed->Prev;
  if (prev->Next == removed)
    prev->Next = removed->Next;
  else
    prev->FirstChild = removed->Next;
  if (removed->Next) removed->Next->Prev = prev;
  TreeCursor = prev;
  // Children read before they went from the disk behind our back go with it.
  DisposeTree(removed->FirstChild);
  delete removed;
}

}  // namespace

void MakeDirectory(std::string_view parentPath) {
  PathString parent(parentPath);
  OpenPrompt();
  WriteText("Enter New Directory (Return to Cancel) :");
  NewLine();
  SetForeground(0);
  std::string name = ReadLine(8);
  int code = CreateSubdirectory(parent, name);
  if (code != 0) {
    ShowIoError(code);
  } else {
    AddFirstChild(name);
  }
  CloseWindow();
}

void RemoveDirectory(std::string_view dirPath) {
  PathString path(dirPath);
  OpenPrompt();
  WriteText("Are you sure you want to remove this");
  NewLine();
  WriteText("this directory (Y/N) ? ");
  uint8_t key = GetKey();
  if (key == 'Y' || key == 'y') {
    DeleteDir(path);
    int code = TakeIoResult();
    if (code != 0) {
      ShowIoError(code);
    } else {
      UnlinkCursorEntry();
    }
  }
  CloseWindow();
}
