#include "platform/runtime/thread_slabs.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/runtime/slab_range.h"

namespace {

constexpr size_t kSlabBytes = 16 * 1024;
constexpr size_t kBlockAlign = 16;
constexpr size_t kFirstBlock = 64;  // past the slab's head

// Under AddressSanitizer a block keeps its size before it, so that the
// block freed can be poisoned; a slab's memory is poisoned but where a block
// is given out.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kBlockHead = kBlockAlign;
#else
constexpr size_t kBlockHead = 0;
#endif

// A slab's head: its blocks not yet freed, counted down from kFilling while
// its thread fills it. That thread counts the blocks it gives out itself,
// without touching the head, and takes the rest of kFilling off when it
// leaves the slab: only the last block freed, or the leaving, sees zero.
constexpr uint32_t kFilling = 1u << 31;
struct SlabHead {
  std::atomic<uint32_t> Live;
};
static_assert(sizeof(SlabHead) <= kFirstBlock);

// The slabs are carved from one range of addresses (SlabRange): whether a
// block is a slab's is two comparisons with its start, published once the
// range is reserved. A slab whose blocks are all freed is kept, its memory
// mapped, for the next slab a thread takes: giving its memory back makes
// every processor running the process drop its cached view of the range.
// Those kept past kMostKept, and all of them at GiveBackFreeSlabs, go back
// to the host. What the threads that read ahead hold at once is a few
// megabytes: past the range, blocks come from malloc. The range is kept
// small, as a host's limit on the address space counts all of it.
constexpr size_t kMostKept = 16;
std::mutex rangeLock;  // over what follows but rangeStart and heldBytes
SlabRange<size_t{32} << 20, kSlabBytes> range;
std::atomic<uintptr_t> rangeStart{0};
char* kept[kMostKept];  // free slabs whose memory is kept
size_t keptCount = 0;
std::atomic<size_t> heldBytes{0};

// Gives a slab's memory back to the host. Under rangeLock.
void Unmap(char* slab) {
  ASAN_UNPOISON_MEMORY_REGION(slab, kSlabBytes);
  GiveBackSlab(range, slab);
  heldBytes -= kSlabBytes;
}

// The memory of a new slab: a kept one, or one mapped; null when none is had.
char* MappedSlab() {
  std::lock_guard<std::mutex> hold(rangeLock);
  if (keptCount > 0) return kept[--keptCount];
  char* slab = CarveSlab(range);
  if (!slab) return nullptr;
  rangeStart.store(range.Start, std::memory_order_release);
  heldBytes += kSlabBytes;
  return slab;
}

// A new slab with its head made; null when none is had.
char* NewSlab() {
  char* slab = MappedSlab();
  if (!slab) return nullptr;
  ASAN_UNPOISON_MEMORY_REGION(slab, kFirstBlock);
  new (slab) SlabHead{kFilling};
  ASAN_POISON_MEMORY_REGION(slab + kFirstBlock, kSlabBytes - kFirstBlock);
  return slab;
}

// Takes back a slab whose blocks are all freed.
void GiveBack(char* slab) {
  ASAN_POISON_MEMORY_REGION(slab, kSlabBytes);
  std::lock_guard<std::mutex> hold(rangeLock);
  if (keptCount < kMostKept)
    kept[keptCount++] = slab;
  else
    Unmap(slab);
}

void Drop(char* slab, uint32_t blocks) {
  auto* head = reinterpret_cast<SlabHead*>(slab);
  if (head->Live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) GiveBack(slab);
}

// The thread's own: whether it allocates from slabs, the slab it fills,
// the room used in it and the blocks given out of it.
thread_local bool fromSlabs = false;
thread_local char* filling = nullptr;
thread_local size_t filled = 0;
thread_local uint32_t givenOut = 0;

// Leaves the slab when the thread ends: made with the thread's first slab,
// as making it takes a block of the C heap, where a thread's first block
// makes it a heap of its own (a thread that never takes a slab makes none).
struct Leaver {
  ~Leaver() {
    LeaveSlab();
    fromSlabs = false;
  }
};
void LeaveAtTheEnd() { thread_local Leaver leaver; }

// A block from the thread's slab, or from a new one; null when no slab is had.
void* FromSlab(size_t n) {
  size_t bytes = (kBlockHead + n + kBlockAlign - 1) & ~(kBlockAlign - 1);
  if (!filling || filled + bytes > kSlabBytes) {
    LeaveSlab();
    LeaveAtTheEnd();
    filling = NewSlab();
    if (!filling) return nullptr;
    filled = kFirstBlock;
    givenOut = 0;
  }
  char* block = filling + filled + kBlockHead;
  filled += bytes;
  ++givenOut;
  ASAN_UNPOISON_MEMORY_REGION(block - kBlockHead, kBlockHead + n);
  if (kBlockHead) *reinterpret_cast<size_t*>(block - kBlockHead) = n;
  ASAN_POISON_MEMORY_REGION(block - kBlockHead, kBlockHead);
  return block;
}

void FreeToSlab(char* block) {
  char* slab = SlabAt(range, SlotOf(range, block));
  if (kBlockHead) {
    ASAN_UNPOISON_MEMORY_REGION(block - kBlockHead, kBlockHead);
    ASAN_POISON_MEMORY_REGION(block - kBlockHead,
                              kBlockHead + *reinterpret_cast<size_t*>(block - kBlockHead));
  }
  Drop(slab, 1);
}

void* NewBlock(size_t n) {
  if (n == 0) n = 1;
  if (fromSlabs && n <= kMostFromSlab)
    if (void* block = FromSlab(n)) return block;
  for (;;) {
    if (void* block = std::malloc(n)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* NewBlockOrNull(size_t n) noexcept {
  try {
    return NewBlock(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DeleteBlock(void* block) noexcept {
  if (IsFromSlab(block))
    FreeToSlab(static_cast<char*>(block));
  else
    std::free(block);
}

}  // namespace

void AllocateFromSlabs() { fromSlabs = true; }

void LeaveSlab() {
  if (!filling) return;
  Drop(filling, kFilling - givenOut);
  filling = nullptr;
}

bool IsFromSlab(const void* block) {
  uintptr_t start = rangeStart.load(std::memory_order_acquire);
  uintptr_t at = reinterpret_cast<uintptr_t>(block);
  return start != 0 && at >= start && at - start < size_t{range.Slots} * kSlabBytes;
}

void GiveBackFreeSlabs() {
  std::lock_guard<std::mutex> hold(rangeLock);
  while (keptCount > 0) Unmap(kept[--keptCount]);
}

size_t SlabBytesHeld() { return heldBytes; }

void* operator new(size_t n) { return NewBlock(n); }
void* operator new[](size_t n) { return NewBlock(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return NewBlockOrNull(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return NewBlockOrNull(n); }
void operator delete(void* block) noexcept { DeleteBlock(block); }
void operator delete[](void* block) noexcept { DeleteBlock(block); }
void operator delete(void* block, size_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, size_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
