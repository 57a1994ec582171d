// Test helpers: the screen that the file list panel should show, cell by
// cell, over the blank screen of a scenario, and directories of numbered files.
#ifndef HALVEX_TESTS_FILE_PANEL_EXPECT_H_
#define HALVEX_TESTS_FILE_PANEL_EXPECT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/file_panel/file_panel.h"
#include "tests/scenario.h"
#include "tree/dir_tree/dir_tree.h"

namespace panel {

constexpr int kLeft = 50, kTop = 5, kWidth = 30, kHeight = 19;

// Attributes: background in the high nibble, foreground in the low one.
constexpr uint8_t kScreen = 0x07, kShadow = 0x70, kBlank = 0x10;
constexpr uint8_t kCursor = 0x30, kCursorMarked = 0x34, kPlain = 0x1E, kMarked = 0x14;
constexpr uint8_t kErased = 0x11, kKeyLetter = 0x3F, kHeaderText = 0x30;

// One panel row: 30 characters and their attributes.
struct Row {
  std::string Text = std::string(kWidth, ' ');
  std::vector<uint8_t> Attrs = std::vector<uint8_t>(kWidth, kBlank);
};

inline Row Blank(uint8_t attr = kBlank) {
  Row r;
  r.Attrs.assign(kWidth, attr);
  return r;
}

inline Row Header() {
  Row r;
  const std::string text = "Copy Move Del marK";
  for (size_t i = 0; i < text.size(); ++i) {
    r.Text[i] = text[i];
    r.Attrs[i] = (i == 0 || i == 5 || i == 10 || i == 17) ? kKeyLetter : kHeaderText;
  }
  return r;
}

// Name, blanks to column 14, the size right-aligned in 8 columns, ": Bytes".
inline Row Entry(const std::string& name, int64_t size, uint8_t attr) {
  char number[32];
  std::snprintf(number, sizeof number, "%8lld", static_cast<long long>(size));
  std::string text = name + std::string(14 - name.size(), ' ') + number + ": Bytes";
  Row r;
  for (size_t i = 0; i < text.size() && i < kWidth; ++i) {
    r.Text[i] = text[i];
    r.Attrs[i] = attr;
  }
  return r;
}

// Files F01, F02, ... with sizes that differ in width.
inline std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%02d", i);
  return name;
}
inline int64_t FileSize(int i) { return i * i * 37; }

inline void MakeFiles(const TempDir& root, const std::string& dir, int count) {
  for (int i = 1; i <= count; ++i)
    root.WriteFile(dir + "/" + FileName(i), std::string(FileSize(i), 'x'));
}

// The panel after a highlight pass over files 1..count with file 1 on row
// fileRow, the cursor on file `cursor` and the files in `marked` marked.
inline std::vector<Row> Layout(int count, int fileRow, int cursor,
                               const std::set<int>& marked = {}) {
  std::vector<Row> rows(kHeight, Blank());
  rows[0] = Header();
  for (int i = 1; i <= count; ++i) {
    int row = fileRow + i - 1;
    if (row < 2 || row > kHeight) continue;
    bool isMarked = marked.count(i) > 0;
    uint8_t attr =
        i == cursor ? (isMarked ? kCursorMarked : kCursor) : (isMarked ? kMarked : kPlain);
    rows[row - 1] = Entry(FileName(i), FileSize(i), attr);
  }
  return rows;
}

// Rows left blank by the layout that an erase pass with file 1 on row
// fileRow wrote over: the old names stay there in blue on blue.
inline std::vector<Row> WithErased(std::vector<Row> rows, int count, int fileRow) {
  for (int i = 1; i <= count; ++i) {
    int row = fileRow + i - 1;
    if (row < 2 || row > kHeight || rows[row - 1].Text != std::string(kWidth, ' ')) continue;
    rows[row - 1] = Entry(FileName(i), FileSize(i), kErased);
  }
  return rows;
}

inline std::string Hex(const std::vector<uint8_t>& attrs) {
  std::string out;
  for (uint8_t a : attrs) {
    char h[4];
    std::snprintf(h, sizeof h, "%02x ", a);
    out += h;
  }
  return out;
}

// Compares the whole screen: the panel rows, its shadow and the blank rest.
inline void ExpectScreen(const std::vector<Row>& panelRows) {
  for (int y = 1; y <= kScreenRows; ++y) {
    std::string text;
    std::vector<uint8_t> attrs;
    for (int x = 1; x <= kScreenColumns; ++x) {
      bool inPanel = x >= kLeft && x < kLeft + kWidth && y >= kTop && y < kTop + kHeight;
      bool inShadow = x > kLeft && y > kTop && x <= kLeft + kWidth && y <= kTop + kHeight;
      if (inPanel) {
        const Row& r = panelRows[y - kTop];
        text += r.Text[x - kLeft];
        attrs.push_back(r.Attrs[x - kLeft]);
      } else {
        text += ' ';
        attrs.push_back(inShadow ? kShadow : kScreen);
      }
    }
    std::string shown;
    std::vector<uint8_t> shownAttrs;
    for (int x = 1; x <= kScreenColumns; ++x) {
      shown += static_cast<char>(Scenario::Char(x, y));
      shownAttrs.push_back(Scenario::Attr(x, y));
    }
    EXPECT_EQ(shown, text) << "screen row " << y;
    EXPECT_EQ(Hex(shownAttrs), Hex(attrs)) << "screen row " << y;
  }
}

// Checks the screen when the program next waits for a key.
inline void Shows(Scenario& s, std::vector<Row> rows) {
  s.Then([rows = std::move(rows)] { ExpectScreen(rows); });
}

// The screen before the panel opened: blanks in light grey on black.
inline void ExpectBlankScreen() {
  for (int y = 1; y <= kScreenRows; ++y)
    for (int x = 1; x <= kScreenColumns; ++x) {
      ASSERT_EQ(Scenario::Char(x, y), ' ') << x << "," << y;
      ASSERT_EQ(Scenario::Attr(x, y), kScreen) << x << "," << y;
    }
}

// Runs the panel on a directory of drive C, given by its path.
inline int BrowseDirectory(Scenario& s, const std::string& path) {
  return s.Run([&] {
    std::unique_ptr<DirEntry, void (*)(DirEntry*)> directory(NewDirEntry(path), DisposeTree);
    BrowseFiles(directory.get());
  });
}

}  // namespace panel

#endif  // HALVEX_TESTS_FILE_PANEL_EXPECT_H_
