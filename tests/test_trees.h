// Helpers of the directory operation tests: a tree as text with its links
// checked, entries found by path, and the host's view of a drive.
#ifndef HALVEX_TESTS_TEST_TREES_H_
#define HALVEX_TESTS_TEST_TREES_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tree/dir_tree/dir_tree.h"

// One line per entry in pre-order: two blanks a level, Name, a blank, Path.
// A link that does not hold (a child whose Prev is not its parent or its
// previous sibling) is written as "!" in front of the entry.
inline void OutlineInto(const DirEntry* first, const DirEntry* prev, int depth,
                        std::string& out) {
  for (const DirEntry* e = first; e; prev = e, e = e->Next) {
    if (e->Prev != prev) out += "!";
    out += std::string(2 * depth, ' ') + e->Name.Str() + " " + e->Path.Str() + "\n";
    OutlineInto(e->FirstChild, e, depth + 1, out);
  }
}

inline std::string Outline(const DirEntry* root) {
  std::string out;
  OutlineInto(root, nullptr, 0, out);
  return out;
}

/// Entries from first on: its siblings and everything below them.
inline int64_t EntriesIn(const DirEntry* first) {
  int64_t n = 0;
  for (const DirEntry* e = first; e; e = e->Next) n += 1 + EntriesIn(e->FirstChild);
  return n;
}

inline DirEntry* FindEntry(DirEntry* first, std::string_view path) {
  for (DirEntry* e = first; e; e = e->Next) {
    if (e->Path == path) return e;
    if (DirEntry* found = FindEntry(e->FirstChild, path)) return found;
  }
  return nullptr;
}

/// A new tree of the current drive, built as its owners build it.
inline DirEntry* ReadTree() {
  DirEntry* root = NewRootEntry();
  ScanTree("", root);
  SortTree(root->FirstChild);
  return root;
}

/// Every host path below dir, relative to it and sorted.
inline std::vector<std::string> HostListing(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    paths.push_back(std::filesystem::relative(e.path(), dir).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

#endif  // HALVEX_TESTS_TEST_TREES_H_
