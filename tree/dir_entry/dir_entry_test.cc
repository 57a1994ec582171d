#include "tree/dir_entry/dir_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

// Entries made and freed in any order: each new one is cleared and apart from
// every live one, the count follows, and the slabs of entries all freed go
// back to the host.
TEST(DirEntries, AreMadeClearedAndFreedInAnyOrder) {
  int64_t live = LiveDirEntries;
  size_t bytes = DirEntryBytes();
  std::vector<DirEntry*> made;
  for (int i = 0; i < 5000; ++i) {
    made.push_back(NewDirEntry());
    std::memset(static_cast<void*>(made.back()), 0xA5, sizeof(DirEntry));
  }
  EXPECT_GT(DirEntryBytes(), bytes);
  for (size_t i = 0; i < made.size(); i += 2) delete made[i];  // every other one
  for (size_t i = 0; i < made.size(); i += 2) made[i] = NewDirEntry();
  std::set<const DirEntry*> distinct(made.begin(), made.end());
  EXPECT_EQ(distinct.size(), made.size());
  for (size_t i = 0; i < made.size(); i += 2) {
    const DirEntry& e = *made[i];
    EXPECT_TRUE(e.Path.Empty() && e.Name.Empty() && e.Marked == 0 && e.Attr == 0 &&
                e.SubtreeSize == 0 && e.Size == 0 && !e.Prev && !e.Next && !e.FirstChild)
        << i;
  }
  EXPECT_EQ(LiveDirEntries, live + 5000);
  EntryMark mark(made[7]);
  delete made[7];
  EXPECT_EQ(mark.Entry, nullptr);
  for (size_t i = made.size(); i-- > 0;)
    if (i != 7) delete made[i];
  EXPECT_EQ(LiveDirEntries, live);
  EXPECT_LE(DirEntryBytes(), bytes + 64 * 1024);  // a slab with room may stay
}
