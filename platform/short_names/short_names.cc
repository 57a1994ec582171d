#include "platform/short_names/short_names.h"

#include <array>
#include <bit>
#include <string>
#include <unordered_map>

namespace {

// One binding. ShortLen 0 means the short name is the host name in capitals;
// otherwise the short name follows the host name in the pool.
struct Binding {
  uint32_t Table;  // kNoBinding for a root table
  uint32_t At;     // host name, then short name, in NamePool
  uint16_t HostLen;
  uint8_t ShortLen;
};

// An open-addressing set of binding numbers (slot value = number + 1).
struct Index {
  std::vector<uint32_t> Slots;
  uint32_t Count = 0;
};

std::vector<Binding> Bindings;
std::string NamePool;
Index ByHost;   // (table, host name) of roots and of generated names
Index ByShort;  // (table, short name)
// By binding number, as far as the last directory walked into.
std::vector<uint64_t> Inodes;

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

std::string_view HostOf(const Binding& b) {
  return std::string_view(NamePool).substr(b.At, b.HostLen);
}

// The binding's short name is name (without building it).
bool ShortEquals(const Binding& b, std::string_view name) {
  std::string_view host = HostOf(b);
  if (b.ShortLen != 0)
    return std::string_view(NamePool).substr(b.At + b.HostLen, b.ShortLen) == name;
  if (host.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = host[i] >= 'a' && host[i] <= 'z' ? static_cast<char>(host[i] - 'a' + 'A') : host[i];
    if (c != name[i]) return false;
  }
  return true;
}

uint64_t HostHash(uint32_t id) { return HashName(Bindings[id].Table, HostOf(Bindings[id])); }
uint64_t ShortHash(uint32_t id) { return HashName(Bindings[id].Table, BoundShort(id).View()); }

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
std::string MappedPart(std::string_view part, size_t max) {
  std::string out;
  for (unsigned char c : part) {
    if (out.size() == max) break;
    if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    out += IsLegal(c) ? static_cast<char>(c) : '_';
  }
  return out;
}

struct ShortBasis {
  std::string Basis;  // at most 8 characters, never empty
  std::string Ext;    // at most 3 characters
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
  b.Basis = MappedPart(rest.substr(0, dot), 8);
  if (dot != std::string_view::npos) b.Ext = MappedPart(rest.substr(dot + 1), 3);
  if (b.Basis.empty()) b.Basis.push_back('_');
  return b;
}

// The name an entry takes when it is valid and free: the host name in
// capitals, and for a directory each dot after the first character a "_".
std::string CandidateName(std::string_view host, bool directory) {
  std::string name = UpperCase(host);
  if (directory)
    for (size_t i = 1; i < name.size(); ++i)
      if (name[i] == '.') name[i] = '_';
  return name;
}

std::string GeneratedName(const ShortBasis& b, uint32_t n) {
  std::string number = std::to_string(n);
  std::string name = b.Basis.substr(0, 7 - number.size());
  name.append(1, '~').append(number);
  if (!b.Ext.empty()) name.append(1, '.').append(b.Ext);
  return name;
}

// The names given so far by one AssignShortNames: an open-addressing set of
// their places in the names being given, sized once for all of them (no
// heap node for each name, as a directory of a million files would need).
struct GivenNames {
  const std::vector<NameString>& Names;
  std::vector<uint32_t> Slots;  // place + 1; 0 free
  explicit GivenNames(const std::vector<NameString>& names)
      : Names(names), Slots(std::bit_ceil(names.size() + names.size() / 2 + 1), 0) {}
  size_t SlotOf(std::string_view name) const {
    size_t mask = Slots.size() - 1;
    size_t i = HashName(0, name) & mask;
    while (Slots[i] != 0 && Names[Slots[i] - 1].View() != name) i = (i + 1) & mask;
    return i;
  }
  bool Has(std::string_view name) const { return Slots[SlotOf(name)] != 0; }
  void Add(uint32_t place) { Slots[SlotOf(Names[place].View())] = place + 1; }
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
  // A host name bound to itself in capitals is found by its short name.
  if (table != kNoBinding && host.size() <= 12) {
    std::string upper = UpperCase(host);
    uint32_t found = IsShortName(upper) ? FindShortName(table, upper) : kNoBinding;
    if (found != kNoBinding && HostOf(Bindings[found]) == host) return found;
  }
  return FindIn(ByHost, HashName(table, host), [&](uint32_t id) {
    return Bindings[id].Table == table && HostOf(Bindings[id]) == host;
  });
}

uint32_t FindShortName(uint32_t table, std::string_view shortName) {
  return FindIn(ByShort, HashName(table, shortName), [&](uint32_t id) {
    return Bindings[id].Table == table && ShortEquals(Bindings[id], shortName);
  });
}

uint32_t BindName(uint32_t table, std::string_view host, std::string_view shortName) {
  uint32_t found = FindHostName(table, host);
  if (found != kNoBinding) return found;
  Binding b{table, static_cast<uint32_t>(NamePool.size()), static_cast<uint16_t>(host.size()), 0};
  NamePool += host;
  if (table != kNoBinding && shortName != UpperCase(host)) {
    b.ShortLen = static_cast<uint8_t>(shortName.size());
    NamePool += shortName;
  }
  uint32_t id = static_cast<uint32_t>(Bindings.size());
  Bindings.push_back(b);
  if (table == kNoBinding || b.ShortLen != 0) AddTo(ByHost, HashName(table, host), id, HostHash);
  if (table != kNoBinding) AddTo(ByShort, HashName(table, shortName), id, ShortHash);
  return id;
}

std::string_view BoundHost(uint32_t binding) { return HostOf(Bindings[binding]); }

NameString BoundShort(uint32_t binding) {
  const Binding& b = Bindings[binding];
  if (b.ShortLen == 0) return NameString(UpperCase(HostOf(b)));
  return NameString(std::string_view(NamePool).substr(b.At + b.HostLen, b.ShortLen));
}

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

uint64_t BoundInode(uint32_t binding) { return binding < Inodes.size() ? Inodes[binding] : 0; }

void NoteInode(uint32_t binding, uint64_t inode) {
  if (binding >= Inodes.size() && inode == 0) return;
  if (binding >= Inodes.size()) Inodes.resize(binding + 1, 0);
  Inodes[binding] = inode;
}

std::vector<NameString> AssignShortNames(uint32_t table, const std::vector<std::string_view>& hosts,
                                         const std::vector<bool>& directories) {
  auto isDirectory = [&](size_t i) { return i < directories.size() && directories[i]; };
  std::vector<NameString> names(hosts.size());
  std::vector<bool> named(hosts.size(), false);
  GivenNames taken(names);
  auto give = [&](size_t i, std::string_view name) {
    names[i] = name;
    named[i] = true;
    taken.Add(static_cast<uint32_t>(i));
  };
  auto isFree = [&](std::string_view name) {
    return !taken.Has(name) && FindShortName(table, name) == kNoBinding;
  };
  for (size_t i = 0; i < hosts.size(); ++i) {
    uint32_t bound = FindHostName(table, hosts[i]);
    if (bound != kNoBinding) give(i, BoundShort(bound).View());
  }
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::string candidate = CandidateName(hosts[i], isDirectory(i));
    if (!named[i] && IsShortName(candidate) && isFree(candidate)) give(i, candidate);
  }
  // Generated names: the next number to try for each basis, so that many
  // names sharing a basis do not probe from 1 again each time.
  std::unordered_map<std::string, uint32_t> nextNumber;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (named[i]) continue;
    ShortBasis basis = BasisOf(hosts[i], isDirectory(i));
    uint32_t& n = nextNumber[basis.Basis.substr(0, 6).append(1, '.').append(basis.Ext)];
    std::string name;
    do name = GeneratedName(basis, ++n);
    while (!isFree(name));
    give(i, name);
  }
  return names;
}

void ForgetShortNames() {
  Bindings = {};
  NamePool = {};
  ByHost = {};
  ByShort = {};
  Inodes = {};
}

size_t ShortNameBytes() {
  return Bindings.capacity() * sizeof(Binding) + NamePool.capacity() +
         (ByHost.Slots.capacity() + ByShort.Slots.capacity()) * sizeof(uint32_t) +
         Inodes.capacity() * sizeof(uint64_t);
}
