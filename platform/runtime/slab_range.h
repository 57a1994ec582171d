// Slabs carved from one range of addresses, reserved once and backed by no
// memory until a slab is mapped in it: every slab is aligned to its size, and
// its place in the range is its number. A host that limits the address space
// gets a smaller range (half, a quarter, ...). A slab given back returns its
// memory to the host and keeps its place for the next one. The procedures
// take no lock: a range used by several threads is theirs to lock.
#ifndef HALVEX_PLATFORM_RUNTIME_SLAB_RANGE_H_
#define HALVEX_PLATFORM_RUNTIME_SLAB_RANGE_H_

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

template <size_t kRangeBytes, size_t kSlabBytes>
struct SlabRange {
  static constexpr uint32_t kSlots = kRangeBytes / kSlabBytes;
  uintptr_t Start = 0;    // 0 until reserved
  uint32_t Slots = 0;     // places in the range reserved
  uint32_t Carved = 0;    // places never used begin here
  bool Refused = false;   // the host gave no range
  uint32_t FreeCount = 0;
  uint32_t Free[kSlots];  // places of slabs given back
};

/// The range, reserved when it is not yet; false when the host gives none.
template <size_t kRange, size_t kSlab>
bool Reserved(SlabRange<kRange, kSlab>& range) {
  if (range.Start != 0 || range.Refused) return range.Start != 0;
  for (size_t bytes = kRange; bytes >= 16 * kSlab; bytes /= 2) {
    void* at = mmap(nullptr, bytes + kSlab, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                    -1, 0);
    if (at == MAP_FAILED) continue;
    range.Slots = static_cast<uint32_t>(bytes / kSlab);
    range.Start = (reinterpret_cast<uintptr_t>(at) + kSlab - 1) & ~(kSlab - 1);
    return true;
  }
  range.Refused = true;
  return false;
}

template <size_t kRange, size_t kSlab>
char* SlabAt(const SlabRange<kRange, kSlab>& range, uint32_t slot) {
  return reinterpret_cast<char*>(range.Start + size_t{slot} * kSlab);
}

/// The place of the slab that holds an address of the range.
template <size_t kRange, size_t kSlab>
uint32_t SlotOf(const SlabRange<kRange, kSlab>& range, const void* at) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(at) - range.Start) / kSlab);
}

/// A new slab, its memory mapped; null when the range cannot be reserved,
/// is full, or the host has no memory.
template <size_t kRange, size_t kSlab>
char* CarveSlab(SlabRange<kRange, kSlab>& range) {
  if (!Reserved(range)) return nullptr;
  uint32_t slot;
  if (range.FreeCount > 0)
    slot = range.Free[--range.FreeCount];
  else if (range.Carved < range.Slots)
    slot = range.Carved++;
  else
    return nullptr;
  char* slab = SlabAt(range, slot);
  if (mprotect(slab, kSlab, PROT_READ | PROT_WRITE) == 0) return slab;
  range.Free[range.FreeCount++] = slot;
  return nullptr;
}

/// Gives a slab's memory back to the host, keeping its place in the range.
template <size_t kRange, size_t kSlab>
void GiveBackSlab(SlabRange<kRange, kSlab>& range, char* slab) {
  mmap(slab, kSlab, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  range.Free[range.FreeCount++] = SlotOf(range, slab);
}

#endif  // HALVEX_PLATFORM_RUNTIME_SLAB_RANGE_H_
