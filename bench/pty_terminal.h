// The program's own terminal end, drawing into an 80 x 25 pseudo terminal
// whose other side only counts the bytes it receives.
#ifndef HALVEX_BENCH_PTY_TERMINAL_H_
#define HALVEX_BENCH_PTY_TERMINAL_H_

#include <cstdint>
#include <string>

/// Puts a pseudo terminal on standard input and output (the real ones are
/// kept aside) and opens the terminal end on it. False with a message.
bool OpenPtyTerminal(std::string* error);
/// Bytes the terminal end has sent so far, once all of them have arrived.
uint64_t PtyBytesReceived();
/// Closes the terminal end and gives standard input and output back.
void ClosePtyTerminal();

#endif  // HALVEX_BENCH_PTY_TERMINAL_H_
