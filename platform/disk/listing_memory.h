// What the searches of a tree read remember of each directory, for the next
// read of the same tree (every copy and move reads the target drive again):
// a directory proven unchanged since gives its search's directories again
// without being listed or named anew. The proof is the directory's inode and
// the later of its modification and change times to the nanosecond, which
// every change of its entries moves to the present; the kinds its times do
// not cover are looked at again (symbolic links) or watched (the mount table:
// any mount or unmount forgets everything). Only the scan's own thread
// remembers and recalls; the proof is taken wherever a listing is read.
#ifndef HALVEX_PLATFORM_DISK_LISTING_MEMORY_H_
#define HALVEX_PLATFORM_DISK_LISTING_MEMORY_H_

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/drive_table.h"

/// The look at a directory taken just before its entries are read.
struct ListingProof {
  bool Seen = false;     // the host gave all of it
  uint32_t Mounts = 0;   // the mount table's generation at the look; 0 unwatched
  int64_t ReadAt = 0;    // the coarse real-time clock, in nanoseconds
  uint64_t Inode = 0;
  int64_t Modified = 0;  // in nanoseconds
  int64_t Changed = 0;
};

/// What a proof looks at of a directory, besides its device.
constexpr unsigned kProofFields = STATX_INO | STATX_MTIME | STATX_CTIME;
/// Looks at an open directory before its entries are read (any thread), or
/// takes the look made at it when it was opened (`look`, with kProofFields
/// asked for): all that counts is that the look comes before the reading.
/// While the mount table is not watched it sees nothing.
ListingProof ProofBeforeReading(int dirFd, const struct statx* look = nullptr);

/// A directory or a symbolic link of a listing, as its tree search found it.
struct RememberedEntry {
  uint32_t Binding;  // kNoBinding for a link whose name did not match
  uint8_t Attr;
  bool Link;
};

/// Starts watching the mount table, before the first listing of a tree read
/// is read; a listing read while it is not watched is never remembered.
void WatchMounts();
/// Remembers what the tree search of a directory (its table) found when
/// its proof allows: entries in the order the search gives them, and the
/// names of the links that did not match, each ending in a zero.
void RememberListing(uint32_t dir, const ListingProof& proof,
                     const std::vector<RememberedEntry>& entries, std::string_view otherLinks);
/// True when something is remembered of the directory.
bool IsRemembered(uint32_t dir);
/// The entries its search gave, in order, without links that did not
/// match, when the directory at hostPath() (made only when the directory is
/// to be proven now) is proven the one remembered and unchanged: the drive
/// ready, the directory on its device with its inode (the one its parent's
/// listing saw) and its times, the same mounts, and its links leading to
/// the same kinds. False (and
/// forgotten) otherwise. The directories remembered below it are proven
/// for the searches of them that follow in the same tree read, on several
/// threads while those searches go on: each proof counts only with the
/// mount table seen unchanged after it.
bool RecallListing(const Drive& drive, uint32_t dir,
                   const std::function<const std::string&()>& hostPath,
                   std::vector<RememberedEntry>* entries);
/// NoteInode, for a directory whose inode may change (seen in a listing of
/// its parent, or made): what is remembered of the binding's directory is
/// forgotten when it is another, as it holds the inode with the binding.
void NoteDirectoryInode(uint32_t binding, uint64_t inode);
/// Drops what was proven ahead: a tree read begins or ends.
void ForgetProofsAhead();
/// Forgets every directory (with the 8.3 names, whose bindings it holds).
void ForgetListings();

/// A listing is trusted only when its directory's times are older than the
/// look by this much (nanoseconds): a change in the same tick of the
/// filesystem's clock could leave the times as they were. Tests shorten it.
extern int64_t RacyListingMargin;
/// Listings read with a proof so far (tests count the reads).
uint64_t ListingsRead();

#endif  // HALVEX_PLATFORM_DISK_LISTING_MEMORY_H_
