#include "ops/copy_move/copy_move.h"

#include <array>
#include <cstdint>
#include <string>

#include "files/file_list/file_list.h"
#include "ops/drive_select/drive_select.h"
#include "platform/runtime/bounded_string.h"
#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "screen/window_stack/window_stack.h"
#include "shell/error_box/error_box.h"
#include "shell/status_line/status_line.h"
#include "tree/chooser/chooser.h"

namespace {

constexpr int kBufferSize = 7808;
// The code of a file whose copy came out short (the disk filled meanwhile):
// the file layer's "Disk Write Error", shown as the disk-full box.
constexpr int kShortWrite = 101;
constexpr int kPathNotFound = 3;

// The state of one run of copy or move.
struct CopyRun {
  CopyMode Mode = kCopy;
  BoundedString<1> SourceDrive;
  BoundedString<1> TargetDrive;
  bool Confirmed = false;
  FileVar Source;
  FileVar Target;
  std::array<uint8_t, kBufferSize> Buffer;
};

// The target directory as the progress line names it: "X:\" or "X:\PATH".
std::string TargetText(const CopyRun& run) {
  return run.TargetDrive.Str() + ":" + ChooserCursor->Path.Str();
}

// The target file, without a drive: the target drive is the current one.
std::string TargetName(const DirEntry* e) {
  return PathBelow(ChooserCursor->Path, e->Name);
}

void ShowProgress(const CopyRun& run, const DirEntry* e) {
  SetForeground(4);
  SetBackground(15);
  ClearWindow();
  MoveCursor(1, 1);
  WriteText(run.Mode == kMove ? "Moving " : "Copying ");
  WriteText(e->Name.View());
  WriteText(" to ");
  WriteText(TargetText(run));
  // Shown now: a large file takes long to copy, and the next key poll that
  // would show it comes only after the file.
  PresentScreen();
}

// A buzz and "Disk Full" in black on magenta until a key is pressed.
void ShowDiskFull() {
  OpenWindow(10, 9, 21, 11);
  SoundTone(3000, 500);
  FillWindow(5);
  MoveCursor(2, 2);
  WriteText("Disk Full");
  // Both codes of an extended key: its scan code must not reach the panel
  // as a command letter (Right arrow would read as M).
  GetWholeKey();
  CloseWindow();
}

// Shows a failed open or create and closes the source again when it is open.
int Refuse(CopyRun& run, int code) {
  ShowIoError(code);
  if (run.Source.Host) {
    CloseFile(run.Source);
    CheckIo();
  }
  return code;
}

// Copies the open source to the open target in blocks; false when a block
// came out short. Ctrl-Break or a signal between blocks abandons the file:
// its temporary goes, and a move keeps its source.
bool CopyBlocks(CopyRun& run) {
  int bytesRead, bytesWritten;
  do {
    CheckBreak(ConsoleNowMs());
    ReadBlock(run.Source, run.Buffer.data(), kBufferSize, bytesRead);
    CheckIo();
    WriteBlock(run.Target, run.Buffer.data(), bytesRead, bytesWritten);
    CheckIo();
  } while (bytesRead != 0 && bytesWritten == bytesRead);
  return bytesWritten == bytesRead;
}

// Copies (or moves) one file into the target directory; returns the result
// code of the file, 0 when it was copied.
int CopyFile(CopyRun& run, const DirEntry* e) {
  ShowProgress(run, e);
  BindFile(run.Source, run.SourceDrive.Str() + ":" + e->Path.Str());
  OpenFile(run.Source, 1);
  if (int code = TakeIoResult()) return Refuse(run, code);
  if (run.Mode == kMove) {
    // A source that cannot be erased is not moved: nothing is written.
    TestErase(run.Source);
    if (int code = TakeIoResult()) return Refuse(run, code);
  }
  // A target directory path of the full 67 characters may have been cut and
  // then names another directory: nothing is written there.
  if (ChooserCursor->Path.Full()) return Refuse(run, kPathNotFound);
  BindFile(run.Target, TargetName(e));
  RewriteCopy(run.Target, run.Source, run.Mode == kMove, 1);
  if (int code = TakeIoResult()) return Refuse(run, code);
  bool whole = CopyBlocks(run);
  CloseFile(run.Source);
  CheckIo();
  if (!whole) {
    // The partial copy goes; a file it was to replace and the source stay.
    AbandonFile(run.Target);
    CheckIo();
    ShowDiskFull();
    return kShortWrite;
  }
  // The target takes its name when it is closed: only then may a move's
  // source go, so that a failed close never loses the file.
  CloseFile(run.Target);
  CheckIo();
  if (run.Mode == kMove) {
    EraseFile(run.Source);
    CheckIo();
  }
  return 0;
}

// A file with bytes, or an empty file (which fits whenever the target has
// any free space). A directory or system entry listed with size 0 has
// nothing to copy: the walk passes over it.
bool HasContent(const DirEntry* e) {
  return e->Size != 0 || (e->Attr & (kAttrDirectory | kAttrSystem)) == 0;
}

// Copies or moves the marked files from the head on, until a key is waiting,
// a file does not fit or a file fails.
void CopyWalk(CopyRun& run, DirEntry*& list) {
  DirEntry* e = list;
  while (e && !KeyWaiting() && run.Confirmed) {
    int code = 0;
    if (e->Marked == 1 && HasContent(e)) {
      DiskFreeBytes = QueryFreeSpace(0);
      if (DiskFreeBytes <= e->Size) {
        ShowDiskFull();
        return;
      }
      code = CopyFile(run, e);
    }
    if (code != 0) return;
    if (run.Mode != kMove) {
      e->Marked = 0;
      e = e->Next;
    } else if (e->Marked == 1) {
      e = UnlinkFileEntry(list, e);
    } else {
      e = e->Next;
    }
  }
}

}  // namespace

void CopyMarkedFiles(DirEntry*& list, CopyMode mode) {
  CopyRun run;
  run.Mode = mode;
  run.SourceDrive = QueryCurrentDir(0);
  ChooserRoot = nullptr;
  SelectDrive(ChooserRoot, ChooserCursor, ChooserRow);
  run.TargetDrive = QueryCurrentDir(0);
  if (ChooserRoot) {
    ChooseDirectory(ChooserRoot, run.Confirmed);
    OpenWindow(5, 5, 50, 5);
    CopyWalk(run, list);
    CloseWindow();
    DisposeTree(ChooserRoot);
    ChooserRoot = nullptr;
    ChangeDir(run.SourceDrive.Str() + ":\\");
    CheckIo();
  }
  DiskFreeBytes = QueryFreeSpace(0);
  CurrentDrive = QueryCurrentDir(0);
}
