// Game controllers, and their buttons and sticks pressed as keys for games
// that only read the keyboard.
//
// The joysticks of Input.h are the first two devices connected, in that
// order. A device SDL's controller database knows is read through its
// mapping in one layout: axes x, y the left stick, z, r the right stick, u, v
// the triggers; buttons 1 A, 2 B, 3 X, 4 Y, 5 and 6 the shoulders, 7 Back,
// 8 Start, 9 and 10 the stick clicks, 11 Guide; the d-pad is the point of
// view. Any other device is read as it reports itself.
//
// A pad map names, one line each, a control of a controller and the key it
// holds down ("a space", "leftx- left"); the README describes the format.
// Each step the controls held on joysticks 1 and 2 are looked up and every
// key that changed goes to the input sink as a key down or key up message,
// as a key of the keyboard would.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "Input.h"

namespace zr::platform {

// Every device read as it reports itself, game controllers too
// (--raw-joysticks). Input.cpp.
void SetRawJoysticks(bool raw);
// Whether asking for the joysticks reads devices: a query is installed, the
// joystick service is already up, or the game has a window on a real
// display. (A run without any of these does not start the service just to
// look.) Input.cpp.
bool JoysticksReady();

// The controls, in the order of the names below. The buttons are those of
// the joystick layout of a game controller (above): A is button 1 ...
enum PadControl : uint8_t {
  kPadA, kPadB, kPadX, kPadY, kPadLeftShoulder, kPadRightShoulder, kPadBack, kPadStart,
  kPadLeftStick, kPadRightStick, kPadGuide,
  kPadDpUp, kPadDpDown, kPadDpLeft, kPadDpRight,
  kPadLeftXMinus, kPadLeftXPlus, kPadLeftYMinus, kPadLeftYPlus,
  kPadRightXMinus, kPadRightXPlus, kPadRightYMinus, kPadRightYPlus,
  kPadLeftTrigger, kPadRightTrigger,
  kPadControlCount
};
// "a", "b", ..., "dpup", ..., "leftx-", "leftx+", ..., "righttrigger".
std::string_view PadControlName(int control);

// For each control, the keys (virtual-key codes) it holds down.
struct PadMap {
  std::array<std::bitset<256>, kPadControlCount> keys{};
  bool operator==(const PadMap&) const = default;
};

// The map used unless --pad-map says otherwise: the left stick and the d-pad
// are the arrow keys, A Space, B Escape, X Control, Y Shift, Start Enter.
const PadMap& DefaultPadMap();

// Parses the text of a pad map. On a malformed line returns false and sets
// `error` to "LINE: what is wrong".
bool ParsePadMap(std::string_view text, PadMap& out, std::string& error);
// The map as text that parses back to it (one line per control and key).
std::string FormatPadMap(const PadMap& map);

// The controls a joystick state holds: buttons by number, the d-pad from the
// point of view, the stick halves beyond the games' own thresholds (below
// 20000, above 44000), the triggers pulled beyond 44000. Bit c for control c.
uint32_t PadControlsOf(const JoystickState& js);

// --pad-map FILE | none, and --raw-joysticks: 0 when args[i] is neither; 1
// when it was taken (i moves past it); -1 on an error (the file is
// unreadable or malformed: "FILE:LINE: message"), described in `error`.
int ParsePadMapOption(int argc, const char* const* argv, int& i, std::string* error);
// The map in use; null turns the mapping off (keys it holds are let go at
// the next delivery).
void SetPadMap(const PadMap* map);
// Whether DeliverPadKeys has anything to do: the map is on and the joysticks
// can be read (JoysticksReady), or keys it pressed are still down.
bool PadMapOn();
// Once a step: with `wanted`, the keys the controls of both joysticks hold
// now are compared with the last delivery and each change is sent (key ups
// first); without it, or with the mapping off, the keys still held are let
// go. Allocation-free.
void DeliverPadKeys(bool wanted);

}  // namespace zr::platform
