// Splash screens of videos and rich text files, shown until the player ends
// them (Esc, a click, the close box) or they end by themselves (the delay,
// the end of a video that does not loop), inside the game window or in a
// window of their own as the splash settings (Dialog_Splash.h) say; the game
// is frozen while one shows, unless its window is shown without interrupt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code/Routine.h"
#include "dialogs/Dialog_Draw.h"
#include "dialogs/Dialog_Loop.h"
#include "dialogs/Dialog_Splash.h"
#include "dialogs/Text_Panel.h"
#include "platform/Video.h"

namespace zr::dialogs {

// Where the splash shows in an area of w x h (the game's picture): the whole
// area in the game window or full screen; otherwise its size cut to the area,
// at its position (a negative value centres it on that axis), kept inside.
using RSplashPlacement = RPanelPlacement;
RSplashPlacement SplashPlacement(const RSplashSettings& s, int area_w, int area_h);
// A picture of pw x ph in a panel of w x h: its size times the scale, or
// times the largest factor that fits when the scale is 0 or less, rounded.
void SplashFit(double scale, int pw, int ph, int w, int h, int& out_w, int& out_h);

// One splash screen: what it shows, laid out, drawn and ended by the loop.
class CMediaSplash : public CDialog {
 public:
  enum class Kind : uint8_t { Video, Text };
  explicit CMediaSplash(Kind kind) : kind_(kind) {}
  ~CMediaSplash() override;

  // Opens the content from a host path; false when it cannot be shown.
  bool OpenVideo(const std::string& path, bool loop);
  bool OpenText(const std::string& path, int64_t delay_ms);
  // Plays the video's sound track along (a player is there).
  void StartSound();

  const char* Name() const override;
  bool TakesAnswer() const override { return false; }
  void Layout(int w, int h) override;
  void Draw() override;
  void Handle(const RDialogInput& in) override;
  void Tick(int64_t elapsed_ms) override;
  bool WantsWindow(platform::DialogWindowSetup& setup) override;

  const RSplashPlacement& Placement() const { return place_; }
  // The video's area in the splash (area pixels).
  int VideoX() const { return vx_; }
  int VideoY() const { return vy_; }
  int VideoW() const { return vw_; }
  int VideoH() const { return vh_; }
  int64_t FramesShown() const { return frames_shown_; }

 private:
  void Upload(const uint8_t* rgba, int w, int h);
  // Shows the frames due at `t` seconds; false when the video ended.
  bool Advance(double t);
  void StopSound();

  Kind kind_;
  RSplashSettings s_ = SplashSettings();
  RSplashPlacement place_;
  platform::Video video_;
  bool loop_ = false, pending_ = false;
  int64_t base_ms_ = 0, last_ms_ = 0;
  double shown_time_ = 0, previous_time_ = 0;
  int64_t frames_shown_ = 0;
  int tex_ = -1, tex_w_ = 0, tex_h_ = 0;
  int vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;
  int64_t delay_ms_ = 0;
  CTextPanel text_;
  int32_t sound_ = -1;
  std::vector<uint8_t> sound_wav_;
  std::vector<uint8_t> upload_;
};

// A video from a game's file name; false (with the non-fatal error
// reported) when it is not found or its name is too long.
bool SplashShowVideo(const std::string& name, bool loop);
// A rich text file (a host path); false when it cannot be read.
bool SplashShowRichText(const std::string& path, int64_t delay_ms);

// Rich text files of text splash screens show through SplashShowRichText.
void InstallRichTextSplash();
// splash_show_video, show_video and their actions.
void InstallVideoSplashFunctions(TInstallRoutine install);

}  // namespace zr::dialogs
