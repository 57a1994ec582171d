// Terminal input as the PC's key codes: an ordinary key is its character code
// (code page 437), an extended key 0 followed by its scan code. Function keys
// are given by their curses key name ("KEY_UP", "KEY_F(13)", "kUP5"), so the
// mapping needs no terminal.
#ifndef HALVEX_PLATFORM_TERMINAL_KEY_DECODER_H_
#define HALVEX_PLATFORM_TERMINAL_KEY_DECODER_H_

#include <cstdint>
#include <string_view>
#include <vector>

/// One unit of input from the terminal: a character or a function key.
struct TermInput {
  bool Function = false;   // a function key, named by Name
  char32_t Char = 0;       // the Unicode character typed, when not Function
  std::string_view Name;   // the curses key name, when Function
};

enum class KeyKind {
  Codes,    // Codes holds the key's PC codes
  Break,    // Ctrl-C: Ctrl-Break
  Suspend,  // Ctrl-Z: suspend the program
  None,     // no PC key (ignored or unknown)
};

struct DecodedKey {
  KeyKind Kind = KeyKind::None;
  std::vector<uint8_t> Codes;
};

constexpr char32_t kEscChar = 27;

/// A control string that the terminal sends on its own rather than a key:
/// after Esc, a CSI ("[": focus, cursor position and mouse reports), an SS3
/// ("O"), or a string up to BEL or ST (OSC "]", DCS "P", APC "_", PM "^",
/// SOS "X"). It is read to its end and dropped.
enum class ControlKind { None, Csi, Ss3, Text };
struct ControlString {
  ControlKind Kind = ControlKind::None;
  int Taken = 0;       // inputs taken after the introducer
  int RawLeft = 0;     // bytes of an X10 mouse report still to come
  bool Esc = false;    // a string's Esc, which begins its ST
};

/// Begins a control string when `in`, read at once after Esc, introduces one.
bool StartControlString(ControlString& string, const TermInput& in);
/// Takes the next input of the string; false when the string has ended, `in`
/// being its last input.
bool ContinueControlString(ControlString& string, const TermInput& in);

/// The PC key for one input.
DecodedKey DecodeKey(const TermInput& in);
/// The PC key for an input that followed Esc within the escape delay: the key
/// with Alt; Esc and then the key itself when Alt gives that key no code.
DecodedKey DecodeAltKey(const TermInput& in);

#endif  // HALVEX_PLATFORM_TERMINAL_KEY_DECODER_H_
