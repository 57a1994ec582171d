// Code page 437, the character set of the screen model, as Unicode.
#ifndef HALVEX_PLATFORM_CONSOLE_CP437_H_
#define HALVEX_PLATFORM_CONSOLE_CP437_H_

#include <string>

/// The glyph of every CP437 code (0 shows as a blank; 1-31 and 127 as the
/// PC's symbols, so 27 is a left arrow).
extern const char32_t kCp437ToUnicode[256];

/// Appends the UTF-8 form of a character of the basic plane.
void AppendUtf8(std::string& out, char32_t c);

#endif  // HALVEX_PLATFORM_CONSOLE_CP437_H_
