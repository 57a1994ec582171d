#include "tree/dir_entry/dir_entry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kSlabBytes = 64 * 1024;

// The path of record `key`: 0 to 79 characters (the longer ones are cut),
// its letters drawn from the key so that records tell apart.
std::string PathOf(int key) {
  std::string path(key % 80, ' ');
  for (size_t k = 0; k < path.size(); ++k) path[k] = static_cast<char>('A' + (key + k) % 26);
  return path;
}

bool IsClear(const DirEntry& e) {
  return e.Name.Empty() && e.Marked == 0 && e.Attr == 0 && e.SubtreeSize == 0 && e.Size == 0 &&
         !e.Prev && !e.Next && !e.FirstChild;
}

// Sets every field but the path from the key.
void Fill(DirEntry* e, int key) {
  e->Name = std::to_string(key);
  e->Marked = 1;
  e->Attr = 0xFF;
  e->SubtreeSize = key;
  e->Size = -key;
  e->Prev = e->Next = e->FirstChild = e;
}

bool HoldsKey(const DirEntry* e, int key) {
  return e->Path == PathOf(key).substr(0, kPathLength) && e->Name == std::to_string(key) &&
         e->Marked == 1 && e->Attr == 0xFF && e->SubtreeSize == uint32_t(key) && e->Size == -key &&
         e->Prev == e && e->Next == e && e->FirstChild == e;
}

}  // namespace

// Records of every length of path made and freed in any order: a new one has
// its path (cut to the longest) and every other field clear, even where a
// freed one was, and each keeps its own fields while records of other sizes
// come and go around it.
TEST(DirEntries, OfAnyPathLengthAreMadeClearAndKeepTheirOwnBytes) {
  int64_t live = LiveDirEntries;
  std::vector<DirEntry*> made;
  std::vector<int> keys;
  auto make = [&](int key) {
    DirEntry* e = NewDirEntry(PathOf(key));
    EXPECT_TRUE(IsClear(*e) && e->Path == PathOf(key).substr(0, kPathLength)) << key;
    EXPECT_EQ(e->Path.Full(), PathOf(key).size() >= kPathLength) << key;
    Fill(e, key);
    return e;
  };
  for (int i = 0; i < 8000; ++i) {
    made.push_back(make(i));
    keys.push_back(i);
  }
  // Every third record is freed and made again, first with a path of the
  // same length, then of other lengths.
  for (int round = 0; round < 3; ++round) {
    for (size_t i = round; i < made.size(); i += 3) delete made[i];
    for (size_t i = round; i < made.size(); i += 3) made[i] = make(keys[i] += round * 7);
  }
  std::set<const DirEntry*> distinct(made.begin(), made.end());
  EXPECT_EQ(distinct.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(HoldsKey(made[i], keys[i])) << i;
  EXPECT_EQ(LiveDirEntries, live + 8000);
  EntryMark mark(made[7]);
  delete made[7];
  EXPECT_EQ(mark.Entry, nullptr);
  for (size_t i = made.size(); i-- > 0;)
    if (i != 7) delete made[i];
  EXPECT_EQ(LiveDirEntries, live);
}

// A short path takes a short record; records of two sizes fill slabs of
// their own, and the slabs go back to the host when their records are freed,
// but for one with room for each size.
TEST(DirEntries, TakeSlabsOfTheirSizeThatGoBackWhenEmptied) {
  size_t bytes = DirEntryBytes();
  std::vector<DirEntry*> made;
  for (int i = 0; i < 6000; ++i) made.push_back(NewDirEntry("\\X"));
  EXPECT_LE(DirEntryBytes(), bytes + 6000 * 64 + kSlabBytes);
  for (int i = 0; i < 6000; ++i) made.push_back(NewDirEntry(PathOf(60 + i % 2)));
  EXPECT_GE(DirEntryBytes(), bytes + 8 * kSlabBytes);
  for (DirEntry* e : made) delete e;
  EXPECT_LE(DirEntryBytes(), bytes + 3 * kSlabBytes);
  // The lists of slabs with room are whole: records are made again.
  for (DirEntry*& e : made) e = NewDirEntry(PathOf(60));
  for (DirEntry* e : made) delete e;
  EXPECT_LE(DirEntryBytes(), bytes + 3 * kSlabBytes);
}
