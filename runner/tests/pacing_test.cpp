// The step timeline on a clock the test moves, the pacing options, and the
// fast-forward key taken out of the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Input.h"
#include "runner/Run_Main.h"
#include "runner/Run_Pacing.h"

namespace zr {
namespace {

// Runs `steps` steps on a timeline at `rate`: each step takes `work(k)`
// microseconds, then the wait the timeline asks is spent. Returns the clock
// when the last wait ended.
template <typename Work>
int64_t RunSteps(StepTimeline& line, int64_t start, double rate, int64_t steps, Work work) {
  int64_t now = start;
  for (int64_t k = 0; k < steps; ++k) {
    now += work(k);
    now += line.Next(now, rate);
  }
  return now;
}

TEST(StepTimeline, AMinuteOfStepsEndsOnTheMinute) {
  // Slots of 33,333.3 and 16,666.7 microseconds: whole-microsecond slots
  // would end the minute 0.6 ms (30) and 2.4 ms (60) early; the timeline is
  // not off by a single microsecond, however long the steps take within
  // their slots.
  for (const double rate : {30.0, 60.0, 144.0, 7.0}) {
    StepTimeline line;
    line.Restart(1000);
    const int64_t steps = int64_t(rate) * 60;
    const int64_t end =
        RunSteps(line, 1000, rate, steps, [&](int64_t k) { return (k * 7919) % int64_t(500000 / rate); });
    EXPECT_EQ(end, 1000 + 60000000) << rate;
    EXPECT_EQ(line.Resyncs(), 0) << rate;
  }
}

TEST(StepTimeline, ShortDelaysAreMadeUpAndLongStallsStartAgain) {
  StepTimeline line;
  line.Restart(0);
  EXPECT_EQ(line.Next(1000, 30), 32333);
  // A step 50 ms late (1.5 slots): no wait, and the next one waits only for
  // what is left of its own slot.
  EXPECT_EQ(line.Next(66666 + 50000, 30), 0);
  EXPECT_EQ(line.Next(116766, 30), 0);      // due at 100,000: still behind
  EXPECT_EQ(line.Next(120000, 30), 13333);  // due at 133,333: caught up
  EXPECT_EQ(line.Resyncs(), 0);
  // A dialog held the step for two seconds: the steps go on from its end
  // instead of racing through sixty missed slots.
  EXPECT_EQ(line.Next(2100000, 30), 0);
  EXPECT_EQ(line.Resyncs(), 1);
  EXPECT_EQ(line.Next(2100000 + 3000, 30), 33333 - 3000);
}

TEST(StepTimeline, ANewRateCountsFromTheDeadlineMet) {
  StepTimeline line;
  line.Restart(0);
  EXPECT_EQ(line.Next(10, 10), 100000 - 10);     // due at 100,000
  EXPECT_EQ(line.Next(100010, 50), 20000 - 10);  // at 50 a second from 100,000: 120,000
  EXPECT_EQ(line.Deadline(), 120000);
  // A rate below one step a second is one.
  EXPECT_EQ(line.Next(120000, 0), 1000000);
  EXPECT_EQ(line.Next(1120000, -3), 1000000);
}

TEST(StepTimeline, FastForwardAndUnthrottledStepsNeverWaitAndLeaveNoDebt) {
  StepTimeline line;
  line.Restart(0);
  EXPECT_EQ(PaceStep(line, 5000, 30, false), 28333);
  // Held: ten steps in 10 ms, far ahead of their slots, none waits.
  int64_t now = 33333;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(PaceStep(line, now += 1000, 30, true), 0);
  // Released: the next step keeps a whole slot from now, as after a pause.
  EXPECT_EQ(PaceStep(line, now + 500, 30, false), 33333 - 500);
}

TEST(PacingOptions, OptionsAndTheirErrors) {
  const RPacingOptions saved = PacingOptions();
  bool headless = false;
  EXPECT_EQ(ParseRunOptionsText("--scale fit --no-vsync --speed 2.5 --ff-key F11", headless), "");
  EXPECT_EQ(PacingOptions().scale, PictureScale::Fit);
  EXPECT_FALSE(PacingOptions().vsync);
  EXPECT_EQ(PacingOptions().speed, 2.5);
  EXPECT_EQ(PacingOptions().ff_key, 122);
  EXPECT_EQ(ParseRunOptionsText("--scale stretch --ff-key vk_space", headless), "");
  EXPECT_EQ(PacingOptions().scale, PictureScale::Stretch);
  EXPECT_EQ(PacingOptions().ff_key, 32);
  EXPECT_EQ(ParseRunOptionsText("--no-ff --scale integer", headless), "");
  EXPECT_EQ(PacingOptions().ff_key, 0);
  EXPECT_TRUE(PacingOptions().cover);
  EXPECT_EQ(ParseRunOptionsText("--no-cover", headless), "");
  EXPECT_FALSE(PacingOptions().cover);
  EXPECT_EQ(PacingOptions().scale, PictureScale::Integer);
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"--scale", "--scale needs integer, fit or stretch"},
      {"--scale big", "--scale needs integer, fit or stretch, not 'big'"},
      {"--speed", "--speed needs a number above 0"},
      {"--speed 0", "--speed needs a number above 0 (at most 1000), not '0'"},
      {"--speed -2", "--speed needs a number above 0 (at most 1000), not '-2'"},
      {"--speed nan", "--speed needs a number above 0 (at most 1000), not 'nan'"},
      {"--speed 1e9", "--speed needs a number above 0 (at most 1000), not '1e9'"},
      {"--speed 2x", "--speed needs a number above 0 (at most 1000), not '2x'"},
      {"--ff-key", "--ff-key needs a key name"},
      {"--ff-key nokey", "--ff-key: no key is called 'nokey'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRunOptionsText(c.text, headless), c.error) << c.text;
  PacingOptions() = saved;
}

std::vector<platform::InputMessage>& Seen() {
  static std::vector<platform::InputMessage> seen;
  return seen;
}

TEST(FastForward, TheKeyIsTheRunnersOnlyWhileFastForwardIsOn) {
  const RPacingOptions saved = PacingOptions();
  Seen().clear();
  platform::SetInputSink([](const platform::InputMessage& m) { Seen().push_back(m); });
  using platform::InputKind;
  auto send = [](InputKind kind, int32_t code) {
    platform::InputMessage m;
    m.kind = kind;
    m.code = code;
    platform::SendInput(m);
  };
  InstallFastForward();
  send(InputKind::KeyDown, 123);  // F12
  EXPECT_TRUE(FastForwarding());
  send(InputKind::KeyDown, 123);  // held: the key repeats
  send(InputKind::KeyDown, 65);
  send(InputKind::KeyUp, 65);
  EXPECT_TRUE(FastForwarding());
  send(InputKind::KeyUp, 123);
  EXPECT_FALSE(FastForwarding());
  ASSERT_EQ(Seen().size(), 2u);  // only A reached the game
  EXPECT_EQ(Seen()[0].code, 65);

  // Held when the loop starts again (a key up lost with the focus): forgotten.
  send(InputKind::KeyDown, 123);
  InstallFastForward();
  EXPECT_FALSE(FastForwarding());

  // Another key, and none.
  PacingOptions().ff_key = 122;
  InstallFastForward();
  Seen().clear();
  send(InputKind::KeyDown, 123);
  send(InputKind::KeyDown, 122);
  EXPECT_TRUE(FastForwarding());
  send(InputKind::KeyUp, 122);
  PacingOptions().ff_key = 0;
  InstallFastForward();
  send(InputKind::KeyDown, 122);
  EXPECT_FALSE(FastForwarding());
  ASSERT_EQ(Seen().size(), 2u);
  EXPECT_EQ(Seen()[0].code, 123);
  EXPECT_EQ(Seen()[1].code, 122);

  platform::SetInputSink(nullptr);
  platform::SetInputFilter(nullptr);
  PacingOptions() = saved;
}

}  // namespace
}  // namespace zr
