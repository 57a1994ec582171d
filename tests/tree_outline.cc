/*
 * Builds directory trees from indented text without a disk scan, and reads the tree window back
 * from the screen model as plain strings, so a test can state both its input and its expected
 * picture as text.
 */
#include "tests/tree_outline.h"

#include <stdexcept>

#include "platform/console/console.h"
#include "screen/window_stack/window_stack.h"
#include "tests/scenario.h"

DirEntry* BuildTree(const std::vector<std::string>& outline) {
  DirEntry* root = NewRootEntry();
  // path[k]: the latest entry at depth k on the way to the line being read.
  std::vector<DirEntry*> path{root};
  for (const std::string& line : outline) {
    size_t indent = line.find_first_not_of(' ');
    size_t depth = indent / 2 + 1;
    // A line may go at most one level deeper than the one before. An empty or all-blank line is
    // refused too: its indent is npos, which is odd.
    if (indent % 2 || depth > path.size()) throw std::invalid_argument("bad outline: " + line);
    DirEntry* parent = path[depth - 1];
    NameString name(line.substr(indent));
    DirEntry* e = NewDirEntry(PathBelow(parent->Path, name));
    e->Name = name;
    // A longer path means this depth already has an entry under the same parent. After "A", "  B",
    // the line "C" has depth 1 and path is {root, A, B}, so C becomes A's Next.
    if (path.size() > depth) {
      path[depth]->Next = e;
      e->Prev = path[depth];
    } else {
      parent->FirstChild = e;
      e->Prev = parent;
    }
    path.resize(depth);
    path.push_back(e);
  }
  return root;
}

DirEntry* FlatTree(int children) {
  std::vector<std::string> outline;
  for (int i = 1; i <= children; ++i) outline.push_back((i < 10 ? "D0" : "D") + std::to_string(i));
  return BuildTree(outline);
}

DirEntry* EntryNamed(DirEntry* e, std::string_view name) {
  for (; e; e = e->Next) {
    if (e->Name == name) return e;
    if (DirEntry* below = EntryNamed(e->FirstChild, name)) return below;
  }
  return nullptr;
}

void UseTreeWindow() {
  SetWindow(10, 10, 70, 20);
  FillWindow(3);
}

std::vector<std::string> ViewRows() {
  std::vector<std::string> rows;
  for (int y = 11; y <= 20; ++y) {
    std::string row;
    bool onRed = false;
    for (int x = 10; x <= 70; ++x) {
      bool red = Scenario::Bg(x, y) == 4;
      if (red != onRed) row += red ? "[" : "]";
      onRed = red;
      bool shown = Scenario::Fg(x, y) != Scenario::Bg(x, y);
      row += shown ? Scenario::Text(x, y, 1) : " ";
    }
    if (onRed) row += "]";
    // Blanks inside a red run that reaches the edge stay, as the bracket closes after them. For an
    // all-blank row npos + 1 is 0 and the row becomes empty.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}
