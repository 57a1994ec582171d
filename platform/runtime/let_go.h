// Letting go of the memory a value holds.
#ifndef HALVEX_PLATFORM_RUNTIME_LET_GO_H_
#define HALVEX_PLATFORM_RUNTIME_LET_GO_H_

#include <utility>

/// Frees the memory that held holds, leaving it empty: assigning it an empty
/// value would keep the block of a string, and `= {}` that of a vector.
template <typename T>
void LetGo(T& held) {
  T gone = std::move(held);
}

#endif  // HALVEX_PLATFORM_RUNTIME_LET_GO_H_
