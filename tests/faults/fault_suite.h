// The fault and bad-input suite: every case counted by name, the disk read
// before and checked after each case, the filesystems and users that the
// cases need, and the program run as a separate process (as another user, or
// under strace) when a case cannot run inside the test.
//
// The suite ends with the line "faults: N tried, L lost, H hung": N distinct
// cases, L whose disk check failed (a source or an existing file changed, a
// file the user did not mark touched, a temporary left), H that did not end.
#ifndef HALVEX_TESTS_FAULTS_FAULT_SUITE_H_
#define HALVEX_TESTS_FAULTS_FAULT_SUITE_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// One fault case: counted as tried from here on; a case still running after
/// `seconds` counts as hung and ends the suite.
class FaultCase {
 public:
  explicit FaultCase(std::string name, int seconds = 60);
  ~FaultCase();
  FaultCase(const FaultCase&) = delete;
  FaultCase& operator=(const FaultCase&) = delete;
  /// Counts the case as lost (its disk check failed).
  void Lost();
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

/// Prints the tally line; true when nothing was lost and nothing hung.
bool PrintFaultTally();

// ---- The disk before and after ----

/// One entry below a directory as the check sees it.
struct DiskEntry {
  char Type = '?';  // f file, d directory, l link, p FIFO, s socket, c/b device
  uint32_t Mode = 0;
  int64_t Size = 0;
  int64_t MtimeNs = 0;
  uint64_t Ino = 0;
  uint64_t Hash = 0;    // of the bytes of a file
  std::string Target;   // of a link
  bool operator==(const DiskEntry&) const = default;
};
/// Relative path ("/"-separated) -> entry.
using DiskImage = std::map<std::string, DiskEntry>;

/// Reads everything below dir, not entering a directory that is one of its
/// own ancestors (a bind mount) nor going deeper than maxDepth levels.
DiskImage ReadDisk(const std::string& dir, int maxDepth = 64);

/// What a case may change: files written (with their bytes), directories
/// made, entries gone. Everything else must stay exactly as it was.
struct DiskChanges {
  std::map<std::string, std::string> Written;
  std::set<std::string> Made;
  std::set<std::string> Gone;
  DiskChanges& File(std::string path, std::string bytes);
  DiskChanges& Dir(std::string path);
  DiskChanges& Remove(std::string path);
};

/// Compares the disk below dir with `before` and the allowed changes; every
/// difference fails the test and counts the case as lost.
void ExpectDisk(FaultCase& c, const std::string& dir, const DiskImage& before,
                const DiskChanges& changes = {});

/// A 64-bit hash of bytes (the one the disk image keeps).
uint64_t HashBytes(std::string_view bytes);

// ---- Filesystems ----

/// A tmpfs mounted on dir (made if missing) with the given options, or the
/// reason it could not be mounted (then Mounted is false).
class TmpfsMount {
 public:
  TmpfsMount(const std::string& dir, const std::string& options);
  ~TmpfsMount();
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

/// dir bound onto target (made if missing), read-only when asked.
class BindMount {
 public:
  BindMount(const std::string& dir, const std::string& target, bool readOnly);
  ~BindMount();
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string target_;
  bool mounted_ = false;
  std::string why_;
};

/// Files and directories made immutable (chattr +i), made mutable again at
/// the end. False with the reason when the filesystem refuses it.
class Immutable {
 public:
  Immutable() = default;
  ~Immutable();
  bool Add(const std::string& path, std::string* why);

 private:
  std::vector<std::string> paths_;
};

/// Makes path and everything below it belong to the unprivileged user.
void GiveToNobody(const std::string& path);
/// Lets every user enter dir and its ancestors up to the temporary root.
void OpenForAll(const std::string& dir);

/// A socket bound at path, its listening end open while it lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path);
  ~BoundSocket();
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_;
};

// ---- The program as a process ----

struct ProgramRun {
  int ExitCode = -1;  // -1 when it had to be killed (hung)
  std::string Out;    // stdout: the screens printed
  std::string Err;    // stderr: the run-time error report
  /// The screens printed, 25 rows each.
  std::vector<std::vector<std::string>> Screens() const;
};

/// Runs argv with a time limit; a run that does not end is killed and marks
/// the case as hung (and fails the test).
ProgramRun RunProcess(FaultCase& c, const std::vector<std::string>& argv, int seconds = 30);

/// The argv of halvex without a terminal (tests/faults/headless.cc) with a
/// key script and the drives, run as the unprivileged user when asked, under
/// strace with these arguments when they are not empty.
std::vector<std::string> HeadlessArgv(const std::string& script,
                                      const std::vector<std::string>& drives, bool unprivileged,
                                      const std::vector<std::string>& strace = {});

/// The halvex program itself, built beside the suite.
std::string HalvexBinary();

/// A program (halvex, perhaps under strace) on a pseudo-terminal of its own
/// of 80 x 25 (TERM=xterm-256color), for the cases that need the terminal's
/// ways out: keys typed as bytes, signals, the end. Whatever still runs when
/// it is destroyed is killed.
class TerminalRun {
 public:
  TerminalRun(FaultCase& c, const std::vector<std::string>& argv, const std::string& cwd = "");
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  void Type(std::string_view bytes);
  /// Sends the signal to the program (under strace: to the traced program).
  void Signal(int signal);
  /// Reads the terminal until done() holds; false when it did not within
  /// `seconds`.
  bool WaitFor(const std::function<bool()>& done, int seconds = 20);
  /// Waits for the end: the exit code, 128 + the signal that ended it, or -1
  /// when it had to be killed (then the case counts as hung).
  int Wait(int seconds = 20);

  std::string Screen;  // every byte written to the terminal
  std::string Err;     // stderr

 private:
  pid_t ProgramPid() const;
  void Drain();
  static constexpr int kRunning = -2;
  FaultCase& case_;
  std::string program_;
  pid_t pid_ = -1;
  int master_ = -1, err_ = -1;
  int exitCode_ = kRunning;
};

/// True when strace can run here (else the reason in *why).
bool StraceWorks(std::string* why);

#endif  // HALVEX_TESTS_FAULTS_FAULT_SUITE_H_
