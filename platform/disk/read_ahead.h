// Host directories read ahead by a pool of threads while a tree is read: a
// search queues the subdirectories it is going to return, and the searches
// of them that follow find their listings ready, with the kind of every
// entry already looked up (a tree's searches give directories alone).
// Only host calls run on the pool; names and bindings stay with the caller.
#ifndef HALVEX_PLATFORM_DISK_READ_AHEAD_H_
#define HALVEX_PLATFORM_DISK_READ_AHEAD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/disk/host_paths.h"
#include "platform/disk/listing_memory.h"

/// What a look at one entry of a listing found.
struct EntryFacts {
  enum : uint8_t { kUnknown, kGone, kKind, kFile } State = kUnknown;
  uint8_t Attr = 0;  // the kind bits; with kFile also the read-only bit
  int64_t Size = 0;  // with kFile
  uint64_t Inode = 0;  // of a directory, with kKind
};

/// One host directory as a search needs it.
struct DirectoryFacts {
  int Code = 0;  // 0, or the search's code when the directory cannot be read
  HostListing Listing;
  std::vector<EntryFacts> Facts;  // one per item of the listing
  ListingProof Proof;             // the look at the directory before it was read
};

/// Looks at an open directory (or takes the look made when it was opened),
/// reads it for the use given and looks at the kind of every entry read.
void ReadFacts(int dirFd, DirectoryFacts* out, ListingFor use = ListingFor::kAllNames,
               const struct statx* look = nullptr);

/// A directory to read ahead, by its name in its parent's host directory,
/// with the length of its DOS path (at most the true length when it is
/// guessed from host names).
struct AheadDir {
  std::string_view Name;
  size_t DosLength;
};
/// The longest DOS path whose search pattern ("\*." after it) is searched.
constexpr size_t kLongestSearchedDir = 64;

/// The drive of the directories read ahead: each read first looks that the
/// drive is ready, as the search that takes the listing would have.
struct AheadDrive {
  std::string HostDir;
  uint64_t Device = 0;
};

/// Starts a thread doing work, kept in threads; false when the host has no
/// thread to give (a limit of processes, or memory). Threads only speed the
/// work up: without one, the caller does the work itself.
template <typename Work>
bool StartThread(std::vector<std::thread>& threads, Work&& work) {
  try {
    threads.emplace_back(std::forward<Work>(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

/// Runs share(t) for each t below n, on threads where the host gives them:
/// the first share here, and any that no thread took.
template <typename Share>
void ShareOut(unsigned n, const Share& share) {
  std::vector<std::thread> threads;
  std::vector<unsigned> here{0};
  for (unsigned t = 1; t < n; ++t)
    if (!StartThread(threads, [&share, t] { share(t); })) here.push_back(t);
  for (unsigned t : here) share(t);
  for (std::thread& thread : threads) thread.join();
}

/// The processors this process may run on (fewer than the machine's under
/// taskset or a cgroup's cpuset), at least 1.
unsigned UsableProcessors();

/// Every read of the threads counts as one that waited on the disk, as on a
/// cold disk, where more threads read further ahead (tests set it).
extern bool CountReadsAsFromDisk;

/// Whether ReadSubdirectoriesAhead (disk.h) is on.
bool ReadAheadOn();
/// Whether a tree is being read (ReadSubdirectoriesAhead is on), with
/// threads reading ahead or, on one processor, without.
bool TreeReadOn();
/// Queues subdirectories of a host directory of a drive to be read, to be
/// taken before anything queued earlier. Called, as TakeReadAhead, by the
/// searches' thread alone.
void ReadAhead(const std::string& parent, const std::vector<AheadDir>& dirs,
               const AheadDrive& drive);
/// The facts of a queued directory (waiting while a thread reads it, or
/// reading it here if no thread has begun), its listing read for names
/// without extension, as the tree's searches want it; false when it was not
/// queued.
/// Code is 152 when the drive was not ready for the read. The directories
/// are looked for on the way of a walk depth first, which takes them in
/// the order they were queued and their subdirectories right after them;
/// taken in another order, each is found all the same, and only once.
bool TakeReadAhead(const std::string& hostPath, DirectoryFacts* out);
/// Whether any directory queued is still to be taken by TakeReadAhead.
bool ReadAheadOnTheWay();

#endif  // HALVEX_PLATFORM_DISK_READ_AHEAD_H_
