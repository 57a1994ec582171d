/*
 * Turns the command line into a HostOptions, maps the drives it asks for, and writes the directory
 * file at the end. ParseHostOptions takes the arguments in order and stops at the first bad one,
 * leaving a message in the error string; what it stored before that stays in the options.
 * MapHostDrives then works from the parsed drives. WriteCwdFile gives back an errno value, which
 * CwdFileError turns into a message.
 */
#include "platform/options/host_options.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/runtime/terminal_quote.h"

namespace {

constexpr std::string_view kSeeHelp = " (see halvex --help)";

// "--name=value" or "--name value": the value of an option that takes one.
bool TakeValue(std::string_view arg, std::string_view name, int argc,
               const char* const* argv, int* i, std::string* value, bool* matched) {
  *matched = false;
  // The result and matched are read together: false with matched set means the option came without
  // its value, false with matched clear means the argument is something else.
  if (arg == name) {
    *matched = true;
    // The next argument is taken whatever it looks like, so "--cwd-file --quiet" names a file
    // "--quiet". Advancing the caller's index keeps the value from being parsed as an option
    // itself.
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  // The size test keeps the index of '=' inside the argument. "--drives" does not pass for
  // "--drive", since an 's' stands where '=' must be.
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
      arg[name.size()] == '=') {
    *matched = true;
    *value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

// "X=DIR" with a letter of either case and a directory.
bool ParseDrive(const std::string& value, DriveSpec* drive, std::string* error) {
  char letter = value.empty() ? 0 : static_cast<char>(std::toupper(
                                        static_cast<unsigned char>(value[0])));
  // Three characters are the least that leave a directory after "X=": "c=/" gives letter C and
  // "/", while "c=" is refused.
  if (value.size() < 3 || value[1] != '=' || letter < 'A' || letter > 'Z') {
    *error =
        "halvex: --drive needs a letter, '=' and a directory, not " + QuoteForTerminal(value, true);
    return false;
  }
  drive->Letter = letter;
  drive->HostDir = value.substr(2);
  return true;
}

// The file's path from the working directory of the start, so that the run
// may change directory as it goes.
bool AbsolutePath(const std::string& file, std::string* absolute, std::string* error) {
  if (file[0] == '/') {
    *absolute = file;
    return true;
  }
  // A working directory of "/" already ends in the separator, so "out" becomes "/out" there, and
  // "/home/out" under "/home".
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) {
    *error = std::string("halvex: --cwd-file: the working directory is unknown: ") +
             std::strerror(errno);
    return false;
  }
  *absolute = std::string(cwd) + (cwd[1] == '\0' ? "" : "/") + file;
  return true;
}

}  // namespace

bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options,
                      std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    bool matched = false;
    bool valid = TakeValue(arg, "--drive", argc, argv, &i, &value, &matched);
    if (matched) {
      DriveSpec drive;
      // Both failures, a missing value and a malformed one, fall through to the shared help hint,
      // so ParseDrive must have set the error before it returns false.
      if (!valid) {
        *error = "halvex: --drive needs X=DIR";
      } else if (ParseDrive(value, &drive, error)) {
        options->Drives.push_back(drive);
        continue;
      }
      *error += kSeeHelp;
      return false;
    }
    valid = TakeValue(arg, "--cwd-file", argc, argv, &i, &value, &matched);
    if (matched) {
      // "--cwd-file=" matches with an empty value and is refused like a missing one, so
      // AbsolutePath gets at least one character.
      if (valid && !value.empty()) {
        if (!AbsolutePath(value, &options->CwdFile, error)) return false;
        continue;
      }
      *error = std::string("halvex: --cwd-file needs a file name") + std::string(kSeeHelp);
      return false;
    }
    if (arg == "--quiet") {
      options->Quiet = true;
    } else if (arg == "--drives") {
      options->ListDrives = true;
    } else if (arg == "--help" || arg == "-h") {
      options->Help = true;
    } else if (arg == "--version" || arg == "-V") {
      options->Version = true;
    } else {
      *error = "halvex: unknown argument " + QuoteForTerminal(arg, true) + std::string(kSeeHelp);
      return false;
    }
  }
  return true;
}

std::string HostUsage() {
  return "Usage: halvex [--drive X=DIR]... [--cwd-file FILE] [--quiet]\n"
         "       halvex --drives | --help | --version\n"
         "A full-screen directory manager; host directories are shown as drives.\n"
         "\n"
         "  --drive X=DIR    drive letter X (either case) is the directory DIR;\n"
         "                   repeatable; when given, only these drives exist\n"
         "                   (default: C: is /, D:, E:, ... the other mounted disks)\n"
         "  --cwd-file FILE  at the end, write to FILE the directory C last made current\n"
         "  --quiet          no sound\n"
         "  --drives         print the drive table and exit\n"
         "  -h, --help       print a summary of the options and keys and exit\n"
         "  -V, --version    print the version and exit\n"
         "\n"
         "Keys: Esc leaves halvex (from the file list, it goes back to the tree).\n"
         "Tree: O file list, C make current, R remove, M make a subdirectory, D drive.\n"
         "File list: Enter mark, C copy, M move, D delete the marked, K invert marks.\n"
         "Every key is in the manual page halvex(1): man halvex\n";
}

bool MapHostDrives(const HostOptions& options, std::string* error) {
  bool mapped = options.Drives.empty() ? MapDefaultDrives("/proc/self/mounts", error)
                                       : MapDrives(options.Drives, error);
  if (!mapped) *error = "halvex: " + *error;
  return mapped;
}

int WriteCwdFile(const char* file, const char* dir) {
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  // With an empty dir the file is still created or truncated, and ends up empty, without even a
  // newline.
  if (*dir != '\0') {
    const struct iovec parts[2] = {{const_cast<char*>(dir), std::strlen(dir)},
                                   {const_cast<char*>("\n"), 1}};
    // For "/tmp" the length is 5 with the newline; a write that moves fewer bytes sets no errno,
    // so it is reported as a full disk.
    size_t length = parts[0].iov_len + 1;
    ssize_t n = writev(fd, parts, 2);
    if (n < 0) err = errno;
    else if (static_cast<size_t>(n) != length) err = ENOSPC;
  }
  // A failure of close counts too, but does not hide an earlier write error.
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

std::string CwdFileError(const std::string& file, int err) {
  return "halvex: cannot write the cwd file " + QuoteForTerminal(file) + ": " + std::strerror(err);
}
