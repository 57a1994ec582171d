#include "platform/terminal/key_decoder.h"

#include <string>

#include "platform/console/cp437.h"

namespace {

struct NamedKey {
  std::string_view Name;
  uint8_t Scan;      // 0 and this scan code
  uint8_t AltScan;   // the same key with Alt; 0 when Alt gives none
};

// Function keys by curses key name. Shifted cursor keys are the plain keys,
// as on the PC's grey keys.
constexpr NamedKey kNamedKeys[] = {
    {"KEY_UP", 72, 152},      {"KEY_DOWN", 80, 160},     {"KEY_LEFT", 75, 155},
    {"KEY_RIGHT", 77, 157},   {"KEY_PPAGE", 73, 153},    {"KEY_NPAGE", 81, 161},
    {"KEY_HOME", 71, 151},    {"KEY_END", 79, 159},      {"KEY_IC", 82, 162},
    {"KEY_DC", 83, 163},      {"KEY_FIND", 71, 151},     {"KEY_SELECT", 79, 159},
    {"KEY_A1", 71, 151},      {"KEY_A3", 73, 153},       {"KEY_C1", 79, 159},
    {"KEY_C3", 81, 161},      {"KEY_SR", 72, 152},       {"KEY_SF", 80, 160},
    {"KEY_SLEFT", 75, 155},   {"KEY_SRIGHT", 77, 157},   {"KEY_SPREVIOUS", 73, 153},
    {"KEY_SNEXT", 81, 161},   {"KEY_SHOME", 71, 151},    {"KEY_SEND", 79, 159},
    {"KEY_SIC", 82, 162},     {"KEY_SDC", 83, 163},      {"KEY_BTAB", 15, 0},
    // Ctrl with the cursor keys (xterm's extended names).
    {"kUP5", 141, 0},  {"kDN5", 145, 0},  {"kLFT5", 115, 0}, {"kRIT5", 116, 0},
    {"kPRV5", 132, 0}, {"kNXT5", 118, 0}, {"kHOM5", 119, 0}, {"kEND5", 117, 0},
    {"kIC5", 146, 0},  {"kDC5", 147, 0},
    // Alt with the cursor keys, sent as one sequence.
    {"kUP3", 152, 0},  {"kDN3", 160, 0},  {"kLFT3", 155, 0}, {"kRIT3", 157, 0},
    {"kPRV3", 153, 0}, {"kNXT3", 161, 0}, {"kHOM3", 151, 0}, {"kEND3", 159, 0},
    {"kIC3", 162, 0},  {"kDC3", 163, 0},
};

// Scan codes of F1-F10, F11 and F12: plain, with Shift, Ctrl and Alt.
struct FunctionRow {
  uint8_t F1, F11, F12;
};
constexpr FunctionRow kPlainF = {59, 133, 134}, kShiftF = {84, 135, 136},
                      kCtrlF = {94, 137, 138}, kAltF = {104, 139, 140};

// Alt scan codes of the keys of the main block, by the character on the key
// (lower case, unshifted) and by its shifted character.
constexpr std::string_view kKeyChars = "qwertyuiopasdfghjklzxcvbnm1234567890-=[];'`\\,./";
constexpr std::string_view kShiftedChars = "QWERTYUIOPASDFGHJKLZXCVBNM!@#$%^&*()_+{}:\"~|<>?";
constexpr uint8_t kAltScans[] = {16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  30, 31,
                                 32,  33,  34,  35,  36,  37,  38,  44,  45,  46,  47, 48,
                                 49,  50,  120, 121, 122, 123, 124, 125, 126, 127, 128, 129,
                                 130, 131, 26,  27,  39,  40,  41,  43,  51,  52,  53};
static_assert(kKeyChars.size() == sizeof kAltScans && kShiftedChars.size() == sizeof kAltScans);

constexpr char32_t kCtrlBreak = 3, kBackspace = 8, kTab = 9, kEnter = 13, kSuspend = 26,
                   kCtrlBackslash = 28, kDel = 127;

DecodedKey Codes(std::vector<uint8_t> codes) { return {KeyKind::Codes, std::move(codes)}; }
DecodedKey Extended(uint8_t scan) { return Codes({0, scan}); }
DecodedKey NoKey() { return {}; }

// F1..F60 as curses numbers them: 1-12 plain, 13-24 Shift, 25-36 Ctrl,
// 37-48 Ctrl-Shift (no PC key), 49-60 Alt. Esc before a plain F key is Alt.
DecodedKey FunctionKeyNumber(int n, bool alt) {
  const FunctionRow* rows[] = {&kPlainF, &kShiftF, &kCtrlF, nullptr, &kAltF};
  int group = (n - 1) / 12, key = (n - 1) % 12;
  if (alt) group = group == 0 ? 4 : 3;
  const FunctionRow* row = rows[group];
  if (!row) return NoKey();
  if (key < 10) return Extended(static_cast<uint8_t>(row->F1 + key));
  return Extended(key == 10 ? row->F11 : row->F12);
}

// "KEY_F(13)" -> 13; 0 when the name is no function key number.
int FunctionNumber(std::string_view name) {
  constexpr std::string_view prefix = "KEY_F(";
  if (name.substr(0, prefix.size()) != prefix || name.back() != ')') return 0;
  int n = 0;
  for (char c : name.substr(prefix.size(), name.size() - prefix.size() - 1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= 60 ? n : 0;
}

DecodedKey DecodeFunction(std::string_view name, bool alt) {
  if (name == "KEY_BACKSPACE") return alt ? Extended(14) : Codes({kBackspace});
  if (name == "KEY_ENTER") return alt ? Extended(28) : Codes({kEnter});
  if (int n = FunctionNumber(name)) return FunctionKeyNumber(n, alt);
  for (const NamedKey& key : kNamedKeys) {
    if (key.Name != name) continue;
    if (!alt) return Extended(key.Scan);
    return key.AltScan ? Extended(key.AltScan) : NoKey();
  }
  return NoKey();
}

// A typed character as its code page 437 code; 0 when there is none.
uint8_t Cp437Code(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<uint8_t>(c);
  for (int code = 128; code < 256; ++code)
    if (kCp437ToUnicode[code] == c) return static_cast<uint8_t>(code);
  return 0;
}

DecodedKey DecodeChar(char32_t c) {
  switch (c) {
    case 0: return Extended(3);  // Ctrl-@
    case kCtrlBreak: return {KeyKind::Break, {}};
    case kSuspend: return {KeyKind::Suspend, {}};
    case kCtrlBackslash: return NoKey();
    case kDel: return Codes({kBackspace});
  }
  if (c < 32) return Codes({static_cast<uint8_t>(c)});
  uint8_t code = Cp437Code(c);
  return code ? Codes({code}) : NoKey();
}

DecodedKey DecodeAltChar(char32_t c) {
  switch (c) {
    case kEscChar: return Extended(1);
    case kBackspace: case kDel: return Extended(14);
    case kEnter: return Extended(28);
    case kTab: return Extended(165);
    case ' ': return Codes({' '});
  }
  if (c < 128) {
    char ch = static_cast<char>(c);
    size_t at = kKeyChars.find(ch);
    if (at == std::string_view::npos) at = kShiftedChars.find(ch);
    if (at != std::string_view::npos) return Extended(kAltScans[at]);
  }
  return NoKey();
}

}  // namespace

bool StartControlString(ControlString& string, const TermInput& in) {
  string = ControlString{};
  if (in.Function) return false;
  switch (in.Char) {
    case '[': string.Kind = ControlKind::Csi; break;
    case 'O': string.Kind = ControlKind::Ss3; break;
    case ']': case 'P': case '_': case '^': case 'X': string.Kind = ControlKind::Text; break;
    default: return false;
  }
  return true;
}

bool ContinueControlString(ControlString& string, const TermInput& in) {
  ++string.Taken;
  if (string.RawLeft > 0) return --string.RawLeft > 0;
  if (in.Function) return false;  // a key the terminal's keys matched ends it
  char32_t c = in.Char;
  switch (string.Kind) {
    case ControlKind::Csi:
      // "[M" and three bytes of any value: a mouse report in the X10 form.
      if (string.Taken == 1 && c == 'M') {
        string.RawLeft = 3;
        return true;
      }
      return c >= 0x20 && c <= 0x3f;  // parameters and intermediates; then the final byte
    case ControlKind::Ss3:
      return (c >= '0' && c <= '9') || c == ';';  // modifiers, then the final byte
    case ControlKind::Text:
      if (string.Esc || c == 7 || c == 0x9c) return false;  // ST (Esc \), BEL, or C1 ST
      string.Esc = c == kEscChar;
      return true;
    case ControlKind::None:
      break;
  }
  return false;
}

DecodedKey DecodeKey(const TermInput& in) {
  return in.Function ? DecodeFunction(in.Name, false) : DecodeChar(in.Char);
}

DecodedKey DecodeAltKey(const TermInput& in) {
  DecodedKey plain = DecodeKey(in);
  if (plain.Kind == KeyKind::Break || plain.Kind == KeyKind::Suspend) return plain;
  DecodedKey alt = in.Function ? DecodeFunction(in.Name, true) : DecodeAltChar(in.Char);
  if (alt.Kind == KeyKind::Codes) return alt;
  // No Alt form: Esc and the key were typed one after the other.
  plain.Codes.insert(plain.Codes.begin(), static_cast<uint8_t>(kEscChar));
  plain.Kind = KeyKind::Codes;
  return plain;
}
