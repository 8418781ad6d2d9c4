/*
 * Turns joystick state into held keyboard keys. PadControlsOf reduces a joystick reading to one
 * bit per control. DeliverPadKeys ORs the key sets of every held control on joysticks 1 and 2 into
 * one wanted set, and Deliver sends only the differences from the keys it left down last time. The
 * map in use, whether mapping is on, and the held keys are file-level state shared by SetPadMap,
 * PadMapOn and DeliverPadKeys. Text maps are parsed line by line into a PadMap and written back by
 * FormatPadMap using the same name table.
 */
#include "PadMap.h"

#include <cstring>

#include "Paths.h"

namespace zr::platform {

namespace {

// Indexed by PadControl, so the order must match the enum; parsing, PadControlName and
// FormatPadMap all read it.
constexpr std::string_view kControlNames[kPadControlCount] = {
    "a",      "b",      "x",      "y",      "leftshoulder", "rightshoulder", "back",        "start",
    "leftstick", "rightstick", "guide",
    "dpup",   "dpdown", "dpleft", "dpright",
    "leftx-", "leftx+", "lefty-", "lefty+", "rightx-",      "rightx+",       "righty-",     "righty+",
    "lefttrigger", "righttrigger",
};

// Pad maps larger than this are refused (a map is a few dozen lines).
constexpr size_t kMaxPadMapBytes = size_t(1) << 20;

// The thresholds of the games' own joystick events.
constexpr int32_t kLow = 20000, kHigh = 44000;

PadMap g_map;
// On from the start, so the default map applies before any SetPadMap.
bool g_on = true;
bool g_map_set = false;       // g_map holds a map given by SetPadMap
std::bitset<256> g_held;      // the keys the last delivery left down

// Folds ASCII letters only; all other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int ControlFromName(std::string_view name) {
  for (int c = 0; c < kPadControlCount; ++c)
    if (EqualNoCase(name, kControlNames[c])) return c;
  return -1;
}

// Skips blanks, returns the next run of non-blanks and leaves p after it; returns an empty view
// when the line is used up.
std::string_view NextWord(std::string_view s, size_t& p) {
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  const size_t b = p;
  while (p < s.size() && s[p] != ' ' && s[p] != '\t') ++p;
  return s.substr(b, p - b);
}

bool ParseLine(std::string_view line, PadMap& out, std::string& error) {
  // A comment may follow the mapping.
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  size_t p = 0;
  const std::string_view control = NextWord(line, p);
  const std::string_view key = NextWord(line, p);
  // A third word means the line is not a single pair.
  const std::string_view extra = NextWord(line, p);
  if (key.empty() || !extra.empty()) {
    error = "expected 'CONTROL KEY', e.g. 'a space' or 'leftx- left'";
    return false;
  }
  const int c = ControlFromName(control);
  if (c < 0) {
    // A bare axis name is caught only to give a more helpful message.
    const bool axis = EqualNoCase(control, "leftx") || EqualNoCase(control, "lefty") ||
                      EqualNoCase(control, "rightx") || EqualNoCase(control, "righty");
    error = axis ? "say which half of the stick: '" + std::string(control) + "-' or '" + std::string(control) + "+'"
                 : "unknown control '" + std::string(control) +
                       "' (a, b, x, y, back, guide, start, leftstick, rightstick, leftshoulder, rightshoulder, "
                       "dpup, dpdown, dpleft, dpright, leftx-, leftx+, lefty-, lefty+, rightx-, rightx+, righty-, "
                       "righty+, lefttrigger, righttrigger)";
    return false;
  }
  const int32_t vk = KeyFromName(key);
  // Codes 0 and 1 are refused; 255 is the last bit of the 256-bit set.
  if (vk < 2 || vk > 255) {
    error = "unknown key '" + std::string(key) + "' (a name such as A, 7, F1, left, space, or a code 2..255)";
    return false;
  }
  // Lines add to the control's set, so two lines for one control hold both keys, and a repeated
  // line changes nothing.
  out.keys[size_t(c)].set(size_t(vk));
  return true;
}

// Sends the changes from the keys held to `want`: key ups, then key downs.
void Deliver(const std::bitset<256>& want) {
  // A set bit here is a key whose state differs from the last delivery.
  const std::bitset<256> changed = want ^ g_held;
  if (changed.none()) return;
  InputMessage m;
  for (int pass = 0; pass < 2; ++pass) {
    m.kind = pass == 0 ? InputKind::KeyUp : InputKind::KeyDown;
    for (size_t k = 0; k < 256; ++k) {
      // Pass 0 takes changed keys no longer wanted, and pass 1 takes changed keys now wanted; for
      // example, held {37} and want {38} send KeyUp 37, then KeyDown 38.
      if (!changed[k] || want[k] != (pass == 1)) continue;
      m.code = int32_t(k);
      SendInput(m);
    }
  }
  // Recorded after sending, so the next call compares with what was just delivered.
  g_held = want;
}

}  // namespace

std::string_view PadControlName(int control) {
  return control >= 0 && control < kPadControlCount ? kControlNames[control] : std::string_view();
}

const PadMap& DefaultPadMap() {
  // Built once on first use and shared by every caller.
  static const PadMap map = [] {
    PadMap m;
    auto put = [&](int c, int32_t vk) { m.keys[size_t(c)].set(size_t(vk)); };
    put(kPadDpUp, 38);
    put(kPadDpDown, 40);
    put(kPadDpLeft, 37);
    put(kPadDpRight, 39);
    // The stick halves use the same codes as the d-pad, so either one holds the same key.
    put(kPadLeftYMinus, 38);
    put(kPadLeftYPlus, 40);
    put(kPadLeftXMinus, 37);
    put(kPadLeftXPlus, 39);
    put(kPadA, 32);
    put(kPadB, 27);
    put(kPadX, 17);
    put(kPadY, 16);
    put(kPadStart, 13);
    return m;
  }();
  return map;
}

bool ParsePadMap(std::string_view text, PadMap& out, std::string& error) {
  // Cleared first so keys come only from this text; on failure it is cleared again so no partial
  // map is left.
  out = PadMap{};
  if (!ParseContentLines(text, error, [&](std::string_view line, std::string& why) { return ParseLine(line, out, why); })) {
    out = PadMap{};
    return false;
  }
  return true;
}

std::string FormatPadMap(const PadMap& map) {
  std::string s;
  // Lines come out in control order, then by ascending key code, one line per set bit.
  for (int c = 0; c < kPadControlCount; ++c)
    for (int32_t k = 0; k < 256; ++k)
      if (map.keys[size_t(c)][size_t(k)]) {
        s += kControlNames[c];
        s += ' ';
        s += KeyName(k);
        s += '\n';
      }
  return s;
}

uint32_t PadControlsOf(const JoystickState& js) {
  uint32_t c = 0;
  // Buttons 0..10 map onto the eleven consecutive controls from kPadA to kPadGuide.
  for (int b = 0; b < 11; ++b)
    if (js.buttons & (1u << b)) c |= 1u << (kPadA + b);
  if (js.has_pov && js.pov >= 0) {
    // Angles are in degrees; for example, 45 holds up and right, 90 only right, and 0 or 360 only
    // up. A negative value holds nothing.
    const int32_t p = js.pov % 360;
    if (p < 90 || p > 270) c |= 1u << kPadDpUp;
    if (p > 0 && p < 180) c |= 1u << kPadDpRight;
    if (p > 90 && p < 270) c |= 1u << kPadDpDown;
    if (p > 180) c |= 1u << kPadDpLeft;
  }
  // A device with fewer axes leaves the others at rest.
  for (int a = 0; a < 4 && a < js.axes; ++a) {
    if (js.axis[a] < kLow) c |= 1u << (kPadLeftXMinus + 2 * a);
    if (js.axis[a] > kHigh) c |= 1u << (kPadLeftXPlus + 2 * a);
  }
  if (js.axes > 4 && js.axis[4] > kHigh) c |= 1u << kPadLeftTrigger;
  if (js.axes > 5 && js.axis[5] > kHigh) c |= 1u << kPadRightTrigger;
  return c;
}

int ParsePadMapOption(int argc, const char* const* argv, int& i, std::string* error) {
  const char* a = argv[i];
  if (!std::strcmp(a, "--raw-joysticks")) {
    SetRawJoysticks(true);
    ++i;
    return 1;
  }
  // Neither option: 0 is returned and i is left for other parsers.
  if (std::strcmp(a, "--pad-map")) return 0;
  // A missing or empty file argument is an error.
  if (i + 1 >= argc || !*argv[i + 1]) {
    if (error) *error = "--pad-map needs a file name or 'none'";
    return -1;
  }
  const std::string file = argv[i + 1];
  if (file == "none") {
    SetPadMap(nullptr);
  } else {
    std::string text, why;
    PadMap map;
    // On any error the map in use stays as it was and i does not move.
    if (!ReadNamedFile(file, kMaxPadMapBytes, "pad map", text, why)) {
      if (error) *error = why;
      return -1;
    }
    if (!ParsePadMap(text, map, why)) {
      if (error) *error = file + ":" + why;
      return -1;
    }
    SetPadMap(&map);
  }
  i += 2;
  return 1;
}

void SetPadMap(const PadMap* map) {
  g_on = map != nullptr;
  g_map_set = map != nullptr;
  // The map is copied, so the caller's map may go after the call; with null the old copy stays but
  // is no longer used.
  if (map) g_map = *map;
}

// Keys still held keep delivery going after the mapping is turned off, so that they get let go.
bool PadMapOn() { return (g_on && JoysticksReady()) || g_held.any(); }

void DeliverPadKeys(bool wanted) {
  std::bitset<256> want;
  if (wanted && g_on) {
    const PadMap& map = g_map_set ? g_map : DefaultPadMap();
    // A key held by either joystick stays down; a joystick that cannot be queried adds nothing.
    for (int32_t id = 1; id <= 2; ++id) {
      JoystickState js;
      if (!QueryJoystick(id, js)) continue;
      const uint32_t controls = PadControlsOf(js);
      for (int c = 0; c < kPadControlCount; ++c)
        if (controls & (1u << c)) want |= map.keys[size_t(c)];
    }
  }
  Deliver(want);
}

}  // namespace zr::platform
