// Directory searches, free space, the current directory and the directory
// operations. File operations are in host_files.cc, the pending result code
// and its check in io_result.cc.
#include "platform/disk/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/disk/drive_table.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/listing_memory.h"
#include "platform/disk/read_ahead.h"
#include "platform/runtime/let_go.h"
#include "platform/short_names/short_names.h"

int SearchStatus = 0;

// A pattern in the fixed form of a directory entry: 8 name and 3 extension
// characters, blanks after a short part, "?" for any character. A pattern
// without wildcards matches only the name it spells.
struct SearchPattern {
  char Fields[11];
  std::string Exact;  // in capitals; empty for a pattern with wildcards
};

struct SearchState {
  std::string HostPath;  // none for a recalled search, which opens no directory
  int DirFd = -1;  // opened when first needed if the listing was read ahead
  uint8_t Mask = 0;
  bool DirectoriesOnly = false;  // files are passed by, never looked at
  ListingFor Use = ListingFor::kAllNames;  // what its listing is read for
  int DotsLeft = 0;  // "." and ".." still to give
  HostListing Listing;
  std::vector<EntryFacts> Facts;  // looked up with the listing; else none
  bool ReadAhead = false;          // the listing was read ahead
  ListingProof Proof;              // taken with the facts
  bool Recalled = false;           // the matches are a tree read's, remembered
  struct Match {
    uint32_t Item;     // in Listing and Facts (in a recalled search, in Facts alone)
    uint32_t Binding;  // its short name
  };
  std::vector<Match> Matches;
  // A search for directories alone that knows which of its matches it
  // gives keeps their bindings alone, in place of the matches.
  std::vector<uint32_t> Given;
  size_t Next = 0;  // in Matches, or in Given
  ~SearchState() {
    if (DirFd >= 0) close(DirFd);
  }
};

namespace {

// Fills n fields from a part of a name or pattern: "*" fills the rest with "?".
void FillFields(std::string_view part, char* fields, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (i < part.size() && part[i] == '*') {
      for (; i < n; ++i) fields[i] = '?';
      return;
    }
    fields[i] = i < part.size() ? part[i] : ' ';
  }
}

SearchPattern PatternOf(std::string_view text) {
  SearchPattern p;
  std::string upper = UpperCase(text);
  std::string_view u = upper;
  size_t dot = u.find('.');
  FillFields(u.substr(0, dot), p.Fields, 8);
  FillFields(dot == std::string_view::npos ? "" : u.substr(dot + 1), p.Fields + 8, 3);
  if (u.find_first_of("*?") == std::string_view::npos) p.Exact = upper;
  return p;
}

// A short name is in capitals and holds no wildcard: its fields are its own.
bool Matches(const SearchPattern& p, std::string_view shortName) {
  if (!p.Exact.empty()) return shortName == p.Exact;
  SearchPattern name;
  size_t dot = shortName.find('.');
  FillFields(shortName.substr(0, dot), name.Fields, 8);
  FillFields(dot == std::string_view::npos ? "" : shortName.substr(dot + 1), name.Fields + 8, 3);
  for (int i = 0; i < 11; ++i)
    if (p.Fields[i] != '?' && p.Fields[i] != name.Fields[i]) return false;
  return true;
}

// "." and ".." match a pattern whose name part is all wildcards and whose
// extension admits an empty one.
bool MatchesDots(const SearchPattern& p) {
  for (int i = 0; i < 11; ++i)
    if (p.Fields[i] != '?' && (i < 8 || p.Fields[i] != ' ')) return false;
  return true;
}

// Moves a directory's listing and facts into the search; their code.
int TakeFacts(DirectoryFacts& ready, SearchState& s) {
  s.Listing = std::move(ready.Listing);
  s.Facts = std::move(ready.Facts);
  s.Proof = ready.Proof;
  return ready.Code;
}

// The listing of the search's directory, read now (with the facts of its
// entries while reading ahead is on). Returns 0 or the code.
int ReadListing(const Place& place, SearchState& s) {
  s.HostPath = HostPathOf(place);
  int code = 0;
  struct statx look;
  s.DirFd = OpenListedPlace(place, s.HostPath, &code, &look);
  if (s.DirFd < 0) return code;
  // A search for directories alone binds them alone, and so must know them.
  if (!ReadAheadOn() && !s.DirectoriesOnly) {
    int err = ReadHostDirectory(s.DirFd, s.Listing, s.Use);
    return err ? DirCodeOfErrno(err) : 0;
  }
  DirectoryFacts ready;
  ReadFacts(s.DirFd, &ready, s.Use, look.stx_mask ? &look : nullptr);
  return TakeFacts(ready, s);
}

// The listing that a tree read read ahead for the search, at the place of
// the bound names of its path; the read looked at the drive's readiness.
// False when the directory was not queued, or the search wants names with
// an extension, which listings read ahead leave out.
bool TakeListingReadAhead(const std::string& hostPath, SearchState& s, int* code) {
  DirectoryFacts ready;
  if (s.Use != ListingFor::kNamesWithoutExtension || !TakeReadAhead(hostPath, &ready))
    return false;
  s.HostPath = hostPath;
  s.ReadAhead = true;
  *code = TakeFacts(ready, s);
  return true;
}

// A tree search's directories as the last tree read found them, when the
// drive is ready and the directory is proven unchanged since.
bool RecallSearch(const Place& place, const std::function<const std::string&()>& hostPath,
                  SearchState& s) {
  std::vector<RememberedEntry> entries;
  if (!RecallListing(*place.On, TableOf(place), hostPath, &entries)) return false;
  s.Recalled = true;
  s.Matches.reserve(entries.size());
  s.Facts.reserve(entries.size());
  for (const RememberedEntry& e : entries) {
    s.Matches.push_back({static_cast<uint32_t>(s.Facts.size()), e.Binding});
    s.Facts.push_back({EntryFacts::kKind, e.Attr, 0, BoundInode(e.Binding)});
  }
  return true;
}

// Whether the listing of the place's directory, read, shows its drive ready:
// a directory below the drive's own that opens on the drive's device, the
// one its parent's listing saw, shows the drive's directory there, which is
// all that the look at the drive sees for root. A tree read makes one
// search a directory: a look at the drive for each would cost as much as
// the opening.
bool ListingShowsTheDriveReady(const Place& place) {
  return !place.Chain.empty() && ReadyLookLeavesOutPermissions();
}

// The listing of the place's directory, with the look at the drive only when
// it cannot be read: 152 when the drive is not ready, else the listing's code.
int ReadListingThenLookAtTheDrive(const Place& place, SearchState& s) {
  int code = ReadListing(place, s);
  if (code != 0 && DriveReadyCode(*place.On) != 0) return 152;
  return code;
}

// The place of the search's directory and its listing (a tree search's
// remembered matches instead, when they may be); 0 or the code.
int FindListing(const DosPath& path, bool tree, Place& place, SearchState& s) {
  int code = 0;
  bool ahead = ReadAheadOn();
  if ((ahead || tree) && FindPlace(path, place) &&
      WalkBoundNames(place, path, path.Names.size() - 1)) {
    // The host path is made when first wanted: a recalled directory wants
    // none, but when it is proven with those below it.
    std::string hostPath;
    auto pathOf = [&]() -> const std::string& {
      if (hostPath.empty()) hostPath = HostPathOf(place);
      return hostPath;
    };
    if (ahead && ReadAheadOnTheWay() && TakeListingReadAhead(pathOf(), s, &code)) return code;
    if (tree && RecallSearch(place, pathOf, s)) return 0;
    if (tree && ListingShowsTheDriveReady(place)) return ReadListingThenLookAtTheDrive(place, s);
  }
  if ((code = StartPlace(path, place))) return code;
  if ((code = WalkNames(place, path, path.Names.size() - 1))) return code;
  return ReadListing(place, s);
}

// Queues the matches that the search will return as plain directories,
// but for those a tree read remembers (looked at when searched).
void ReadPlainSubdirectoriesAhead(const Place& place, const SearchState& s) {
  size_t below = 0;
  std::vector<AheadDir> dirs;
  for (const SearchState::Match& m : s.Matches) {
    const EntryFacts& f = s.Facts[m.Item];
    if (f.State != EntryFacts::kKind || f.Attr != kAttrDirectory || IsRemembered(m.Binding))
      continue;
    if (below == 0) {
      below = place.Chain.empty() ? 1 : DosPathOf(place.Chain).size() + 1;
      dirs.reserve(s.Matches.data() + s.Matches.size() - &m);  // room for all that follow
    }
    dirs.push_back({BoundHost(m.Binding), below + BoundShort(m.Binding).Length});
  }
  if (!dirs.empty())
    ReadAhead(HostPathOf(place), dirs, AheadDrive{place.On->HostDir, place.On->Device});
}

int DirFdOf(SearchState& s) {
  if (s.DirFd < 0) s.DirFd = OpenHostDirectory(s.HostPath);
  return s.DirFd;
}

// Which entries of the listing are directories, for their short names: as
// looked up with a listing read ahead, or looked at now (a listing of
// nothing opens nothing).
std::vector<bool> DirectoriesOf(SearchState& s) {
  if (s.Listing.Items.empty()) return {};
  if (s.Facts.empty()) return DirectoryEntries(DirFdOf(s), s.Listing);
  std::vector<bool> directories(s.Facts.size());
  for (size_t i = 0; i < s.Facts.size(); ++i)
    directories[i] = s.Facts[i].State != EntryFacts::kGone && (s.Facts[i].Attr & kAttrDirectory);
  return directories;
}

// The kind of a matched entry: as looked up ahead, or looked up now.
EntryFacts FactsOf(SearchState& s, uint32_t item) {
  if (!s.Facts.empty()) return s.Facts[item];
  const HostListing::Item& entry = s.Listing.Items[item];
  EntryFacts f;
  f.State = KindOf(DirFdOf(s), s.Listing.NameOf(entry), entry.Type, &f.Attr, &f.Inode)
                ? EntryFacts::kKind
                : EntryFacts::kGone;
  return f;
}

// A search of this many entries or more looks at them on several threads.
constexpr size_t kManyMatches = 2048;

// What Advance looks up for a match, looked up for every match ahead of it:
// the kind, and, where the mask keeps the entry, the facts of a file.
void LookUpMatch(int dirFd, SearchState& s, const SearchState::Match& m) {
  constexpr uint8_t kKindBits = kAttrHidden | kAttrSystem | kAttrDirectory;
  const HostListing::Item& item = s.Listing.Items[m.Item];
  std::string_view name = s.Listing.NameOf(item);
  EntryFacts& f = s.Facts[m.Item];
  f.State =
      KindOf(dirFd, name, item.Type, &f.Attr, &f.Inode) ? EntryFacts::kKind : EntryFacts::kGone;
  if (f.State == EntryFacts::kKind && (f.Attr & kAttrArchive) && !(f.Attr & kKindBits & ~s.Mask) &&
      !s.DirectoriesOnly)
    f.State = AddFileFacts(dirFd, name, &f.Attr, &f.Size) ? EntryFacts::kFile : EntryFacts::kGone;
}

// A large directory (a folder of many files) is looked at by several
// threads at once, each taking every n-th match, before the first is given.
void LookUpManyMatches(SearchState& s) {
  if (s.Matches.size() < kManyMatches || !s.Facts.empty()) return;
  s.Facts.resize(s.Listing.Items.size());
  int fd = DirFdOf(s);
  unsigned n = std::clamp(UsableProcessors(), 1u, 8u);
  ShareOut(n, [&s, fd, n](unsigned t) {
    for (size_t i = t; i < s.Matches.size(); i += n) LookUpMatch(fd, s, s.Matches[i]);
  });
}

// A tree's search: directories alone, of "*.", while a tree is read.
bool IsTreeSearch(const SearchPattern& wanted, const SearchState& s) {
  return s.DirectoriesOnly && TreeReadOn() && std::string_view(wanted.Fields, 11) == "????????   ";
}

// What a tree search leaves for the next search of its directory: the
// directories and links of the listing, in the order the search gives them
// (only the links' kinds can change while the directory does not). A
// listing with an entry of unknown type, or one gone while looked at, is
// left.
void RememberSearch(uint32_t dir, const SearchState& s) {
  std::vector<RememberedEntry> entries;
  std::string otherLinks;
  size_t next = 0;  // the matches stand in the listing's order
  for (uint32_t i = 0; i < s.Listing.Items.size(); ++i) {
    const HostListing::Item& item = s.Listing.Items[i];
    const EntryFacts& f = s.Facts[i];
    bool matched = next < s.Matches.size() && s.Matches[next].Item == i;
    uint32_t binding = matched ? s.Matches[next++].Binding : kNoBinding;
    if (item.Type == DT_UNKNOWN || f.State == EntryFacts::kGone) return;
    if (item.Type == DT_LNK && !matched) otherLinks.append(s.Listing.NameOf(item)) += '\0';
    if (item.Type == DT_LNK || (matched && (f.Attr & kAttrDirectory)))
      entries.push_back({binding, f.Attr, item.Type == DT_LNK});
  }
  RememberListing(dir, s.Proof, entries, otherLinks);
}

// Whether the search gives an entry of these facts, as far as they tell
// (a file's own facts are looked up as it is given).
bool Gives(const SearchState& s, const EntryFacts& f) {
  constexpr uint8_t kKindBits = kAttrHidden | kAttrSystem | kAttrDirectory;
  return f.State != EntryFacts::kGone && !(f.Attr & kKindBits & ~s.Mask) &&
         (!s.DirectoriesOnly || (f.Attr & kAttrDirectory));
}

// A search for directories alone (of attribute 16 alone) whose entries were
// looked at with the listing knows which of them it gives, each a plain
// directory: it keeps their bindings alone, and notes now the inodes they
// were seen with (a walk into a directory must find it as this listing saw
// it). The listing, the facts and the matches are let go while the search
// stays open: a tree's reading keeps one open on each level above the
// directory it reads.
void KeepOnlyGiven(SearchState& s) {
  if (!s.DirectoriesOnly || s.Mask != kAttrDirectory || s.Facts.empty()) return;
  LetGo(s.Listing);
  size_t given = 0;
  for (const SearchState::Match& m : s.Matches) given += Gives(s, s.Facts[m.Item]);
  s.Given.reserve(given);
  for (const SearchState::Match& m : s.Matches) {
    const EntryFacts& f = s.Facts[m.Item];
    if (!Gives(s, f)) continue;
    s.Given.push_back(m.Binding);
    NoteDirectoryInode(m.Binding, f.Inode);
  }
  LetGo(s.Matches);
  LetGo(s.Facts);
}

// The rest of a search's start, once its matches are known.
int OpenSearch(const Place& place, const SearchPattern& wanted, uint8_t attributes,
               SearchState& s) {
  s.Mask = attributes;
  if (!place.Chain.empty() && (attributes & kAttrDirectory) && MatchesDots(wanted)) s.DotsLeft = 2;
  LookUpManyMatches(s);
  // A listing read ahead has had its subdirectories queued with it.
  if (!s.ReadAhead && ReadAheadOn() && (attributes & kAttrDirectory))
    ReadPlainSubdirectoriesAhead(place, s);
  KeepOnlyGiven(s);
  return 0;
}

// Names the entries of the search's listing and binds those whose short
// names match (directories alone, for a search of them). A pattern without
// extension passes by the files whose names always have one (those its
// listing did not leave out) and names the others among themselves alone.
// What the naming takes is let go before the search goes on.
void BindMatches(uint32_t table, const SearchPattern& wanted, SearchState& s) {
  bool noExtension = s.Use == ListingFor::kNamesWithoutExtension;
  std::vector<bool> directories = DirectoriesOf(s);
  std::vector<uint32_t> items;
  std::vector<std::string_view> hosts;
  std::vector<bool> named;  // directories among the hosts
  items.reserve(s.Listing.Items.size());
  hosts.reserve(s.Listing.Items.size());
  named.reserve(s.Listing.Items.size());
  size_t namedDirectories = 0;
  for (uint32_t i = 0; i < s.Listing.Items.size(); ++i) {
    std::string_view host = s.Listing.NameOf(s.Listing.Items[i]);
    if (noExtension && !directories[i] && AlwaysHasExtension(host)) continue;
    items.push_back(i);
    hosts.push_back(host);
    named.push_back(directories[i]);
    namedDirectories += directories[i];
  }
  std::vector<NameString> shorts = AssignShortNames(table, hosts, named);
  s.Matches.reserve(s.DirectoriesOnly ? namedDirectories : hosts.size());
  for (size_t k = 0; k < hosts.size(); ++k)
    if ((named[k] || !s.DirectoriesOnly) && Matches(wanted, shorts[k].View()))
      s.Matches.push_back({items[k], BindName(table, hosts[k], shorts[k].View())});
}

// Opens the search: reads the directory, names its entries and binds those
// whose short names match (or recalls the matches of a tree search). A
// search for directories alone binds only them: the files are named with
// them, so that the directories' names are what they would be, and the files
// take the same names when a file list or a lookup names them again. Returns
// 0 or the search's code.
int StartSearch(std::string_view pattern, uint8_t attributes, SearchState& s) {
  DosPath path;
  if (int code = ParseDosPath(pattern, path)) return code;
  if (path.Names.empty() || path.Names.back().empty()) return 3;
  SearchPattern wanted = PatternOf(path.Names.back());
  // A pattern without extension (a tree's search) passes by the files whose
  // names always have one: its listing leaves them out.
  if (wanted.Fields[8] == ' ' && wanted.Fields[9] == ' ' && wanted.Fields[10] == ' ')
    s.Use = ListingFor::kNamesWithoutExtension;
  bool tree = IsTreeSearch(wanted, s);
  if (tree) WatchMounts();
  Place place;
  if (int code = FindListing(path, tree, place, s)) return code;
  if (s.Recalled) return OpenSearch(place, wanted, attributes, s);
  uint32_t table = TableOf(place);
  BindMatches(table, wanted, s);
  if (tree && s.Proof.Seen) RememberSearch(table, s);
  return OpenSearch(place, wanted, attributes, s);
}

// Gives the next entry of the search, or ends it with 18.
void Advance(SearchRecord& record) {
  SearchState& s = *record.State;
  if (s.DotsLeft > 0) {
    record.Attr = kAttrDirectory;
    record.Size = 0;
    record.Name = s.DotsLeft-- == 2 ? "." : "..";
    SearchStatus = 0;
    return;
  }
  if (s.Next < s.Given.size()) {
    record.Attr = kAttrDirectory;
    record.Size = 0;
    record.Name = BoundShort(s.Given[s.Next++]);
    SearchStatus = 0;
    return;
  }
  while (s.Next < s.Matches.size()) {
    SearchState::Match m = s.Matches[s.Next++];
    EntryFacts f = FactsOf(s, m.Item);
    if (!Gives(s, f)) continue;
    if (f.State == EntryFacts::kKind && (f.Attr & kAttrArchive) &&
        !AddFileFacts(DirFdOf(s), s.Listing.NameOf(s.Listing.Items[m.Item]), &f.Attr, &f.Size))
      continue;
    record.Attr = f.Attr;
    record.Size = f.Size;
    record.Name = BoundShort(m.Binding);
    // A walk into a directory must find it as this listing saw it.
    if (f.Attr & kAttrDirectory) NoteDirectoryInode(m.Binding, f.Inode);
    SearchStatus = 0;
    return;
  }
  record.State.reset();
  SearchStatus = kSearchDone;
}

// The drive of a drive number (0 the current drive, 1 A, ...), or null.
Drive* DriveNumbered(int drive) {
  if (drive == 0) return ActiveDrive();
  return drive >= 1 && drive <= 26 ? DriveOf(static_cast<char>('A' + drive - 1)) : nullptr;
}

// Takes a path apart and walks all its names but the last `keep`.
int ReachPlace(std::string_view pathText, size_t keep, DosPath& path, Place& place) {
  if (int code = ParseDosPath(pathText, path)) return code;
  if (path.Names.size() < keep) return 3;
  if (int code = StartPlace(path, place)) return code;
  return WalkNames(place, path, path.Names.size() - keep);
}

}  // namespace

namespace {

void StartAndAdvance(std::string_view pattern, uint8_t attributes, SearchRecord& record) {
  if (int code = StartSearch(pattern.substr(0, 79), attributes, *record.State)) {
    record.State.reset();  // the code is given once; 18 from then on
    SearchStatus = code;
    return;
  }
  Advance(record);
}

}  // namespace

void FindFirstEntry(std::string_view pattern, uint8_t attributes, SearchRecord& record) {
  record.State = std::make_shared<SearchState>();
  StartAndAdvance(pattern, attributes, record);
}

void FindFirstDirectory(std::string_view pattern, SearchRecord& record) {
  record.State = std::make_shared<SearchState>();
  record.State->DirectoriesOnly = true;
  StartAndAdvance(pattern, kAttrDirectory, record);
}

void FindNextEntry(SearchRecord& record) {
  if (!record.State) {
    SearchStatus = kSearchDone;
    return;
  }
  Advance(record);
}

int64_t QueryFreeSpace(int drive) {
  Drive* d = DriveNumbered(drive);
  return d ? FreeSpaceOf(*d) : -1;
}

std::string QueryCurrentDir(int drive) {
  Drive* d = DriveNumbered(drive);
  if (d) return std::string(1, d->Letter) + ":" + DosPathOf(d->Current);
  return drive >= 1 && drive <= 26 ? std::string(1, static_cast<char>('A' + drive - 1)) + ":\\"
                                   : "";
}

void ChangeDir(std::string_view path) {
  if (path.empty() || path[0] == '\0') return;
  if (path.size() >= 2 && path[1] == ':') {
    Drive* drive = DriveOf(path[0]);
    if (!drive) {
      PendingIoResult = 15;
      return;
    }
    MakeActive(drive);
    if (path.size() == 2) return;
  }
  DosPath parsed;
  Place place;
  int code = ReachPlace(path, 0, parsed, place);
  if (code == 0 && DosPathOf(place.Chain).size() > kMaxCurrentDir) code = 3;
  if (code == 0) code = ChangeToPlace(place);
  if (code != 0) {
    PendingIoResult = code;
    return;
  }
  place.On->Current = place.Chain;
}

void CreateDir(std::string_view path) {
  DosPath parsed;
  Place place;
  int code = ReachPlace(path, 1, parsed, place);
  const std::string& name = parsed.Names.empty() ? "" : parsed.Names.back();
  if (code == 0 && !IsShortName(UpperCase(name))) code = 3;
  // A directory whose path would not fit the 67 characters of a tree entry
  // is not made: the entry's cut path would name another directory.
  size_t parentLength = place.Chain.empty() ? 0 : DosPathOf(place.Chain).size();
  if (code == 0 && parentLength + 1 + name.size() > kPathLength) code = 3;
  // A name held by an entry is refused; one held by an entry of the same host
  // name that has gone is that entry again, and mkdir tells whether it is back.
  uint32_t holder = code == 0 ? LookUpName(place, name, &code) : kNoBinding;
  if (code == 0 && holder != kNoBinding && BoundHost(holder) != name) code = 5;
  int parent = code == 0 ? OpenPlace(place, false, &code) : -1;
  struct stat made;
  if (code == 0 && mkdirat(parent, name.c_str(), 0777) != 0) code = DirCodeOfErrno(errno);
  if (code == 0 && fstatat(parent, name.c_str(), &made, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
    code = DirCodeOfErrno(errno);
  if (parent >= 0) close(parent);
  if (code != 0) {
    PendingIoResult = code;
    return;
  }
  NoteDirectoryInode(BindName(TableOf(place), name, UpperCase(name)), made.st_ino);
}

void DeleteDir(std::string_view path) {
  DosPath parsed;
  Place place;
  int code = ReachPlace(path, 0, parsed, place);
  if (code == 0 && (place.Chain.empty() || IsRootOrCurrentDir(HostPathOf(place)))) code = 16;
  if (code != 0) {
    PendingIoResult = code;
    return;
  }
  // Removed from its parent, held open, once it is known to be the directory
  // walked into (the walk to it checks that) and not a link put in its place.
  Place parentPlace{place.On, std::vector<uint32_t>(place.Chain.begin(), place.Chain.end() - 1)};
  int dir = OpenPlace(place, false, &code);
  int parent = code == 0 ? OpenPlace(parentPlace, false, &code) : -1;
  if (dir >= 0) close(dir);
  std::string name(BoundHost(place.Chain.back()));
  if (code == 0 && unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) code = DirCodeOfErrno(errno);
  if (parent >= 0) close(parent);
  if (code != 0) PendingIoResult = code;
}
