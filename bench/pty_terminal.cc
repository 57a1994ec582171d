/*
 * Puts a pseudo terminal in place of standard input and output while a thread reads the other end
 * and counts the bytes. The state is global, so one terminal can be open at a time: open it, ask
 * for the count as needed, then close it.
 */
#include "bench/pty_terminal.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/terminal/terminal.h"

namespace {

int master = -1, slave = -1;
int savedIn = -1, savedOut = -1;
std::atomic<uint64_t> received{0};
std::thread reader;

// Reads everything the terminal end sends until the slave side closes.
void Drain() {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    received += static_cast<uint64_t>(n);
  }
}

int Unread() {
  int n = 0;
  return ioctl(master, FIONREAD, &n) == 0 ? n : 0;
}

}  // namespace

bool OpenPtyTerminal(std::string* error) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    *error = "cannot open a pseudo terminal";
    return false;
  }
  // Text buffered earlier belongs to the real output and must leave before descriptor 1 changes.
  std::fflush(stdout);
  savedIn = dup(STDIN_FILENO);
  savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);
  reader = std::thread(Drain);
  if (!OpenTerminal(error)) {
    ClosePtyTerminal();
    return false;
  }
  return true;
}

uint64_t PtyBytesReceived() {
  // Bytes still in stdio's buffer would be missing from the count.
  std::fflush(stdout);
  // Two quiet looks a millisecond apart: the reader has counted all.
  for (int quiet = 0; quiet < 2;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quiet = Unread() == 0 ? quiet + 1 : 0;
  }
  return received;
}

void ClosePtyTerminal() {
  CloseTerminal();
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGWINCH}) std::signal(signal, SIG_DFL);
  // Descriptors 0 and 1 also hold the slave open; unless they are put back first, the reader's end
  // never comes and join hangs.
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  close(slave);
  if (reader.joinable()) reader.join();  // the last close of the slave ends its read
  close(master);
  master = slave = -1;
}
