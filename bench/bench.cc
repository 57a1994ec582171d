// The benchmark: halvex's drive scan, keys of the tree browser, the opening
// of a large directory, the copy routine, memory and terminal output, each set
// beside a reference tool measured in the same run. bench/run.sh builds and
// runs it; `halvex_bench --tiny` runs every measurement once on tiny material.
//
//   halvex_bench [--tiny] [--cold] [--runs N] [--cores N]
//                [--only scan|cold|memory|keys|files|delete|copy] SCRATCH
//
// SCRATCH holds the material (made on the first run, kept for the next ones).
// --cold adds the scan with the page cache dropped before every run (root);
// `--only cold` measures that alone (and needs no --cold).
// --cores N pins the benchmark, its threads and every reference it runs to
// the first N processors, as taskset does. Each figure is the median of the
// runs with their least and greatest, each ratio the median of the ratios of
// runs made one after the other. The memory of a tree is measured in a fresh
// process, `--memory LETTER SCRATCH`.
#include <sched.h>
#include <sys/resource.h>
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
#include "ops/delete_files/delete_files.h"
#include "platform/clock/host_clock.h"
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
  char Memory = 0;  // the drive whose tree's memory is measured, in a process of its own
  bool Tiny = false;
  bool Cold = false;
  int Runs = 5;
  int Cores = 0;     // 0: not pinned
  std::string Only;  // one measurement: scan, cold, memory, keys, files, delete or copy
};

// ---- Measuring.

double SecondsOf(const std::function<void()>& work) {
  Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor seconds of this process (every thread) or of its children
// that have been waited for.
double CpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Spread {
  double Min = 0, Median = 0, Max = 0;
};

Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

double Fastest(const std::vector<double>& v) { return SpreadOf(v).Min; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// What a run of a shell command took; wall -1 when it failed.
struct CommandCost {
  double Wall = -1, Cpu = 0;
};

// Runs a shell command with its output thrown away.
CommandCost CostOfCommand(const std::string& command) {
  int status = 0;
  double cpu = CpuSeconds(RUSAGE_CHILDREN);
  double wall = SecondsOf([&] { status = std::system((command + " >/dev/null 2>&1").c_str()); });
  if (status != 0) return {};
  return {wall, CpuSeconds(RUSAGE_CHILDREN) - cpu};
}

double SecondsOfCommand(const std::string& command) { return CostOfCommand(command).Wall; }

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

// The median, then the least and the greatest when they differ.
template <typename Show>
std::string ShowSpread(const Spread& s, Show show) {
  if (s.Min == s.Max) return show(s.Median);
  return show(s.Median) + " (" + show(s.Min) + "-" + show(s.Max) + ")";
}

std::string Ratio(double x) { return Format("%.2f", x); }

// Halvex's runs beside the reference's, each ratio taken within a pair of
// runs made one after the other.
void Compare(const std::string& what, const std::vector<double>& halvex, const std::string& refName,
             const std::vector<double>& ref, const std::string& target) {
  bool failed = halvex.empty() || ref.empty();
  std::vector<double> ratios;
  for (size_t i = 0; i < halvex.size() && i < ref.size(); ++i) {
    failed = failed || halvex[i] < 0 || ref[i] < 0;
    if (ref[i] > 0) ratios.push_back(halvex[i] / ref[i]);
  }
  if (failed) {
    report.push_back({what, "failed", refName, "-", target});
    return;
  }
  report.push_back({what, ShowSpread(SpreadOf(halvex), Time),
                    refName + " " + ShowSpread(SpreadOf(ref), Time),
                    ShowSpread(SpreadOf(ratios), Ratio), target});
}

void PrintReport() {
  std::printf("%-46s %-26s %-42s %-18s %s\n", "measurement", "halvex", "reference", "ratio",
              "target");
  for (const Line& l : report)
    std::printf("%-46s %-26s %-42s %-18s %s\n", l.What.c_str(), l.Halvex.c_str(),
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

// The first n processors this process may use, for it, its threads and
// the commands it runs.
bool PinToCores(int n) {
  cpu_set_t allowed, pinned;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  CPU_ZERO(&pinned);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&pinned) < n; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &pinned);
  return sched_setaffinity(0, sizeof pinned, &pinned) == 0;
}

void PrintMachine(const Options& o) {
  char date[32];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  double load[3] = {};
  getloadavg(load, 3);
  std::string pinned = o.Cores ? ", pinned to " + std::to_string(o.Cores) + " core(s)" : "";
  std::printf("halvex benchmark, %s, load average %.2f %.2f %.2f%s\n", date, load[0], load[1],
              load[2], pinned.c_str());
  std::printf("machine: %s, %ld cores, %.0f GiB, kernel %s, scratch on %s\n",
              LineOf("/proc/cpuinfo", "model name").c_str(), sysconf(_SC_NPROCESSORS_ONLN),
              static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / (1 << 30),
              LineOf("/proc/sys/kernel/osrelease", "").c_str(), FilesystemOf(o.Scratch).c_str());
}

// ---- The drives: C the tree, D the large directory's parent, E the copy's,
// F the copy of a real tree, G and H one directory of files without
// extension, I one of many subdirectories, J the files to delete.

void MapFixtureDrives(const FixturePaths& p) {
  ResetDrives();
  std::string error;
  std::vector<DriveSpec> drives{{'C', p.Tree},  {'D', p.Files},    {'E', p.Copy},
                                {'F', p.Real},  {'G', p.Flat},     {'I', p.Siblings},
                                {'J', p.Delete}};
  if (std::filesystem::exists(p.HugeFlat)) drives.push_back({'H', p.HugeFlat});
  if (!MapDrives(drives, &error)) throw std::runtime_error(error);
  StartDrives();
  ChangeDir("C:\\");
  CheckIo();
}

void ToDrive(char letter) {
  ChangeDir(std::string(1, letter) + ":\\");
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

// ---- Memory.

int64_t StatusKib(const char* key) {
  std::string value = LineOf("/proc/self/status", key);
  return value == "unknown" ? -1 : std::atoll(value.c_str());
}

// In a process of its own (--memory LETTER): the resident memory that the
// tree of the drive adds per entry at the end and at its peak, and the part
// of it the 8.3 name tables hold. The threads that read ahead are started
// first: they are the process's, not the tree's.
int PrintMemory(const FixturePaths& p, char letter) {
  MapFixtureDrives(p);
  ToDrive(letter);
  ReadSubdirectoriesAhead(true);
  ReadSubdirectoriesAhead(false);
  int64_t before = ResidentBytes();
  std::ofstream("/proc/self/clear_refs") << "5\n";  // the peak starts from here
  DirEntry* root = ReadDrive();
  int64_t after = ResidentBytes();
  int64_t peak = StatusKib("VmHWM") * 1024;
  double entries = static_cast<double>(CountEntries(root));
  std::printf("%.0f %.0f %.0f %.0f\n", entries, static_cast<double>(after - before) / entries,
              static_cast<double>(std::max(peak, after) - before) / entries,
              static_cast<double>(ShortNameBytes()) / entries);
  DisposeTree(root);
  return 0;
}

void MeasureMemory(const std::string& what, char letter, const Options& o) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = Quoted(self) + " --memory " + letter + " " + Quoted(o.Scratch);
  std::vector<double> end, peak, names;
  double entries = 0;
  for (int i = 0; i < std::min(o.Runs, 3); ++i) {
    FILE* child = popen(command.c_str(), "r");
    double e, n, k, t;
    if (child && std::fscanf(child, "%lf %lf %lf %lf", &e, &n, &k, &t) == 4) {
      entries = e;
      end.push_back(n);
      peak.push_back(k);
      names.push_back(t);
    }
    if (child) pclose(child);
  }
  std::string label = "memory per entry, " + what + " (" + Format("%.0f", entries) + ")";
  if (end.empty()) {
    report.push_back({label, "failed", "", "-", "<= 160 B"});
    return;
  }
  auto bytes = [](double b) { return Format("%.0f B", b); };
  std::vector<double> ratios;
  for (size_t i = 0; i < end.size(); ++i) ratios.push_back(end[i] > 0 ? peak[i] / end[i] : 0);
  report.push_back({label, ShowSpread(SpreadOf(end), bytes),
                    "8.3 tables " + ShowSpread(SpreadOf(names), bytes), "-", "<= 160 B"});
  report.push_back({"  peak of it", ShowSpread(SpreadOf(peak), bytes), "the end figure",
                    ShowSpread(SpreadOf(ratios), Ratio), "<= 1.50"});
}

void MeasureMemories(const Options& o) {
  MeasureMemory("bench tree", 'C', o);
  MeasureMemory("real tree", 'F', o);
  MeasureMemory("siblings", 'I', o);
}

// ---- Drive scans.

// A reference tool's run over a host directory.
struct Reference {
  std::string Name;
  std::string Command;
};

// find and fdfind reading the directories the scan reads: every directory
// but the hidden ones (their names begin with a dot), which the scan does
// not enter.
std::vector<Reference> PrunedReferences(const std::string& dir, bool withFd) {
  std::vector<Reference> refs{
      {"find, pruned", "find " + Quoted(dir) + " -type d -name '.*' -prune -o -type d -print"}};
  if (withFd && HaveCommand("fdfind"))
    refs.push_back({"fdfind, pruned", "fdfind --no-ignore --type d . " + Quoted(dir)});
  return refs;
}

// One scan of the current drive: its wall and processor seconds.
CommandCost ScanCost(int64_t* entries) {
  double cpu = CpuSeconds(RUSAGE_SELF);
  double wall = SecondsOf([&] {
    DirEntry* root = ReadDrive();
    *entries = CountEntries(root);
    DisposeTree(root);
  });
  return {wall, CpuSeconds(RUSAGE_SELF) - cpu};
}

// The warm scan of a drive beside each reference, runs interleaved; with
// cpu also the processor seconds beside find's.
void MeasureWarmScan(const Options& o, const FixturePaths& p, const std::string& what, char letter,
                     const std::vector<Reference>& refs, bool cpu, const std::string& target) {
  for (const Reference& r : refs) SecondsOfCommand(r.Command);  // warms the cache
  std::vector<double> wall, cpuSeconds;
  std::vector<std::vector<double>> refWall(refs.size()), refCpu(refs.size());
  int64_t entries = 0;
  for (int i = 0; i < o.Runs; ++i) {
    MapFixtureDrives(p);
    ToDrive(letter);
    CommandCost h = ScanCost(&entries);
    wall.push_back(h.Wall);
    cpuSeconds.push_back(h.Cpu);
    for (size_t k = 0; k < refs.size(); ++k) {
      CommandCost c = CostOfCommand(refs[k].Command);
      refWall[k].push_back(c.Wall);
      refCpu[k].push_back(c.Wall < 0 ? -1 : c.Cpu);
    }
  }
  std::string label = "scan, warm, " + what + " (" + std::to_string(entries) + ")";
  for (size_t k = 0; k < refs.size(); ++k)
    Compare(k == 0 ? label : "", wall, refs[k].Name, refWall[k], k == 0 ? target : "<= 1.00");
  if (cpu) Compare("  CPU seconds of it", cpuSeconds, "find's", refCpu[0], "<= 1.30");
}

// A second scan of the same drive, as after a copy, beside the first.
void MeasureSecondScan(const Options& o, const FixturePaths& p, const std::string& what,
                       char letter) {
  std::vector<double> first, second;
  int64_t entries = 0;
  for (int i = 0; i < o.Runs; ++i) {
    MapFixtureDrives(p);
    ToDrive(letter);
    first.push_back(ScanCost(&entries).Wall);
    second.push_back(ScanCost(&entries).Wall);
  }
  Compare("second scan, " + what, second, "the first", first, "<= 0.40");
}

void MeasureColdScan(const Options& o, const FixturePaths& p, const std::string& what,
                     char letter, const std::string& dir) {
  if (!HaveCommand("fdfind") || !DropCaches()) {
    report.push_back(
        {"scan, cold, " + what, "-", "fdfind or dropping caches missing", "-", "<= 0.90"});
    return;
  }
  std::string fd = PrunedReferences(dir, true).back().Command;
  std::vector<double> halvex, reference;
  for (int i = 0; i < std::min(o.Runs, 3); ++i) {
    MapFixtureDrives(p);
    ToDrive(letter);
    DropCaches();
    halvex.push_back(SecondsOf([&] { DisposeTree(ReadDrive()); }));
    DropCaches();
    reference.push_back(SecondsOfCommand(fd));
  }
  Compare("scan, cold, " + what, halvex, "fdfind", reference, "<= 0.90");
}

void MeasureScan(const Options& o, const FixturePaths& p, const FixtureSizes& sizes) {
  std::string target = o.Cores == 1 ? "<= 0.90" : "<= 0.50";
  MeasureWarmScan(o, p, "bench tree", 'C', PrunedReferences(p.Tree, false), true, target);
  MeasureWarmScan(o, p, "real tree", 'F', PrunedReferences(p.Real, true), true, target);
  MeasureWarmScan(o, p, "files " + std::to_string(sizes.FlatFiles), 'G',
                  PrunedReferences(p.Flat, false), false, "<= 0.70");
  if (std::filesystem::exists(p.HugeFlat))
    MeasureWarmScan(o, p, "files " + std::to_string(sizes.HugeFlatFiles), 'H',
                    PrunedReferences(p.HugeFlat, false), false, "<= 0.70");
  MeasureSecondScan(o, p, "bench tree", 'C');
  MeasureSecondScan(o, p, "real tree", 'F');
}

void MeasureColdScans(const Options& o, const FixturePaths& p) {
  MeasureColdScan(o, p, "bench tree", 'C', p.Tree);
  MeasureColdScan(o, p, "real tree", 'F', p.Real);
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
  return static_cast<uint64_t>(c.GlyphBytes + kCursorMove * (c.Runs + 1) +
                               kColourChange * c.Colours);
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
  std::string Label;          // empty: not measured
  std::function<void()> Set = nullptr;  // puts the program where the key is to be typed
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
    if (step.Set) step.Set();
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

// ---- PgDn in the file panel, at the top of a long list and near its end.

// The panel as paging down would have left it, the cursor on the top row
// with `index` entries above it.
void PutFileCursor(int64_t index) {
  FileCursor = FileList;
  for (int64_t i = 0; i < index && FileCursor->Next; ++i) FileCursor = FileCursor->Next;
  FileRow = static_cast<int>(2 - index);
}

// Rounds of a PgDn from the top and one from 150 entries before the end;
// each jump there is a key that does nothing, typed once the panel is put.
std::vector<KeyStep> PanelScript(int rounds, int64_t files) {
  constexpr uint8_t kNothing = 'x';
  std::vector<KeyStep> steps;
  for (int r = 0; r < rounds; ++r) {
    steps.push_back({{kNothing}, "", [] { PutFileCursor(0); }});
    steps.push_back({{0, kPgDn}, "top"});
    steps.push_back(
        {{kNothing}, "", [files] { PutFileCursor(std::max<int64_t>(0, files - 150)); }});
    steps.push_back({{0, kPgDn}, "end"});
  }
  return steps;
}

void MeasurePanelKeys(const Options& o, const std::string& what, char letter, int64_t files) {
  ToDrive(letter);
  ScriptedKeys keys;
  keys.Steps = PanelScript(o.Tiny ? 2 : 15, files);
  InstallEnds(&keys, TerminalScreen(), nullptr, nullptr);
  InitConsole();
  InitWindows();
  DirEntry* directory = NewDirEntry("\\D");
  directory->Name = "D";
  BrowseFiles(directory);
  DisposeTree(directory);
  ReleaseWindows();
  InstallEnds(nullptr, nullptr, nullptr, nullptr);
  Compare("PgDn near the end of " + what, keys.Times["end"], "at its top", keys.Times["top"],
          "<= 1.50");
}

void MeasureKeys(const Options& o, const FixturePaths& p, const FixtureSizes& sizes) {
  std::string error;
  if (!OpenPtyTerminal(&error)) {
    report.push_back({"keys", "-", error, "-", "<= 2.00"});
    return;
  }
  MapFixtureDrives(p);
  MeasurePanelKeys(o, std::to_string(sizes.FlatFiles) + " files", 'G', sizes.FlatFiles);
  if (std::filesystem::exists(p.HugeFlat))
    MeasurePanelKeys(o, std::to_string(sizes.HugeFlatFiles) + " files", 'H', sizes.HugeFlatFiles);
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
    Compare(std::string(key) + " key, " + big + " entries", onLarge.Times[key],
            "the same, " + few, onSmall.Times[key], "<= 2.00");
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
  DirEntry* directory = NewDirEntry("\\BIG");
  directory->Name = "BIG";
  InitConsole();
  SecondsOfCommand(ls);
  std::vector<double> halvex, reference;
  for (int i = 0; i < o.Runs; ++i) {
    MapFixtureDrives(p);
    ToDrive('D');
    halvex.push_back(SecondsOf([&] { OpenPanel(directory); }));
    DisposeTree(FileList);
    FileList = FileCursor = nullptr;
    ReleaseWindows();
    reference.push_back(SecondsOfCommand(ls));
  }
  DisposeTree(directory);
  Compare("open a " + std::to_string(sizes.BigDirFiles) + "-file directory", halvex, "ls -l",
          reference, "<= 0.50");
}

// ---- Deleting many marked files.

// Answers the delete's question with Y, and notes when: a delete's seconds
// start there. With a terminal, the walk looks for keys typed on it as the
// program's does (none is typed).
struct DeleteKeys final : KeyboardEnd {
  bool OnTerminal = false;
  bool Answered = false;
  Clock::time_point Answer;
  void WaitKey(std::deque<uint8_t>& codes, bool*) override {
    codes.push_back(Answered ? kEsc : 'Y');
    if (!Answered) Answer = Clock::now();
    Answered = true;
  }
  void PollKeys(std::deque<uint8_t>& codes, bool* breakKey) override {
    if (OnTerminal) TerminalKeyboard()->PollKeys(codes, breakKey);
  }
};

// The files of J:\D listed and marked as the panel's K marks them, then the
// panel's D, its progress line drawn into the pseudo terminal or only into
// the screen: the seconds from the answer to the return, the last file
// gone; -1 when a file is left.
double DeleteThroughPanel(bool onTerminal) {
  DeleteKeys keys;
  keys.OnTerminal = onTerminal;
  // The program's own clock: the walk paces its drawing by it.
  InstallEnds(&keys, onTerminal ? TerminalScreen() : nullptr, nullptr, HostClock());
  InitConsole();
  InitWindows();
  ToDrive('J');
  DirEntry* directory = NewDirEntry("\\D");
  FileList = nullptr;
  BuildFileList(directory);
  ToggleAllMarks(FileList);
  DeleteMarkedFiles(FileList);
  double seconds = std::chrono::duration<double>(Clock::now() - keys.Answer).count();
  bool deleted = FileList == nullptr;
  DisposeTree(FileList);
  FileList = nullptr;
  DisposeTree(directory);
  ReleaseWindows();
  InstallEnds(nullptr, nullptr, nullptr, nullptr);
  return deleted ? seconds : -1;
}

// Nothing of the files is left: the references remove the directory too
// (one call more than the files), halvex leaves it empty.
bool Emptied(const std::string& dir) {
  std::error_code ec;
  return !std::filesystem::exists(dir, ec) || std::filesystem::is_empty(dir, ec);
}

// Halvex (without a terminal and with one), rm -r and find -delete each
// delete the same files, made afresh and synced before each, taking turns
// at going first.
void MeasureDelete(const Options& o, const FixturePaths& p, int files) {
  const std::string dir = p.Delete + "/d";
  auto halvex = [&](bool onTerminal) {
    MapFixtureDrives(p);
    return DeleteThroughPanel(onTerminal);
  };
  std::vector<std::function<double()>> deletes{
      [&] { return halvex(false); }, [&] { return halvex(true); },
      [&] { return SecondsOfCommand("rm -r " + Quoted(dir)); },
      [&] { return SecondsOfCommand("find " + Quoted(dir) + " -delete"); }};
  std::vector<std::vector<double>> seconds(deletes.size());
  std::string error;
  for (int i = 0; i < o.Runs; ++i)
    for (size_t k = 0; k < deletes.size(); ++k) {
      size_t which = (i + k) % deletes.size();
      if (!MakeDeleteFiles(dir, files, &error)) throw std::runtime_error(error);
      sync();
      double s = deletes[which]();
      seconds[which].push_back(Emptied(dir) ? s : -1);
    }
  std::string label = "delete " + std::to_string(files) + " marked files";
  Compare(label, seconds[0], "rm -r", seconds[2], "<= 1.30");
  Compare("", seconds[0], "find -delete", seconds[3], "<= 1.30");
  Compare("  drawn into a terminal", seconds[1], "rm -r", seconds[2], "<= 1.30");
  Compare("", seconds[1], "find -delete", seconds[3], "<= 1.30");
}

void MeasureDeletes(const Options& o, const FixturePaths& p, const FixtureSizes& sizes) {
  std::string error;
  if (!OpenPtyTerminal(&error)) {
    report.push_back({"delete", "failed", error, "-", "<= 1.30"});
    return;
  }
  MeasureDelete(o, p, sizes.DeleteFiles);
  MeasureDelete(o, p, sizes.ManyDeleteFiles);
  ClosePtyTerminal();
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
  DirEntry* list = NewDirEntry("\\SRC.BIN");
  list->Name = "SRC.BIN";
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
    } else if (a == "--memory" && i + 1 < argc) {
      o->Memory = argv[++i][0];
    } else if (a == "--cores" && i + 1 < argc) {
      o->Cores = std::max(1, std::atoi(argv[++i]));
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
    std::fprintf(stderr,
                 "usage: halvex_bench [--tiny] [--cold] [--runs N] [--cores N] [--only WHAT] "
                 "SCRATCH\n");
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
    if (o.Memory) return PrintMemory(paths, o.Memory);
    if (o.Cores && !PinToCores(o.Cores)) throw std::runtime_error("cannot pin to the cores");
    PrintMachine(o);
    auto wanted = [&](const char* name) { return o.Only.empty() || o.Only == name; };
    if (wanted("scan")) MeasureScan(o, paths, sizes);
    if ((o.Cold && wanted("scan")) || o.Only == "cold") MeasureColdScans(o, paths);
    if (wanted("memory")) MeasureMemories(o);
    if (wanted("keys")) MeasureKeys(o, paths, sizes);
    if (wanted("files")) MeasureFileList(o, paths, sizes);
    if (wanted("delete")) MeasureDeletes(o, paths, sizes);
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
