/*
 * Turns platform input into InputMessages and passes every message through SendInput, which
 * applies the optional filter, appends non-motion messages to the recording file and then hands
 * the message to the sink. Messages come from SDL events through HandleInputEvent, from keys
 * injected while the window system cannot carry them (queued until DeliverInjectedInput), and from
 * a parsed input script replayed by step number. FormatInputLine writes the same line format that
 * ParseLine reads, so a recording made with --record can be replayed with --input. Joysticks are
 * opened on demand into two slots and read either through a controller mapping or as the device
 * reports itself. Without SDL2 the key and joystick functions reduce to stubs and the
 * injected-message queue.
 */
#include "Input.h"

#include "Lazy_Imports.h"
#include "PadMap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ZR_HAVE_SDL2
#include <SDL.h>
#include <sys/stat.h>

#include <iterator>

#include "Window.h"
#include "Paths.h"
#endif

namespace zr::platform {

namespace {

// Callbacks set by the rest of the runner; each is null until set, and with a null sink a message
// is still recorded but then dropped.
TInputSink g_sink = nullptr;
TMouseQuery g_mouse_query = nullptr;
TJoystickQuery g_joystick_query = nullptr;

// The parsed script sorted by step and the index of the first message not yet delivered;
// g_replaying stays true once a script is set, and makes InputWindowActive report active.
std::vector<ScriptedInput> g_script;
size_t g_script_next = 0;
bool g_replaying = false;

// The open recording file or null, and the step stamped on each message SendInput records; it
// starts at 1, the lowest step a script line accepts.
FILE* g_record = nullptr;
int64_t g_step = 1;

// Strokes injected while the window system cannot carry them; bounded.
std::vector<InputMessage> g_injected;
constexpr size_t kMaxInjected = 256;
// Under SDL it is also kept by SetNumLock, but NumLock reads it only while video events have not
// started.
bool g_numlock = false;  // without a window system

// Input files larger than this are refused (a script is a few lines per step).
constexpr size_t kMaxScriptBytes = size_t(64) << 20;

struct NamedKey {
  const char* name;
  int32_t vk;
};
// Names of keys in scripted input; the first name of a code is the one written.
constexpr NamedKey kKeyNames[] = {
    {"backspace", 8},  {"tab", 9},         {"enter", 13},       {"return", 13},     {"shift", 16},
    {"control", 17},   {"ctrl", 17},       {"alt", 18},         {"pause", 19},      {"capslock", 20},
    {"escape", 27},    {"esc", 27},        {"space", 32},       {"pageup", 33},     {"pagedown", 34},
    {"end", 35},       {"home", 36},       {"left", 37},        {"up", 38},         {"right", 39},
    {"down", 40},      {"printscreen", 44}, {"insert", 45},     {"delete", 46},     {"numpad0", 96},
    {"numpad1", 97},   {"numpad2", 98},    {"numpad3", 99},     {"numpad4", 100},   {"numpad5", 101},
    {"numpad6", 102},  {"numpad7", 103},   {"numpad8", 104},    {"numpad9", 105},   {"multiply", 106},
    {"add", 107},      {"subtract", 109},  {"decimal", 110},    {"divide", 111},    {"numlock", 144},
    {"scrolllock", 145}, {"lshift", 160},  {"rshift", 161},     {"lcontrol", 162},  {"rcontrol", 163},
    {"lalt", 164},     {"ralt", 165},
};

// Compares byte by byte after std::tolower on unsigned char values, so strings of different length
// never match.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An optional sign, then decimal digits only; more than 18 characters is refused, so 18 nines
// still fit int64_t without an overflow check, while "", "-" alone or "1 " fail.
bool ParseInt(std::string_view s, int64_t& out) {
  if (s.empty() || s.size() > 18) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
    if (s.size() == 1) return false;
  }
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// Decodes the UTF-8 character at s[i] and moves i past it; a malformed byte
// reads as U+FFFD and moves one byte.
uint32_t NextUtf8(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // n is the number of continuation bytes the lead byte announces; stray continuation bytes and
  // 0xF8..0xFF as leads give -1, and a sequence running past the end fails too.
  const int n = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (n < 0 || i + size_t(n) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Example: "é" as C3 A9 has n 1, so c starts as 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t c = b & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const auto t = static_cast<unsigned char>(s[i + size_t(k)]);
    // A bad continuation byte consumes only the lead byte, so the next call starts again at the
    // byte that follows it.
    if ((t & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = c << 6 | (t & 0x3F);
  }
  // Four bytes can say more than Unicode holds; such a code is no character.
  if (c > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += size_t(n) + 1;
  return c;
}

// Characters typed in one step go on one `text` line: the line is left open
// while more may follow.
int64_t g_open_text_step = -1;

// Terminates a text line left open by Record; does nothing when none is open.
void EndOpenLine() {
  if (g_open_text_step < 0) return;
  std::fputc('\n', g_record);
  g_open_text_step = -1;
}

// Each message becomes one FormatInputLine line, except that Char messages of the same step are
// appended to one open text line: 'h' then 'i' at step 5 write "5 text h" and then "i", and the
// next other message or CloseRecording ends "5 text hi" with a newline. The file is flushed after
// each message.
void Record(int64_t step, const InputMessage& m) {
  if (!g_record) return;
  const std::string line = FormatInputLine(step, m);
  if (m.kind == InputKind::Char && g_open_text_step == step) {
    // Only the character, after "STEP text ".
    const size_t at = line.find(" text ");
    // +6 skips the " text " separator, leaving only the escaped character (such as \s for a
    // space), which Unescape reads back as part of the run.
    std::fputs(line.c_str() + at + 6, g_record);
  } else {
    EndOpenLine();
    std::fputs(line.c_str(), g_record);
    if (m.kind == InputKind::Char) g_open_text_step = step;
    else std::fputc('\n', g_record);
  }
  std::fflush(g_record);
}

// Registered with atexit by StartRecording, so at normal exit an open text line is ended before
// the file is closed.
void CloseRecording() {
  if (g_record) {
    EndOpenLine();
    std::fclose(g_record);
  }
  g_record = nullptr;
}

}  // namespace

void SetInputSink(TInputSink sink) { g_sink = sink; }
TInputSink InputSink() { return g_sink; }

namespace {
TInputFilter g_input_filter = nullptr;
}  // namespace

void SetInputFilter(TInputFilter filter) { g_input_filter = filter; }

// The filter can swallow a message before it is recorded or delivered. Mouse positions are not
// recorded here; RecordMousePosition writes them under a step the caller chooses.
void SendInput(const InputMessage& m) {
  if (g_input_filter && g_input_filter(m)) return;
  if (m.kind != InputKind::MouseMove && m.kind != InputKind::MouseMotion) Record(g_step, m);
  if (g_sink) g_sink(m);
}

void RecordMousePosition(int64_t step, int32_t x, int32_t y) {
  InputMessage m;
  m.kind = InputKind::MouseMove;
  m.x = x;
  m.y = y;
  Record(step, m);
}

// --- codes ------------------------------------------------------------------------

std::string KeyName(int32_t vk) {
  // Letters and digits are their own character, F1..F24 are codes 112..135 and listed codes take
  // their first name in kKeyNames; any other code is written as a number, with a leading 0 below
  // 10 so KeyFromName does not read it as a digit key: code 7 gives "07", which reads back as 7.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, char(vk));
  if (vk >= 112 && vk <= 135) return "F" + std::to_string(vk - 111);
  for (const NamedKey& k : kKeyNames)
    if (k.vk == vk) return k.name;
  return vk >= 0 && vk < 10 ? "0" + std::to_string(vk) : std::to_string(vk);
}

int32_t KeyFromName(std::string_view name) {
  if (name.empty()) return -1;
  // A "vk_" prefix is dropped only when something follows it, so "vk_space" reads as "space" while
  // "vk_" itself is tried as a name.
  if (name.size() > 3 && EqualNoCase(name.substr(0, 3), "vk_")) name.remove_prefix(3);
  // One character is that key ("7" is the digit key); a number of two or
  // more digits is a code ("08" for code 8).
  if (name.size() == 1) {
    const char c = char(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return -1;
  }
  int64_t v = 0;
  // Numbers with a sign and codes above 255 are refused even though they parse, so "+5" and "256"
  // give -1.
  if (ParseInt(name, v)) return name[0] != '-' && name[0] != '+' && v <= 255 ? int32_t(v) : -1;
  // F1..F24 map to 112..135: "f5" gives 116.
  if ((name[0] == 'F' || name[0] == 'f') && ParseInt(name.substr(1), v) && v >= 1 && v <= 24)
    return int32_t(111 + v);
  for (const NamedKey& k : kKeyNames)
    if (EqualNoCase(name, k.name)) return k.vk;
  return -1;
}

#ifdef ZR_HAVE_SDL2

// Letters give the uppercase ASCII letter and digits the ASCII digit, both Enter keys give 13, and
// left and right modifiers share 16, 17 or 18.
int32_t VirtualKeyOf(int32_t keycode, int32_t scancode) {
  if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return '0' + (keycode - SDLK_0);
  switch (keycode) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_PRINTSCREEN: return 44;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_LGUI: return 91;
    case SDLK_RGUI: return 92;
    case SDLK_APPLICATION: return 93;
    case SDLK_KP_0: return 96;
    case SDLK_KP_1: return 97;
    case SDLK_KP_2: return 98;
    case SDLK_KP_3: return 99;
    case SDLK_KP_4: return 100;
    case SDLK_KP_5: return 101;
    case SDLK_KP_6: return 102;
    case SDLK_KP_7: return 103;
    case SDLK_KP_8: return 104;
    case SDLK_KP_9: return 105;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    default: break;
  }
  // F1..F12 become 112..123 and F13..F24 become 124..135, the same numbering KeyName and
  // KeyFromName use.
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return 112 + (keycode - SDLK_F1);
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return 124 + (keycode - SDLK_F13);
  // Keys of other layouts that give no ASCII key: the position of the key.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  // SDL lists the digit row 1..9 before 0, hence the separate check for 0.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  // 0 means no game key; HandleInputEvent drops such events and ScanTable skips them.
  return 0;
}

namespace {
// Virtual-key code to scancodes (two for the codes of both hands: shift, ...).
struct ScanPair {
  int32_t a = 0, b = 0;
};
// Filled once, on first use, by asking SDL which key each scancode gives under the keyboard layout
// of that moment; a code reached by more than two scancodes keeps the first two. The one-hand
// codes 160..165 are then pinned to their own scancode, because VirtualKeyOf only yields the
// shared codes 16..18.
const ScanPair* ScanTable() {
  static ScanPair table[256];
  static bool built = false;
  if (built) return table;
  built = true;
  for (int s = 1; s < SDL_NUM_SCANCODES; ++s) {
    const int32_t vk = VirtualKeyOf(SDL_GetKeyFromScancode(SDL_Scancode(s)), s);
    if (vk <= 0 || vk > 255) continue;
    if (!table[vk].a) table[vk].a = s;
    else if (!table[vk].b) table[vk].b = s;
  }
  // The codes of one hand.
  table[160] = {SDL_SCANCODE_LSHIFT, 0};
  table[161] = {SDL_SCANCODE_RSHIFT, 0};
  table[162] = {SDL_SCANCODE_LCTRL, 0};
  table[163] = {SDL_SCANCODE_RCTRL, 0};
  table[164] = {SDL_SCANCODE_LALT, 0};
  table[165] = {SDL_SCANCODE_RALT, 0};
  return table;
}

bool Video() { return VideoEventsStarted(); }

// Only the left, right and middle buttons reach the games; 0 makes HandleInputEvent drop the
// event.
int32_t ButtonOf(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// The two joysticks the games see. A device the game-controller database
// knows (SDL's own mappings, SDL_GAMECONTROLLERCONFIG, the user's file) is
// read through that mapping in one fixed layout; any other device, or every
// device with --raw-joysticks, in its own. Devices take the free slot in the
// order they were connected (instance ids grow with each connection) and
// keep it until they are unplugged.
struct JoySlot {
  // joy is set for every open slot and pad as well when the device is read through a mapping, in
  // which case joy belongs to pad and CloseSlot closes only the pad; id is -1 while the slot is
  // free.
  SDL_Joystick* joy = nullptr;
  SDL_GameController* pad = nullptr;
  SDL_JoystickID id = -1;
};
JoySlot g_joy[2];
bool g_joy_init = false;
bool g_raw_joysticks = false;
// Instance ids that could not be opened (not tried again).
SDL_JoystickID g_joy_failed[8];
// At most eight failures are remembered; ids beyond that are tried again on each refresh.
int g_joy_failed_count = 0;

// User mapping files larger than this are not read (SDL reads them whole;
// the community database is a few hundred kilobytes).
constexpr long long kMaxMappingFileBytes = 4 << 20;

// Looks for zandrel/gamecontrollerdb.txt under XDG_CONFIG_HOME or else HOME/.config, accepting
// only absolute directories. A missing file is silent, while a non-regular or oversized file and
// an SDL read error are reported on stderr.
void LoadUserMappings() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string file;
  if (xdg && xdg[0] == '/') file = xdg;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/') file = std::string(home) + "/.config";
  else return;
  file += "/zandrel/gamecontrollerdb.txt";
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxMappingFileBytes) {
    std::fprintf(stderr, "zandrel: %s is not a mapping file of at most 4 MB; not read\n", file.c_str());
    return;
  }
  if (SDL_GameControllerAddMappingsFromFile(file.c_str()) < 0)
    std::fprintf(stderr, "zandrel: %s: %s\n", file.c_str(), SDL_GetError());
}

// Starts subsystems once until SetRawJoysticks clears g_joy_init: raw mode starts joysticks alone;
// otherwise the controller subsystem with the user's mappings, falling back to plain joysticks if
// it fails. The result is whether the joystick subsystem is running.
bool JoysticksUp() {
  if (!g_joy_init) {
    g_joy_init = true;
    if (g_raw_joysticks) {
      SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    } else if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
      LoadUserMappings();
    } else {
      SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    }
  }
  return SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

void CloseSlot(JoySlot& s) {
  if (s.pad) SDL_GameControllerClose(s.pad);
  else if (s.joy) SDL_JoystickClose(s.joy);
  // Resetting the slot also sets id back to -1, which lets RefreshJoysticks give it to another
  // device.
  s = JoySlot{};
}

bool Failed(SDL_JoystickID id) {
  for (int i = 0; i < g_joy_failed_count; ++i)
    if (g_joy_failed[i] == id) return true;
  return false;
}

// Reads the devices' state; drops unplugged ones and gives the free slots to
// the devices connected since, earliest first.
void RefreshJoysticks() {
  if (!JoysticksUp()) return;
  // Refreshes the state of the open devices before any of them is read.
  SDL_JoystickUpdate();
  for (JoySlot& s : g_joy)
    if (s.joy && !SDL_JoystickGetAttached(s.joy)) CloseSlot(s);
  for (JoySlot& s : g_joy) {
    if (s.joy) continue;
    const int n = SDL_NumJoysticks();
    int best = -1;
    SDL_JoystickID best_id = -1;
    // Takes the lowest instance id that no slot holds and that has not failed: with ids 3 and 5
    // attached and slot 0 holding 3, slot 1 gets 5.
    for (int i = 0; i < n; ++i) {
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (id < 0 || id == g_joy[0].id || id == g_joy[1].id || Failed(id)) continue;
      if (best < 0 || id < best_id) {
        best = i;
        best_id = id;
      }
    }
    // No candidate for this slot means none for the following slot either.
    if (best < 0) return;
    // A mapped device falls back to raw reading when its controller cannot be opened or gives no
    // joystick.
    if (!g_raw_joysticks && SDL_IsGameController(best)) {
      s.pad = SDL_GameControllerOpen(best);
      s.joy = s.pad ? SDL_GameControllerGetJoystick(s.pad) : nullptr;
      if (!s.joy && s.pad) SDL_GameControllerClose(s.pad);
      if (!s.joy) s.pad = nullptr;
    }
    if (!s.joy) s.joy = SDL_JoystickOpen(best);  // read as it reports itself
    if (!s.joy) {
      s = JoySlot{};
      if (g_joy_failed_count < int(std::size(g_joy_failed))) g_joy_failed[g_joy_failed_count++] = best_id;
      continue;
    }
    s.id = best_id;
  }
}

// Id 2 reads the second slot and every other id the first.
const JoySlot* OpenJoystick(int32_t id) {
  RefreshJoysticks();
  const JoySlot& s = g_joy[id == 2 ? 1 : 0];
  return s.joy ? &s : nullptr;
}

// Hat positions as degrees clockwise from up; centred or contradictory positions such as up with
// down give -1.
int32_t PovOfHat(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 45;
    case SDL_HAT_RIGHT: return 90;
    case SDL_HAT_RIGHTDOWN: return 135;
    case SDL_HAT_DOWN: return 180;
    case SDL_HAT_LEFTDOWN: return 225;
    case SDL_HAT_LEFT: return 270;
    case SDL_HAT_LEFTUP: return 315;
    default: return -1;
  }
}

// A controller in the layout the games see: axes x, y the left stick, z, r
// the right stick, u, v the left and right trigger (at rest in the middle,
// pulled fully at 65535); buttons 1 A, 2 B, 3 X, 4 Y, 5 and 6 the left and
// right shoulder, 7 Back, 8 Start, 9 and 10 the stick clicks, 11 Guide; the
// d-pad is the point of view.
void ReadController(SDL_GameController* pad, JoystickState& out) {
  static constexpr SDL_GameControllerAxis kAxes[6] = {
      SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
      SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
  static constexpr SDL_GameControllerButton kButtons[11] = {
      SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
  out.axes = 6;
  out.button_count = 11;
  out.has_pov = true;
  // SDL axes run -32768..32767, so adding 32768 gives 0..65535 with sticks at rest near 32768; SDL
  // triggers run 0..32767, hence rest 32768 and full pull 65535.
  for (int a = 0; a < 6; ++a) out.axis[a] = int32_t(SDL_GameControllerGetAxis(pad, kAxes[a])) + 32768;
  for (int b = 0; b < 11; ++b)
    if (SDL_GameControllerGetButton(pad, kButtons[b])) out.buttons |= 1u << b;
  // The d-pad buttons are combined into an SDL hat value so that PovOfHat turns them into one
  // direction.
  uint8_t hat = SDL_HAT_CENTERED;
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
  if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
  out.pov = PovOfHat(hat);
}

// Only the first 6 axes, the first 32 buttons and the first hat are read, while axes and
// button_count keep the counts the device reports.
void ReadJoystick(SDL_Joystick* j, JoystickState& out) {
  out.axes = SDL_JoystickNumAxes(j);
  out.button_count = SDL_JoystickNumButtons(j);
  for (int a = 0; a < 6 && a < out.axes; ++a) out.axis[a] = int32_t(SDL_JoystickGetAxis(j, a)) + 32768;
  for (int b = 0; b < 32 && b < out.button_count; ++b)
    if (SDL_JoystickGetButton(j, b)) out.buttons |= 1u << b;
  out.has_pov = SDL_JoystickNumHats(j) > 0;
  if (out.has_pov) out.pov = PovOfHat(SDL_JoystickGetHat(j, 0));
}
}  // namespace

// The first scancode giving the code under the layout ScanTable saw, or 0 outside 0..255 or when
// there is none.
int32_t ScancodeOf(int32_t vk) { return vk >= 0 && vk <= 255 ? ScanTable()[vk].a : 0; }

// Returns true for every event kind it handles, even when it sends nothing (keys without a code,
// other mouse buttons, a zero wheel step), and false for any other event.
bool HandleInputEvent(const SDL_Event& e) {
  InputMessage m;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int32_t vk = VirtualKeyOf(e.key.keysym.sym, e.key.keysym.scancode);
      if (vk <= 0) return true;
      m.kind = e.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
      m.code = vk;
      SendInput(m);
      // The keys that type control characters (text input carries only printable ones).
      if (e.type == SDL_KEYDOWN && (vk == 8 || vk == 9 || vk == 13 || vk == 27)) {
        m.kind = InputKind::Char;
        SendInput(m);
      }
      return true;
    }
    case SDL_TEXTINPUT: {
      // SDL's text buffer is fixed size and need not hold a terminator, so strnlen bounds the
      // read; each decoded character goes out as its own Char message.
      const std::string_view text(e.text.text, strnlen(e.text.text, sizeof e.text.text));
      m.kind = InputKind::Char;
      for (size_t i = 0; i < text.size();) {
        m.code = int32_t(NextUtf8(text, i));
        SendInput(m);
      }
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      m.code = ButtonOf(e.button.button);
      if (!m.code) return true;
      m.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputKind::ButtonDown : InputKind::ButtonUp;
      SendInput(m);
      return true;
    case SDL_MOUSEWHEEL: {
      int32_t dy = e.wheel.y;
      // A flipped wheel reports inverted values, so negating restores the usual direction; only
      // the sign is kept, so a step of 3 sends one WheelUp.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      if (!dy) return true;
      m.kind = dy > 0 ? InputKind::WheelUp : InputKind::WheelDown;
      SendInput(m);
      return true;
    }
    case SDL_MOUSEMOTION:
      m.kind = InputKind::MouseMotion;
      m.x = e.motion.x;
      m.y = e.motion.y;
      SendInput(m);
      return true;
    default:
      return false;
  }
}

// Reads SDL's live keyboard state instead of events; a code counts as down when either of its
// scancodes is, so 16 is down with either shift key.
bool KeyDirect(int32_t vk) {
  if (vk < 0 || vk > 255 || !Video()) return false;
  int n = 0;
  const uint8_t* keys = SDL_GetKeyboardState(&n);
  const ScanPair p = ScanTable()[vk];
  return keys && ((p.a > 0 && p.a < n && keys[p.a]) || (p.b > 0 && p.b < n && keys[p.b]));
}

// With video running and a scancode for the code, the key is pushed into SDL's queue for the
// focused window and returns through HandleInputEvent. Otherwise, or if the push fails, it waits
// in g_injected for DeliverInjectedInput; it is dropped when the code is outside 0..255 or
// kMaxInjected messages already wait.
void InjectKey(int32_t vk, bool down) {
  const int32_t sc = ScancodeOf(vk);
  if (Video() && sc) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(sc);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(sc));
    if (SDL_Window* w = SDL_GetKeyboardFocus()) e.key.windowID = SDL_GetWindowID(w);
    if (SDL_PushEvent(&e) == 1) return;
  }
  if (vk < 0 || vk > 255 || g_injected.size() >= kMaxInjected) return;
  InputMessage m;
  m.kind = down ? InputKind::KeyDown : InputKind::KeyUp;
  m.code = vk;
  g_injected.push_back(m);
}

bool NumLock() { return Video() ? (SDL_GetModState() & KMOD_NUM) != 0 : g_numlock; }

// Changes the state directly and also injects a press and release of key 144, so the change
// arrives as key input as well.
void SetNumLock(bool on) {
  if (NumLock() == on) return;
  g_numlock = on;
  if (Video()) SDL_SetModState(SDL_Keymod(on ? SDL_GetModState() | KMOD_NUM : SDL_GetModState() & ~KMOD_NUM));
  InjectKey(144, true);
  InjectKey(144, false);
}

bool InputAvailable() { return Video() && !VideoIsVirtual(); }

bool InputWindowActive() {
  if (g_replaying || !Video() || VideoIsVirtual()) return true;
  // The runner window is the program's only window.
  return SDL_GetKeyboardFocus() != nullptr;
}

// An installed query replaces the devices entirely. The state is reset before reading because both
// readers only set bits in buttons.
bool QueryJoystick(int32_t id, JoystickState& out) {
  if (g_joystick_query) return g_joystick_query(id, out);
  const JoySlot* s = OpenJoystick(id);
  if (!s) return false;
  out = JoystickState{};
  if (s->pad) ReadController(s->pad, out);
  else ReadJoystick(s->joy, out);
  return true;
}

std::string JoystickName(int32_t id) {
  const JoySlot* s = OpenJoystick(id);
  const char* n = !s ? nullptr : s->pad ? SDL_GameControllerName(s->pad) : SDL_JoystickName(s->joy);
  return n ? n : "";
}

bool JoysticksReady() {
  // SDL is asked only once it is loaded, so that a headless run never loads
  // it for this.
  return g_joystick_query || (SdlLoaded() && SDL_WasInit(SDL_INIT_JOYSTICK)) || (Video() && !VideoIsVirtual());
}

// Switching closes both slots and clears g_joy_init, so the next refresh starts the subsystems
// again and reopens devices in the new mode; remembered failures are kept.
void SetRawJoysticks(bool raw) {
  if (raw == g_raw_joysticks) return;
  for (JoySlot& s : g_joy) CloseSlot(s);
  g_raw_joysticks = raw;
  g_joy_init = false;
}

#else  // no window system: no keys, no joysticks

// Without SDL2 there are no key codes, scancodes or keyboard state; injected keys go straight to
// the queue and num lock is only a flag.
int32_t VirtualKeyOf(int32_t, int32_t) { return 0; }
int32_t ScancodeOf(int32_t) { return 0; }
bool HandleInputEvent(const SDL_Event&) { return false; }
bool KeyDirect(int32_t) { return false; }
void InjectKey(int32_t vk, bool down) {
  if (vk < 0 || vk > 255 || g_injected.size() >= kMaxInjected) return;
  InputMessage m;
  m.kind = down ? InputKind::KeyDown : InputKind::KeyUp;
  m.code = vk;
  g_injected.push_back(m);
}
bool NumLock() { return g_numlock; }
void SetNumLock(bool on) {
  if (g_numlock == on) return;
  g_numlock = on;
  InjectKey(144, true);
  InjectKey(144, false);
}
bool InputWindowActive() { return true; }
bool InputAvailable() { return false; }
bool QueryJoystick(int32_t id, JoystickState& out) { return g_joystick_query && g_joystick_query(id, out); }
std::string JoystickName(int32_t) { return ""; }
bool JoysticksReady() { return g_joystick_query != nullptr; }
void SetRawJoysticks(bool) {}

#endif

// Sent through SendInput like other input, so it is recorded as a "close" line and can be
// replayed.
void HandleCloseButton() {
  InputMessage m;
  m.kind = InputKind::Close;
  SendInput(m);
}

void DeliverInjectedInput() {
  if (g_injected.empty()) return;
  // Delivering may inject again (a key event pressing a key): those wait for
  // the next time.
  std::vector<InputMessage> now;
  now.swap(g_injected);
  for (const InputMessage& m : now) SendInput(m);
}

void SetRoomMouseQuery(TMouseQuery q) { g_mouse_query = q; }
void SetJoystickQuery(TJoystickQuery q) { g_joystick_query = q; }

// Stays 0, 0 when no query is installed.
void RoomMousePosition(int& x, int& y) {
  x = 0;
  y = 0;
  if (g_mouse_query) g_mouse_query(x, y);
}

// --- scripted input -------------------------------------------------------------

namespace {

// Splits on spaces and tabs only; runs of them produce no empty words.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) w.push_back(s.substr(b, i - b));
  }
  return w;
}

int32_t ButtonFromName(std::string_view s) {
  if (EqualNoCase(s, "left") || s == "1") return 1;
  if (EqualNoCase(s, "right") || s == "2") return 2;
  if (EqualNoCase(s, "middle") || s == "3") return 3;
  return 0;
}

// The text of a `text` line: UTF-8 with the escapes \\ \b \t \r \n \e and \xHH
// (a character code 0..255), \u{H...} (any character).
bool Unescape(std::string_view s, std::vector<int32_t>& out, std::string& error) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      out.push_back(int32_t(NextUtf8(s, i)));
      continue;
    }
    if (i + 1 >= s.size()) {
      error = "a backslash ends the text (write \\\\ for a backslash)";
      return false;
    }
    const char c = s[i + 1];
    i += 2;
    switch (c) {
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back(8); break;
      case 't': out.push_back(9); break;
      case 'r':
      // \r and \n both give 13, the code the Enter key types; \s gives a space.
      case 'n': out.push_back(13); break;
      case 'e': out.push_back(27); break;
      case 's': out.push_back(32); break;
      case 'x': {
        if (i + 2 > s.size() || hex(s[i]) < 0 || hex(s[i + 1]) < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        // Two hex digits give 0..255, such as \x7f for 127.
        out.push_back(hex(s[i]) * 16 + hex(s[i + 1]));
        i += 2;
        break;
      }
      case 'u': {
        const size_t close = s.find('}', i);
        if (i >= s.size() || s[i] != '{' || close == std::string_view::npos || close == i + 1 || close > i + 7) {
          error = "\\u needs a code in braces, e.g. \\u{e9}";
          return false;
        }
        int32_t v = 0;
        for (size_t k = i + 1; k < close; ++k) {
          if (hex(s[k]) < 0) {
            error = "\\u needs hexadecimal digits";
            return false;
          }
          v = v * 16 + hex(s[k]);
        }
        if (v > 0x10FFFF) {
          error = "\\u code beyond U+10FFFF";
          return false;
        }
        out.push_back(v);
        i = close + 1;
        break;
      }
      default:
        error = std::string("unknown escape \\") + c;
        return false;
    }
  }
  return true;
}

// Parses one script line into messages carrying its step; text and tap expand to several, the
// other events to one. Messages are pushed only after the whole line has been checked, and on
// failure error says what was expected.
bool ParseLine(std::string_view line, std::vector<ScriptedInput>& out, std::string& error) {
  // The step and the event word, then the rest.
  size_t p = 0;
  auto word = [&]() {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    const size_t b = p;
    while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
    return line.substr(b, p - b);
  };
  const std::string_view step_word = word();
  int64_t step = 0;
  if (!ParseInt(step_word, step) || step < 1) {
    error = "the line must begin with a step number of 1 or more, not '" + std::string(step_word) + "'";
    return false;
  }
  const std::string_view what = word();
  ScriptedInput ev;
  ev.step = step;
  InputMessage& m = ev.message;
  if (EqualNoCase(what, "text")) {
    // One space or tab after the word, then the text as it stands.
    if (p < line.size()) ++p;
    std::vector<int32_t> chars;
    if (!Unescape(line.substr(p), chars, error)) return false;
    if (chars.empty()) {
      error = "text needs at least one character";
      return false;
    }
    m.kind = InputKind::Char;
    for (int32_t c : chars) {
      m.code = c;
      out.push_back(ev);
    }
    return true;
  }
  const std::vector<std::string_view> args = Words(line.substr(p));
  // Requires exactly n arguments; extra words are an error as well.
  auto need = [&](size_t n, const char* form) {
    if (args.size() == n) return true;
    error = std::string("expected '") + form + "'";
    return false;
  };
  if (EqualNoCase(what, "key") || EqualNoCase(what, "tap")) {
    const bool tap = EqualNoCase(what, "tap");
    if (tap ? !need(1, "STEP tap KEY") : !need(2, "STEP key down|up KEY")) return false;
    const std::string_view key = tap ? args[0] : args[1];
    const int32_t vk = KeyFromName(key);
    if (vk < 0) {
      error = "unknown key '" + std::string(key) + "' (a name such as A, 7, F1, left, space, or a code 0..255)";
      return false;
    }
    m.code = vk;
    if (tap) {
      m.kind = InputKind::KeyDown;
      out.push_back(ev);
      m.kind = InputKind::KeyUp;
      out.push_back(ev);
      return true;
    }
    if (EqualNoCase(args[0], "down")) m.kind = InputKind::KeyDown;
    else if (EqualNoCase(args[0], "up")) m.kind = InputKind::KeyUp;
    else {
      error = "expected 'down' or 'up' after 'key', not '" + std::string(args[0]) + "'";
      return false;
    }
    out.push_back(ev);
    return true;
  }
  if (EqualNoCase(what, "button")) {
    if (!need(2, "STEP button down|up left|right|middle")) return false;
    m.code = ButtonFromName(args[1]);
    if (!m.code) {
      error = "unknown button '" + std::string(args[1]) + "' (left, right, middle or 1..3)";
      return false;
    }
    if (EqualNoCase(args[0], "down")) m.kind = InputKind::ButtonDown;
    else if (EqualNoCase(args[0], "up")) m.kind = InputKind::ButtonUp;
    else {
      error = "expected 'down' or 'up' after 'button', not '" + std::string(args[0]) + "'";
      return false;
    }
    out.push_back(ev);
    return true;
  }
  if (EqualNoCase(what, "wheel")) {
    if (!need(1, "STEP wheel up|down")) return false;
    if (EqualNoCase(args[0], "up")) m.kind = InputKind::WheelUp;
    else if (EqualNoCase(args[0], "down")) m.kind = InputKind::WheelDown;
    else {
      error = "expected 'up' or 'down' after 'wheel', not '" + std::string(args[0]) + "'";
      return false;
    }
    out.push_back(ev);
    return true;
  }
  if (EqualNoCase(what, "mouse")) {
    if (!need(2, "STEP mouse X Y")) return false;
    int64_t x = 0, y = 0;
    // Coordinates are limited to plus or minus one billion, which keeps them inside int32_t.
    if (!ParseInt(args[0], x) || !ParseInt(args[1], y) || x < -1000000000 || x > 1000000000 || y < -1000000000 ||
        y > 1000000000) {
      error = "the mouse position must be two whole numbers";
      return false;
    }
    m.kind = InputKind::MouseMove;
    m.x = int32_t(x);
    m.y = int32_t(y);
    out.push_back(ev);
    return true;
  }
  if (EqualNoCase(what, "close")) {
    if (!need(0, "STEP close")) return false;
    m.kind = InputKind::Close;
    out.push_back(ev);
    return true;
  }
  error = what.empty() ? std::string("an event is missing after the step")
                       : "unknown event '" + std::string(what) + "' (key, tap, text, mouse, button, wheel or close)";
  return false;
}

}  // namespace

// Each line goes to ParseLine; on any failure out is emptied, so a partly read script is not
// returned.
bool ParseInputScript(std::string_view text, std::vector<ScriptedInput>& out, std::string& error) {
  out.clear();
  if (!ParseContentLines(text, error, [&](std::string_view line, std::string& why) { return ParseLine(line, out, why); })) {
    out.clear();
    return false;
  }
  // Lines may come in any order; within a step they keep the file's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const ScriptedInput& a, const ScriptedInput& b) { return a.step < b.step; });
  return true;
}

std::string FormatInputLine(int64_t step, const InputMessage& m) {
  std::string s = std::to_string(step) + " ";
  switch (m.kind) {
    case InputKind::KeyDown: return s + "key down " + KeyName(m.code);
    case InputKind::KeyUp: return s + "key up " + KeyName(m.code);
    case InputKind::ButtonDown:
    case InputKind::ButtonUp: {
      static const char* const names[] = {"0", "left", "right", "middle"};
      s += m.kind == InputKind::ButtonDown ? "button down " : "button up ";
      return s + (m.code >= 1 && m.code <= 3 ? names[m.code] : std::to_string(m.code).c_str());
    }
    case InputKind::WheelUp: return s + "wheel up";
    case InputKind::WheelDown: return s + "wheel down";
    case InputKind::MouseMove:
    case InputKind::MouseMotion: return s + "mouse " + std::to_string(m.x) + " " + std::to_string(m.y);
    case InputKind::Close: return s + "close";
    case InputKind::Char: {
      s += "text ";
      const int32_t c = m.code;
      if (c == '\\') return s + "\\\\";
      if (c == 8) return s + "\\b";
      if (c == 9) return s + "\\t";
      if (c == 13) return s + "\\r";
      if (c == 27) return s + "\\e";
      if (c == ' ') return s + "\\s";
      if (c < 32 || c == 127) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(c));
        return s + buf;
      }
      if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(c) & 0x1FFFFF);
        return s + buf;
      }
      AppendUtf8(s, uint32_t(c));
      return s;
    }
  }
  return s;
}

// Returns 0 when argv[i] is neither --input nor --record; -1 with *error set (if error is
// non-null) when the file name is missing or the file cannot be read, parsed or created; 1 after
// consuming the option and its name, with i moved past both.
int ParseInputOption(int argc, const char* const* argv, int& i, std::string* error) {
  const char* a = argv[i];
  const bool input = !std::strcmp(a, "--input");
  if (!input && std::strcmp(a, "--record")) return 0;
  std::string why;
  if (i + 1 >= argc || !*argv[i + 1]) {
    if (error) *error = std::string(a) + " needs a file name";
    return -1;
  }
  const std::string file = argv[i + 1];
  if (input) {
    std::string text;
    std::vector<ScriptedInput> events;
    if (!ReadNamedFile(file, kMaxScriptBytes, "input", text, why)) {
      if (error) *error = why;
      return -1;
    }
    if (!ParseInputScript(text, events, why)) {
      if (error) *error = file + ":" + why;
      return -1;
    }
    SetScriptedInput(std::move(events));
  } else if (!StartRecording(file)) {
    if (error) *error = "cannot write the recording '" + file + "'";
    return -1;
  }
  i += 2;
  return 1;
}

// Replaces any earlier script and starts again from its first message.
void SetScriptedInput(std::vector<ScriptedInput> events) {
  g_script = std::move(events);
  g_script_next = 0;
  g_replaying = true;
}

bool ReplayingInput() { return g_replaying; }

bool StartRecording(const std::string& file) {
  CloseRecording();
  // An empty name only ends a recording in progress.
  if (file.empty()) return true;
  g_record = std::fopen(file.c_str(), "w");
  if (!g_record) return false;
  // The atexit handler is registered once, however many recordings are started.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(&CloseRecording);
  }
  std::fputs("# input recorded by the runner: STEP EVENT ...; mouse positions are room coordinates\n", g_record);
  std::fflush(g_record);
  return true;
}

bool Recording() { return g_record != nullptr; }

// Messages sent before the step is changed are recorded under the previous step.
void SetInputStep(int64_t step) { g_step = step; }
int64_t InputStep() { return g_step; }

// Sends, in script order, every message whose step has been reached; steps the caller passes over
// are delivered late rather than lost.
void DeliverScriptedInput(int64_t step) {
  while (g_script_next < g_script.size() && g_script[g_script_next].step <= step)
    SendInput(g_script[g_script_next++].message);
}

// Jumps to the next step that has messages and delivers all of them; false once the script is used
// up.
bool DeliverNextScriptedStep() {
  if (g_script_next >= g_script.size()) return false;
  DeliverScriptedInput(g_script[g_script_next].step);
  return true;
}

// Surrogates are written as U+FFFD; U+20AC, for example, becomes 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace zr::platform
