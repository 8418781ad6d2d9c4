// How the steps are paced and the frames shown: the step timeline, the speed
// factor, fast-forward, vertical sync, and how the game's picture fills a
// window that covers the screen. Nothing here changes what a game can observe
// (room_speed and the steps stay the game's); each can be turned off or
// changed by a run option.
#pragma once

#include <cstdint>
#include <string>

namespace zr {

namespace platform {
struct InputMessage;
}

// How the game's picture fills a window that covers the screen.
enum class PictureScale : uint8_t {
  Integer,  // the largest whole factor (nearest pixels), centred; as Fit when not even one fits
  Fit,      // the largest factor that keeps the picture's shape, centred
  Stretch,  // the whole screen
};

struct RPacingOptions {
  PictureScale scale = PictureScale::Integer;
  bool vsync = true;     // present at the display's vertical blank when the step rate allows it
  double speed = 1;      // the steps are paced at this many times the room speed
  int32_t ff_key = 123;  // held, the steps run as fast as they can (F12); 0: no fast-forward
  bool cover = true;     // a display mode of the game's own covers the desktop; off: only full screen does
};
RPacingOptions& PacingOptions();

// --scale MODE, --no-vsync, --speed N, --ff-key NAME, --no-ff, --no-cover: 0 when
// args[i] is none of these; 1 when it was read (i moves past it); -1 when its
// value is missing or wrong, described in `error`.
int ParsePacingOption(int argc, const char* const* argv, int& i, std::string* error);

// The times steps are due, on an absolute timeline: the k-th step after the
// origin is due at origin + floor(k * 1,000,000 / rate) microseconds, so the
// rounding of one slot never adds up. A change of rate starts a new timeline
// at the deadline just met. A step that ends more than kStallSlots slots
// late (a dialog, a long room start) starts the timeline again from then;
// shorter delays are made up by the following steps.
class StepTimeline {
 public:
  static constexpr int kStallSlots = 5;
  // The timeline starts at `now` (microseconds): the next step is due one slot later.
  void Restart(int64_t now);
  // For a step that ended at `now` with `rate` steps a second (below 1: 1):
  // the wait before the next step, 0 .. 1,000,000 microseconds.
  int64_t Next(int64_t now, double rate);
  int64_t Deadline() const { return deadline_; }
  // How often a stall started the timeline again.
  int64_t Resyncs() const { return resyncs_; }

 private:
  double rate_ = 0;
  int64_t origin_ = 0, k_ = 0, deadline_ = 0, resyncs_ = 0;
  bool started_ = false;
};

// The wait before the next step for a step that ended at `now`: from the
// timeline, or none while `unthrottled` (fast-forward, --unthrottled), which
// leaves the timeline to start again from the last such step.
int64_t PaceStep(StepTimeline& line, int64_t now, double rate, bool unthrottled);

// The rate the main loop paces the steps at now: the room speed times the
// speed factor (0 before the first step).
double PacedStepRate();
void SetPacedStepRate(double rate);

// Fast-forward: whether its key is held. While fast-forward is on (a key is
// set) the game does not see that key.
bool FastForwarding();
// Takes the fast-forward key's presses and releases out of the input; true
// when the message was taken. Installed as the input filter by
// InstallFastForward, which also forgets a key left held.
bool FastForwardFilter(const platform::InputMessage& m);
void InstallFastForward();

}  // namespace zr
