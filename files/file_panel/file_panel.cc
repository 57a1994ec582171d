#include "files/file_panel/file_panel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/file_list/file_list.h"
#include "ops/copy_move/copy_move.h"
#include "ops/delete_files/delete_files.h"
#include "platform/console/console.h"
#include "screen/window_stack/window_stack.h"

DirEntry* FileCursor = nullptr;
int FileRow = 2;
EntryMark FileTopEntry, FileBottomEntry;

namespace {

constexpr int kTopRow = 2;
constexpr int kBottomRow = 19;
constexpr int kPageUpSteps = 15;
constexpr int kPageDownSteps = 10;
constexpr int kPanelColour = 1;

constexpr uint8_t kEnter = 13, kEsc = 27, kBlank = 32;
constexpr uint8_t kUp = 72, kDown = 80, kPageUp = 73, kPageDown = 81;

// The key's byte value; the extended codes that read as C, M, c or m are blanked.
uint8_t ReadPanelKey() {
  uint8_t key = GetKey();
  if (key != 0) return key;
  key = GetKey();
  if (key == 'C' || key == 'M' || key == 'c' || key == 'm') return kBlank;
  return key;
}

void HeaderPiece(int colour, const char* text) {
  SetForeground(colour);
  WriteText(text);
}

void DrawHeader() {
  MoveCursor(1, 1);
  SetBackground(3);
  HeaderPiece(15, "C");
  HeaderPiece(0, "opy ");
  HeaderPiece(15, "M");
  HeaderPiece(0, "ove ");
  HeaderPiece(15, "D");
  HeaderPiece(0, "el ");
  WriteText("mar");
  HeaderPiece(15, "K");
}

void SetEntryColours(const DirEntry* entry, PassKind highlight) {
  if (!highlight) {
    SetForeground(1);
    SetBackground(1);
  } else if (entry == FileCursor) {
    SetForeground(entry->Marked == 1 ? 4 : 0);
    SetBackground(3);
  } else {
    SetForeground(entry->Marked == 1 ? 4 : 14);
    SetBackground(1);
  }
}

void DrawEntryRow(const DirEntry* entry) {
  MoveCursor(1, FileRow);
  WriteText(entry->Name);
  WriteText(std::string(14 - entry->Name.Length, ' '));
  MoveCursor(15, FileRow);
  WriteNumber(entry->Size, 8);
  WriteText(": Bytes");
}

void InvertMark(DirEntry* entry) { entry->Marked = entry->Marked == 1 ? 0 : 1; }

// The entry a pass began its rows with and how many stood before it in the
// list, kept so that the next pass over the same list steps from there to
// its own instead of from the head: PgDn near the end of a long list costs
// what it does at the top.
struct PassStart {
  EntryMark List;     // the first entry of the list
  EntryMark Entry;
  int64_t Before = 0;
  uint64_t Changes = 0;  // FileListChanges then
};
PassStart lastStart;

// The entry `index` places after first, or the last one when the list is
// shorter; *index becomes its place.
DirEntry* EntryAt(DirEntry* first, int64_t* index) {
  DirEntry* entry = first;
  int64_t at = 0;
  if (IsMarked(lastStart.List, first) && lastStart.Entry.Entry &&
      lastStart.Changes == FileListChanges && std::abs(*index - lastStart.Before) < *index) {
    entry = const_cast<DirEntry*>(lastStart.Entry.Entry);
    at = lastStart.Before;
  }
  for (; at > *index; --at) entry = entry->Prev;
  for (; at < *index && entry->Next; ++at) entry = entry->Next;
  *index = at;
  lastStart = {MarkOf(first), MarkOf(entry), at, FileListChanges};
  return entry;
}

// The first entry that the pass from first on row FileRow draws, or, when
// none is drawn, the last one: the entries above the window would only set
// colours that the next entry sets again. FileRow becomes its row.
DirEntry* FirstDrawn(DirEntry* first) {
  if (!first || FileRow >= kTopRow) return first;
  int64_t index = kTopRow - FileRow;
  DirEntry* entry = EntryAt(first, &index);
  FileRow += static_cast<int>(index);
  return entry;
}

void CursorDown() {
  if (!FileCursor || !FileCursor->Next) return;
  if (IsMarked(FileBottomEntry, FileCursor)) FileRow--;
  FileCursor = FileCursor->Next;
}

void CursorUp() {
  if (!FileCursor || !FileCursor->Prev) return;
  if (IsMarked(FileTopEntry, FileCursor)) FileRow++;
  FileCursor = FileCursor->Prev;
}

void PageDown() {
  for (int i = 0; i < kPageDownSteps && FileCursor && FileCursor->Next; i++) {
    FileCursor = FileCursor->Next;
    FileRow--;
  }
}

void PageUp() {
  for (int i = 0; i < kPageUpSteps && FileCursor && FileCursor->Prev; i++) {
    FileCursor = FileCursor->Prev;
    FileRow++;
  }
  // The first entry never stands below the top row.
  if (FileRow > kTopRow) {
    FileRow = kTopRow;
    FileCursor = FileList;
  }
}

// After copy, move and delete the panel starts again at its first entry.
void ToFirstEntry() {
  FileRow = kTopRow;
  FileCursor = FileList;
}

// Carries out the key's command; true when the panel is to close.
bool ActOnKey(uint8_t key) {
  switch (key) {
    case 'C': case 'c': CopyMarkedFiles(FileList, kCopy); ToFirstEntry(); break;
    case 'M': case 'm': CopyMarkedFiles(FileList, kMove); ToFirstEntry(); break;
    case 'D': case 'd': DeleteMarkedFiles(FileList); ToFirstEntry(); break;
    case 'K': case 'k': ToggleAllMarks(FileList); break;
    case kEnter:
      if (FileCursor) {
        InvertMark(FileCursor);
        CursorDown();
      }
      break;
    case kUp: CursorUp(); break;
    case kDown: CursorDown(); break;
    case kPageUp: PageUp(); break;
    case kPageDown: PageDown(); break;
    case kEsc: return true;
  }
  return false;
}

bool ClearsPanel(uint8_t key) { return key == 'D' || key == 'd' || key == 'M' || key == 'm'; }

void ClosePanel() {
  CloseWindow();
  CloseWindow();
  DisposeTree(FileList);
  FileList = nullptr;
  FileCursor = nullptr;
  FileTopEntry = {};
  FileBottomEntry = {};
}

}  // namespace

void BrowseFiles(DirEntry* directory) {
  FileList = nullptr;
  BuildFileList(directory);
  OpenWindow(51, 6, 80, 24);
  FillWindow(7);
  OpenWindow(50, 5, 79, 23);
  FillWindow(kPanelColour);
  FileCursor = FileList;
  FileTopEntry = {};
  FileBottomEntry = {};
  FileRow = kTopRow;
  int savedRow = kTopRow;
  DrawFileList(FileList, kHighlightPass);
  FileRow = kTopRow;

  for (;;) {
    int startRow = FileRow;
    uint8_t key = ReadPanelKey();
    SoundTone(3000, 2);
    if (ActOnKey(key)) {
      ClosePanel();
      return;
    }
    if (ClearsPanel(key)) FillWindow(kPanelColour);
    // The layout moved: wipe the old one in the panel colour first.
    if (FileRow != savedRow) {
      savedRow = FileRow;
      FileRow = startRow;
      DrawFileList(FileList, kErasePass);
      FileRow = savedRow;
    }
    DrawFileList(FileList, kHighlightPass);
    FileRow = savedRow;
  }
}

void DrawFileList(DirEntry* first, PassKind highlight) {
  DrawHeader();
  if (highlight) {
    FileTopEntry = {};
    FileBottomEntry = {};
  }
  for (DirEntry* entry = FirstDrawn(first); entry && FileRow <= kBottomRow;
       entry = entry->Next, FileRow++) {
    SetEntryColours(entry, highlight);
    if (FileRow < kTopRow) continue;
    DrawEntryRow(entry);
    if (!highlight) continue;
    if (FileRow == kTopRow) FileTopEntry = MarkOf(entry);
    if (FileRow == kBottomRow) FileBottomEntry = MarkOf(entry);
  }
}

void ToggleAllMarks(DirEntry* first) {
  for (DirEntry* entry = first; entry; entry = entry->Next) InvertMark(entry);
}
