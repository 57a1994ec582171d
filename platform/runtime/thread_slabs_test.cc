#include "platform/runtime/thread_slabs.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Blocks made on a thread of their own, freed by the test's thread.
struct Made {
  std::vector<std::unique_ptr<char[]>> Small;  // of up to kMostFromSlab bytes
  std::unique_ptr<char[]> Large;
  std::string Text;
};

Made MakeOnAThread(bool fromSlabs, bool leave) {
  Made made;
  std::thread([&] {
    if (fromSlabs) AllocateFromSlabs();
    // More than a slab holds, of every size up to the largest a slab takes.
    for (size_t n = 1; n <= kMostFromSlab; n = n * 3 / 2 + 1)
      for (int i = 0; i < 20; ++i) made.Small.emplace_back(new char[n]);
    made.Small.emplace_back(new (std::nothrow) char[0]);
    made.Large.reset(new char[kMostFromSlab + 1]);
    made.Text.assign(200, 'x');
    if (leave) LeaveSlab();
  }).join();
  return made;
}

// The small blocks of a thread that allocates from slabs are in them, the
// larger ones are not; once every block is freed, the slabs can be given
// back, whether the thread left its slab or ended in it.
TEST(ThreadSlabsTest, SmallBlocksOfAThreadGoBackWithTheirSlabs) {
  for (bool leave : {true, false}) {
    GiveBackFreeSlabs();  // each slab the thread takes is mapped anew
    size_t before = SlabBytesHeld();
    {
      Made made = MakeOnAThread(true, leave);
      for (const auto& block : made.Small) EXPECT_TRUE(IsFromSlab(block.get()));
      EXPECT_TRUE(IsFromSlab(made.Text.data()));
      EXPECT_FALSE(IsFromSlab(made.Large.get()));
      EXPECT_GT(SlabBytesHeld(), before + 16 * 1024) << "more than one slab is filled";
      made.Small.clear();
      GiveBackFreeSlabs();
      EXPECT_GT(SlabBytesHeld(), before) << "the string still holds its slab";
    }
    EXPECT_GT(SlabBytesHeld(), before) << "free slabs are kept for a while";
    GiveBackFreeSlabs();
    EXPECT_EQ(SlabBytesHeld(), before) << "leave " << leave;
  }
}

// Every other thread's blocks come from malloc, as the test's own do.
TEST(ThreadSlabsTest, OtherThreadsAllocateAsBefore) {
  size_t before = SlabBytesHeld();
  Made made = MakeOnAThread(false, false);
  for (const auto& block : made.Small) EXPECT_FALSE(IsFromSlab(block.get()));
  EXPECT_FALSE(IsFromSlab(made.Text.data()));
  auto own = std::make_unique<int>(7);
  EXPECT_FALSE(IsFromSlab(own.get()));
  EXPECT_EQ(SlabBytesHeld(), before);
}

}  // namespace
