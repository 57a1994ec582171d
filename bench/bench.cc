// The benchmark: halvex's drive scan, keys of the tree browser, the opening
// of a large directory, the copy routine, memory and terminal output, each set
// beside a reference tool measured in the same run. bench/run.sh builds and
// runs it; `halvex_bench --tiny` runs every measurement once on tiny material.
//
//   halvex_bench [--tiny] [--cold] [--runs N] [--only scan|keys|files|copy] SCRATCH
//
// SCRATCH holds the material (made on the first run, kept for the next ones).
// --cold adds the scan with the page cache dropped before every run (root).
// The memory of a tree is measured in a fresh process, `--memory SCRATCH`.
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "bench/fixture.h"
#include "bench/pty_terminal.h"
#include "files/file_list/file_list.h"
#include "files/file_panel/file_panel.h"
#include "ops/copy_move/copy_move.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/disk/disk.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"
#include "platform/console/seams.h"
#include "platform/runtime/run_time_error.h"
#include "platform/short_names/short_names.h"
#include "platform/terminal/terminal.h"
#include "screen/window_stack/window_stack.h"
#include "shell/program/program.h"
#include "shell/status_line/status_line.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_browser/tree_browser.h"
#include "tree/tree_view/tree_view.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string Scratch;
  bool Memory = false;
  bool Tiny = false;
  bool Cold = false;
  int Runs = 5;
  std::string Only;  // one measurement: scan, keys, files or copy
};

// ---- Measuring.

double SecondsOf(const std::function<void()>& work) {
  Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Runs a shell command with its output thrown away; its wall time, or -1 when it failed.
double SecondsOfCommand(const std::string& command) {
  int status = 0;
  double s = SecondsOf([&] { status = std::system((command + " >/dev/null 2>&1").c_str()); });
  return status == 0 ? s : -1;
}

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool DropCaches() {
  sync();
  std::ofstream out("/proc/sys/vm/drop_caches");
  out << "3\n";
  out.close();
  return static_cast<bool>(out);
}

int64_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  int64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// ---- The report: one line per measurement.

struct Line {
  std::string What, Halvex, Reference, Ratio, Target;
};
std::vector<Line> report;
std::string scratch;

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Time(double seconds) {
  if (seconds < 0) return "failed";
  if (seconds < 1e-3) return Format("%.1f us", seconds * 1e6);
  if (seconds < 1) return Format("%.2f ms", seconds * 1e3);
  return Format("%.3f s", seconds);
}

void Compare(const std::string& what, double halvex, const std::string& refName, double ref,
             const std::string& target) {
  std::string ratio = halvex > 0 && ref > 0 ? Format("%.2f", halvex / ref) : "-";
  report.push_back({what, Time(halvex), refName + " " + Time(ref), ratio, target});
}

void PrintReport() {
  std::printf("%-40s %-12s %-32s %-6s %s\n", "measurement", "halvex", "reference", "ratio",
              "target");
  for (const Line& l : report)
    std::printf("%-40s %-12s %-32s %-6s %s\n", l.What.c_str(), l.Halvex.c_str(),
                l.Reference.c_str(), l.Ratio.c_str(), l.Target.c_str());
}

// The value of the first "key : value" line of a file, or its first line
// when key is empty.
std::string LineOf(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (key.empty()) return line;
    size_t colon = line.find(':');
    if (line.rfind(key, 0) == 0 && colon != std::string::npos) return line.substr(colon + 2);
  }
  return "unknown";
}

// The filesystem type of the longest mount point that holds path.
std::string FilesystemOf(const std::string& path) {
  std::string canonical = std::filesystem::canonical(path).string(), best, type = "unknown";
  std::ifstream in("/proc/mounts");
  for (std::string device, point, fs, rest; in >> device >> point >> fs && std::getline(in, rest);)
    if (canonical.rfind(point, 0) == 0 && point.size() >= best.size()) best = point, type = fs;
  return type;
}

void PrintMachine(const Options& o) {
  char date[32];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("halvex benchmark, %s\n", date);
  std::printf("machine: %s, %ld cores, %.0f GiB, kernel %s, scratch on %s\n",
              LineOf("/proc/cpuinfo", "model name").c_str(), sysconf(_SC_NPROCESSORS_ONLN),
              static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / (1 << 30),
              LineOf("/proc/sys/kernel/osrelease", "").c_str(), FilesystemOf(o.Scratch).c_str());
}

// ---- The drives: C the tree, D the large directory's parent, E the copy's.

void MapFixtureDrives(const FixturePaths& p) {
  ResetDrives();
  std::string error;
  if (!MapDrives({{'C', p.Tree}, {'D', p.Files}, {'E', p.Copy}}, &error))
    throw std::runtime_error(error);
  StartDrives();
  ChangeDir("C:\\");
  CheckIo();
}

// The tree of the current drive, built as start-up builds it.
DirEntry* ReadDrive() {
  DirEntry* root = NewRootEntry();
  ScanTree("", root);
  SortTree(root->FirstChild);
  return root;
}

int64_t CountEntries(const DirEntry* root) {
  int64_t n = 0;
  std::vector<const DirEntry*> pending{root};
  while (!pending.empty()) {
    const DirEntry* e = pending.back();
    pending.pop_back();
    for (; e; e = e->Next, ++n)
      if (e->FirstChild) pending.push_back(e->FirstChild);
  }
  return n;
}

// ---- Drive scan and memory.

// In a process of its own (--memory): the resident memory that the tree of
// drive C adds, and the part of it the 8.3 name tables hold, per entry. The
// threads that read ahead are started first: they are the process's, not
// the tree's.
int PrintMemory(const FixturePaths& p) {
  MapFixtureDrives(p);
  ReadSubdirectoriesAhead(true);
  ReadSubdirectoriesAhead(false);
  int64_t before = ResidentBytes();
  DirEntry* root = ReadDrive();
  int64_t after = ResidentBytes();
  double entries = static_cast<double>(CountEntries(root));
  std::printf("%.0f %.0f\n", static_cast<double>(after - before) / entries,
              static_cast<double>(ShortNameBytes()) / entries);
  DisposeTree(root);
  return 0;
}

Line MemoryLine() {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = Quoted(self) + " --memory " + Quoted(scratch);
  FILE* child = popen(command.c_str(), "r");
  double total = -1, names = -1;
  if (child) {
    if (std::fscanf(child, "%lf %lf", &total, &names) != 2) total = -1;
    pclose(child);
  }
  if (total < 0) return {"memory per tree entry (resident)", "failed", "", "-", "<= 200 B"};
  return {"memory per tree entry (resident)", Format("%.0f B", total),
          Format("8.3 tables %.0f B of it", names), "-", "<= 200 B"};
}

void MeasureScan(const Options& o, const FixturePaths& p) {
  const std::string find = "find " + Quoted(p.Tree) + " -type d -name '*.*' -prune -o -type d -print";
  const std::string fd = "fdfind --no-ignore --type d --exclude '*.*' . " + Quoted(p.Tree);

  report.push_back(MemoryLine());
  SecondsOfCommand(find);  // warms the cache as the first scan did
  std::vector<double> halvex, reference;
  int64_t entries = 0;
  for (int i = 0; i < o.Runs; ++i) {
    MapFixtureDrives(p);
    halvex.push_back(SecondsOf([&] {
      DirEntry* root = ReadDrive();
      entries = CountEntries(root);
      DisposeTree(root);
    }));
    reference.push_back(SecondsOfCommand(find));
  }
  Compare("drive scan, warm (" + std::to_string(entries) + " entries)", Median(halvex),
          "find, pruned", Median(reference), "<= 0.70 (0.50)");

  if (!o.Cold) return;
  if (!HaveCommand("fdfind") || !DropCaches()) {
    report.push_back({"drive scan, cold", "-", "fdfind or dropping caches missing", "-", "<= 1.00"});
    return;
  }
  halvex.clear();
  reference.clear();
  for (int i = 0; i < std::min(o.Runs, 3); ++i) {
    MapFixtureDrives(p);
    DropCaches();
    halvex.push_back(SecondsOf([&] { DisposeTree(ReadDrive()); }));
    DropCaches();
    reference.push_back(SecondsOfCommand(fd));
  }
  Compare("drive scan, cold", Median(halvex), "fdfind", Median(reference), "<= 1.00");
}

// ---- Keys of the tree browser, drawn into a pseudo terminal.

constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr uint8_t kDown = 80, kPgUp = 73, kPgDn = 81;

// What one key changed on the screen and what reached the terminal for it.
struct KeyCost {
  uint64_t Bytes = 0;
  int Cells = 0;     // cells whose character or attribute changed
  int Runs = 0;      // runs of changed cells on a row
  int Colours = 0;   // changes of attribute from one changed cell to the next
  int GlyphBytes = 0;
};

// The bytes a terminal needs at least for the changes: each glyph in UTF-8,
// a cursor move to each run, and a colour change where the attribute changes.
uint64_t LeastBytes(const KeyCost& c) {
  constexpr int kCursorMove = 8, kColourChange = 10;
  return static_cast<uint64_t>(c.GlyphBytes + kCursorMove * (c.Runs + 1) + kColourChange * c.Colours);
}

int Utf8Length(uint8_t code) {
  uint32_t u = kCp437ToUnicode[code];
  return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

KeyCost Difference(const Cell (&before)[kScreenRows][kScreenColumns]) {
  KeyCost c;
  int lastAttr = -1;
  for (int y = 0; y < kScreenRows; ++y) {
    bool inRun = false;
    for (int x = 0; x < kScreenColumns; ++x) {
      const Cell& now = ScreenBuffer[y][x];
      bool changed = !(now == before[y][x]);
      if (changed) {
        ++c.Cells;
        c.GlyphBytes += Utf8Length(now.Char);
        if (!inRun) ++c.Runs;
        if (now.Attr != lastAttr) ++c.Colours;
        lastAttr = now.Attr;
      }
      inRun = changed;
    }
  }
  return c;
}

struct KeyStep {
  std::vector<uint8_t> Codes;
  std::string Label;  // empty: not measured
};

// Gives the steps one at a time; the time of a measured step runs from the
// moment its key is handed over to the moment the browser asks for the next,
// which is after the screen has been sent to the terminal.
struct ScriptedKeys final : KeyboardEnd {
  std::vector<KeyStep> Steps;
  size_t Next = 0;
  std::string Measuring;
  Clock::time_point Start;
  uint64_t BytesAtStart = 0;
  Cell Before[kScreenRows][kScreenColumns];
  std::map<std::string, std::vector<double>> Times;
  std::map<std::string, KeyCost> Costs;

  void WaitKey(std::deque<uint8_t>& codes, bool*) override {
    Clock::time_point now = Clock::now();
    if (!Measuring.empty()) {
      Times[Measuring].push_back(std::chrono::duration<double>(now - Start).count());
      KeyCost cost = Difference(Before);
      cost.Bytes = PtyBytesReceived() - BytesAtStart;
      Costs[Measuring] = cost;
    }
    if (Next == Steps.size()) {
      Measuring.clear();
      codes.push_back(kEsc);
      return;
    }
    const KeyStep& step = Steps[Next++];
    Measuring = step.Label;
    if (!Measuring.empty()) {
      BytesAtStart = PtyBytesReceived();
      std::memcpy(Before, ScreenBuffer, sizeof Before);
    }
    codes.insert(codes.end(), step.Codes.begin(), step.Codes.end());
    Start = Clock::now();
  }
  void PollKeys(std::deque<uint8_t>&, bool*) override {}
};

// Each round starts from the top: the first Down moves the cursor from row 2
// to 3; eight more bring it to row 11, where Down scrolls; then PgDn.
std::vector<KeyStep> BrowserScript(int rounds) {
  std::vector<KeyStep> steps;
  for (int r = 0; r < rounds; ++r) {
    steps.push_back({{0, kPgUp}, ""});
    steps.push_back({{0, kDown}, "Down"});
    for (int i = 0; i < 8; ++i) steps.push_back({{0, kDown}, ""});
    steps.push_back({{0, kDown}, "Down, scrolling"});
    steps.push_back({{0, kPgDn}, "PgDn"});
  }
  return steps;
}

// The browser over the tree, with the start-up's windows, until the script ends.
void Browse(DirEntry* tree, ScriptedKeys& keys) {
  InstallEnds(&keys, TerminalScreen(), nullptr, nullptr);
  InitConsole();
  InitWindows();
  OpenWindow(3, 3, 78, 23);
  FillWindow(13);
  OpenWindow(11, 11, 71, 21);
  FillWindow(1);
  OpenWindow(10, 10, 70, 20);
  FillWindow(3);
  DiskFreeBytes = 123456789;
  CurrentDrive = "C";
  TreeRoot = tree;
  BrowseTree();
  TreeRoot = nullptr;
  ReleaseWindows();
  InstallEnds(nullptr, nullptr, nullptr, nullptr);
}

void MeasureKeys(const Options& o, const FixtureSizes& sizes) {
  std::string error;
  if (!OpenPtyTerminal(&error)) {
    report.push_back({"tree browser keys", "-", error, "-", "<= 2.00"});
    return;
  }
  DirEntry* small = MemoryTree(sizes.SmallEntries);
  DirEntry* large = MemoryTree(sizes.MemoryEntries);
  ScriptedKeys onSmall, onLarge;
  onSmall.Steps = onLarge.Steps = BrowserScript(o.Tiny ? 2 : 15);
  Browse(small, onSmall);
  Browse(large, onLarge);
  ClosePtyTerminal();
  DisposeTree(small);
  DisposeTree(large);

  std::string big = std::to_string(sizes.MemoryEntries), few = std::to_string(sizes.SmallEntries);
  for (const char* key : {"Down", "Down, scrolling", "PgDn"})
    Compare(std::string(key) + " key, " + big + " entries", Median(onLarge.Times[key]),
            "the same, " + few, Median(onSmall.Times[key]), "<= 2.00");
  for (const char* key : {"Down", "Down, scrolling"}) {
    const KeyCost& c = onLarge.Costs[key];
    report.push_back({std::string("terminal bytes, one ") + key + " key",
                      std::to_string(c.Bytes) + " B",
                      std::to_string(c.Cells) + " cells changed, least " +
                          std::to_string(LeastBytes(c)) + " B",
                      Format("%.2f", static_cast<double>(c.Bytes) / LeastBytes(c)),
                      "<= changed cells + moves"});
  }
}

// ---- Opening the large directory.

void OpenPanel(const DirEntry* directory) {
  FileList = nullptr;
  BuildFileList(directory);
  InitWindows();
  OpenWindow(51, 6, 80, 24);
  FillWindow(7);
  OpenWindow(50, 5, 79, 23);
  FillWindow(1);
  FileCursor = FileList;
  FileTopEntry = FileBottomEntry = EntryMark{};
  FileRow = 2;
  DrawFileList(FileList, kHighlightPass);
}

void MeasureFileList(const Options& o, const FixturePaths& p, const FixtureSizes& sizes) {
  const std::string ls = "ls -l " + Quoted(p.Big);
  DirEntry* directory = NewDirEntry();
  directory->Path = "\\BIG";
  directory->Name = "BIG";
  InitConsole();
  SecondsOfCommand(ls);
  std::vector<double> halvex, reference;
  for (int i = 0; i < o.Runs; ++i) {
    MapFixtureDrives(p);
    ChangeDir("D:\\");
    CheckIo();
    halvex.push_back(SecondsOf([&] { OpenPanel(directory); }));
    DisposeTree(FileList);
    FileList = FileCursor = nullptr;
    ReleaseWindows();
    reference.push_back(SecondsOfCommand(ls));
  }
  DisposeTree(directory);
  Compare("open a " + std::to_string(sizes.BigDirFiles) + "-file directory", Median(halvex),
          "ls -l", Median(reference), "<= 0.50");
}

// ---- Copying the large file.

// The keys of one copy: drive E in the drive prompt, then Down to OUT and
// Enter in the chooser. No key waits while the files are copied.
struct CopyKeys final : KeyboardEnd {
  std::deque<uint8_t> Codes{'E', 0, kDown, kEnter};
  void WaitKey(std::deque<uint8_t>& codes, bool*) override {
    codes.push_back(Codes.empty() ? kEsc : Codes.front());
    if (!Codes.empty()) Codes.pop_front();
  }
  void PollKeys(std::deque<uint8_t>&, bool*) override {}
};

// Copies the source file with the copy routine, as the file panel's C does
// with the file marked: the drive prompt, the chooser over drive E, then the
// block loop into a temporary that takes the name when whole.
void CopyThroughPanel(int64_t bytes) {
  CopyKeys keys;
  InstallEnds(&keys, nullptr, nullptr, nullptr);
  InitConsole();
  InitWindows();
  DirEntry* list = NewDirEntry();
  list->Name = "SRC.BIN";
  list->Path = "\\SRC.BIN";
  list->Size = bytes;
  list->Marked = 1;
  CopyMarkedFiles(list, kCopy);
  bool copied = list->Marked == 0;
  DisposeTree(list);
  ReleaseWindows();
  InstallEnds(nullptr, nullptr, nullptr, nullptr);
  if (!copied) throw std::runtime_error("the copy routine did not copy SRC.BIN");
}

void MeasureCopy(const Options& o, const FixturePaths& p, const FixtureSizes& sizes) {
  // The copy keeps the source's name, so each tool writes a new file there.
  const std::string target = p.Target + "/src.bin";
  const std::string dd = "dd bs=7808 if=" + Quoted(p.Source) + " of=" + Quoted(target);
  const std::string cp = "cp " + Quoted(p.Source) + " " + Quoted(target);
  std::vector<double> halvex, viaDd, viaCp;
  MapFixtureDrives(p);
  ChangeDir("E:\\");
  CheckIo();
  SecondsOfCommand("cat " + Quoted(p.Source));  // into the page cache
  // Each copy starts with nothing left to write back from the one before.
  auto afresh = [&] {
    std::filesystem::remove(target);
    sync();
  };
  for (int i = 0; i < o.Runs; ++i) {
    halvex.push_back(SecondsOf([&] { CopyThroughPanel(sizes.CopyBytes); }));
    afresh();
    viaDd.push_back(SecondsOfCommand(dd));
    afresh();
    viaCp.push_back(SecondsOfCommand(cp));
    afresh();
  }
  double mib = static_cast<double>(sizes.CopyBytes) / (1 << 20);
  // The fastest run of each: writing a gigabyte into the page cache of a
  // shared machine takes up to twice as long now and then, for every tool.
  double h = Fastest(halvex), d = Fastest(viaDd), c = Fastest(viaCp);
  report.push_back({Format("copy %.0f MiB, throughput", mib), Format("%.0f MiB/s", mib / h),
                    Format("dd bs=7808 %.0f MiB/s", mib / d), Format("%.2f", d / h), ">= 0.95"});
  report.push_back({"", "", Format("cp %.0f MiB/s", mib / c), Format("%.2f", c / h), "(beside)"});
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--tiny") {
      o->Tiny = true;
    } else if (a == "--memory") {
      o->Memory = true;
    } else if (a == "--cold") {
      o->Cold = true;
    } else if (a == "--only" && i + 1 < argc) {
      o->Only = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      o->Runs = std::max(1, std::atoi(argv[++i]));
    } else if (o->Scratch.empty() && a[0] != '-') {
      o->Scratch = a;
    } else {
      return false;
    }
  }
  return !o->Scratch.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: halvex_bench [--tiny] [--cold] [--runs N] [--only WHAT] SCRATCH\n");
    return 2;
  }
  if (o.Tiny) o.Runs = std::min(o.Runs, 1);
  FixtureSizes sizes = o.Tiny ? TinySizes() : FullSizes();
  std::string error;
  std::filesystem::create_directories(o.Scratch);
  if (!o.Memory && !MakeFixture(o.Scratch, sizes, &error)) {
    std::fprintf(stderr, "halvex_bench: %s\n", error.c_str());
    return 1;
  }
  FixturePaths paths = PathsIn(o.Scratch);
  scratch = o.Scratch;
  try {
    if (o.Memory) return PrintMemory(paths);
    PrintMachine(o);
    auto wanted = [&](const char* name) { return o.Only.empty() || o.Only == name; };
    if (wanted("scan")) MeasureScan(o, paths);
    if (wanted("keys")) MeasureKeys(o, sizes);
    if (wanted("files")) MeasureFileList(o, paths, sizes);
    if (wanted("copy")) MeasureCopy(o, paths, sizes);
  } catch (const ProgramEnd& end) {
    std::fprintf(stderr, "halvex_bench: %s\n", end.Report.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvex_bench: %s\n", e.what());
    return 1;
  }
  PrintReport();
  return 0;
}
