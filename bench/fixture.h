// The benchmark's material: deterministic trees of directories and files on
// disk, a large file, and large trees of entries built in memory.
#ifndef HALVEX_BENCH_FIXTURE_H_
#define HALVEX_BENCH_FIXTURE_H_

#include <cstdint>
#include <string>

#include "tree/dir_tree/dir_tree.h"

struct FixtureSizes {
  int Directories;    // of the drive tree, besides its root
  int TreeFiles;      // spread over those directories
  int BigDirFiles;    // in the one large directory
  int64_t CopyBytes;  // the file that is copied
  int MemoryEntries;  // of the large tree held in memory
  int SmallEntries;   // of the small tree held in memory
  int FlatFiles;      // names without extension, in one directory
  int HugeFlatFiles;  // the same, many more; 0: none
  int Siblings;       // empty directories in one directory
  int DeleteFiles;      // made afresh for each delete
  int ManyDeleteFiles;  // the same, many more
  std::string RealSource;  // copied once as a real-shaped tree
};

/// The sizes of a real run, and the tiny ones that only show the benchmark works.
FixtureSizes FullSizes();
FixtureSizes TinySizes();

/// Where the fixture lives below the scratch directory.
struct FixturePaths {
  std::string Tree;     // the drive tree
  std::string Files;    // holds Big
  std::string Big;      // the directory of many files
  std::string Copy;     // holds the source file and the target directory
  std::string Source;   // the file that is copied
  std::string Target;   // the directory copies go to
  std::string Real;     // the copy of RealSource
  std::string Flat;     // holds one directory of FlatFiles files
  std::string HugeFlat; // holds one directory of HugeFlatFiles files
  std::string Siblings; // holds the sibling directories
  std::string Delete;   // holds the directory of files to delete
};
FixturePaths PathsIn(const std::string& scratch);

/// Writes the fixture below scratch unless the same one is already there.
/// Returns false with a message when the disk refuses.
bool MakeFixture(const std::string& scratch, const FixtureSizes& sizes, std::string* error);

/// Makes count empty files in a new directory dir, the same ones each time.
bool MakeDeleteFiles(const std::string& dir, int count, std::string* error);

/// A tree of `entries` entries (the root included) linked in memory, shaped
/// like a drive's: random parents up to depth 12, names of 1 to 8 characters,
/// each sibling list in name order, with the subtree sizes a scan keeps.
DirEntry* MemoryTree(int entries);

#endif  // HALVEX_BENCH_FIXTURE_H_
