#include "tests/key_fuzz.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "files/file_list/file_list.h"
#include "files/file_panel/file_panel.h"
#include "ops/copy_move/copy_move.h"
#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"
#include "screen/window_stack/window_stack.h"
#include "tests/scenario.h"
#include "tree/chooser/chooser.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace fs = std::filesystem;

namespace {

// ---- the text form of a script ----

struct NamedKey {
  const char* Name;
  FuzzKey Key;
};

FuzzKey Plain(uint8_t code) { return FuzzKey{{code}}; }
FuzzKey Extended(uint8_t scanCode) { return FuzzKey{{0, scanCode}}; }

const std::vector<NamedKey>& KeyNames() {
  static const std::vector<NamedKey> names = [] {
    std::vector<NamedKey> n = {
        {"Enter", Plain(13)},       {"Esc", Plain(27)},          {"Backspace", Plain(8)},
        {"Tab", Plain(9)},          {"Space", Plain(32)},        {"Up", Extended(72)},
        {"Down", Extended(80)},     {"Left", Extended(75)},      {"Right", Extended(77)},
        {"PgUp", Extended(73)},     {"PgDn", Extended(81)},      {"Home", Extended(71)},
        {"End", Extended(79)},      {"Ins", Extended(82)},       {"Del", Extended(83)},
        {"F11", Extended(133)},     {"F12", Extended(134)},      {"Break", FuzzKey{{}, true}},
        {"Vanish", FuzzKey{{}, false, false, DiskChange::Vanish}},
        {"Swap", FuzzKey{{}, false, false, DiskChange::Swap}},
    };
    static const char* f[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    for (int i = 0; i < 10; ++i) n.push_back({f[i], Extended(static_cast<uint8_t>(59 + i))});
    static std::array<std::string, 26> ctrl;
    for (int i = 0; i < 26; ++i) {
      ctrl[i] = std::string("^") + static_cast<char>('A' + i);
      n.push_back({ctrl[i].c_str(), Plain(static_cast<uint8_t>(i + 1))});
    }
    return n;
  }();
  return names;
}

bool IsSingleCharToken(uint8_t c) { return c > 32 && c < 127 && c != '#' && c != '"'; }

uint8_t ParseCode(std::string_view digits, std::string_view token) {
  int value = 0;
  if (digits.empty() || digits.size() > 3)
    throw std::invalid_argument("bad key " + std::string(token));
  for (char d : digits) {
    if (d < '0' || d > '9') throw std::invalid_argument("bad key " + std::string(token));
    value = value * 10 + (d - '0');
  }
  if (value > 255) throw std::invalid_argument("bad key " + std::string(token));
  return static_cast<uint8_t>(value);
}

FuzzKey ParseToken(std::string_view token) {
  if (token.size() == 1 && IsSingleCharToken(static_cast<uint8_t>(token[0])))
    return Plain(static_cast<uint8_t>(token[0]));
  for (const NamedKey& n : KeyNames())
    if (token == n.Name) return n.Key;
  if (token.starts_with("Ext:")) return Extended(ParseCode(token.substr(4), token));
  if (token.starts_with("Key:")) {
    uint8_t code = ParseCode(token.substr(4), token);
    if (code == 0) throw std::invalid_argument("Key:0 is the start of an extended key, no key");
    return Plain(code);
  }
  throw std::invalid_argument("unknown key " + std::string(token));
}

std::string KeyName(const FuzzKey& key) {
  for (const NamedKey& n : KeyNames())
    if (n.Key.Codes == key.Codes && n.Key.Break == key.Break && n.Key.Change == key.Change)
      return n.Name;
  if (key.Codes.size() == 2) return "Ext:" + std::to_string(key.Codes[1]);
  if (IsSingleCharToken(key.Codes[0])) return std::string(1, static_cast<char>(key.Codes[0]));
  return "Key:" + std::to_string(key.Codes[0]);
}

// ---- random keys ----

template <typename List>
uint8_t Pick(std::mt19937_64& rng, const List& from) {
  return static_cast<uint8_t>(from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)]);
}

FuzzKey RandomKeyOnly(std::mt19937_64& rng) {
  static const std::string_view commands = "OCRMDKHPIQocrmdkhpiqYNyn";
  static const std::string_view drives = "ABCDEFZcdez09";
  static const std::string_view nameChars = "abwxAB1_.\\*? -~";
  static const std::vector<uint8_t> ctrl = {1, 3, 4, 6, 8, 9, 10, 13, 19, 26, 27, 28, 127};
  static const std::vector<uint8_t> scans = {72, 80, 75, 77, 73, 81, 71, 79, 82, 83, 59, 60,
                                             67, 68, 99, 100, 109, 111, 114, 27, 13, 133, 134};
  int kind = std::uniform_int_distribution<int>(0, 99)(rng);
  auto any = [&] { return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng)); };
  // A code of 0 always starts an extended key: no key gives it alone.
  auto anyKey = [&] {
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng));
  };
  if (kind < 34) return Plain(Pick(rng, commands));
  if (kind < 50) return Plain(kind % 2 ? 13 : 27);
  if (kind < 68) return Extended(Pick(rng, scans));
  if (kind < 71) return Extended(any());
  if (kind < 79) return Plain(Pick(rng, drives));
  if (kind < 87) return Plain(Pick(rng, nameChars));
  if (kind < 95) return Plain(Pick(rng, ctrl));
  if (kind < 99) return Plain(anyKey());
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: return FuzzKey{{}, true};
    case 1: case 2: return FuzzKey{{}, false, false, DiskChange::Vanish};
    case 3: return FuzzKey{{}, false, false, DiskChange::Swap};
    default: return Plain(anyKey());
  }
}

// Now and then a key is typed ahead, while the program works.
FuzzKey RandomKey(std::mt19937_64& rng) {
  FuzzKey key = RandomKeyOnly(rng);
  key.Ahead = key.IsKey() && std::uniform_int_distribution<int>(0, 19)(rng) == 0;
  return key;
}

// ---- the fixture ----

// Two drives: C with more directories than the tree window shows, a level
// deep enough for names to run past the window's edge, paths at the length
// limit, files of every kind of size (empty, one block and more, nine
// digits) and more than the file panel shows, a directory with an extension,
// a lower-case and a hidden name; D small, with little free space, so that
// copies to it can run out.
void MakeFixture(Scenario& s) {
  s.MapDrive('C');
  s.MapDrive('D');
  const TempDir& r = s.Root();
  r.WriteFile("drive_C/README.TXT", "halvex fuzz fixture\n");
  r.WriteFile("drive_C/BIG.BIN", std::string(9000, 'b'));
  r.WriteFile("drive_C/.profile", "hidden");
  r.WriteFile("drive_C/DOS/A.TXT", "alpha\n");
  r.WriteFile("drive_C/DOS/B.COM", std::string(300, 'c'));
  r.WriteFile("drive_C/DOS/ZERO.DAT", "");
  r.MakeDirs("drive_C/DOS/WORK");
  r.WriteFile("drive_C/GAMES/PONG.EXE", std::string(100, 'p'));
  r.MakeDirs("drive_C/GAMES/X/Y");
  r.MakeDirs("drive_C/EMPTY");
  r.MakeDirs("drive_C/OLD.DIR");
  r.MakeDirs("drive_C/notes");
  for (const char* dir : {"SRC/LIB", "SRC/APP/UI", "SRC/DOC", "TMP", "BIN"})
    r.MakeDirs(std::string("drive_C/") + dir);
  for (int i = 1; i <= 21; ++i)
    r.WriteFile("drive_C/SRC/F" + std::to_string(i) + ".C", std::string(i * 50, 's'));
  r.WriteFile("drive_C/SRC/HUGE.BIN", "");
  fs::resize_file(r / "drive_C/SRC/HUGE.BIN", 123456789);  // sparse
  r.MakeDirs("drive_C/DEEP/A/B/C/D/E/F/G/H/I/J/K/L/M/N/LONGLEAF");
  // \PATHLIMI...\X is 65 characters; YY would pass the limit of 67.
  r.MakeDirs("drive_C/PATHLIMI/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/X/YY");
  // In a 60-character directory a file whose path is cut to 67 characters,
  // and the file that the cut path names.
  std::string sixty = "drive_C/PATHLIMI/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDE/";
  r.WriteFile(sixty + "LONGNAME.TXT", "long");
  r.WriteFile(sixty + "LONGNA", "decoy");
  r.WriteFile("drive_D/D1.TXT", "drive d file");
  r.MakeDirs("drive_D/BACKUP/OLD");
  SetFreeSpaceSource([](char letter) -> int64_t { return letter == 'D' ? 6000 : 1000000; });
}

// ---- the screens that read keys ----

struct KeyScreen {
  const char* Name;
  ConsoleWindow Window;
  std::vector<int> Depths;  // window depths at which it may read a key
  int LoopHz;               // the key tone of a key loop, 0 for a prompt
};

const std::vector<KeyScreen>& KeyScreens() {
  static const std::vector<KeyScreen> screens = {
      {"title screen", {3, 3, 78, 23}, {1}, 0},
      {"tree browser", {10, 10, 70, 20}, {3}, 2000},
      {"make or remove prompt", {14, 9, 54, 11}, {4}, 0},
      {"drive prompt", {14, 9, 54, 9}, {4, 6}, 0},
      {"error box", {5, 3, 39, 7}, {4, 5, 7}, 0},
      {"file panel", {50, 5, 79, 23}, {5}, 3000},
      {"delete question", {5, 5, 50, 5}, {6}, 0},
      {"destination chooser", {5, 5, 65, 15}, {7}, 1000},
      {"disk full box", {10, 9, 21, 11}, {7}, 0},
  };
  return screens;
}

bool SameWindow(const ConsoleWindow& a, const ConsoleWindow& b) {
  return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}

const KeyScreen* ScreenOf(const ConsoleWindow& window) {
  for (const KeyScreen& s : KeyScreens())
    if (SameWindow(s.Window, window)) return &s;
  return nullptr;
}

constexpr int kKeyToneMs = 2;
constexpr int kNeverPolled = 1 << 30;  // KeyWaiting calls before a key not typed ahead shows
constexpr size_t kMaxFaults = 8;
constexpr size_t kMaxEntries = 100000;  // a walk longer than this has met a cycle

bool IsKeyTone(const ToneHeard& t) {
  return t.DurationMs == kKeyToneMs && (t.Hz == 2000 || t.Hz == 1000 || t.Hz == 3000);
}

std::string UpperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

PathString ChildPath(std::string_view parent, std::string_view name) {
  std::string base(parent == "\\" ? std::string_view() : parent);
  return PathString(base + "\\" + std::string(name));
}

// ---- the watch kept over one run ----

class Watch {
 public:
  // keys: the script as given to the scenario; Ctrl-Break and the changes of
  // the disk are no keys that the keyboard counts, so reads are matched with
  // the others.
  Watch(Scenario& s, const KeyScript& keys) : s_(s) {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!keys[i].IsKey()) continue;
      keys_.push_back(keys[i]);
      positions_.push_back(i);
    }
  }

  void OnKeyRead() {
    size_t left = s_.KeysLeft();
    size_t index = keys_.size() - std::min(left, keys_.size());
    ReadState now{nullptr, s_.Tones().size(), left, index};
    where_ = "at key " + Position(index) + " (" + Describe(index) + ")";
    if (havePrevious_) JudgeTones(previous_, now);
    now.Screen = CheckWindows();
    ++reads_[now.Screen ? now.Screen->Name : "no screen"];
    trace_.push_back(where_ + ": " + (now.Screen ? now.Screen->Name : "no screen") +
                     CursorOf(now.Screen));
    if (s_.ToneSounding()) Fault("a tone is still sounding while a key is read");
    CheckState(now.Screen);
    CheckScreenAround(now.Screen);
    previous_ = now;
    havePrevious_ = true;
  }

  // After the run: the last read's tone, the screen and the entries.
  void AtEnd(int exitCode) {
    ReadState end{nullptr, s_.Tones().size(), s_.KeysLeft(), keys_.size()};
    where_ = "at the end";
    if (havePrevious_) JudgeTones(previous_, end);
    if (s_.ToneSounding()) Fault("a tone is still sounding at the end");
    if (exitCode == -1) Fault("the program still waits for a key after the way out");
    if (exitCode != 0) return;
    if (WindowDepth != 0) Fault("window depth " + std::to_string(WindowDepth) + " after the end");
    if (TreeRoot || FileList || ChooserRoot)
      Fault("a tree or the file list is still held after the end");
    if (LiveDirEntries != liveBefore_)
      Fault(std::to_string(LiveDirEntries - liveBefore_) + " entries not freed at the end");
  }

  std::vector<std::string> TakeFaults() { return std::move(faults_); }
  std::map<std::string, int> TakeReads() { return std::move(reads_); }
  std::vector<std::string> TakeTrace() { return std::move(trace_); }

 private:
  struct ReadState {
    const KeyScreen* Screen;
    size_t Tones;     // tones heard before the read
    size_t KeysLeft;  // keys of the script not taken yet
    size_t Index;     // the key about to be given
  };

  // Where the cursor of a key loop stands, for the trace.
  static std::string CursorOf(const KeyScreen* screen) {
    auto at = [](const DirEntry* e, bool path) {
      return e ? " on " + (path ? e->Path.Str() : e->Name.Str()) : std::string(" on none");
    };
    if (!screen || !screen->LoopHz) return "";
    if (screen->LoopHz == 2000) return at(TreeCursor, true);
    if (screen->LoopHz == 3000) return at(FileCursor, false);
    return at(ChooserCursor, true);
  }

  // The place of the index-th key in the script as given.
  std::string Position(size_t index) const {
    return index < positions_.size() ? std::to_string(positions_[index]) : "end";
  }

  std::string Describe(size_t index) const {
    return index < keys_.size() ? KeyName(keys_[index]) : std::string("none left");
  }

  void Fault(const std::string& what) {
    if (faults_.size() < kMaxFaults) faults_.push_back(where_ + ": " + what);
  }

  // The window that is current and the depth must be those of a screen that reads keys.
  const KeyScreen* CheckWindows() {
    const ConsoleWindow& w = CurrentWindow;
    const KeyScreen* screen = ScreenOf(w);
    if (WindowDepth > 7) Fault("window depth " + std::to_string(WindowDepth) + " is above 7");
    if (!screen) {
      std::ostringstream o;
      o << "window (" << w.X1 << "," << w.Y1 << ")-(" << w.X2 << "," << w.Y2
        << ") is current, no screen reads keys there";
      Fault(o.str());
      return nullptr;
    }
    const std::vector<int>& d = screen->Depths;
    if (std::find(d.begin(), d.end(), WindowDepth) == d.end())
      Fault(std::string(screen->Name) + " reads a key at window depth " +
            std::to_string(WindowDepth));
    return screen;
  }

  // The first tone after a read tells which key loop took the key: a loop
  // sounds its own tone at once; after a prompt's key no loop sounds before
  // the next read, unless that key was extended (its second code goes on to
  // the caller) or a look-ahead took further keys.
  void JudgeTones(const ReadState& read, const ReadState& next) {
    size_t taken = read.KeysLeft - next.KeysLeft;
    if (taken == 0 || !read.Screen) return;
    const std::vector<ToneHeard>& tones = s_.Tones();
    const ToneHeard* first = read.Tones < tones.size() ? &tones[read.Tones] : nullptr;
    std::string reader = std::string(read.Screen->Name) + " at key " + Position(read.Index);
    if (read.Screen->LoopHz) {
      if (!first || first->Hz != read.Screen->LoopHz || first->DurationMs != kKeyToneMs)
        Fault("the " + reader + " did not sound its key tone after the key");
      return;
    }
    bool extended = read.Index < keys_.size() && keys_[read.Index].Codes.size() == 2;
    if (taken == 1 && !extended && first && IsKeyTone(*first))
      Fault("a key loop went on after the key of the " + reader + " without a key read");
  }

  // A key loop draws only inside its window: what lies around it stays as it
  // was at the loop's first key read, until the loop is left (a read at a
  // lower depth).
  void CheckScreenAround(const KeyScreen* screen) {
    for (auto it = around_.begin(); it != around_.end();)
      it = it->first->Depths.front() > WindowDepth ? around_.erase(it) : std::next(it);
    if (!screen || !screen->LoopHz) return;
    auto [it, first] = around_.try_emplace(screen);
    if (first) {
      std::memcpy(it->second.data(), ScreenBuffer, sizeof ScreenBuffer);
      return;
    }
    const ConsoleWindow& w = screen->Window;
    for (int y = 1; y <= kScreenRows; ++y)
      for (int x = 1; x <= kScreenColumns; ++x) {
        bool inside = x >= w.X1 && x <= w.X2 && y >= w.Y1 && y <= w.Y2;
        if (!inside &&
            !(ScreenBuffer[y - 1][x - 1] == it->second[(y - 1) * kScreenColumns + x - 1])) {
          Fault(std::string("the screen around the ") + screen->Name + " changed at (" +
                std::to_string(x) + "," + std::to_string(y) + ")");
          return;
        }
      }
  }

  // The trees, the list and the cursors as the screen that reads may see them.
  void CheckState(const KeyScreen* screen) {
    std::string name = screen ? screen->Name : "";
    if (name == "title screen") {
      if (TreeRoot) Fault("a tree exists at the title screen");
      return;
    }
    std::unordered_set<const DirEntry*> tree = CheckTree(TreeRoot, "TreeRoot", true);
    if (!tree.count(TreeCursor)) Fault("TreeCursor is not an entry of the tree");
    bool inPanel = WindowDepth >= 5 || name == "error box";
    if (FileList && !inPanel) Fault("a file list exists outside the file panel");
    if (FileList || name == "file panel") {
      std::unordered_set<const DirEntry*> list = CheckList(FileList, TreeCursor);
      if (name == "file panel" && (FileList ? !list.count(FileCursor) : FileCursor != nullptr))
        Fault("FileCursor is not an entry of the file list");
    }
    bool inCopy = name == "destination chooser" || name == "disk full box" ||
                  (name == "error box" && WindowDepth == 7);
    if (ChooserRoot && !inCopy) Fault("the chooser's tree exists outside copy and move");
    if (ChooserRoot) {
      std::unordered_set<const DirEntry*> chooser = CheckTree(ChooserRoot, "ChooserRoot", false);
      if (name == "destination chooser" && !chooser.count(ChooserCursor))
        Fault("ChooserCursor is not an entry of the chooser's tree");
    }
  }

  // The links of a tree: a first child's Prev is its parent, which does not
  // name it as Next; later siblings link both ways; walking back from any
  // entry finds its parent; paths follow names; each sibling list is in name
  // order, after the entries made since the tree was read (main tree only),
  // which stand first.
  std::unordered_set<const DirEntry*> CheckTree(const DirEntry* root, const std::string& which,
                                                bool mainTree) {
    std::unordered_set<const DirEntry*> seen;
    if (!root) {
      Fault(which + " is none");
      return seen;
    }
    if (root->Prev || root->Next || root->Name != "\\" || root->Path != "\\")
      Fault(which + "'s root is not a root");
    if (mainTree) TrackMadeEntries(root);
    seen.insert(root);
    std::vector<const DirEntry*> parents{root};
    while (!parents.empty()) {
      const DirEntry* parent = parents.back();
      parents.pop_back();
      const DirEntry* previous = nullptr;
      bool madeRun = true;
      for (const DirEntry* e = parent->FirstChild; e; previous = e, e = e->Next) {
        if (seen.size() > kMaxEntries || !seen.insert(e).second) {
          Fault(which + ": an entry is reached twice (a cycle in the links)");
          return seen;
        }
        const DirEntry* expectedPrev = previous ? previous : parent;
        if (e->Prev != expectedPrev) Fault(which + ": " + e->Path.Str() + " has the wrong Prev");
        if (!previous && parent->Next == e)
          Fault(which + ": " + e->Path.Str() + " is its parent's Next");
        if (ParentOf(e) != parent)
          Fault(which + ": walking back from " + e->Path.Str() + " misses its parent");
        if (e->Path != ChildPath(parent->Path, e->Name))
          Fault(which + ": " + e->Path.Str() + " does not follow its parent's path and its name");
        bool made = mainTree && !scanned_.count(e);
        if (made && !madeRun) Fault(which + ": the new " + e->Path.Str() + " does not stand first");
        if (!made && madeRun) {
          madeRun = false;
        } else if (!made && previous && CompareBytes(previous->Name, e->Name) > 0) {
          Fault(which + ": " + e->Path.Str() + " is out of order");
        }
        if (e->FirstChild) parents.push_back(e);
      }
    }
    if (mainTree) std::erase_if(scanned_, [&](const DirEntry* e) { return !seen.count(e); });
    return seen;
  }

  // A new root means a new tree, read and sorted: all of its entries count as
  // read. Otherwise an entry not seen before was made by make directory.
  void TrackMadeEntries(const DirEntry* root) {
    if (IsMarked(root_, root)) return;
    root_ = MarkOf(root);
    scanned_.clear();
    std::vector<const DirEntry*> pending{root};
    while (!pending.empty() && scanned_.size() <= kMaxEntries) {
      const DirEntry* e = pending.back();
      pending.pop_back();
      if (!scanned_.insert(e).second) continue;
      if (e->Next) pending.push_back(e->Next);
      if (e->FirstChild) pending.push_back(e->FirstChild);
    }
  }

  // The file list: sorted, Prev and Next mutual, the head's Prev none, no
  // children, each path the directory's path and the name.
  std::unordered_set<const DirEntry*> CheckList(const DirEntry* head, const DirEntry* directory) {
    std::unordered_set<const DirEntry*> seen;
    if (head && head->Prev) Fault("the file list's head has a Prev");
    for (const DirEntry* e = head; e; e = e->Next) {
      if (seen.size() > kMaxEntries || !seen.insert(e).second) {
        Fault("the file list: an entry is reached twice (a cycle in the links)");
        break;
      }
      if (e->Next && e->Next->Prev != e)
        Fault("the file list: " + e->Name.Str() + "'s Next does not link back");
      if (e->Next && CompareBytes(e->Name, e->Next->Name) > 0)
        Fault("the file list: " + e->Next->Name.Str() + " is out of order");
      if (e->FirstChild) Fault("the file list: " + e->Name.Str() + " has a child");
      if (e->Marked > 1)
        Fault("the file list: " + e->Name.Str() + " has mark " + std::to_string(e->Marked));
      if (directory && e->Path != ChildPath(directory->Path, e->Name))
        Fault("the file list: " + e->Path.Str() + " is not in " + directory->Path.Str());
    }
    return seen;
  }

  Scenario& s_;
  KeyScript keys_;
  std::vector<size_t> positions_;
  std::vector<std::string> faults_;
  std::map<std::string, int> reads_;
  std::vector<std::string> trace_;
  std::map<const KeyScreen*, std::array<Cell, kScreenRows * kScreenColumns>> around_;
  std::string where_;
  ReadState previous_{};
  bool havePrevious_ = false;
  EntryMark root_;  // of the tree whose entries scanned_ holds
  int64_t liveBefore_ = LiveDirEntries;
  // Entries of the main tree that its scan read: the others were made since.
  // An entry leaves the tree only when it is freed; it leaves this set at the
  // next check, before a new entry can take its memory.
  std::unordered_set<const DirEntry*> scanned_;
};

// C on a directory whose path is too long to be a current directory (more
// than 64 characters; the fixture has some) ends the program with the report
// of its automatic check, as it should.
bool CannotBeCurrent(const std::string& report) {
  return report == "Runtime error 003 at BrowseTree." && TreeCursor &&
         TreeCursor->Path.View().size() > 64;
}

// A directory that went behind the program's back can end it, as it should,
// with the report of an automatic check: C on it, or a change back to it
// after a drive prompt (its code stays pending until the next write).
bool WentBehindTheBack(const std::string& report) {
  for (const char* code : {"002", "003", "005"})
    if (report.starts_with(std::string("Runtime error ") + code + " at ")) return true;
  return false;
}

// The host path of a path of the current drive, names matched without
// regard to case; empty when a name is not there as such (a generated one).
fs::path HostPathOf(const Scenario& s, std::string_view dosPath) {
  fs::path p = s.Root() / (std::string("drive_") + QueryCurrentDir(0).front());
  std::string rest(dosPath);
  for (size_t at = 0; at < rest.size();) {
    size_t end = std::min(rest.find('\\', at), rest.size());
    std::string name = UpperCased(rest.substr(at, end - at));
    at = end + 1;
    if (name.empty()) continue;
    std::error_code ec;
    fs::path found;
    for (const fs::directory_entry& e : fs::directory_iterator(p, ec))
      if (UpperCased(e.path().filename().string()) == name) found = e.path();
    if (found.empty()) return {};
    p = found;
  }
  return p;
}

// The entry under the cursor of the view that is open, on the current drive:
// the chooser's (its drive is current while it lives), the file panel's, or
// the tree's; never a root. A cursor left from an earlier opening (the file
// list being read, the title screen) is not followed.
const DirEntry* CursorEntry() {
  if (ChooserRoot) return ChooserCursor != ChooserRoot ? ChooserCursor : nullptr;
  if (FileList) {
    for (const DirEntry* e = FileList; e; e = e->Next)
      if (e == FileCursor) return e;
    return nullptr;
  }
  return TreeRoot && TreeCursor != TreeRoot ? TreeCursor : nullptr;
}

// Removes the cursor's file or directory, or puts the other kind in its
// place; true when something was changed.
bool ChangeBehindTheBack(const Scenario& s, DiskChange change) {
  const DirEntry* e = CursorEntry();
  fs::path host = e ? HostPathOf(s, e->Path) : fs::path();
  std::error_code ec;
  if (host.empty() || !fs::exists(host, ec)) return false;
  bool wasDirectory = fs::is_directory(host, ec);
  fs::remove_all(host, ec);
  if (change == DiskChange::Swap) {
    if (wasDirectory) {
      std::ofstream(host) << "a file now";
    } else {
      fs::create_directory(host, ec);
    }
  }
  return true;
}

// Enter ends a line being typed and answers a question; Esc leaves every
// loop. Whatever screen the keys left open, this ends the program.
KeyScript WayOut() {
  KeyScript out{Plain(13)};
  for (int i = 0; i < 10; ++i) out.push_back(Plain(27));
  return out;
}

}  // namespace

KeyScript ParseKeyScript(std::string_view text) {
  KeyScript keys;
  size_t i = 0;
  bool ahead = false;
  auto add = [&](FuzzKey key) {
    if (key.IsKey()) {
      key.Ahead = ahead;
      ahead = false;
    }
    keys.push_back(std::move(key));
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("unterminated text");
      for (size_t k = i + 1; k < end; ++k) {
        if (text[k] == 0) throw std::invalid_argument("a 0 in a text: no key gives it alone");
        add(Plain(static_cast<uint8_t>(text[k])));
      }
      i = end + 1;
    } else {
      size_t end = text.find_first_of(" \t\r\n", i);
      if (end == std::string_view::npos) end = text.size();
      std::string_view token = text.substr(i, end - i);
      size_t star = token.rfind('*');
      int times = 1;
      if (star != std::string_view::npos && star > 0 && star + 1 < token.size()) {
        times = ParseCode(token.substr(star + 1), token);
        token = token.substr(0, star);
      }
      if (token == "Ahead") {
        ahead = true;
      } else {
        for (int k = 0; k < times; ++k) add(ParseToken(token));
      }
      i = end;
    }
  }
  if (ahead) throw std::invalid_argument("Ahead without a key after it");
  return keys;
}

KeyScript ReadKeysLoosely(std::string_view text) {
  KeyScript keys;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of(" \t\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view token = text.substr(i, end - i);
    try {
      for (FuzzKey& k : ParseKeyScript(token)) keys.push_back(std::move(k));
    } catch (const std::invalid_argument&) {
      for (char c : token)
        if (c != 0) keys.push_back(Plain(static_cast<uint8_t>(c)));
    }
    i = end + 1;
  }
  return keys;
}

std::string FormatKeyScript(const KeyScript& keys) {
  std::string out;
  int onLine = 0;
  for (const FuzzKey& key : keys) {
    out += std::string(onLine ? " " : "") + (key.Ahead ? "Ahead " : "") + KeyName(key);
    if (++onLine == 16) {
      out += "\n";
      onLine = 0;
    }
  }
  if (onLine) out += "\n";
  return out;
}

KeyScript RandomKeys(std::mt19937_64& rng, size_t count) {
  KeyScript keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(RandomKey(rng));
  return keys;
}

KeyScript MutateKeys(const KeyScript& seed, std::mt19937_64& rng) {
  KeyScript keys = seed;
  int edits = std::uniform_int_distribution<int>(1, 8)(rng);
  for (int i = 0; i < edits; ++i) {
    size_t at = std::uniform_int_distribution<size_t>(0, keys.size())(rng);
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:
        keys.insert(keys.begin() + at, RandomKey(rng));
        break;
      case 1:
        if (at < keys.size()) keys.erase(keys.begin() + at);
        break;
      case 2:
        if (at < keys.size()) keys[at] = RandomKey(rng);
        break;
      default: {
        size_t len = std::uniform_int_distribution<size_t>(1, 6)(rng);
        size_t end = std::min(keys.size(), at + len);
        KeyScript run(keys.begin() + at, keys.begin() + end);
        keys.insert(keys.begin() + end, run.begin(), run.end());
      }
    }
  }
  return keys;
}

FuzzOutcome RunKeyScript(const KeyScript& keys) {
  FuzzOutcome outcome;
  int64_t liveBefore = LiveDirEntries;
  {
    Scenario s;
    MakeFixture(s);
    s.StartIn('C');
    KeyScript script = keys;
    for (const FuzzKey& k : WayOut()) script.push_back(k);
    bool changed = false;  // the disk was changed behind the program's back
    for (const FuzzKey& k : script) {
      if (k.Change != DiskChange::None) {
        s.Then([&s, &changed, change = k.Change] { changed |= ChangeBehindTheBack(s, change); });
        continue;
      }
      if (!k.Ahead) s.Later(kNeverPolled);
      if (k.Break) {
        s.Break();
      } else if (k.Codes.size() == 2) {
        s.Ext(k.Codes[1]);
      } else {
        s.Key(k.Codes[0]);
      }
    }
    Watch watch(s, script);
    s.EveryKeyRead([&] { watch.OnKeyRead(); });
    Cell before[kScreenRows][kScreenColumns];
    std::memcpy(before, ScreenBuffer, sizeof before);
    outcome.ExitCode = s.RunProgram();
    watch.AtEnd(outcome.ExitCode);
    outcome.Faults = watch.TakeFaults();
    outcome.Reads = watch.TakeReads();
    outcome.Trace = watch.TakeTrace();
    if (outcome.ExitCode == 0 && (std::memcmp(before, ScreenBuffer, sizeof before) != 0 ||
                                  CursorX != 1 || CursorY != 25))
      outcome.Faults.push_back("the screen is not as before the start, cursor on row 25");
    if (outcome.ExitCode > 0 && outcome.ExitCode != 255 && !CannotBeCurrent(s.Report()) &&
        !(changed && WentBehindTheBack(s.Report())))
      outcome.Faults.push_back("the run ended with: " + s.Report());
  }
  // The scenario has freed what an early end left; nothing may remain.
  if (LiveDirEntries != liveBefore)
    outcome.Faults.push_back(std::to_string(LiveDirEntries - liveBefore) + " entries never freed");
  return outcome;
}
