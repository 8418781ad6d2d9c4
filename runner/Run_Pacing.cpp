/*
 * Implements the pacing options, the absolute step timeline and fast-forward. The main loop sets
 * the paced rate from the room speed each pass, asks PaceStep for the wait after each step, and
 * treats a held fast-forward key as unthrottled. InstallFastForward puts FastForwardFilter in
 * front of the input, which keeps g_fast_forward in step with the key; both rate and flag are
 * file-level state read through accessors.
 */
#include "Run_Pacing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Input.h"

namespace zr {

namespace {
double g_paced_rate = 0;
bool g_fast_forward = false;
}  // namespace

RPacingOptions& PacingOptions() {
  static RPacingOptions options;
  return options;
}

int ParsePacingOption(int argc, const char* const* argv, int& i, std::string* error) {
  const char* a = argv[i];
  RPacingOptions& o = PacingOptions();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  auto value = [&]() -> const char* { return i + 1 < argc && *argv[i + 1] ? argv[i + 1] : nullptr; };
  if (!std::strcmp(a, "--no-vsync") || !std::strcmp(a, "--no-ff")) {
    // a[5] is the first letter after "--no-": 'v' for --no-vsync, 'f' for --no-ff.
    if (a[5] == 'v')
      o.vsync = false;
    else
      o.ff_key = 0;
    ++i;
    return 1;
  }
  if (!std::strcmp(a, "--no-cover")) {
    o.cover = false;
    ++i;
    return 1;
  }
  if (!std::strcmp(a, "--scale")) {
    const char* v = value();
    if (!v) return fail("--scale needs integer, fit or stretch");
    if (!std::strcmp(v, "integer"))
      o.scale = PictureScale::Integer;
    else if (!std::strcmp(v, "fit"))
      o.scale = PictureScale::Fit;
    else if (!std::strcmp(v, "stretch"))
      o.scale = PictureScale::Stretch;
    else
      return fail(std::string("--scale needs integer, fit or stretch, not '") + v + "'");
    i += 2;
    return 1;
  }
  if (!std::strcmp(a, "--speed")) {
    const char* v = value();
    if (!v) return fail("--speed needs a number above 0");
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    // A value must be wholly a number: "1.5" and "1e2" pass. !(s > 0) also refuses NaN; infinity,
    // 0, negatives and values over 1000 are refused as well.
    if (*end || !std::isfinite(s) || !(s > 0) || s > 1000)
      return fail(std::string("--speed needs a number above 0 (at most 1000), not '") + v + "'");
    o.speed = s;
    i += 2;
    return 1;
  }
  if (!std::strcmp(a, "--ff-key")) {
    const char* v = value();
    if (!v) return fail("--ff-key needs a key name");
    const int32_t key = platform::KeyFromName(v);
    // Only codes 1 to 255 are accepted, so a name KeyFromName cannot resolve (0 or less) is
    // refused.
    if (key <= 0 || key > 255) return fail(std::string("--ff-key: no key is called '") + v + "'");
    o.ff_key = key;
    i += 2;
    return 1;
  }
  return 0;
}

void StepTimeline::Restart(int64_t now) {
  origin_ = now;
  k_ = 0;
  deadline_ = now;
  started_ = true;
}

int64_t StepTimeline::Next(int64_t now, double rate) {
  // Written as !(rate >= 1) so NaN also becomes 1.
  if (!(rate >= 1)) rate = 1;
  if (!started_) Restart(now);
  // The first call after construction also takes this branch, since rate_ starts at 0.
  if (rate != rate_) {
    // A new rate counts its slots from the deadline just met.
    origin_ = deadline_;
    k_ = 0;
    rate_ = rate;
  }
  const double slot = 1000000.0 / rate;
  ++k_;
  // Each deadline is computed from the origin, not added to the last one: at 60 a second they are
  // origin + 16666, 33333 and 50000, where adding floor(16666.67) three times would reach only
  // 49998.
  deadline_ = origin_ + int64_t(std::floor(double(k_) * 1000000.0 / rate));
  // With kStallSlots = 5 at 60 a second, a step more than about 83333 us late restarts the
  // timeline instead of yielding zero waits for many steps.
  if (double(now - deadline_) > kStallSlots * slot) {
    // A long stall: the steps go on from now instead of racing to catch up.
    ++resyncs_;
    Restart(now);
  } else if (double(deadline_ - now) > slot) {
    // The clock is behind the timeline (it went back): one slot from now.
    Restart(now);
    k_ = 1;
    deadline_ = now + int64_t(std::floor(slot));
  }
  const int64_t wait = deadline_ - now;
  // Clamped to 0 .. 1000000 us; a late step gets 0.
  return wait < 0 ? 0 : wait > 1000000 ? 1000000 : wait;
}

int64_t PaceStep(StepTimeline& line, int64_t now, double rate, bool unthrottled) {
  if (!unthrottled) return line.Next(now, rate);
  // Restarted at every unthrottled step, so when throttling resumes the next step is due one slot
  // after the last fast one rather than racing through a backlog.
  line.Restart(now);
  return 0;
}

double PacedStepRate() { return g_paced_rate; }
void SetPacedStepRate(double rate) { g_paced_rate = rate; }

bool FastForwarding() { return g_fast_forward; }

// Takes both the press and the release of the fast-forward key; other message kinds with that
// code, and every other key, pass through.
bool FastForwardFilter(const platform::InputMessage& m) {
  const int32_t key = PacingOptions().ff_key;
  if (key <= 0 || m.code != key) return false;
  if (m.kind == platform::InputKind::KeyDown)
    g_fast_forward = true;
  else if (m.kind == platform::InputKind::KeyUp)
    g_fast_forward = false;
  else
    return false;
  return true;
}

void InstallFastForward() {
  g_fast_forward = false;
  platform::SetInputFilter(PacingOptions().ff_key > 0 ? &FastForwardFilter : nullptr);
}

}  // namespace zr
