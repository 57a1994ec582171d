// Names from the host printed outside the screen (the drive table, messages
// on stderr) as `ls` shows them on a terminal: a name with control bytes,
// C1 controls or bytes that are no UTF-8 is written in shell quoting, its
// text in '...' and every such byte as $'\n' or $'\033', so that no name can
// move the cursor, retitle the window or clear the terminal.
#ifndef HALVEX_PLATFORM_RUNTIME_TERMINAL_QUOTE_H_
#define HALVEX_PLATFORM_RUNTIME_TERMINAL_QUOTE_H_

#include <string>
#include <string_view>

/// The name as is when it is plain text ('name' when quoted is asked), else
/// in shell quoting with every unprintable byte escaped.
std::string QuoteForTerminal(std::string_view name, bool quoted = false);

#endif  // HALVEX_PLATFORM_RUNTIME_TERMINAL_QUOTE_H_
