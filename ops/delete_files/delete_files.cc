#include "ops/delete_files/delete_files.h"

#include <cstdint>
#include <string>

#include "files/file_list/file_list.h"
#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "screen/window_stack/window_stack.h"
#include "shell/error_box/error_box.h"
#include "shell/status_line/status_line.h"

namespace {

uint8_t UpCase(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Asks on the unpainted line (5,5)-(50,5) and returns the answer in upper case.
uint8_t AskToDelete() {
  OpenWindow(5, 5, 50, 5);
  SoundTone(500, 250);
  SetForeground(4);
  SetBackground(15);
  MoveCursor(1, 1);
  WriteText("Are you Sure (Y,N) !!!");
  // An extended key is a no in both its codes: its scan code must not reach
  // the panel as a command letter (Right arrow would read as M).
  uint8_t answer = UpCase(GetWholeKey());
  CloseWindow();
  return answer;
}

void ShowProgress(const DirEntry* entry) {
  MoveCursor(1, 1);
  ClearWindow();
  WriteText("Deleting " + entry->Name.Str());
}

// Deletes the marked files from the head on, until a key is waiting.
void DeleteWalk(DirEntry*& list) {
  DirEntry* entry = list;
  while (entry) {
    if (entry->Marked != 1) {
      entry = entry->Next;
      continue;
    }
    ShowProgress(entry);
    FileVar file;
    BindFile(file, entry->Path);
    if (KeyWaiting()) return;  // which also shows the line before the erase
    EraseFile(file);
    int code = TakeIoResult();
    if (code != 0) {
      ShowIoError(code);
      entry = entry->Next;
      continue;
    }
    entry = UnlinkFileEntry(list, entry);
  }
}

}  // namespace

void DeleteMarkedFiles(DirEntry*& list) {
  uint8_t answer = AskToDelete();
  OpenWindow(5, 5, 30, 5);
  if (answer == 'Y') DeleteWalk(list);
  CloseWindow();
  DiskFreeBytes = QueryFreeSpace(0);
  CurrentDrive = QueryCurrentDir(0);
}
