/*
 * Builds the benchmark's material from seeded random numbers, so that equal sizes give the same
 * names again. MakeFixture compares marker files under the scratch directory with the sizes asked
 * for, and MakeOnce remakes only the pieces whose marker differs. Directories and empty files all
 * come from MakeNamed, which draws names until one is free; cp makes the copied tree. MemoryTree
 * shares the generator and the depth limit but links its entries in memory. Each random piece has
 * its own seed, so changing one size does not rename the others.
 */
#include "bench/fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// A parent must stand above this depth, so the deepest directories are at 12 itself, counting the
// root as 0.
constexpr int kMaxDepth = 12;

// splitmix64: the same numbers on every machine, so every run reads the same tree.
struct Random {
  uint64_t State;
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be above 0. Between includes both ends: Between(1, 8) is 1 + Below(8), a number from 1
  // to 8.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
};

std::string Letters(Random& r, int length, const char* alphabet) {
  size_t n = std::strlen(alphabet);
  std::string s;
  for (int i = 0; i < length; ++i) s += alphabet[r.Next() % n];
  return s;
}

constexpr const char* kLower = "abcdefghijklmnopqrstuvwxyz0123456789";

// Mostly plain names of 1 to 8 characters; one in forty has an extension and
// one in forty begins with a dot, as .git or .cache do.
std::string DirectoryName(Random& r) {
  int kind = r.Below(40);
  if (kind == 0)
    return Letters(r, r.Between(1, 4), kLower) + "." + Letters(r, r.Between(1, 3), kLower);
  if (kind == 1) return std::string(".") + Letters(r, r.Between(1, 7), kLower);
  return Letters(r, r.Between(1, 8), kLower);
}

std::string FileName(Random& r) {
  static const char* const kExtensions[] = {".txt", ".c", ".h", ".md", ".json", ""};
  return Letters(r, r.Between(1, 8), kLower) + kExtensions[r.Below(6)];
}

// Nine in ten are 8.3 names, the others long ones that get generated names.
std::string BigDirName(Random& r) {
  if (r.Below(10) == 0) return Letters(r, r.Between(9, 20), kLower) + ".txt";
  return Letters(r, r.Between(1, 8), kLower) + "." + Letters(r, 3, kLower);
}

// Makes a directory or an empty file under a new name; false when the disk
// refuses for any reason but a name already taken.
template <typename NameOf>
bool MakeNamed(const std::string& parent, bool directory, Random& r, NameOf nameOf,
               std::string* made, std::string* error) {
  // Short names repeat often, as there are only 36 of one character. A taken name brings a new
  // draw, so callers get exactly as many entries as they ask for.
  for (;;) {
    std::string path = parent + "/" + nameOf(r);
    // Both calls give -1 on failure, so one test serves the two. Without O_EXCL, open would
    // succeed on an existing file and the count would fall short.
    int rc = directory ? mkdir(path.c_str(), 0755)
                       : open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (rc >= 0) {
      // Only open's result is a descriptor; closing the 0 that mkdir returns would close standard
      // input.
      if (!directory) close(rc);
      *made = path;
      return true;
    }
    if (errno != EEXIST) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
  }
}

struct MadeDir {
  std::string Path;
  int Depth;
};

// A parent for a new directory: any directory made so far above the depth limit.
const MadeDir& RandomParent(Random& r, const std::vector<MadeDir>& dirs) {
  // Ends because MakeDriveTree puts the root in dirs first, and its depth 0 passes the test.
  for (;;) {
    const MadeDir& d = dirs[r.Below(static_cast<int>(dirs.size()))];
    if (d.Depth < kMaxDepth) return d;
  }
}

bool MakeDriveTree(const std::string& root, const FixtureSizes& sizes, std::string* error) {
  Random r{1};
  std::vector<MadeDir> dirs{{root, 0}};
  std::filesystem::create_directories(root);
  for (int i = 0; i < sizes.Directories; ++i) {
    MadeDir parent = RandomParent(r, dirs);
    std::string path;
    if (!MakeNamed(parent.Path, true, r, DirectoryName, &path, error)) return false;
    dirs.push_back({path, parent.Depth + 1});
  }
  // Files may land in any directory, those at depth 12 included, so RandomParent is not used here.
  for (int i = 0; i < sizes.TreeFiles; ++i) {
    const MadeDir& dir = dirs[r.Below(static_cast<int>(dirs.size()))];
    std::string path;
    if (!MakeNamed(dir.Path, false, r, FileName, &path, error)) return false;
  }
  return true;
}

// Names without extension, as programs and READMEs have: all of them 8.3 names.
std::string PlainName(Random& r) { return Letters(r, r.Between(1, 8), kLower); }

// count directories or empty files in dir, named by nameOf from the seed.
template <typename NameOf>
bool MakeMany(const std::string& dir, bool directories, int count, uint64_t seed, NameOf nameOf,
              std::string* error) {
  Random r{seed};
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    std::string path;
    if (!MakeNamed(dir, directories, r, nameOf, &path, error)) return false;
  }
  return true;
}

bool MakeBigDir(const std::string& dir, const FixtureSizes& sizes, std::string* error) {
  return MakeMany(dir, false, sizes.BigDirFiles, 2, BigDirName, error);
}

// A copy of a directory of this machine, links, modes and times kept.
bool CopyRealTree(const std::string& source, const std::string& copy, std::string* error) {
  // cp puts the source inside a destination that already exists, which would add a level; MakeOnce
  // removes the copy's directory before calling this.
  std::string command = std::string("cp -a '").append(source).append("' '").append(copy) + "'";
  if (std::system(command.c_str()) == 0) return true;
  *error = command + ": failed";
  return false;
}

bool MakeCopySource(const FixturePaths& paths, const FixtureSizes& sizes, std::string* error) {
  Random r{3};
  // Target lies inside Copy, so this also makes the directory that Source is written to.
  std::filesystem::create_directories(paths.Target);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  for (uint64_t& word : block) word = r.Next();
  std::ofstream out(paths.Source, std::ios::binary);
  // The same block is written repeatedly, the last time only as far as needed: 1 << 30 bytes take
  // 1024 full writes.
  for (int64_t left = sizes.CopyBytes; left > 0;) {
    int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size() * sizeof(uint64_t)));
    out.write(reinterpret_cast<const char*>(block.data()), n);
    left -= n;
  }
  // Closing flushes what is still buffered, so the test below also catches a disk that fills up at
  // the very end.
  out.close();
  if (!out) *error = paths.Source + ": cannot be written";
  return static_cast<bool>(out);
}

// The marker text for the drive tree, the big directory and the copy source together. A change in
// how these are made must change this text too, or the old ones stay in use.
std::string Describe(const FixtureSizes& s) {
  std::ostringstream out;
  out << "fixture 2: " << s.Directories << " directories, " << s.TreeFiles << " files, "
      << s.BigDirFiles << " files in one directory, " << s.CopyBytes << " bytes to copy\n";
  return out.str();
}

// A file that cannot be opened reads as empty text, which matches no description, so a missing
// marker gets the piece made.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes one piece of the fixture under dir unless the marker says the same
// piece is there already; each piece is made once, and kept.
template <typename Make>
bool MakeOnce(const std::string& dir, const std::string& marker, const std::string& description,
              Make make) {
  if (ReadAll(marker) == description) return true;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::remove(marker, ec);
  if (!make()) return false;
  // Written last, after make has succeeded, so that a piece that failed halfway is made anew next
  // time.
  std::ofstream(marker) << description;
  return true;
}

std::string Count(const char* what, int n) { return std::to_string(n) + " " + what + "\n"; }

}  // namespace

// The values go by position, in the order FixtureSizes declares its fields; a new field needs its
// value at the same place here and in TinySizes.
FixtureSizes FullSizes() {
  return {100000, 400000, 100000, int64_t{1} << 30, 1000000, 100,
          100000, 1000000, 100000, 10000, 100000, "/usr"};
}
FixtureSizes TinySizes() {
  return {200, 400, 300, 1 << 20, 2000, 100, 500, 0, 300, 200, 500, "/usr/include/linux"};
}

FixturePaths PathsIn(const std::string& scratch) {
  FixturePaths p;
  p.Tree = scratch + "/tree";
  p.Files = scratch + "/files";
  p.Big = p.Files + "/big";
  p.Copy = scratch + "/copy";
  p.Source = p.Copy + "/src.bin";
  p.Target = p.Copy + "/out";
  p.Real = scratch + "/usr";
  p.Flat = scratch + "/flat";
  p.HugeFlat = scratch + "/huge";
  p.Siblings = scratch + "/siblings";
  p.Delete = scratch + "/delete";
  return p;
}

bool MakeFixture(const std::string& scratch, const FixtureSizes& sizes, std::string* error) {
  FixturePaths p = PathsIn(scratch);
  std::error_code ec;
  std::string marker = scratch + "/fixture.txt";
  if (ReadAll(marker) != Describe(sizes)) {
    // One marker stands for three directories, but MakeOnce clears only Tree. Files left in the
    // others would make MakeNamed draw further names and leave more entries than the sizes say.
    for (const std::string& dir : {p.Tree, p.Files, p.Copy}) std::filesystem::remove_all(dir, ec);
    if (!MakeOnce(p.Tree, marker, Describe(sizes), [&] {
          return MakeDriveTree(p.Tree, sizes, error) && MakeBigDir(p.Big, sizes, error) &&
                 MakeCopySource(p, sizes, error);
        }))
      return false;
  }
  // Left empty here: a delete uses its files up, so MakeDeleteFiles makes them on each call,
  // without a marker.
  std::filesystem::create_directories(p.Delete);
  auto files = [&](const std::string& dir, int n, uint64_t seed) {
    return MakeMany(dir + "/d", false, n, seed, PlainName, error);
  };
  // The chain stops at the first piece that fails; those made before it keep their markers.
  return MakeOnce(p.Real, scratch + "/usr.txt", sizes.RealSource + " copied\n",
                  [&] { return CopyRealTree(sizes.RealSource, p.Real, error); }) &&
         MakeOnce(p.Flat, scratch + "/flat.txt", Count("files", sizes.FlatFiles),
                  [&] { return files(p.Flat, sizes.FlatFiles, 5); }) &&
         (sizes.HugeFlatFiles == 0 ||
          MakeOnce(p.HugeFlat, scratch + "/huge.txt", Count("files", sizes.HugeFlatFiles),
                   [&] { return files(p.HugeFlat, sizes.HugeFlatFiles, 6); })) &&
         MakeOnce(p.Siblings, scratch + "/siblings.txt", Count("directories", sizes.Siblings), [&] {
           return MakeMany(p.Siblings + "/d", true, sizes.Siblings, 7, PlainName, error);
         });
}

bool MakeDeleteFiles(const std::string& dir, int count, std::string* error) {
  std::error_code ec;
  // Leftovers would take names and shift the draws, so the directory starts empty.
  std::filesystem::remove_all(dir, ec);
  return MakeMany(dir, false, count, 8, BigDirName, error);
}

DirEntry* MemoryTree(int entries) {
  // LastChild saves a walk along the siblings for each entry added.
  struct Node {
    DirEntry* Entry;
    DirEntry* LastChild;
    int Depth;
  };
  Random r{4};
  std::vector<Node> nodes{{NewRootEntry(), nullptr, 0}};
  nodes.reserve(entries);
  for (int i = 1; i < entries; ++i) {
    int p;
    do p = r.Below(static_cast<int>(nodes.size()));
    while (nodes[p].Depth >= kMaxDepth);
    NameString name(Letters(r, r.Between(1, 8), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    const DirEntry* parent = nodes[p].Entry;
    // Each entry but the root gets a Prev below, so one without it is taken for the root and adds
    // nothing to the path: a child of the root is \NAME, its own child \NAME\CHILD.
    DirEntry* e = NewDirEntry((parent->Prev ? parent->Path.Str() : "") + "\\" + name.Str());
    e->Name = name;
    // The Prev of a first child is its parent, that of a later child the sibling before it.
    if (DirEntry* last = nodes[p].LastChild) {
      last->Next = e;
      e->Prev = last;
    } else {
      nodes[p].Entry->FirstChild = e;
      e->Prev = nodes[p].Entry;
    }
    nodes[p].LastChild = e;
    nodes.push_back({e, nullptr, nodes[p].Depth + 1});
  }
  DirEntry* root = nodes[0].Entry;
  // Sorting waits until all entries are linked, since LastChild marks the end of each list in
  // order of creation.
  SortTree(root->FirstChild);
  CountSubtrees(root);
  return root;
}
