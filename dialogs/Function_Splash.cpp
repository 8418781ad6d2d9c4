// The splash screen functions and actions (videos are shown elsewhere).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "Dialog_Loop.h"
#include "Dialog_Splash.h"
#include "Function_Dialogs.h"
#include "code/Routine.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"
#include "world/Input_State.h"

namespace zr {
namespace {

using dialogs::SplashSettings;

// Cap of 8 MiB on a text file, passed to LoadFromFile.
constexpr uint64_t kMaxSplashText = 8u << 20;

// The setters take the argument rounded, 1 or more being true.
bool On(const RValue& v) { return ArgInt(v) >= 1; }

// Each setter only changes the shared SplashSettings; nothing shows until a show routine runs.
ZR_ROUTINE(FSplashSetMain) { SplashSettings().main = On(a[0]); }
ZR_ROUTINE(FSplashSetScale) { SplashSettings().scale = ArgReal(a[0]); }
// Colours keep their low 24 bits.
ZR_ROUTINE(FSplashSetColor) { SplashSettings().color = ArgColor(a[0]) & 0xFFFFFF; }
ZR_ROUTINE(FSplashSetFullscreen) { SplashSettings().fullscreen = On(a[0]); }
ZR_ROUTINE(FSplashSetBorder) { SplashSettings().border = On(a[0]); }
ZR_ROUTINE(FSplashSetCaption) { SplashSettings().caption.assign(ArgText(a[0])); }
ZR_ROUTINE(FSplashSetTop) { SplashSettings().top = On(a[0]); }
ZR_ROUTINE(FSplashSetInterrupt) { SplashSettings().interrupt = On(a[0]); }
ZR_ROUTINE(FSplashSetCursor) { SplashSettings().cursor = On(a[0]); }
// A negative coordinate leaves that axis as it was, so (-1, 40) changes only y.
ZR_ROUTINE(FSplashSetPosition) {
  const int32_t x = ArgInt(a[0]), y = ArgInt(a[1]);
  if (x >= 0) SplashSettings().x = x;
  if (y >= 0) SplashSettings().y = y;
}
ZR_ROUTINE(FSplashSetSize) {
  // Width and height are kept at 1 or more, so 0 or -5 becomes 1.
  SplashSettings().w = std::max(ArgInt(a[0]), 1);
  SplashSettings().h = std::max(ArgInt(a[1]), 1);
}
ZR_ROUTINE(FSplashSetAdapt) { SplashSettings().adapt = On(a[0]); }
ZR_ROUTINE(FSplashSetStopKey) { SplashSettings().stop_key = On(a[0]); }
ZR_ROUTINE(FSplashSetStopMouse) { SplashSettings().stop_mouse = On(a[0]); }
ZR_ROUTINE(FSplashSetCloseButton) { SplashSettings().close_button = On(a[0]); }

// The name is resolved against the game's paths. An empty path, a failed load or an empty bitmap
// is reported as not found, and the input state is cleared before returning.
void ShowImageFile(std::string_view fname, int64_t delay) {
  TBitmap32 bm;
  const std::string path = platform::ResolveGamePath(fname);
  if (path.empty() || !bm.LoadFromImageFile(path) || bm.Empty()) {
    ReportFunctionError("Image file not found.");
    Input_Clear();
    return;
  }
  dialogs::SplashShowImage(bm, delay);
}

void ShowTextFile(std::string_view fname, int64_t delay) {
  const std::string path = platform::ResolveGamePath(fname);
  CStream s;
  if (path.empty() || !s.LoadFromFile(path, nullptr, kMaxSplashText)) {
    ReportFunctionError("Text file not found.");
    Input_Clear();
    return;
  }
  // The extension is the last four characters of the resolved path, lowercased, so "Notes.RTF"
  // counts as rich text.
  std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".rtf") {
    // Rich text has a view of its own; without one the file shows as it is.
    if (dialogs::TRichTextSplash rich = dialogs::RichTextSplash(); rich && rich(path, delay)) {
      Input_Clear();
      return;
    }
  }
  // The loaded bytes go to SplashPlainText as they are.
  const std::string_view bytes(reinterpret_cast<const char*>(s.Data()), s.Size());
  dialogs::SplashShowText(dialogs::SplashPlainText(bytes), delay);
}

// Opens an address with the desktop's handler. The address is one argument
// of xdg-open, never a command line. Without a player nothing is opened.
enum class WebOpen { Opened, Refused, Failed, NoPlayer };
// Returns Refused in secure mode after reporting it. Returns NoPlayer without a player, writing
// the address only to stderr. Returns Failed when OpenWithDesktop gives a negative value.
WebOpen OpenWebPage(std::string_view address, const char* name) {
  if (SecureMode) {
    ReportFunctionError("In secure mode you cannot open webpages.");
    return WebOpen::Refused;
  }
  std::string url(address);
  if (url.size() >= 4 && (url[0] | 0x20) == 'w' && (url[1] | 0x20) == 'w' && (url[2] | 0x20) == 'w' && url[3] == '.')
    url = "http://" + url;
  if (!dialogs::PlayerPresent()) {
    std::fprintf(stderr, "zandrel: %s \"%s\" (no player: not opened)\n", name, url.c_str());
    std::fflush(stderr);
    return WebOpen::NoPlayer;
  }
  return platform::OpenWithDesktop(url) < 0 ? WebOpen::Failed : WebOpen::Opened;
}

void ShowWeb(std::string_view url) {
  // Only a failed launch shows a message box. A refusal was already reported by OpenWebPage, and
  // NoPlayer stays silent here.
  if (OpenWebPage(url, "splash_show_web") == WebOpen::Failed) platform::ShowMessage("Failed to display the webpage");
}

ZR_ROUTINE(FSplashShowImage) { ShowImageFile(ArgText(a[0]), ArgInt64(a[1])); }
ZR_ROUTINE(FSplashShowText) { ShowTextFile(ArgText(a[0]), ArgInt64(a[1])); }
ZR_ROUTINE(FSplashShowWeb) {
  ShowWeb(ArgText(a[0]));
  Input_Clear();
}
// full counts as true for any whole number but 0.
void SetFull(const RValue& v) {
  // Fullscreen and main are set opposite each other: a full of 1 turns fullscreen on and main off,
  // and 0 does the reverse.
  const bool full = ArgInt(v) != 0;
  SplashSettings().fullscreen = full;
  SplashSettings().main = !full;
}
ZR_ROUTINE(FShowImage) {
  SetFull(a[1]);
  ShowImageFile(ArgText(a[0]), ArgInt64(a[2]));
}
// Arguments: a[0] is the file, a[1] full, a[2] the background colour and a[3] the delay.
ZR_ROUTINE(FShowText) {
  SetFull(a[1]);
  SplashSettings().color = ArgColor(a[2]) & 0xFFFFFF;
  ShowTextFile(ArgText(a[0]), ArgInt64(a[3]));
}
// The actions always pass a delay of 0.
ZR_ROUTINE(FActionSplashImage) { ShowImageFile(ArgText(a[0]), 0); }
ZR_ROUTINE(FActionSplashText) { ShowTextFile(ArgText(a[0]), 0); }
ZR_ROUTINE(FActionSplashWeb) {
  // A second argument of 0 or less behaves as splash_show_web. Otherwise a failure is reported as
  // a function error rather than a message box, and a refusal returns without clearing input.
  if (ArgInt(a[1]) <= 0) {
    ShowWeb(ArgText(a[0]));
    Input_Clear();
    return;
  }
  const WebOpen w = OpenWebPage(ArgText(a[0]), "action_splash_web");
  if (w == WebOpen::Refused) return;
  if (w == WebOpen::Failed) ReportFunctionError("Failed to open the webpage.");
  Input_Clear();
}
ZR_ROUTINE(FActionSplashSettings) {
  dialogs::RSplashSettings& s = SplashSettings();
  s.caption.assign(ArgText(a[0]));
  // Mode 0 is the main window and 2 is fullscreen; any other mode sets neither.
  const int32_t mode = ArgInt(a[1]);
  s.fullscreen = mode == 2;
  s.main = mode == 0;
  // These three flags are inverted: an argument of 0 turns the setting on.
  s.close_button = ArgInt(a[2]) == 0;
  s.stop_key = ArgInt(a[3]) == 0;
  s.stop_mouse = ArgInt(a[4]) == 0;
}

const RoutineEntry kSplashRoutines[] = {
    {"splash_set_main", FSplashSetMain},
    {"splash_set_scale", FSplashSetScale},
    {"splash_set_color", FSplashSetColor},
    {"splash_set_fullscreen", FSplashSetFullscreen},
    {"splash_set_border", FSplashSetBorder},
    {"splash_set_caption", FSplashSetCaption},
    {"splash_set_top", FSplashSetTop},
    {"splash_set_interrupt", FSplashSetInterrupt},
    {"splash_set_cursor", FSplashSetCursor},
    {"splash_set_position", FSplashSetPosition},
    {"splash_set_size", FSplashSetSize},
    {"splash_set_adapt", FSplashSetAdapt},
    {"splash_set_stop_key", FSplashSetStopKey},
    {"splash_set_stop_mouse", FSplashSetStopMouse},
    {"splash_set_close_button", FSplashSetCloseButton},
    {"splash_show_image", FSplashShowImage},
    {"splash_show_text", FSplashShowText},
    {"splash_show_web", FSplashShowWeb},
    {"show_image", FShowImage},
    {"show_text", FShowText},
    {"action_splash_image", FActionSplashImage},
    {"action_splash_text", FActionSplashText},
    {"action_splash_web", FActionSplashWeb},
    {"action_splash_settings", FActionSplashSettings},
};

}  // namespace

// Registers each entry of kSplashRoutines under its name.
void InstallSplashFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kSplashRoutines) install(e.name, e.routine);
}

}  // namespace zr
