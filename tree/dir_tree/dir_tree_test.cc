#include "tree/dir_tree/dir_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/disk/disk.h"
#include "tests/scenario.h"

namespace {

// Appends a list of entries named `names` below parent (which has none yet).
std::vector<DirEntry*> MakeList(DirEntry* parent, const std::vector<std::string>& names) {
  std::vector<DirEntry*> list;
  for (const std::string& name : names) {
    DirEntry* e = NewDirEntry(PathBelow(parent->Path, name));
    e->Name = name;
    e->Prev = list.empty() ? parent : list.back();
    (list.empty() ? parent->FirstChild : list.back()->Next) = e;
    list.push_back(e);
  }
  return list;
}

// The entries of parent's list in link order, checking every link on the way.
std::vector<DirEntry*> ListOf(const DirEntry* parent) {
  std::vector<DirEntry*> list;
  const DirEntry* prev = parent;
  for (DirEntry* x = parent->FirstChild; x; x = x->Next) {
    EXPECT_EQ(x->Prev, prev) << "Prev of " << x->Name.Str();
    EXPECT_EQ(IsFirstChild(x), x == parent->FirstChild);
    list.push_back(x);
    prev = x;
  }
  if (!list.empty()) {
    EXPECT_EQ(ParentOf(list.back()), parent);
  }
  return list;
}

std::vector<std::string> NamesOf(const DirEntry* parent) {
  std::vector<std::string> names;
  for (DirEntry* x : ListOf(parent)) names.push_back(x->Name.Str());
  return names;
}

// The selection sort that moves entries, step by step as the tree's order is defined.
void SelectionSortList(DirEntry* first) {
  DirEntry* head = first;
  DirEntry* cur = head;
  while (cur) {
    DirEntry* min = cur;
    for (DirEntry* x = cur; x; x = x->Next)
      if (CompareBytes(x->Name, min->Name) < 0) min = x;
    if (min == cur) {
      cur = cur->Next;
      continue;
    }
    min->Prev->Next = min->Next;
    if (min->Next) min->Next->Prev = min->Prev;
    if (cur == head) {
      cur->Prev->FirstChild = min;
      head = min;
    } else {
      cur->Prev->Next = min;
    }
    min->Prev = cur->Prev;
    min->Next = cur;
    cur->Prev = min;
  }
}

TEST(DirEntry, NewEntriesAreClearAndFreedEntriesLeaveNoMark) {
  DirEntry* a = NewDirEntry("");
  DirEntry* b = NewDirEntry("");
  EXPECT_TRUE(a->Path.Empty() && a->Name.Empty());
  EXPECT_EQ(a->Marked, 0);
  EXPECT_EQ(a->Size, 0);
  EXPECT_EQ(a->Prev, nullptr);
  EXPECT_EQ(a->Next, nullptr);
  EXPECT_EQ(a->FirstChild, nullptr);
  EntryMark mark = MarkOf(a), copy = mark, other = MarkOf(b);
  delete a;
  DirEntry* c = NewDirEntry("");
  // Even at the freed entry's address, a new entry does not match the old
  // mark nor its copy; a mark of a live entry stays.
  EXPECT_FALSE(IsMarked(mark, c));
  EXPECT_FALSE(IsMarked(copy, c));
  EXPECT_TRUE(IsMarked(other, b));
  EXPECT_TRUE(IsMarked(MarkOf(c), c));
  {
    EntryMark gone = MarkOf(c);  // a mark that ends leaves the others intact
  }
  EXPECT_TRUE(IsMarked(other, b));
  delete b;
  EXPECT_FALSE(IsMarked(other, b));
  delete c;
}

TEST(DirEntry, RootIsBackslashWithoutLinks) {
  DirEntry* root = NewRootEntry();
  EXPECT_EQ(root->Name, "\\");
  EXPECT_EQ(root->Path, "\\");
  EXPECT_EQ(root->Prev, nullptr);
  EXPECT_EQ(root->Next, nullptr);
  EXPECT_EQ(root->FirstChild, nullptr);
  DisposeTree(root);
}

TEST(DirEntry, ParentOfWalksBackOverEarlierSiblings) {
  DirEntry* root = NewRootEntry();
  std::vector<DirEntry*> top = MakeList(root, {"A", "B", "C"});
  std::vector<DirEntry*> below = MakeList(top[2], {"X", "Y"});
  EXPECT_EQ(ParentOf(top[0]), root);
  EXPECT_EQ(ParentOf(top[2]), root);
  EXPECT_EQ(ParentOf(below[1]), top[2]);
  EXPECT_TRUE(IsFirstChild(below[0]));
  EXPECT_FALSE(IsFirstChild(below[1]));
  DisposeTree(root);
}

struct SortCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> sorted;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.what; }

class SortTreeList : public testing::TestWithParam<SortCase> {};

TEST_P(SortTreeList, EndsInByteOrderWithEveryLinkConsistent) {
  DirEntry* root = NewRootEntry();
  MakeList(root, GetParam().names);
  SortTree(root->FirstChild);
  EXPECT_EQ(NamesOf(root), GetParam().sorted);
  EXPECT_EQ(root->Prev, nullptr);
  EXPECT_EQ(root->Next, nullptr);
  DisposeTree(root);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortTreeList,
    testing::Values(
        SortCase{"single", {"ONLY"}, {"ONLY"}},
        SortCase{"reverse", {"E", "D", "C", "B", "A"}, {"A", "B", "C", "D", "E"}},
        SortCase{"prefix first", {"ABC", "AB", "ABCD", "A"}, {"A", "AB", "ABC", "ABCD"}},
        SortCase{"byte values", {"_X", "ZZ", "A~1", "1", "\x80"}, {"1", "A~1", "ZZ", "_X", "\x80"}},
        SortCase{"no case folding", {"b", "B", "a", "A"}, {"A", "B", "a", "b"}},
        SortCase{"first moves last", {"Z", "A", "B", "C"}, {"A", "B", "C", "Z"}}),
    [](const testing::TestParamInfo<SortCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += *p == ' ' ? '_' : *p;
      return name;
    });

TEST(SortTree, SortedListKeepsItsEntriesInPlace) {
  DirEntry* root = NewRootEntry();
  std::vector<DirEntry*> list = MakeList(root, {"A", "B", "B", "C"});
  SortTree(root->FirstChild);
  EXPECT_EQ(ListOf(root), list);
  DisposeTree(root);
}

TEST(SortTree, EqualNamesKeepTheirOrder) {
  DirEntry* root = NewRootEntry();
  std::vector<DirEntry*> list = MakeList(root, {"B", "A", "B", "A"});
  SortTree(root->FirstChild);
  EXPECT_EQ(ListOf(root), (std::vector<DirEntry*>{list[1], list[3], list[0], list[2]}));
  DisposeTree(root);
}

TEST(SortTree, SortsEveryListBelowAndLeavesChildrenWithTheirParents) {
  DirEntry* root = NewRootEntry();
  std::vector<DirEntry*> top = MakeList(root, {"C", "A", "B"});
  MakeList(top[0], {"Z", "Y"});
  std::vector<DirEntry*> deep = MakeList(top[1], {"N", "M"});
  MakeList(deep[0], {"Q", "P", "O"});
  SortTree(root->FirstChild);
  EXPECT_EQ(NamesOf(root), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(NamesOf(top[0]), (std::vector<std::string>{"Y", "Z"}));
  EXPECT_EQ(NamesOf(top[1]), (std::vector<std::string>{"M", "N"}));
  EXPECT_EQ(NamesOf(deep[0]), (std::vector<std::string>{"O", "P", "Q"}));
  EXPECT_EQ(top[2]->FirstChild, nullptr);
  DisposeTree(root);
}

TEST(SortTree, NoneDoesNothing) {
  SortTree(nullptr);
  DisposeTree(nullptr);
}

TEST(SortTree, GivesExactlyTheSelectionSortsOrderAndLinks) {
  std::mt19937 random(20240501);
  const std::string alphabet = "AB_~\x7f\xe0";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> names(random() % 40 + 1);
    for (std::string& name : names)
      for (size_t n = random() % 4; n > 0; --n) name += alphabet[random() % alphabet.size()];
    DirEntry* ours = NewRootEntry();
    DirEntry* reference = NewRootEntry();
    std::vector<DirEntry*> a = MakeList(ours, names);
    std::vector<DirEntry*> b = MakeList(reference, names);
    SortTree(ours->FirstChild);
    SelectionSortList(reference->FirstChild);
    std::vector<DirEntry*> sortedA = ListOf(ours), sortedB = ListOf(reference);
    ASSERT_EQ(sortedA.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      // The same original position at every place of the list.
      size_t posA = std::find(a.begin(), a.end(), sortedA[i]) - a.begin();
      size_t posB = std::find(b.begin(), b.end(), sortedB[i]) - b.begin();
      ASSERT_EQ(posA, posB) << "round " << round << " place " << i;
    }
    DisposeTree(ours);
    DisposeTree(reference);
  }
}

TEST(SortTree, LongListAndDeepChainNeedNoDeepStack) {
  DirEntry* root = NewRootEntry();
  std::vector<std::string> names;
  for (int i = 99999; i >= 0; --i)
    names.push_back(std::string("D").append(std::to_string(100000 + i)));
  MakeList(root, names);
  // Each level of the chain holds "B", which goes on down, and then "A".
  DirEntry* chainTop = root->FirstChild;
  DirEntry* level = chainTop;
  for (int depth = 0; depth < 10000; ++depth) level = MakeList(level, {"B", "A"})[0];

  SortTree(root->FirstChild);
  std::vector<std::string> sorted = NamesOf(root);
  ASSERT_EQ(sorted.size(), 100000u);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  int depth = 0;
  for (DirEntry* x = chainTop->FirstChild; x; x = x->Next->FirstChild, ++depth) {
    ASSERT_EQ(x->Name, "A");
    ASSERT_EQ(x->Next->Name, "B");
    ASSERT_EQ(x->Next->Next, nullptr);
  }
  EXPECT_EQ(depth, 10000);
  EXPECT_EQ(root->FirstChild->Name, "D100000");
  EXPECT_EQ(root->FirstChild->FirstChild, nullptr);
  DisposeTree(root);
}

TEST(DisposeTree, FreesTheEntryItsSubtreeAndLaterSiblingsOnly) {
  DirEntry* root = NewRootEntry();
  std::vector<DirEntry*> top = MakeList(root, {"A", "B", "C"});
  MakeList(top[0], {"KEEP"});
  MakeList(top[1], {"X", "Y"});
  MakeList(top[2], {"Z"});
  DisposeTree(top[1]);  // B, X, Y, C and Z; A and KEEP stay
  top[0]->Next = nullptr;
  EXPECT_EQ(NamesOf(top[0]), std::vector<std::string>{"KEEP"});
  DisposeTree(root);  // the sanitizer reports any entry freed twice or not at all
}

// ---- scans of real directories through the disk layer ----

// Drive C over a temporary directory; the tree read from it is freed at the end.
class ScanTreeOnDisk : public testing::Test {
 protected:
  ~ScanTreeOnDisk() override { DisposeTree(root); }

  void Make(std::initializer_list<std::string> dirs) {
    for (const std::string& dir : dirs) s.Root().MakeDirs("drive_C/" + dir);
  }
  void Scan() {
    s.StartIn('C');
    root = NewRootEntry();
    ASSERT_EQ(s.Run([&] { ScanTree("", root); }), 0);
  }
  // Every path of the tree in display order (pre-order), the root left out.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    std::vector<const DirEntry*> pending{root->FirstChild};
    while (!pending.empty()) {
      const DirEntry* x = pending.back();
      pending.pop_back();
      if (!x) continue;
      paths.push_back(x->Path.Str());
      pending.push_back(x->Next);
      pending.push_back(x->FirstChild);
    }
    return paths;
  }

  Scenario s;
  std::string host = s.MapDrive('C');
  DirEntry* root = nullptr;
};

// The plain directories of one directory, in the order a search gives them.
std::vector<std::string> SearchOrder(const std::string& path) {
  SearchRecord record;
  FindFirstEntry(path + "\\*.", kAttrDirectory, record);
  std::vector<std::string> names;
  for (int skipped = 0; SearchStatus == 0; FindNextEntry(record)) {
    if (!path.empty() && skipped++ < 2) continue;
    if (record.Attr == kAttrDirectory) names.push_back(record.Name.Str());
  }
  return names;
}

TEST_F(ScanTreeOnDisk, DriveWithoutSubdirectoriesGivesTheRootAlone) {
  s.Root().WriteFile("drive_C/README", "a file without extension");
  s.Root().WriteFile("drive_C/DATA.TXT", "");
  Scan();
  EXPECT_EQ(root->FirstChild, nullptr);
  SortTree(root->FirstChild);
  EXPECT_EQ(root->Name, "\\");
}

TEST_F(ScanTreeOnDisk, FailedSearchEndsTheLevelWithoutACode) {
  Make({"GONE/BELOW"});
  s.StartIn('C', "GONE");
  std::filesystem::remove_all(host);  // the drive's directory vanishes under the program
  SearchRecord probe;
  FindFirstEntry("\\*.", kAttrDirectory, probe);
  ASSERT_NE(SearchStatus, 0);
  ASSERT_NE(SearchStatus, kSearchDone);  // a host code, which the scan must take in its stride
  root = NewRootEntry();
  ASSERT_EQ(s.Run([&] { ScanTree("", root); }), 0);
  EXPECT_EQ(root->FirstChild, nullptr);
  EXPECT_EQ(PendingIoResult, 0);
}

TEST_F(ScanTreeOnDisk, ReadsPlainDirectoriesAndLeavesOutTheRest) {
  Make({"ALPHA/X/DEEP", "ALPHA/Y", "BETA", "SUB.DIR/INNER", ".hidden/INNER", "ZED"});
  s.Root().WriteFile("drive_C/NOTES", "a file the pattern matches");
  s.Root().WriteFile("drive_C/ALPHA/FILE", "");
  std::filesystem::create_directory_symlink(host + "/ALPHA", host + "/LINK");
  Scan();
  SortTree(root->FirstChild);
  // A dotted directory's short name has no extension: SUB.DIR is SUB_DIR.
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"\\ALPHA", "\\ALPHA\\X", "\\ALPHA\\X\\DEEP", "\\ALPHA\\Y",
                                      "\\BETA", "\\SUB_DIR", "\\SUB_DIR\\INNER", "\\ZED"}));
  EXPECT_EQ(root->FirstChild->FirstChild->Name, "X");
  EXPECT_EQ(ListOf(root).size(), 4u);  // the links of the root's list
}

TEST_F(ScanTreeOnDisk, SiblingsStandInTheOrderOfTheSearch) {
  Make({"M", "B", "ZZ", "A", "Q/K", "Q/C", "Q/T", "Q/K/E", "Q/K/D"});
  Scan();
  EXPECT_EQ(NamesOf(root), SearchOrder(""));
  DirEntry* q = root->FirstChild;
  while (q->Name.View() != "Q") q = q->Next;
  EXPECT_EQ(NamesOf(q), SearchOrder("\\Q"));
  DirEntry* k = q->FirstChild;
  while (k->Name.View() != "K") k = k->Next;
  EXPECT_EQ(NamesOf(k), SearchOrder("\\Q\\K"));
  EXPECT_EQ(NamesOf(k).size(), 2u);
}

TEST_F(ScanTreeOnDisk, PathLongerThan67IsLeftOut) {
  // Eight levels of eight characters: the eighth path would be 72 characters,
  // and cut to 67 it would name another directory, its sibling HHH.
  std::string rel;
  for (char c = 'A'; c <= 'I'; ++c) rel += std::string(rel.empty() ? "" : "/") + std::string(8, c);
  std::string seventh = rel.substr(0, 7 * 9 - 1);
  Make({rel, seventh + "/HHH"});
  Scan();
  std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 8u);
  EXPECT_EQ(paths[6].size(), 63u);
  EXPECT_EQ(paths[7], paths[6] + "\\HHH");
  const DirEntry* last = root;
  while (last->FirstChild) last = last->FirstChild;
  EXPECT_EQ(last->Name, "HHH");
  EXPECT_EQ(last->Next, nullptr);
  EXPECT_EQ(PendingIoResult, 0);
}

TEST_F(ScanTreeOnDisk, DeepChainEndsWhereThePatternNoLongerFits) {
  // Names of two characters: level k has a path of 3k characters, and the
  // pattern of level 22 (66 + 3) no longer fits, so nothing below it is read.
  std::string rel = "DD";
  for (int depth = 2; depth <= 30; ++depth) rel += "/DD";
  Make({rel});
  Scan();
  SortTree(root->FirstChild);
  std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 22u);
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i].size(), 3 * (i + 1));
  int depth = 0;
  for (const DirEntry* x = root->FirstChild; x; x = x->FirstChild, ++depth) {
    ASSERT_EQ(ParentOf(x), x->Prev);  // each is a first child: Prev is its parent
    ASSERT_EQ(x->Next, nullptr);
  }
  EXPECT_EQ(depth, 22);
}

TEST_F(ScanTreeOnDisk, FlatDirectoryOf100000Subdirectories) {
  for (int i = 0; i < 100000; ++i)
    std::filesystem::create_directory(host + "/D" + std::to_string(i));
  Scan();
  SortTree(root->FirstChild);
  std::vector<std::string> names = NamesOf(root);
  ASSERT_EQ(names.size(), 100000u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "D0");
  EXPECT_EQ(root->FirstChild->Path, "\\D0");
}

// ---- subtree sizes ----

// The entries of e's subtree, counted by walking it.
uint32_t Counted(const DirEntry* e) {
  uint32_t n = 1;
  for (const DirEntry* c = e->FirstChild; c; c = c->Next) n += Counted(c);
  return n;
}

// Every entry of e's subtree holds its count (or, with zero, holds 0).
void ExpectSizes(const DirEntry* e, bool zero = false) {
  EXPECT_EQ(e->SubtreeSize, zero ? 0 : Counted(e)) << e->Path.Str();
  for (const DirEntry* c = e->FirstChild; c; c = c->Next) ExpectSizes(c, zero);
}

TEST_F(ScanTreeOnDisk, AScanFromTheRootCountsEverySubtree) {
  Make({"A/A1/A1X", "A/A2", "B", "C/C1/C11", "C/C2", "C/C3/C31/C311"});
  Scan();
  EXPECT_EQ(root->SubtreeSize, 13u);
  ExpectSizes(root);
  SortTree(root->FirstChild);
  ExpectSizes(root);
}

TEST_F(ScanTreeOnDisk, AScanBelowACountedTreeAddsToItsAncestors) {
  Make({"A/INNER/DEEP", "B"});
  s.StartIn('C');
  root = NewRootEntry();
  std::vector<DirEntry*> top = MakeList(root, {"A", "B"});
  CountSubtrees(root);
  ASSERT_EQ(s.Run([&] { ScanTree("\\A", top[0]); }), 0);
  EXPECT_EQ(root->SubtreeSize, 5u);
  ExpectSizes(root);
}

TEST_F(ScanTreeOnDisk, AScanBelowATreeLinkedByHandCountsNothing) {
  Make({"A/INNER"});
  s.StartIn('C');
  root = NewRootEntry();
  DirEntry* a = MakeList(root, {"A"})[0];
  ASSERT_EQ(s.Run([&] { ScanTree("\\A", a); }), 0);
  ASSERT_NE(a->FirstChild, nullptr);
  ExpectSizes(root, true);
}

TEST(SubtreeSizes, LinkingAndUnlinkingKeepTheCounts) {
  DirEntry* root = NewRootEntry();
  std::vector<DirEntry*> top = MakeList(root, {"A", "B", "C"});
  std::vector<DirEntry*> below = MakeList(top[1], {"X", "Y"});
  MakeList(below[1], {"Z"});
  CountSubtrees(root);
  ExpectSizes(root);
  // A new first child of Y, as make directory links it.
  DirEntry* added = NewDirEntry("");
  added->Prev = below[1];
  added->Next = below[1]->FirstChild;
  below[1]->FirstChild->Prev = added;
  below[1]->FirstChild = added;
  CountLinkedEntry(added);
  ExpectSizes(root);
  EXPECT_EQ(root->SubtreeSize, 8u);
  // Y goes with its two children, as remove directory unlinks it.
  UncountSubtree(below[1]);
  below[0]->Next = nullptr;
  DisposeTree(below[1]);
  ExpectSizes(root);
  EXPECT_EQ(root->SubtreeSize, 5u);
  DisposeTree(root);
}

TEST(SubtreeSizes, ATreeLinkedByHandKeepsNoCounts) {
  DirEntry* root = NewRootEntry();
  DirEntry* a = MakeList(root, {"A"})[0];
  DirEntry* x = MakeList(a, {"X"})[0];
  CountLinkedEntry(x);
  UncountSubtree(a);
  ExpectSizes(root, true);
  DisposeTree(root);
}

}  // namespace
