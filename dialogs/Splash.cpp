/*
 * Shows video and rich text splash screens as dialogs. SplashShowVideo and SplashShowRichText
 * build a CMediaSplash, open its content and pass it to Show. Show starts the sound when a player
 * is present, then either hands the dialog to ShowSplashModeless or runs it with RunDialog. Tick
 * drives Advance, which uploads each due video frame into a single texture. Layout works out the
 * placement and the video box, which Draw and Handle then read. The script routines at the end
 * turn their arguments into calls to SplashShowVideo.
 */
#include "dialogs/Splash.h"

#include <algorithm>
#include <cmath>

#include "code/Code_Function.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Paths.h"
#include "runner/Support_Stream.h"
#include "sound/Sound_Engine.h"
#include "world/Input_State.h"

namespace zr::dialogs {

namespace {

// The size limit given to LoadFromFile for rich text files: 16 << 20 bytes, 16 MiB.
constexpr uint64_t kMaxTextFile = uint64_t(16) << 20;
constexpr int kCaptionHeight = kPanelCaptionHeight;
constexpr int kCloseSize = kCloseBoxSize;

}  // namespace

RSplashPlacement SplashPlacement(const RSplashSettings& s, int area_w, int area_h) {
  return PlacePanel(s.main || s.fullscreen, s.border, s.x, s.y, s.w, s.h, area_w, area_h);
}

void SplashFit(double scale, int pw, int ph, int w, int h, int& out_w, int& out_h) {
  double f = scale;
  // The !(f > 0) test also catches a NaN scale. The max(…, 1) guards keep a zero picture size from
  // dividing by zero. For example, scale 0, picture 320x240 and panel 640x400 give f = min(1.667,
  // 2), so the result is 533x400.
  if (!(f > 0)) f = std::min(double(h) / std::max(ph, 1), double(w) / std::max(pw, 1));
  out_w = std::clamp(int(std::lround(pw * f)), 1, platform::VideoLimits::kMaxSide);
  out_h = std::clamp(int(std::lround(ph * f)), 1, platform::VideoLimits::kMaxSide);
}

// ---- the splash ------------------------------------------------------------------

CMediaSplash::~CMediaSplash() {
  // The sound slot is released before the texture, and the texture is freed only if a frame was
  // ever uploaded.
  StopSound();
  if (tex_ >= 0) GR_Texture_Free(tex_);
}

const char* CMediaSplash::Name() const {
  switch (kind_) {
    case Kind::Video: return "splash_show_video";
    case Kind::Text: return "splash_show_text";
  }
  return "splash";
}

// rgba must hold w*h*4 bytes in R,G,B,A order. Red and blue swap places and alpha is forced to
// 255, so the video's own alpha is ignored. Each call replaces the previous texture.
void CMediaSplash::Upload(const uint8_t* rgba, int w, int h) {
  // The device takes 0xAARRGGBB words: blue first in memory.
  upload_.resize(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < upload_.size(); i += 4) {
    upload_[i] = rgba[i + 2];
    upload_[i + 1] = rgba[i + 1];
    upload_[i + 2] = rgba[i];
    upload_[i + 3] = 255;
  }
  if (tex_ >= 0) GR_Texture_Free(tex_);
  tex_ = GR_Texture_Create_And_Fill(w, h, upload_.data());
  tex_w_ = w;
  tex_h_ = h;
}

bool CMediaSplash::OpenVideo(const std::string& path, bool loop) {
  if (!video_.Open(path)) return false;
  loop_ = loop;
  // A video with no first frame fails here. Advance(0) uploads any frame due at time 0, so a
  // texture can exist before the first Draw.
  pending_ = video_.NextFrame();
  if (!pending_) return false;
  Advance(0);
  return true;
}

bool CMediaSplash::OpenText(const std::string& path, int64_t delay_ms) {
  CStream data;
  if (!data.LoadFromFile(path, nullptr, kMaxTextFile)) return false;
  const std::vector<uint8_t>& b = data.Buffer();
  text_.SetText(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  // A delay of 0 or less means the text never ends by itself; see Tick.
  delay_ms_ = delay_ms;
  return true;
}

void CMediaSplash::StartSound() {
  // Only a video has sound, and it starts only once while a slot is held. A missing track, a
  // failed engine start, no free slot or a failed load all leave sound_ at -1, and the splash
  // still shows without sound.
  if (kind_ != Kind::Video || sound_ >= 0) return;
  sound_wav_ = video_.DecodeSoundWav();
  if (sound_wav_.empty() || !SoundEngineStart()) return;
  int32_t kind = 0;
  sound_ = SampleAllocate(kind);
  if (sound_ < 0) return;
  if (!SampleLoadClip(sound_, sound_wav_)) {
    SampleFree(sound_);
    sound_ = -1;
    return;
  }
  SamplePlay(sound_, loop_);
}

void CMediaSplash::StopSound() {
  if (sound_ < 0) return;
  SampleStop(sound_);
  SampleFree(sound_);
  sound_ = -1;
}

bool CMediaSplash::Advance(double t) {
  // At most a few frames a call: a slow machine skips, it never spins.
  for (int n = 0; pending_ && video_.FrameTime() <= t && n < 16; ++n) {
    Upload(video_.Pixels().data(), video_.OutputWidth(), video_.OutputHeight());
    ++frames_shown_;
    previous_time_ = shown_time_;
    shown_time_ = video_.FrameTime();
    pending_ = video_.NextFrame();
  }
  if (pending_) return true;
  // The last frame stays for as long as the one before it did.
  const double step = shown_time_ > previous_time_ ? shown_time_ - previous_time_ : 0.04;
  return t < shown_time_ + step;
}

bool CMediaSplash::WantsWindow(platform::DialogWindowSetup& setup) {
  const bool picture = kind_ == Kind::Video;
  // A text splash passes 0x0 as its picture size.
  return SplashWindowSetup(s_, picture ? video_.Width() : 0, picture ? video_.Height() : 0, setup);
}

void CMediaSplash::Layout(int w, int h) {
  // A window of its own is the splash: the window manager gives the caption.
  place_ = InOwnWindow() ? PlacePanel(true, false, 0, 0, w, h, w, h) : SplashPlacement(s_, w, h);
  // The caption height is taken off the top of the panel's height before the picture is fitted.
  const int top = place_.caption ? kCaptionHeight : 0;
  const int pw = place_.w, ph = std::max(1, place_.h - top);
  // A text splash, or a video with no uploaded frame yet, keeps the placement and leaves the video
  // box as it was.
  if (kind_ == Kind::Text || tex_w_ <= 0) return;
  const int natural_w = kind_ == Kind::Video ? video_.Width() : tex_w_;
  const int natural_h = kind_ == Kind::Video ? video_.Height() : tex_h_;
  SplashFit(s_.scale, natural_w, natural_h, pw, ph, vw_, vh_);
  // With adapt, the panel shrinks to the fitted picture plus the caption, cut to the area. It is
  // centred again on each axis whose set position is negative.
  if (s_.adapt && !s_.main && !s_.fullscreen && !InOwnWindow()) {
    // A window of its own takes the picture's size.
    place_.w = std::min(vw_, w);
    place_.h = std::min(vh_ + top, h);
    if (s_.x < 0) place_.x = (w - place_.w) / 2;
    if (s_.y < 0) place_.y = (h - place_.h) / 2;
  }
  // The picture is centred below the caption. The offset goes negative when a fixed scale makes
  // the picture larger than the panel.
  vx_ = place_.x + (place_.w - vw_) / 2;
  vy_ = place_.y + top + (place_.h - top - vh_) / 2;
  // The decoder is asked for frames at the drawn size only when that size differs. Later uploads
  // then match vw_ x vh_, and Draw's scale is 1.
  if (kind_ == Kind::Video && (video_.OutputWidth() != vw_ || video_.OutputHeight() != vh_))
    video_.SetOutputSize(vw_, vh_);
}

void CMediaSplash::Draw() {
  const RSplashPlacement& p = place_;
  int top = p.y;
  if (p.caption) {
    DrawCaptionBar(p.x, p.y, p.w, s_.caption);
    top += kCaptionHeight;
  }
  const int h = p.h - (top - p.y);
  if (kind_ == Kind::Text) {
    text_.Draw(p.x, top, p.w, h, s_.color);
  } else {
    const uint32_t back = OpaqueArgb(s_.color);
    // The whole area below the caption is filled first, so the margins around a fitted picture
    // show the splash colour.
    Draw_Rectangle(p.x, top, p.x + p.w - 1, top + h - 1, back, back, back, back, false);
    if (tex_ >= 0 && tex_w_ > 0 && tex_h_ > 0) {
      // The scale maps the texture's size onto vw_ x vh_. This covers frames uploaded before the
      // new output size took effect.
      GR_Texture_Draw_Transformed(tex_, 0xFFFFFF, 1, 0, double(vw_) / tex_w_, double(vh_) / tex_h_, vx_, vy_, 0, 0);
    }
  }
  if (s_.close_button) DrawCloseBox(p.x + p.w - kCloseSize, top);
}

void CMediaSplash::Handle(const RDialogInput& in) {
  using platform::InputKind;
  const RSplashPlacement& p = place_;
  // The close box sits at the top right, just below the caption, in both Draw and Handle.
  const int top = p.y + (p.caption ? kCaptionHeight : 0);
  const bool inside = in.x >= p.x && in.x < p.x + p.w && in.y >= p.y && in.y < p.y + p.h;
  // The tests run in order. A close request always ends the splash, and Esc (27) ends it only with
  // stop_key. A left button (1) in the close box ends it when the box is shown. Any button inside
  // the panel, caption included, ends it with stop_mouse. Anything else only scrolls a text
  // splash.
  if (in.kind == InputKind::Close) return Finish();
  if (in.kind == InputKind::KeyDown && in.code == 27 && s_.stop_key) return Finish();
  if (in.kind == InputKind::ButtonDown && in.code == 1 && s_.close_button &&
      InCloseBox(p.x + p.w - kCloseSize, top, in.x, in.y))
    return Finish();
  if (in.kind == InputKind::ButtonDown && s_.stop_mouse && inside) return Finish();
  if (kind_ == Kind::Text) text_.Handle(in);
}

void CMediaSplash::Tick(int64_t elapsed_ms) {
  last_ms_ = elapsed_ms;
  if (kind_ != Kind::Video) {
    // A text splash ends on the first tick at or after its delay.
    if (delay_ms_ > 0 && elapsed_ms >= delay_ms_) Finish();
    return;
  }
  // Frame times count in seconds from base_ms_, the start of the current pass through the video.
  if (Advance(double(elapsed_ms - base_ms_) / 1000.0)) return;
  // A damaged video is not looped, even when looping was asked for.
  if (!loop_ || video_.Damaged()) return Finish();
  // Once more from the start, the sound with it.
  if (!video_.Rewind() || !(pending_ = video_.NextFrame())) return Finish();
  base_ms_ = elapsed_ms;
  shown_time_ = previous_time_ = 0;
  if (sound_ >= 0) {
    SampleStop(sound_);
    SamplePlay(sound_, true);
  }
}

// ---- the shows -------------------------------------------------------------------

namespace {

// If ShowSplashModeless accepts the dialog, this returns at once. Otherwise RunDialog runs it
// here, and afterwards the saved cursor is put back. Input is cleared on both paths.
void Show(std::unique_ptr<CMediaSplash> d) {
  if (PlayerPresent()) d->StartSound();
  std::unique_ptr<CDialog> dialog = std::move(d);
  if (ShowSplashModeless(SplashSettings(), dialog)) {
    Input_Clear();
    return;
  }
  // Without the cursor setting the mouse cursor is hidden over the splash.
  const int cursor = WindowState().cursor;
  const bool hide = !SplashSettings().cursor && PlayerPresent();
  if (hide) Window_Set_Cursor(-1);
  RunDialog(*dialog);
  if (hide) Window_Set_Cursor(cursor);
  Input_Clear();
}

}  // namespace

bool SplashShowVideo(const std::string& name, bool loop) {
  auto d = std::make_unique<CMediaSplash>(CMediaSplash::Kind::Video);
  // Names of 127 characters or more are refused before anything is opened. Input is cleared on
  // failure as well.
  if (name.size() >= 127 || !d->OpenVideo(platform::ResolveGamePath(name), loop)) {
    ReportFunctionError("Video file not found (or name too long).");
    Input_Clear();
    return false;
  }
  Show(std::move(d));
  return true;
}

bool SplashShowRichText(const std::string& path, int64_t delay_ms) {
  auto d = std::make_unique<CMediaSplash>(CMediaSplash::Kind::Text);
  // Unlike the video, a failure here reports no error.
  if (!d->OpenText(path, delay_ms)) return false;
  Show(std::move(d));
  return true;
}

void InstallRichTextSplash() { SetRichTextSplash(&SplashShowRichText); }

namespace {

// show_video and the like: any integer but 0 is true.
bool NonZero(const RValue& v) { return ArgInt(v) != 0; }

ZR_ROUTINE(FSplashShowVideo) {
  // The setters' rule: rounded (halves to even), 1 or more is true.
  if (argc >= 2) SplashShowVideo(std::string(ArgText(a[0])), ArgInt(a[1]) >= 1);
}
ZR_ROUTINE(FShowVideo) {
  if (argc < 3) return;
  const bool full = NonZero(a[1]);
  SplashSettings().fullscreen = full;
  // This writes the shared splash settings, so the fullscreen-or-main choice stays in place for
  // later splashes.
  SplashSettings().main = !full;
  SplashShowVideo(std::string(ArgText(a[0])), NonZero(a[2]));
}
ZR_ROUTINE(FActionSplashVideo) {
  if (argc >= 2) SplashShowVideo(std::string(ArgText(a[0])), NonZero(a[1]));
}

const char kSplashFamily[] = "a video splash function";

// action_show_video shares FShowVideo, so it takes the same three arguments as show_video.
const RoutineEntry kVideoRoutines[] = {
    {"splash_show_video", Guarded<FSplashShowVideo, kSplashFamily>},
    {"show_video", Guarded<FShowVideo, kSplashFamily>},
    {"action_show_video", Guarded<FShowVideo, kSplashFamily>},
    {"action_splash_video", Guarded<FActionSplashVideo, kSplashFamily>},
};

}  // namespace

void InstallVideoSplashFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kVideoRoutines) install(e.name, e.routine);
}

}  // namespace zr::dialogs
