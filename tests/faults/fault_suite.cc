/*
 * Runs each fault case under a name and a deadline, compares the disk before and after it,
 * prepares mounts, owners and flags for it, and drives the program as a child process. A case
 * constructs a FaultCase, takes a ReadDisk image, acts, and hands both to ExpectDisk, which marks
 * the case lost on a difference. One tally behind one mutex collects the names tried, lost and
 * hung and the mounts still in place. Cases, mounts and process runs write to it, while a detached
 * watchdog thread reads it and ends the whole suite when a deadline passes. The main function
 * prints the tally last and folds it into the exit code.
 */
#include "tests/faults/fault_suite.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

// ---- The tally and the watchdog ----

namespace {

// The tally outlives every static destructor: the watchdog thread may still
// wait on it while the suite ends.
struct Tally {
  // Guards the other members; it is not recursive, so code that already holds it must not call
  // FaultCase::Lost, Track or CountHung.
  std::mutex Lock;
  std::condition_variable Wake;
  // Sets of names, so a name used by two cases, or lost twice, counts once.
  std::set<std::string> Tried, Lost, Hung;
  std::vector<std::string> Mounts;  // detached if the suite must end early
  std::string Running;  // the case the watchdog looks after; empty when none
  std::chrono::steady_clock::time_point Deadline;
};
Tally& tally = *new Tally;

// Reads the tally without locking, so the caller must hold Lock; both callers do.
std::string TallyLine() {
  return "faults: " + std::to_string(tally.Tried.size()) + " tried, " +
         std::to_string(tally.Lost.size()) + " lost, " + std::to_string(tally.Hung.size()) +
         " hung";
}

// A case past its time: counted as hung, the tally printed, the mounts of
// the suite detached, and the suite ended (a blocked call cannot be undone).
[[noreturn]] void EndHungSuite() {
  // Watch still holds the lock here, so no case can change Running or the mounts while they are
  // reported and detached.
  tally.Hung.insert(tally.Running);
  std::fprintf(stderr, "fault case %s did not end within its time\n%s\n", tally.Running.c_str(),
               TallyLine().c_str());
  for (const std::string& dir : tally.Mounts) umount2(dir.c_str(), MNT_DETACH);
  // _exit runs no destructors and flushes no stdio buffers. Buffered output would be lost without
  // this flush, and the mount objects never get to unmount, hence the loop above.
  std::fflush(nullptr);
  _exit(1);
}

// Sleeps without limit while no case runs, else until the deadline of the running one. Both waits
// release the lock while sleeping, so cases can start and end meanwhile.
void Watch() {
  std::unique_lock<std::mutex> lock(tally.Lock);
  for (;;) {
    if (tally.Running.empty()) {
      // The constructor of the next case notifies Wake; the loop then looks at Running again, so a
      // spurious wake-up does no harm.
      tally.Wake.wait(lock);
    } else if (tally.Wake.wait_until(lock, tally.Deadline) == std::cv_status::timeout &&
               !tally.Running.empty() && std::chrono::steady_clock::now() >= tally.Deadline) {
      EndHungSuite();
    }
  }
}

// The thread is started once, by the first case, and detached because its loop has no normal end;
// it dies with the process.
void StartWatchdog() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(Watch).detach(); });
}

}  // namespace

// Running and Deadline are single slots, so one case is watched at a time and a second one alive
// beside it would take over the watch. The notification makes the watchdog drop its old wait and
// take the new deadline.
FaultCase::FaultCase(std::string name, int seconds) : name_(std::move(name)) {
  StartWatchdog();
  std::lock_guard<std::mutex> lock(tally.Lock);
  tally.Tried.insert(name_);
  tally.Running = name_;
  tally.Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  tally.Wake.notify_all();
}

FaultCase::~FaultCase() {
  std::lock_guard<std::mutex> lock(tally.Lock);
  tally.Running.clear();
  tally.Wake.notify_all();
}

void FaultCase::Lost() {
  std::lock_guard<std::mutex> lock(tally.Lock);
  tally.Lost.insert(name_);
}

// Returns the verdict on disks and hangs only; failed expectations of other kinds come from the
// test framework's own result.
bool PrintFaultTally() {
  std::lock_guard<std::mutex> lock(tally.Lock);
  std::printf("%s\n", TallyLine().c_str());
  std::fflush(stdout);
  return tally.Lost.empty() && tally.Hung.empty();
}

// ---- The disk before and after ----

uint64_t HashBytes(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

namespace {

char TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return 'f';
  if (S_ISDIR(mode)) return 'd';
  if (S_ISLNK(mode)) return 'l';
  if (S_ISFIFO(mode)) return 'p';
  if (S_ISSOCK(mode)) return 's';
  if (S_ISCHR(mode)) return 'c';
  return 'b';
}

// Gives 0 when the file cannot be opened, which differs from the hash of an empty file. O_NOFOLLOW
// refuses a link, and O_NONBLOCK keeps the open from waiting should the name have become a FIFO.
uint64_t HashFile(int dirFd, const char* name) {
  int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  close(fd);
  return HashBytes(bytes);
}

// Inode numbers are unique only within one filesystem, so a directory is identified by device and
// inode together.
struct DirId {
  dev_t Dev;
  ino_t Ino;
  bool operator==(const DirId&) const = default;
};

// Adds the entries of the open directory dirFd to image, then descends into each subdirectory with
// a longer prefix. The ancestors list holds just the path from the root to here, so a directory
// bound at two sibling places is read at both, while a loop stops.
void ReadInto(int dirFd, const std::string& prefix, std::vector<DirId>& ancestors, int depth,
              DiskImage& image) {
  // fdopendir takes over the descriptor and closedir closes it, so a duplicate is handed over and
  // dirFd stays usable for the calls below.
  int listFd = dup(dirFd);
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  // The names are collected and the stream closed before descending, which saves one open
  // descriptor per level of depth.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DiskEntry entry;
    entry.Type = TypeOf(st.st_mode);
    entry.Mode = st.st_mode & 07777;
    entry.Ino = st.st_ino;
    // A directory's size and time change when an entry inside it comes or goes. Recording them
    // would report the parent as changed for each allowed change below it.
    if (entry.Type != 'd') {
      entry.Size = st.st_size;
      entry.MtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
    if (entry.Type == 'f') entry.Hash = HashFile(dirFd, name.c_str());
    if (entry.Type == 'l') {
      char target[4096];
      ssize_t n = readlinkat(dirFd, name.c_str(), target, sizeof target);
      // readlinkat writes no terminating NUL, so the returned length bounds the text; a failure
      // leaves the target empty.
      entry.Target.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    std::string path = prefix + name;
    image[path] = entry;
    DirId id{st.st_dev, st.st_ino};
    // The entry is already in the image here, so a directory at the depth limit or one that closes
    // a loop is listed but not entered. With a maxDepth of 1 only the direct children appear.
    if (entry.Type != 'd' || depth <= 1 ||
        std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
      continue;
    int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    ancestors.push_back(id);
    ReadInto(sub, path + "/", ancestors, depth - 1, image);
    ancestors.pop_back();
    close(sub);
  }
}

// Gives for example "f 0644 size 3" for a file, or "l 0777 size 5 -> a.txt" for a link.
std::string Describe(const DiskEntry& e) {
  std::string s(1, e.Type);
  char mode[16];
  std::snprintf(mode, sizeof mode, " %04o", e.Mode);
  s += mode;
  if (e.Type != 'd') s += " size " + std::to_string(e.Size);
  if (e.Type == 'l') s += " -> " + e.Target;
  return s;
}

bool IsTemporary(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name. For "sub/.halvex-1" the slash is at 3 and the test starts at 4.
  return path.substr(path.rfind('/') + 1).rfind(".halvex-", 0) == 0;
}

}  // namespace

DiskImage ReadDisk(const std::string& dir, int maxDepth) {
  DiskImage image;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened gives an empty image, the same as an empty one.
  if (fd < 0) return image;
  struct stat st;
  fstat(fd, &st);
  // The root starts the list of ancestors, so a bind mount of the root somewhere below itself is
  // not entered.
  std::vector<DirId> ancestors{{st.st_dev, st.st_ino}};
  ReadInto(fd, "", ancestors, maxDepth, image);
  close(fd);
  return image;
}

// The three setters return the object so that calls can be chained; a second File call for one
// path replaces the expected bytes.
DiskChanges& DiskChanges::File(std::string path, std::string bytes) {
  Written[std::move(path)] = std::move(bytes);
  return *this;
}
DiskChanges& DiskChanges::Dir(std::string path) {
  Made.insert(std::move(path));
  return *this;
}
DiskChanges& DiskChanges::Remove(std::string path) {
  Gone.insert(std::move(path));
  return *this;
}

// Looks at the old entries, the written files, the new directories and then whatever else is there
// now, and gathers all differences into one failure. Changes are matched by exact path, so
// removing a directory with contents needs a Remove for each entry below it.
void ExpectDisk(FaultCase& c, const std::string& dir, const DiskImage& before,
                const DiskChanges& changes) {
  DiskImage now = ReadDisk(dir);
  std::vector<std::string> faults;
  for (const auto& [path, was] : before) {
    auto it = now.find(path);
    if (changes.Gone.count(path)) {
      if (it != now.end()) faults.push_back(path + ": should be gone, is still there");
    } else if (changes.Written.count(path)) {
      // Checked below with the new files.
    } else if (it == now.end()) {
      faults.push_back(path + ": gone (was " + Describe(was) + ")");
    } else if (!(it->second == was)) {
      faults.push_back(path + ": changed from " + Describe(was) + " to " + Describe(it->second) +
                       (it->second.Hash != was.Hash ? " (other bytes)" : "") +
                       (it->second.Ino != was.Ino ? " (another inode)" : "") +
                       (it->second.MtimeNs != was.MtimeNs ? " (written)" : ""));
    }
  }
  for (const auto& [path, bytes] : changes.Written) {
    auto it = now.find(path);
    if (it == now.end() || it->second.Type != 'f')
      faults.push_back(path + ": should hold " + std::to_string(bytes.size()) +
                       " bytes, is missing");
    else if (it->second.Hash != HashBytes(bytes) ||
             it->second.Size != static_cast<int64_t>(bytes.size()))
      faults.push_back(path + ": should hold " + std::to_string(bytes.size()) + " bytes, holds " +
                       std::to_string(it->second.Size) + " other bytes");
  }
  for (const std::string& path : changes.Made) {
    auto it = now.find(path);
    if (it == now.end() || it->second.Type != 'd')
      faults.push_back(path + ": should be a new directory");
  }
  for (const auto& [path, entry] : now) {
    if (before.count(path) || changes.Written.count(path) || changes.Made.count(path)) continue;
    faults.push_back(path + (IsTemporary(path) ? ": a temporary left behind"
                                               : ": new, unasked (" + Describe(entry) + ")"));
  }
  if (!faults.empty()) {
    c.Lost();
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    ADD_FAILURE() << "fault case " << c.Name() << ": the disk below " << dir
                  << " is not as it should be:" << all;
  }
}

// ---- Filesystems ----

namespace {

// Keeps the list that the watchdog detaches when it ends the suite. Paths are added after the
// mount succeeded and taken out after the unmount, so a hang in between is still covered.
void Track(const std::string& dir, bool add) {
  std::lock_guard<std::mutex> lock(tally.Lock);
  if (add) tally.Mounts.push_back(dir);
  else std::erase(tally.Mounts, dir);
}

}  // namespace

TmpfsMount::TmpfsMount(const std::string& dir, const std::string& options) : dir_(dir) {
  fs::create_directories(dir);
  if (mount("halvex-fault", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_ = "cannot mount a tmpfs (" + options + ") on " + dir + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
  Track(dir_, true);
}

TmpfsMount::~TmpfsMount() {
  if (!mounted_) return;
  // A plain unmount fails while something still uses the filesystem; the lazy one then takes it
  // out of the tree at once and frees it when the last user is gone.
  if (umount2(dir_.c_str(), 0) != 0) umount2(dir_.c_str(), MNT_DETACH);
  Track(dir_, false);
}

BindMount::BindMount(const std::string& dir, const std::string& target, bool readOnly)
    : target_(target) {
  fs::create_directories(target);
  if (mount(dir.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_ = "cannot bind " + dir + " onto " + target + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
  Track(target_, true);
  // Linux ignores the read-only flag on the call that creates a bind, so it takes a second call
  // that remounts it. If that fails the writable bind is undone, and mounted_ goes back to false
  // so that the destructor leaves it alone.
  if (readOnly &&
      mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    why_ = "cannot make the bind mount " + target + " read-only: " + std::strerror(errno);
    mounted_ = false;
    umount2(target_.c_str(), MNT_DETACH);
    Track(target_, false);
  }
}

BindMount::~BindMount() {
  if (!mounted_) return;
  if (umount2(target_.c_str(), 0) != 0) umount2(target_.c_str(), MNT_DETACH);
  Track(target_, false);
}

namespace {

bool SetImmutable(const std::string& path, bool on, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // The flags are read first and one bit is changed, so the other attributes of the file
    // survive.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  // The message is built before close, which could overwrite errno.
  if (!ok && why) *why = "cannot make " + path + " immutable (chattr +i): " + std::strerror(errno);
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

// An immutable entry cannot be deleted, so the flag has to come off before the scene's files are
// cleaned up.
Immutable::~Immutable() {
  for (const std::string& path : paths_) SetImmutable(path, false, nullptr);
}

bool Immutable::Add(const std::string& path, std::string* why) {
  if (!SetImmutable(path, true, why)) return false;
  // Only paths that took the flag are kept, so the destructor does not touch one that was refused.
  paths_.push_back(path);
  return true;
}

// Used both for giving files away and for setpriv in HeadlessArgv; the two must agree, or the
// unprivileged program would not own the files prepared for it.
constexpr uid_t kNobody = 65534;

void GiveToNobody(const std::string& path) {
  // lchown changes a link itself and not its target. With symlink_status below, and an iterator
  // that by default does not enter linked directories, nothing outside path changes owner.
  if (lchown(path.c_str(), kNobody, kNobody) != 0)
    ADD_FAILURE() << "cannot give " << path << " away";
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& e : fs::recursive_directory_iterator(path))
    if (lchown(e.path().c_str(), kNobody, kNobody) != 0)
      ADD_FAILURE() << "cannot give " << e.path() << " away";
}

BoundSocket::BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // copy adds no NUL; the zeroed structure and the size less one leave a terminator in place.
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
}

// Closing the descriptor does not remove the name, so the socket entry stays on the disk.
BoundSocket::~BoundSocket() { close(fd_); }

void OpenForAll(const std::string& dir) {
  fs::path tmp = fs::temp_directory_path();
  for (fs::path p = dir; p.has_relative_path() && p != tmp; p = p.parent_path()) {
    struct stat st;
    // Adds read and search for group and others and keeps the rest, so 0700 becomes 0755. Without
    // search permission on every ancestor another user could not reach dir at all.
    if (stat(p.c_str(), &st) == 0) chmod(p.c_str(), (st.st_mode & 07777) | 0055);
  }
}

// ---- The program as a process ----

std::vector<std::vector<std::string>> ProgramRun::Screens() const {
  std::vector<std::vector<std::string>> screens;
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < Out.size()) {
    size_t end = Out.find('\n', at);
    if (end == std::string::npos) end = Out.size();
    std::string line = Out.substr(at, end - at);
    at = end + 1;
    // A "--" closes a screen only after exactly 25 rows; earlier it is taken as a row whose text
    // is "--". Rows after the last separator are dropped.
    if (line == "--" && rows.size() == 25) {
      screens.push_back(std::move(rows));
      rows.clear();
    } else {
      rows.push_back(line);
    }
  }
  return screens;
}

namespace {

// An exit with 3 gives 3, and a death by SIGKILL (9) gives 137, as a shell reports it.
int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the child: runs argv, or says why it cannot.
[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
  // _exit keeps the forked copy of the test process from flushing inherited buffers or running
  // exit handlers a second time.
  _exit(127);
}

// Unlike the watchdog this fails only the current test; the process has been killed, so the suite
// can go on.
void CountHung(FaultCase& c, const std::string& program, int seconds) {
  {
    std::lock_guard<std::mutex> lock(tally.Lock);
    tally.Hung.insert(c.Name());
  }
  ADD_FAILURE() << "fault case " << c.Name() << ": " << program << " did not end within "
                << seconds << " s";
}

}  // namespace

// Reads both pipes side by side until each reports its end, then collects the exit status. Reading
// them one after the other could block the child on a full pipe.
ProgramRun RunProcess(FaultCase& c, const std::vector<std::string>& argv, int seconds) {
  ProgramRun run;
  int out[2], err[2];
  // Close-on-exec drops the original descriptors in the program, while the copies that dup2 makes
  // on 1 and 2 stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    Exec(argv);
  }
  // Parent and child both set the group, so it exists whichever runs first; the kill below relies
  // on it to reach strace and the traced program together.
  setpgid(pid, pid);
  // The parent must drop its write ends, or the reads would never see the end of the output.
  close(out[1]);
  close(err[1]);
  auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.Out, &run.Err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        stop - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The negative pid addresses the whole process group. What was read so far stays in run, and
      // ExitCode keeps its -1.
      kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, n);
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe is no longer looked at while the
        // other goes on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (killed) {
    CountHung(c, argv[0], seconds);
    return run;
  }
  run.ExitCode = ExitCodeOf(status);
  return run;
}

// ---- halvex on a terminal ----

TerminalRun::TerminalRun(FaultCase& c, const std::vector<std::string>& argv, const std::string& cwd)
    : case_(c), program_(argv[0]) {
  int err[2];
  // Stderr gets a pipe of its own, so error reports do not mix with the screen bytes from the
  // terminal.
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // forkpty makes the child leader of a new session and so of its own process group, which lets
  // the destructor and Wait kill the group through -pid_.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    dup2(err[1], 2);
    setenv("TERM", "xterm-256color", 1);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    Exec(argv);
  }
  close(err[1]);
  err_ = err[0];
  if (pid_ < 0) ADD_FAILURE() << "forkpty: " << std::strerror(errno);
}

TerminalRun::~TerminalRun() {
  // Wait replaces kRunning once it has reaped the child; without this test a reused pid could be
  // killed here.
  if (pid_ > 0 && exitCode_ == kRunning) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (err_ >= 0) close(err_);
}

void TerminalRun::Type(std::string_view bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    ADD_FAILURE() << "cannot type on the terminal: " << std::strerror(errno);
}

// The program itself, also when it runs under strace: the deepest process
// below the one started.
pid_t TerminalRun::ProgramPid() const {
  pid_t pid = pid_;
  for (;;) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = 0;
    if (!(children >> child)) return pid;
    pid = child;
  }
}

void TerminalRun::Signal(int signal) { kill(ProgramPid(), signal); }

// Reads what the terminal and stderr give for up to 50 ms.
void TerminalRun::Drain() {
  pollfd fds[2] = {{master_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&Screen, &Err};
  if (poll(fds, 2, 50) <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
    char buffer[4096];
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) sinks[i]->append(buffer, n);
  }
}

// The condition is tested before the time, so it is tried at least once and again after the last
// read. Draining between the tests also keeps the program from blocking on a full terminal.
bool TerminalRun::WaitFor(const std::function<bool()>& done, int seconds) {
  auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= stop) return false;
    Drain();
  }
  return true;
}

int TerminalRun::Wait(int seconds) {
  int status = 0;
  // The poll with WNOHANG reaps the child when it succeeds, so status is filled by that very call
  // and the pid is not valid afterwards.
  bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
  if (!ended) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    CountHung(case_, program_, seconds);
    exitCode_ = -1;
    return exitCode_;
  }
  // One Drain takes at most 4096 bytes from each stream, so up to 16384 bytes of each are picked
  // up after the exit.
  for (int i = 0; i < 4; ++i) Drain();  // the last of stderr
  exitCode_ = ExitCodeOf(status);
  return exitCode_;
}

namespace {

// A program built beside the suite, unless the environment names it.
std::string BuiltBinary(const char* variable, const char* name) {
  if (const char* given = std::getenv(variable)) return given;
  // Resolved through the running executable, so the result does not depend on the working
  // directory.
  return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::string HeadlessBinary() { return BuiltBinary("HALVEX_HEADLESS", "halvex_headless"); }

}  // namespace

std::string HalvexBinary() { return BuiltBinary("HALVEX_BINARY", "halvex"); }

// Builds the command from the outside in: setpriv, then strace, then the program, so strace itself
// runs as the unprivileged user too. Each wrapper's options end with "--". Script "{Esc}" and
// drive "C=/d" alone give the binary, "{Esc}", "--drive", "C=/d".
std::vector<std::string> HeadlessArgv(const std::string& script,
                                      const std::vector<std::string>& drives, bool unprivileged,
                                      const std::vector<std::string>& strace) {
  std::vector<std::string> argv;
  if (unprivileged) {
    std::string id = std::to_string(kNobody);
    argv = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  if (!strace.empty()) {
    // LeakSanitizer cannot run under ptrace; the runs without strace check leaks.
    argv.insert(argv.end(),
                {"strace", "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"});
    argv.insert(argv.end(), strace.begin(), strace.end());
    argv.push_back("--");
  }
  argv.push_back(HeadlessBinary());
  argv.push_back(script);
  for (const std::string& d : drives) argv.insert(argv.end(), {"--drive", d});
  return argv;
}

bool StraceWorks(std::string* why) {
  // Traces a real command, because strace may be installed while tracing is forbidden, as in some
  // containers.
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0) return true;
  *why = "strace cannot trace a program here";
  return false;
}

// The runner: every case, then the tally line; it fails when a test failed,
// a case lost anything or a case hung.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int failed = RUN_ALL_TESTS();
  // The tally stands first in the condition, so its line is printed even when tests failed.
  return PrintFaultTally() && failed == 0 ? 0 : 1;
}
