// The memory of threads whose blocks other threads free: their allocations
// by new come from slabs of 16 KiB of their own, and a slab goes back whole
// once every block in it is freed. Left to glibc, such blocks
// stay in the thread's own heap: a block freed there that is small enough
// for a thread's cache (up to 1 KiB) is taken into the cache of the thread
// that next allocates in that heap, and pins a page of it for good. The
// threads that read a tree ahead, whose listings the searches free, kept
// hundreds of kilobytes resident so once the tree was read.
//
// thread_slabs.cc holds the program's operator new and delete: the
// allocations of every other thread, and the larger ones, go to malloc as
// before.
#ifndef HALVEX_PLATFORM_RUNTIME_THREAD_SLABS_H_
#define HALVEX_PLATFORM_RUNTIME_THREAD_SLABS_H_

#include <cstddef>

/// The largest allocation a slab takes, the largest glibc keeps in a
/// thread's cache; larger ones go to malloc, where a freed block joins its
/// free neighbours.
constexpr size_t kMostFromSlab = 1032;

/// From now on this thread's allocations by new come from its slabs (where
/// the host gives them; else from malloc), until the thread ends.
void AllocateFromSlabs();
/// Leaves the slab this thread fills, which goes back once its blocks are
/// freed; the thread's next allocation takes another.
void LeaveSlab();
/// Gives the memory of the slabs whose blocks are all freed back to the host
/// (a few are kept for the next slabs until then).
void GiveBackFreeSlabs();
/// Whether a block was allocated from a slab.
bool IsFromSlab(const void* block);
/// The bytes of the slabs whose memory is not given back.
size_t SlabBytesHeld();

#endif  // HALVEX_PLATFORM_RUNTIME_THREAD_SLABS_H_
