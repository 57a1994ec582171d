#include "platform/runtime/terminal_quote.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the printable UTF-8 sequence at the start of text; 0 for a
// control byte, a C1 control (U+0080 to U+009F) or a byte that begins no
// valid sequence.
size_t PrintableLength(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  size_t length = lead >= 0xf5 ? 0 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
  if (length == 0 || length > text.size()) return 0;
  uint32_t code = lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) return 0;
  return code >= 0x80 && code < 0xa0 ? 0 : length;
}

bool Printable(std::string_view name) {
  for (size_t at = 0; at < name.size();) {
    size_t length = PrintableLength(name.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// 'text' with each ' as '\'' (the shell's way to put one in).
std::string SingleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// $'...' of one unprintable byte: C's letter escapes, else three octal digits.
std::string Escaped(uint8_t byte) {
  constexpr std::string_view kLetters = "\aa\bb\ff\nn\rr\tt\vv";
  for (size_t i = 0; i < kLetters.size(); i += 2)
    if (static_cast<uint8_t>(kLetters[i]) == byte) return std::string("\\") + kLetters[i + 1];
  char octal[8];
  std::snprintf(octal, sizeof octal, "\\%03o", byte);
  return octal;
}

}  // namespace

std::string QuoteForTerminal(std::string_view name, bool quoted) {
  if (Printable(name)) return quoted ? SingleQuoted(name) : std::string(name);
  std::string text;
  for (size_t at = 0; at < name.size();) {
    size_t start = at;
    for (size_t length; at < name.size() && (length = PrintableLength(name.substr(at))) > 0;)
      at += length;
    if (at > start) text += SingleQuoted(name.substr(start, at - start));
    if (at == name.size()) break;
    text += "$'";
    for (size_t length; at < name.size() && (length = PrintableLength(name.substr(at))) == 0; ++at)
      text += Escaped(static_cast<uint8_t>(name[at]));
    text += "'";
  }
  return text;
}
