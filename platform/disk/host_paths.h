// DOS paths on the host: taking a path apart, walking its names through the
// short-name tables of its drive, reading host directories, the attributes of
// host entries, and the result codes of host failures.
#ifndef HALVEX_PLATFORM_DISK_HOST_PATHS_H_
#define HALVEX_PLATFORM_DISK_HOST_PATHS_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/drive_table.h"

/// The longest DOS form of a current directory ("\" and the names).
constexpr size_t kMaxCurrentDir = 64;

/// A DOS path taken apart.
struct DosPath {
  char Letter = 0;         // drive letter as written, 0 for the current drive
  bool FromRoot = false;   // begins with "\" (after any "X:")
  std::vector<std::string> Names;  // between the separators, possibly empty
};
/// Splits an "X:" prefix and the "\"-separated names; a path of exactly 67
/// characters (with or without its drive) gives 3.
int ParseDosPath(std::string_view path, DosPath& parsed);

/// A directory reached by a path: its drive and the bindings from the root.
struct Place {
  Drive* On = nullptr;
  std::vector<uint32_t> Chain;
};
/// The name table of the place's directory.
uint32_t TableOf(const Place& place);
inline std::string HostPathOf(const Place& place) { return HostPathOf(*place.On, place.Chain); }
/// The host path of an entry of the place's directory.
std::string HostPathOf(const Place& place, std::string_view hostName);
/// dir + "/" + hostName, made at its size.
std::string HostPathBelow(std::string_view dir, std::string_view hostName);

/// Opens the place's directory one name at a time from the drive's own
/// directory, never through a symbolic link, each directory checked to be on
/// the drive's device and to be the one the last listing of its parent saw
/// (its inode; else the first walk notes it): a directory swapped behind the
/// program's back gives 3, as a vanished one does. The descriptor is for
/// reading the directory's entries with `entries`, else only for acting
/// relative to it (O_PATH); -1 with *code on failure.
int OpenPlace(const Place& place, bool entries, int* code);
/// The same for reading the entries of the place's directory alone, in one
/// call: by its host path (hostPath, HostPathOf the place), not through a
/// link at its end, and only when it is the directory seen before. Nothing
/// is done in it: every act walks. *look is the look at it that told
/// (kProofFields asked for), or has an empty stx_mask for the drive's own
/// directory, which needs none.
int OpenListedPlace(const Place& place, const std::string& hostPath, int* code,
                    struct statx* look);
/// OpenPlace for acting in the place's directory, which is then held open,
/// with each directory on its way, until the next call: a descriptor the
/// caller does not close. Lets go of the directory held before.
int HoldPlace(const Place& place, int* code);
/// The place of the first count names of the path, all bound already, and
/// *fd for it, when that is the directory held: the drive is ready, and
/// each name on the way from its directory still leads, not through a link,
/// to the directory held there, with the inode the walk to it saw (the
/// drive's directory the one held, for its root). False when any of that
/// does not hold.
bool ReuseHeldPlace(const DosPath& path, size_t count, Place& place, int* fd);
/// Makes the place the process's working directory; 0 or the code.
int ChangeToPlace(const Place& place);

/// The drive of the path (15 unmapped, 152 not ready) and where the walk
/// starts: its root, or its current directory for a relative path.
int StartPlace(const DosPath& path, Place& place);
/// The same without a look at the drive; false when it is not mapped.
bool FindPlace(const DosPath& path, Place& place);
/// Walks the first count names of the path ("." stays, ".." goes up but
/// never above the root); a name that is missing, or cannot be read, gives 3.
int WalkNames(Place& place, const DosPath& path, size_t count);
/// The same through names already bound alone, without a host call; false
/// at the first name that is not.
bool WalkBoundNames(Place& place, const DosPath& path, size_t count);
/// The binding of a name (any case) in the place's directory, or kNoBinding
/// with *code 0 when nothing has that name, else the code of the failed read.
uint32_t LookUpName(const Place& place, std::string_view name, int* code);

/// The binding of a host name in the place's directory (bound now if need
/// be), or kNoBinding as LookUpName.
uint32_t LookUpHostName(const Place& place, std::string_view host, int* code);

/// The entries of a host directory, sorted in byte order of their names.
struct HostListing {
  std::string Pool;
  struct Item {
    uint32_t At;
    uint16_t Len;
    uint8_t Type;  // d_type
  };
  std::vector<Item> Items;
  std::string_view NameOf(const Item& item) const {
    return std::string_view(Pool).substr(item.At, item.Len);
  }
  std::vector<std::string_view> Names() const;
};
/// What a listing is read for: every name, or a search of names without
/// extension, which neither gives nor names an entry whose type shows it is
/// no directory (nor a link, which may lead to one) and whose every short
/// name has an extension: the listing leaves such entries out.
enum class ListingFor : uint8_t { kAllNames, kNamesWithoutExtension };
/// Reads every entry but "." and ".." from a directory just opened (the fd
/// stays open), but those a listing for names without extension leaves out.
/// Returns 0 or errno.
int ReadHostDirectory(int dirFd, HostListing& listing, ListingFor use = ListingFor::kAllNames);
/// Which entries of a listing are directories (a link to one counts), for
/// their short names: looked at only where the kind decides the name
/// (KindDecidesName), false elsewhere.
std::vector<bool> DirectoryEntries(int dirFd, const HostListing& listing);
/// Opens a host directory for reading its entries, not through a link at
/// its end; -1 with errno on failure.
int OpenHostDirectory(const std::string& hostPath);

/// The kind bits of an entry (directory 16, system 4, hidden 2), from d_type
/// with a look at the entry only for directories, links and unknown types.
/// False when the entry has gone.
/// *inode is a directory's inode as the look saw it (0 for other entries).
bool KindOf(int dirFd, std::string_view name, uint8_t type, uint8_t* attr, uint64_t* inode);
/// For a regular file (attr 32): its size and, when the user may not write
/// it, the read-only bit. False when the entry has gone.
bool AddFileFacts(int dirFd, std::string_view name, uint8_t* attr, int64_t* size);

/// The result code of a failed host call (errno); ENOENT gives 2.
int CodeOfErrno(int err);
/// ENOENT gives 3 here: a directory on the way is missing.
int DirCodeOfErrno(int err);

#endif  // HALVEX_PLATFORM_DISK_HOST_PATHS_H_
