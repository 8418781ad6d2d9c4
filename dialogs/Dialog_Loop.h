// The one modal loop of every dialog the runner shows over the game.
//
// A dialog is an object that lays itself out, draws itself, handles keyboard
// and mouse events and says when it is done; RunDialog does the rest:
//
//   - It takes the game window over: the game's input goes to the dialog
//     (no step runs meanwhile), and every frame shows the dialog, drawn with
//     the runner's renderer over a copy of the picture the game had when the
//     dialog opened. The picture, the drawing target, the view and the
//     drawing state are given back afterwards, so a dialog opened from a
//     draw event leaves the game's drawing as it was.
//   - It clears the game's keyboard and mouse state when the dialog closes,
//     and the keys and buttons still held then have their release swallowed,
//     so the key or click that closed a dialog never reaches the game.
//   - Without a player (headless, no display, no window, an input script
//     replayed) or when answers are given (--answers FILE,
//     platform/Answers.h) it does not wait: it shows one frame (so --capture
//     records the dialog) and hands the dialog the next answer, or, with none
//     left, lets it take its default answer and writes one line to standard
//     error with what it showed and returned.
//
// The game is frozen while a dialog runs (RunDialog returns only when the
// dialog is done), and dialogs may be nested (an error window over a
// dialog).
//
// A dialog that belongs in a window of its own (WantsWindow) gets one on a
// real display: a top-level window at the screen place the dialog asks for,
// with the window manager's caption, drawn by the runner's renderer through
// a picture of the window's size (the game window's picture is not touched),
// its mouse positions in pixels of that window. Without a real display
// (headless, the virtual display) it is drawn as a captioned panel inside
// the game's picture. OpenModeless shows such a dialog while the game goes
// on.
//
// What dialogs draw with (images, fonts by name, boxes) is in
// Dialog_Draw.h; tests drive the loop with SetPlayerPresentForTests and
// QueueDialogInput below.
//
// Writing a dialog:
//
//   class CMyDialog : public dialogs::CDialog {
//    public:
//     const char* Name() const override { return "show_thing"; }
//     void Layout(int w, int h) override { /* place the parts in a w x h area */ }
//     void Draw() override { /* draw in area pixels (dialogs/Dialog_Draw.h) */ }
//     void Handle(const dialogs::RDialogInput& in) override {
//       if (in.kind == platform::InputKind::KeyDown && in.code == 27) Finish();
//     }
//     bool Answer(const platform::Answer& a) override { ...; return true; }  // false: does not fit
//     void Default() override { /* the answer of a dialog closed untouched */ }
//     std::string Shown() const override { return "\"the text\""; }
//     std::string Returned() const override { return std::to_string(result); }
//   };
//   CMyDialog d;
//   dialogs::RunDialog(d);  // returns when d called Finish()
//
// A dialog that ends by itself (a splash screen with a delay) uses Tick; one
// that takes no answer from the file (it has nothing to ask) returns false
// from TakesAnswer and is only shown for a frame when no player is there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Answers.h"
#include "platform/Dialog_Window.h"
#include "platform/Input.h"

struct SDL_Window;

namespace zr::dialogs {

// One keyboard or mouse event for a dialog. Mouse positions are pixels of
// the dialog's area (the game's picture, 0, 0 at its top left).
struct RDialogInput {
  platform::InputKind kind = platform::InputKind::KeyDown;
  int32_t code = 0;  // the key code, the character, or the button (1 left, 2 right, 3 middle)
  int32_t x = 0, y = 0;
  bool ctrl = false;  // a Control key is held
};

class CDialog {
 public:
  virtual ~CDialog() = default;
  // The builtin that showed it, for the lines written without a player.
  virtual const char* Name() const = 0;
  // Places the parts in an area of w x h pixels; called before every frame.
  virtual void Layout(int w, int h) {}
  // Draws the dialog over the game's picture; the view is the area.
  virtual void Draw() = 0;
  virtual void Handle(const RDialogInput& in) {}
  // Every frame, with the milliseconds since the dialog was shown.
  virtual void Tick(int64_t elapsed_ms) {}
  // Whether an answer of the answers file is used for it.
  virtual bool TakesAnswer() const { return true; }
  // Takes an answer of the file; false when it does not fit this dialog (the
  // loop then reports it and takes the default).
  virtual bool Answer(const platform::Answer& a) { return false; }
  // The answer of the dialog closed without a choice.
  virtual void Default() {}
  // What it showed and what it returns, for one line on standard error.
  virtual std::string Shown() const { return ""; }
  virtual std::string Returned() const { return ""; }
  // A dialog that has a window of its own fills in where it goes (its client
  // rectangle on the screen, caption, frame, on top) and returns true. Asked
  // once, before the window opens; the dialog is then laid out in the
  // window's client area and draws no caption bar of its own.
  virtual bool WantsWindow(platform::DialogWindowSetup& setup) { return false; }

  void Finish() { done_ = true; }
  bool Done() const { return done_; }
  // Whether it is shown in a window of its own (set by the loop).
  bool InOwnWindow() const { return own_window_; }
  void SetInOwnWindow(bool on) { own_window_ = on; }

 private:
  bool done_ = false;
  bool own_window_ = false;
};

// How a dialog was ended.
enum class DialogEnd : uint8_t {
  Player,   // by the player
  Answer,   // by an answer of the file
  Default,  // by itself without a player: the default answer
  Stopped,  // the game was stopped from outside meanwhile: the default answer
};

// Shows the dialog modally until it is done (see above).
DialogEnd RunDialog(CDialog& d);

// Whether a player can answer dialogs: a window on a real display, not
// headless, and no input script being replayed (--input).
bool PlayerPresent();
// Tests: pretend a player is there (or not) whatever the display says; the
// events of the "player" are given with QueueDialogInput.
void SetPlayerPresentForTests(int present);  // 1 yes, 0 no, -1 ask the display
// Without a device a test's dialogs are laid out in an area of this size.
inline constexpr int kTestAreaWidth = 640, kTestAreaHeight = 480;
// Events a test hands to the next dialog loop, as if the player made them
// (mouse positions as MouseMove messages in pixels of the area).
void QueueDialogInput(const platform::InputMessage& m);

// Shows one frame of the dialog over the game's picture now (also used by
// RunDialog without a player); nothing without a device.
void DrawDialogFrame(CDialog& d);

// Whether dialogs that want a window of their own get one: a real display,
// a device and a player (tests: SetDialogWindowsForTests).
bool DialogWindowsUsed();
// Tests with a pretended player: use windows of their own when the display
// has them (1) or never (0, the default).
void SetDialogWindowsForTests(int on);
// Tests: called after every frame a dialog window showed, with the window
// (its picture may be read back while it is current).
using TWindowFrameObserver = void (*)(SDL_Window* window);
void SetWindowFrameObserverForTests(TWindowFrameObserver observer);

// Shows a dialog in a window of its own while the game goes on: ticked and
// drawn with every frame the game presents (and while a modal dialog runs),
// the events of its window are its own, and it is closed and freed once it
// is done. `slot` names the one dialog of its kind: opening another in the
// same slot ends the one there. False when no window can be made (dialog
// windows not used, or the window system refused): `d` is then left to the
// caller, who may show it modally.
bool OpenModeless(const char* slot, std::unique_ptr<CDialog>& d);
// The dialog shown in a slot (null when none).
CDialog* ModelessDialog(const char* slot);
void CloseModeless(const char* slot);
// Ticks and draws the dialogs shown while the game goes on, and frees those
// that are done (called with every frame; tests call it directly).
void UpdateModeless();

}  // namespace zr::dialogs
