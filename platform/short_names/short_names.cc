#include "platform/short_names/short_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace {

// How a binding's short name is had (ShortForm::Form): made again from the
// host name when it is one of the names the host name can be given, else
// kept in the pool after the host name (a form of 1 to 12, its length).
enum : uint16_t {
  kInCapitals = 0,         // the host name in capitals
  kDirectoryName = 13,     // a directory's candidate: its dots after the first character "_"
  kNumberedFile = 14,      // GeneratedName(BasisOf(host, false), Number)
  kNumberedDirectory = 15  // GeneratedName(BasisOf(host, true), Number)
};
constexpr uint32_t kMostNumber = (1u << 11) - 1;

// One binding, its names in NamePool from At to where the next binding's
// begin: the host name, then a kept short name.
struct Binding {
  uint32_t Table;  // kNoBinding for a root table
  uint32_t At;
};
// The rest of a binding, in an array of its own (in a Binding it would pad
// the record to 12 bytes).
struct ShortForm {
  uint16_t Form : 4;
  uint16_t Number : 11;  // of a generated name
  // Its own table binds a name: a table that binds none (a directory listed
  // for the first time) is never searched.
  uint16_t Binds : 1;
};
static_assert(sizeof(Binding) == 8 && sizeof(ShortForm) == 2);

// An open-addressing set of binding numbers (slot value = number + 1).
struct Index {
  std::vector<uint32_t> Slots;
  uint32_t Count = 0;
};

std::vector<Binding> Bindings;  // by binding number, and Forms alike
std::vector<ShortForm> Forms;
std::string NamePool;
Index ByHost;   // (table, host name) of roots and of short names kept or numbered
Index ByShort;  // (table, short name)
// By binding number, as far as the last directory walked into: the low
// halves, and the high halves once an inode has one (most filesystems number
// their inodes in 32 bits).
std::vector<uint32_t> Inodes;
std::vector<uint32_t> InodesHigh;

uint64_t HashName(uint32_t table, std::string_view name) {
  uint64_t h = 14695981039346656037ull ^ (uint64_t{table} * 0x9E3779B97F4A7C15ull);
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return h;
}

template <typename Matches>
uint32_t FindIn(const Index& index, uint64_t hash, Matches matches) {
  if (index.Slots.empty()) return kNoBinding;
  size_t mask = index.Slots.size() - 1;
  for (size_t i = hash & mask; index.Slots[i] != 0; i = (i + 1) & mask) {
    uint32_t id = index.Slots[i] - 1;
    if (matches(id)) return id;
  }
  return kNoBinding;
}

void PlaceIn(Index& index, uint64_t hash, uint32_t id) {
  size_t mask = index.Slots.size() - 1;
  size_t i = hash & mask;
  while (index.Slots[i] != 0) i = (i + 1) & mask;
  index.Slots[i] = id + 1;
}

template <typename HashOf>
void AddTo(Index& index, uint64_t hash, uint32_t id, HashOf hashOf) {
  if ((index.Count + 1) * 5 > index.Slots.size() * 4) {
    std::vector<uint32_t> old = std::move(index.Slots);
    index.Slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (uint32_t slot : old)
      if (slot != 0) PlaceIn(index, hashOf(slot - 1), slot - 1);
  }
  PlaceIn(index, hash, id);
  ++index.Count;
}

// The length of a binding's short name in NamePool (0 when it is not kept).
uint32_t KeptLength(uint32_t id) { return Forms[id].Form <= 12 ? Forms[id].Form : 0; }

// Where a binding's names end in NamePool.
uint32_t NamesEnd(uint32_t id) {
  return id + 1 < Bindings.size() ? Bindings[id + 1].At : static_cast<uint32_t>(NamePool.size());
}

std::string_view HostOf(uint32_t id) {
  uint32_t at = Bindings[id].At;
  return std::string_view(NamePool).substr(at, NamesEnd(id) - KeptLength(id) - at);
}

std::string_view KeptShort(uint32_t id) {
  return std::string_view(NamePool).substr(NamesEnd(id) - KeptLength(id), KeptLength(id));
}

// The host name in capitals (a host name of at most 12 characters).
NameString InCapitals(std::string_view host) {
  NameString name(host);
  for (unsigned i = 0; i < name.Length; ++i)
    if (name.Chars[i] >= 'a' && name.Chars[i] <= 'z')
      name.Chars[i] = static_cast<char>(name.Chars[i] - 'a' + 'A');
  return name;
}

// name is the host name in capitals.
bool IsInCapitals(std::string_view name, std::string_view host) {
  if (host.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = host[i] >= 'a' && host[i] <= 'z' ? static_cast<char>(host[i] - 'a' + 'A') : host[i];
    if (c != name[i]) return false;
  }
  return true;
}

// False for a table that binds no name yet.
bool Binds(uint32_t table) { return table == kNoBinding || Forms[table].Binds; }

// The characters of a valid short name, one flag per byte value.
constexpr std::array<bool, 256> kLegal = [] {
  std::array<bool, 256> legal{};
  for (int c = 'A'; c <= 'Z'; ++c) legal[c] = true;
  for (int c = '0'; c <= '9'; ++c) legal[c] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) legal[static_cast<unsigned char>(c)] = true;
  return legal;
}();

bool IsLegal(unsigned char c) { return kLegal[c]; }

bool IsLegalPart(std::string_view part, size_t max) {
  if (part.empty() || part.size() > max) return false;
  for (unsigned char c : part)
    if (!IsLegal(c)) return false;
  return true;
}

// A part of a host name as a generated name spells it: letters in capitals,
// legal characters as they stand, anything else "_" (one for each UTF-8
// character), cut to max characters.
template <unsigned Max>
void MapPart(std::string_view part, BoundedString<Max>& out) {
  unsigned n = 0;
  for (unsigned char c : part) {
    if (n == Max) break;
    if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    out.Chars[n++] = IsLegal(c) ? static_cast<char>(c) : '_';
  }
  out.Length = static_cast<uint8_t>(n);
}

struct ShortBasis {
  BoundedString<8> Basis;  // never empty
  BoundedString<3> Ext;
};

// A host name without its leading dots, which a generated name is made of.
std::string_view WithoutLeadingDots(std::string_view host) {
  size_t start = host.find_first_not_of('.');
  return start == std::string_view::npos ? "" : host.substr(start);
}

// Leading dots are dropped; the last remaining dot starts the extension of
// a file. A directory has none: its dots are "_" like other characters.
ShortBasis BasisOf(std::string_view host, bool directory) {
  std::string_view rest = WithoutLeadingDots(host);
  size_t dot = directory ? std::string_view::npos : rest.rfind('.');
  ShortBasis b;
  MapPart(rest.substr(0, dot), b.Basis);
  if (dot != std::string_view::npos) MapPart(rest.substr(dot + 1), b.Ext);
  if (b.Basis.Empty()) b.Basis = "_";
  return b;
}

// The name an entry takes when it is valid and free: the host name in
// capitals, and for a directory each dot after the first character a "_".
// False when that is not a valid short name.
bool CandidateOf(std::string_view host, bool directory, NameString& out) {
  if (host.size() > 12) return false;
  char name[12];
  for (size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name[i] = directory && i > 0 && c == '.' ? '_' : c;
  }
  if (!IsShortName(std::string_view(name, host.size()))) return false;
  out.Assign(std::string_view(name, host.size()));
  return true;
}

// basis~N.EXT, the basis cut so that the name part keeps 8 characters.
NameString GeneratedName(const ShortBasis& b, uint32_t n) {
  char digits[10];
  int count = 0;
  for (uint32_t rest = n; rest != 0 || count == 0; rest /= 10)
    digits[count++] = static_cast<char>('0' + rest % 10);
  char name[8 + 1 + 10 + 1 + 3];
  size_t len = std::min<size_t>(b.Basis.Length, count <= 7 ? 7 - count : b.Basis.Length);
  std::memcpy(name, b.Basis.Chars, len);
  name[len++] = '~';
  while (count > 0) name[len++] = digits[--count];
  if (!b.Ext.Empty()) {
    name[len++] = '.';
    std::memcpy(name + len, b.Ext.Chars, b.Ext.Length);
    len += b.Ext.Length;
  }
  return NameString(std::string_view(name, len));
}

// The number after the last "~" of a short name's part before its
// extension (of at most four digits), 0 when there is none.
uint32_t NumberOf(std::string_view shortName) {
  size_t end = 0;
  while (end < shortName.size() && shortName[end] != '.') ++end;
  uint32_t n = 0;
  uint32_t scale = 1;
  for (size_t i = end; i-- > 0 && scale <= 10000; scale *= 10) {
    char c = shortName[i];
    if (c == '~') return n;
    if (c < '0' || c > '9') return 0;
    n += static_cast<uint32_t>(c - '0') * scale;
  }
  return 0;
}

// A short name that the host name alone gives is found by it in ByShort.
bool FoundByShortName(const ShortForm& f) {
  return f.Form == kInCapitals || f.Form == kDirectoryName;
}

// Sets how the binding has shortName: made again from its host name when
// it is one of the names the host name can be given (checked by making it),
// else kept in the pool.
void SetForm(ShortForm& f, std::string_view host, std::string_view shortName) {
  f.Form = kInCapitals;
  if (IsInCapitals(shortName, host)) return;
  NameString made;
  f.Form = kDirectoryName;
  if (shortName.size() == host.size() && CandidateOf(host, true, made) && made == shortName) return;
  if (uint32_t n = NumberOf(shortName); n != 0 && n <= kMostNumber) {
    f.Number = static_cast<uint16_t>(n);
    f.Form = kNumberedDirectory;
    if (GeneratedName(BasisOf(host, true), n) == shortName) return;
    f.Form = kNumberedFile;
    if (KindDecidesName(host) && GeneratedName(BasisOf(host, false), n) == shortName) return;
    f.Number = 0;
  }
  f.Form = static_cast<uint16_t>(shortName.size());
  NamePool += shortName;
}

NameString ShortOf(uint32_t id) {
  const ShortForm& f = Forms[id];
  std::string_view host = HostOf(id);
  NameString name;
  switch (f.Form) {
    case kInCapitals:
      return InCapitals(host);
    case kDirectoryName:
      CandidateOf(host, true, name);
      return name;
    case kNumberedFile:
    case kNumberedDirectory:
      return GeneratedName(BasisOf(host, f.Form == kNumberedDirectory), f.Number);
    default:
      return NameString(KeptShort(id));
  }
}

// The binding's short name is name (built only when it is not kept).
bool ShortEquals(uint32_t id, std::string_view name) {
  if (Forms[id].Form == kInCapitals) return IsInCapitals(name, HostOf(id));
  if (KeptLength(id) != 0) return KeptShort(id) == name;
  return ShortOf(id).View() == name;
}

uint64_t HostHash(uint32_t id) { return HashName(Bindings[id].Table, HostOf(id)); }
uint64_t ShortHash(uint32_t id) { return HashName(Bindings[id].Table, ShortOf(id).View()); }

// Open addressing in a table of 2^k slots, sized once for at most n entries.
std::vector<uint64_t> SlotsFor(size_t n) {
  return std::vector<uint64_t>(std::bit_ceil(n + n / 4 + 1), 0);
}

// The names given so far by one AssignShortNames: an open-addressing set of
// their places in the names being given, each slot with part of its name's
// hash, so that a probe reads a name only when that part matches. Sized once
// for all of them (no heap node for each name, as a directory of a million
// files would need).
struct GivenNames {
  const std::vector<NameString>& Names;
  std::vector<uint64_t> Slots;  // hash << 32 | place + 1; 0 free
  explicit GivenNames(const std::vector<NameString>& names)
      : Names(names), Slots(SlotsFor(names.size())) {}
  // The slot of the name, or the free one where it would go.
  size_t SlotOf(std::string_view name, uint64_t hash) const {
    size_t mask = Slots.size() - 1;
    uint64_t tag = hash >> 32;
    size_t i = hash & mask;
    for (; Slots[i] != 0; i = (i + 1) & mask)
      if (Slots[i] >> 32 == tag && Names[(Slots[i] & 0xFFFFFFFF) - 1].View() == name) break;
    return i;
  }
  // Fetches the memory that Give will look at first.
  void Expect(uint64_t hash) const { __builtin_prefetch(&Slots[hash & (Slots.size() - 1)]); }
  // Gives the name to place when no earlier one has it; false when one has.
  bool Give(uint32_t place, std::string_view name, uint64_t hash) {
    size_t slot = SlotOf(name, hash);
    if (Slots[slot] != 0) return false;
    Slots[slot] = (hash >> 32 << 32) | (place + 1);
    return true;
  }
};

// The next number to try for each basis of one AssignShortNames (its first
// 6 characters and its extension), so that many names sharing a basis do
// not probe from 1 again each time.
struct NextNumbers {
  struct Entry {
    BoundedString<10> Key;
    uint32_t Tried = 0;
  };
  std::vector<Entry> Entries;
  std::vector<uint64_t> Slots;  // entry + 1; 0 free
  explicit NextNumbers(size_t most) : Slots(SlotsFor(most)) { Entries.reserve(most); }
  uint32_t& Of(const ShortBasis& b) {
    char key[10];
    size_t len = std::min<size_t>(b.Basis.Length, 6);
    std::memcpy(key, b.Basis.Chars, len);
    key[len++] = '.';
    std::memcpy(key + len, b.Ext.Chars, b.Ext.Length);
    std::string_view k(key, len + b.Ext.Length);
    size_t mask = Slots.size() - 1;
    size_t i = HashName(0, k) & mask;
    for (; Slots[i] != 0; i = (i + 1) & mask)
      if (Entries[Slots[i] - 1].Key.View() == k) return Entries[Slots[i] - 1].Tried;
    Entries.push_back({BoundedString<10>(k)});
    Slots[i] = Entries.size();
    return Entries.back().Tried;
  }
};

}  // namespace

std::string UpperCase(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IsShortName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsLegalPart(name, 8);
  return IsLegalPart(name.substr(0, dot), 8) && IsLegalPart(name.substr(dot + 1), 3);
}

uint32_t RootTable(std::string_view hostDir) {
  uint32_t found = FindHostName(kNoBinding, hostDir);
  return found != kNoBinding ? found : BindName(kNoBinding, hostDir, "");
}

uint32_t FindHostName(uint32_t table, std::string_view host) {
  if (!Binds(table)) return kNoBinding;
  // A host name bound to its own candidate (as a file's, or as a
  // directory's, which differs for a dotted name) is found by that name.
  for (bool directory : {false, true}) {
    NameString candidate;
    if (table == kNoBinding || (directory && !KindDecidesName(host))) break;
    if (!CandidateOf(host, directory, candidate)) continue;
    uint32_t found = FindShortName(table, candidate.View());
    if (found != kNoBinding && HostOf(found) == host) return found;
  }
  return FindIn(ByHost, HashName(table, host), [&](uint32_t id) {
    return Bindings[id].Table == table && HostOf(id) == host;
  });
}

uint32_t FindShortName(uint32_t table, std::string_view shortName) {
  if (!Binds(table)) return kNoBinding;
  return FindIn(ByShort, HashName(table, shortName), [&](uint32_t id) {
    return Bindings[id].Table == table && ShortEquals(id, shortName);
  });
}

uint32_t BindName(uint32_t table, std::string_view host, std::string_view shortName) {
  uint32_t found = FindHostName(table, host);
  if (found != kNoBinding) return found;
  uint32_t id = static_cast<uint32_t>(Bindings.size());
  Bindings.push_back({table, static_cast<uint32_t>(NamePool.size())});
  ShortForm form{kInCapitals, 0, false};
  NamePool += host;
  if (table != kNoBinding) SetForm(form, host, shortName);
  // The forms are mapped from the first on, as the records are once they
  // are many: the heap would keep each copy left by their growth.
  if (Forms.size() == Forms.capacity())
    Forms.reserve(std::max<size_t>(Forms.size() * 2, size_t{1} << 16));
  Forms.push_back(form);
  if (table != kNoBinding) Forms[table].Binds = true;
  if (table == kNoBinding || !FoundByShortName(form))
    AddTo(ByHost, HashName(table, host), id, HostHash);
  if (table != kNoBinding) AddTo(ByShort, HashName(table, shortName), id, ShortHash);
  return id;
}

std::string_view BoundHost(uint32_t binding) { return HostOf(binding); }

NameString BoundShort(uint32_t binding) { return ShortOf(binding); }

bool KindDecidesName(std::string_view host) {
  return WithoutLeadingDots(host).find('.') != std::string_view::npos;
}

bool AlwaysHasExtension(std::string_view host) {
  // A valid dotted name keeps its extension; a generated one has the part
  // after the last dot, of which only UTF-8 continuation bytes are dropped.
  std::string_view rest = WithoutLeadingDots(host);
  size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) return false;
  for (unsigned char c : rest.substr(dot + 1))
    if ((c & 0xC0) != 0x80) return true;
  return false;
}

uint64_t BoundInode(uint32_t binding) {
  if (binding >= Inodes.size()) return 0;
  uint64_t high = InodesHigh.empty() ? 0 : InodesHigh[binding];
  return high << 32 | Inodes[binding];
}

void NoteInode(uint32_t binding, uint64_t inode) {
  if (binding >= Inodes.size() && inode == 0) return;
  if (binding >= Inodes.size()) Inodes.resize(binding + 1, 0);
  Inodes[binding] = static_cast<uint32_t>(inode);
  if (InodesHigh.empty() && inode >> 32 == 0) return;
  InodesHigh.resize(Inodes.size(), 0);
  InodesHigh[binding] = static_cast<uint32_t>(inode >> 32);
}

std::vector<NameString> AssignShortNames(uint32_t table, const std::vector<std::string_view>& hosts,
                                         const std::vector<bool>& directories) {
  auto isDirectory = [&](size_t i) { return i < directories.size() && directories[i]; };
  // A name given stays empty until a pass gives it.
  std::vector<NameString> names(hosts.size());
  GivenNames taken(names);
  auto give = [&](size_t i, const NameString& name, uint64_t hash) {
    if (FindShortName(table, name.View()) != kNoBinding ||
        !taken.Give(static_cast<uint32_t>(i), name.View(), hash))
      return false;
    names[i] = name;
    return true;
  };
  if (Binds(table))
    for (size_t i = 0; i < hosts.size(); ++i) {
      uint32_t bound = FindHostName(table, hosts[i]);
      if (bound == kNoBinding) continue;
      names[i] = BoundShort(bound);
      taken.Give(static_cast<uint32_t>(i), names[i].View(), HashName(0, names[i].View()));
    }
  // The candidates a few at a time, the memory of each fetched before any is
  // given: in a directory of a million names it lies far apart.
  constexpr size_t kAhead = 16;
  std::array<NameString, kAhead> candidates;  // empty where there is none
  std::array<uint64_t, kAhead> hashes;
  size_t unnamed = 0;
  for (size_t first = 0; first < hosts.size(); first += kAhead) {
    size_t count = std::min(kAhead, hosts.size() - first);
    for (size_t k = 0; k < count; ++k) {
      size_t i = first + k;
      candidates[k] = "";
      if (names[i].Empty() && CandidateOf(hosts[i], isDirectory(i), candidates[k]))
        taken.Expect(hashes[k] = HashName(0, candidates[k].View()));
    }
    for (size_t k = 0; k < count; ++k)
      if (names[first + k].Empty() &&
          (candidates[k].Empty() || !give(first + k, candidates[k], hashes[k])))
        ++unnamed;
  }
  if (unnamed == 0) return names;
  NextNumbers tried(unnamed);
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (!names[i].Empty()) continue;
    ShortBasis basis = BasisOf(hosts[i], isDirectory(i));
    uint32_t& n = tried.Of(basis);
    NameString name;
    do name = GeneratedName(basis, ++n);
    while (!give(i, name, HashName(0, name.View())));
  }
  return names;
}

void ForgetShortNames() {
  Bindings = {};
  Forms = {};
  NamePool = {};
  ByHost = {};
  ByShort = {};
  Inodes = {};
  InodesHigh = {};
}

size_t ShortNameBytes() {
  return Bindings.capacity() * sizeof(Binding) + Forms.capacity() * sizeof(ShortForm) +
         NamePool.capacity() +
         (ByHost.Slots.capacity() + ByShort.Slots.capacity()) * sizeof(uint32_t) +
         (Inodes.capacity() + InodesHigh.capacity()) * sizeof(uint32_t);
}
