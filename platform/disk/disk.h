// Disk and directory services on the host: drives with letters, one current
// directory per drive, 8.3 names, directory searches with attribute masks,
// free space, directories and files. Paths use "\" and may begin with a drive
// letter and ":"; drive number 0 is the current drive, 1 is A, 2 is B and so on.
//
// A failing operation leaves its result code in PendingIoResult (2 file not
// found, 3 path not found, 4 too many open files, 5 access denied, 15 invalid
// drive, 16 current directory, 103-105 a file not open (for input, for
// output), 150 and up for hardware conditions: 150 read-only filesystem, 152
// drive not ready, 161 I/O error, 162 any other host failure); success leaves
// the code as it was. Searches report through SearchStatus instead.
//
// On the host:
// - A short name is the host name in capitals when that is a valid 8.3 name
//   that no other entry of its directory holds; otherwise BASIS~N.EXT, where
//   leading dots are dropped, the last dot starts the extension, and each
//   other character (a whole UTF-8 sequence counts as one) becomes "_".
// - A path of exactly 67 characters (with or without its "X:") may have been
//   cut by its caller and is refused with 3; so is a current directory whose
//   DOS form would exceed 64 characters.
// - Attributes: directory 16; regular file 32, plus 1 when the user may not
//   write it (a read-only filesystem is no attribute: writing to it, or
//   erasing from it, gives 150 instead); a dotted name adds 2; a link to a directory and the mount
//   point of another filesystem are 16 + 4; a link to a file counts as the file; FIFOs, sockets,
//   devices and dangling links are 4.
// - A file being written is the temporary ".halvex-XXXXXX" beside it until
//   CloseFile; a write past the disk's room or the file-size limit is short.
#ifndef HALVEX_PLATFORM_DISK_DISK_H_
#define HALVEX_PLATFORM_DISK_DISK_H_

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/runtime/bounded_string.h"

// Attribute bits of a directory entry.
constexpr uint8_t kAttrReadOnly = 1;
constexpr uint8_t kAttrHidden = 2;
constexpr uint8_t kAttrSystem = 4;
constexpr uint8_t kAttrVolume = 8;
constexpr uint8_t kAttrDirectory = 16;
constexpr uint8_t kAttrArchive = 32;
constexpr uint8_t kAttrAll = 63;

// Result codes of the disk layer.
constexpr int kSearchDone = 18;  // SearchStatus: no entry left

extern int PendingIoResult;

/// Returns the pending code and clears it.
int TakeIoResult();
/// The automatic I/O check: a pending code ends the program with the
/// run-time error report naming the calling routine.
void CheckIo(std::source_location where = std::source_location::current());

struct SearchState;  // the host side of one search

struct SearchRecord {
  uint8_t Attr = 0;
  int64_t Size = 0;
  NameString Name;
  std::shared_ptr<SearchState> State;
};

/// 0 found, 18 none left, else the host's code (once; 18 from then on).
extern int SearchStatus;

/// Starts a search for entries matching the pattern ("*.*" every name, "*."
/// names without extension) whose hidden, system and directory bits are all
/// in the attribute mask. Outside a root "." and ".." come first.
void FindFirstEntry(std::string_view pattern, uint8_t attributes, SearchRecord& record);
void FindNextEntry(SearchRecord& record);
/// The same search with the mask 16, giving its directories alone: files
/// are passed by on the type their directory entry gives (a look at the
/// entry only where the filesystem does not give it), never looked at.
void FindFirstDirectory(std::string_view pattern, SearchRecord& record);

/// While a tree is read: each search that can return directories has the
/// plain subdirectories it returns read ahead, in parallel, for the searches
/// of them that follow (with more than one processor to run on; with one,
/// each search reads its own). Turning it on or off drops what was read ahead.
void ReadSubdirectoriesAhead(bool on);

/// Free bytes of a drive; -1 for an invalid or unreadable drive.
int64_t QueryFreeSpace(int drive);
/// "C:\" and the path of the drive's current directory, such as "C:\DOS\WORK".
std::string QueryCurrentDir(int drive);

/// Empty or beginning with the character 0: nothing, success. "X:" first
/// selects drive X (15 if it cannot become current), then changes to the whole
/// path unless nothing follows the ":".
void ChangeDir(std::string_view path);
void CreateDir(std::string_view path);
void DeleteDir(std::string_view path);

struct HostFile;  // the host side of an open file

struct FileVar {
  std::string Name;  // as bound, cut to 79 characters
  int RecordSize = 1;
  std::unique_ptr<HostFile> Host;  // none while closed
  // The file that Name led to when it was last opened for reading (its
  // device and inode; 0 when it was not): the only file EraseFile erases.
  uint64_t OpenedDevice = 0, OpenedInode = 0;
  FileVar();
  ~FileVar();
  FileVar(const FileVar&) = delete;
  FileVar& operator=(const FileVar&) = delete;
};

/// Binds a name to F, which is then closed.
void BindFile(FileVar& f, std::string_view name);
/// Opens an existing regular file for reading; a read-only file (attribute
/// 1) or anything but a regular file is refused with 5.
void OpenFile(FileVar& f, int recordSize);
/// Creates a file, or empties an existing one: the new content is written
/// to a temporary that takes the file's name at CloseFile. An existing
/// read-only file, or one that is not a regular file, is refused with 5.
void RewriteFile(FileVar& f, int recordSize);
/// As RewriteFile, for a copy of the open file Source: the copy is written in
/// the directory of F's name under Source's own host name (F's last name,
/// the short name, stands for it), so no other file that only shares the
/// short name is replaced. Refused with 5, before anything is written, when
/// that is Source itself. A new copy takes Source's permission bits less the
/// umask, a replaced file keeps its own; with keep (a move) the copy takes
/// Source's permission bits, owner and times in either case.
void RewriteCopy(FileVar& f, const FileVar& source, bool keep, int recordSize);
/// Refuses with 5, erasing nothing, when EraseFile would not remove the file
/// bound to F (open or closed): read-only, in a directory it cannot leave,
/// or append-only or immutable; with 150 on a read-only filesystem.
void TestErase(FileVar& f);
/// Closes a file being written without giving it its name: its temporary
/// is removed and a file it was to replace stays as it was.
void AbandonFile(FileVar& f);
/// done := records moved (0 on failure); fewer than count is no error.
void ReadBlock(FileVar& f, void* buffer, int count, int& done);
void WriteBlock(FileVar& f, const void* buffer, int count, int& done);
void CloseFile(FileVar& f);
/// Deletes the file bound to F. After an open of F, only the file that was
/// opened: when its name now leads to another file, that one stays and the
/// erase fails with 2.
void EraseFile(FileVar& f);

/// Removes every temporary of a file still being written (each way out of
/// the program calls it; a file being written never leaves a partial copy).
/// Safe in a signal handler: it only unlinks names kept ready.
void RemoveTemporaries();

#endif  // HALVEX_PLATFORM_DISK_DISK_H_
