// The message, question, input, menu and standard dialog functions, and the
// functions that change the message window's look.
#include "Function_Dialogs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Dialog_Message.h"
#include "Dialog_Standard.h"
#include "code/Code_Error.h"
#include "code/Routine.h"
#include "graphics/Background_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "platform/Window.h"

namespace zr {
namespace {

using dialogs::MessageLook;

// A message argument: a number shows as a whole number or with two decimals.
std::string_view Message(const RValue& v) { return ArgShown<Text_From_Real>(v); }

// The typed text as a 32-bit integer (blanks around it allowed); false when it is none.
bool TypedInteger(std::string_view s, int32_t& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Texts over 20 characters are refused before any conversion.
  if (s.empty() || s.size() > 20) return false;
  const std::string t(s);
  if (!std::isdigit(static_cast<unsigned char>(t.back()))) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  // The end check refuses trailing text and the range check anything outside int32_t: "3000000000"
  // fails, "-5" passes.
  if (errno || end != t.c_str() + t.size() || v < INT32_MIN || v > INT32_MAX) return false;
  // strtoll also skips leading whitespace other than spaces, such as a tab, so each character is
  // checked: only digits, with one sign allowed in front.
  for (size_t i = 0; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i])) && !(i == 0 && (t[i] == '-' || t[i] == '+'))) return false;
  out = int32_t(v);
  return true;
}

// The single OK is the middle button; empty texts hide the other two.
ZR_ROUTINE(FShowMessage) { dialogs::ShowMessageButtons("show_message", Message(a[0]), "", "OK", ""); }
ZR_ROUTINE(FActionMessage) { dialogs::ShowMessageButtons("action_message", ArgText(a[0]), "", "OK", ""); }
ZR_ROUTINE(FShowQuestion) {
  // Yes is button 1 and No button 3, so only the Yes button gives true.
  ReturnBool(r, dialogs::ShowMessageButtons("show_question", Message(a[0]), "Yes", "", "No") == 1);
}
ZR_ROUTINE(FActionIfQuestion) {
  ReturnBool(r, dialogs::ShowMessageButtons("action_if_question", ArgText(a[0]), "Yes", "", "No") == 1);
}
ZR_ROUTINE(FShowMessageExt) {
  const std::string text(Message(a[0])), b1(Message(a[1])), b2(Message(a[2]));
  ReturnReal(r, dialogs::ShowMessageButtons("show_message_ext", text, b1, b2, Message(a[3])));
}
ZR_ROUTINE(FGetInteger) {
  const int32_t def = ArgInt(a[1]);
  const std::string text(Message(a[0]));
  // The default is offered as its decimal text and also stands for any answer that is no integer:
  // default 5 with "x" typed returns 5.
  const std::string typed = dialogs::AskText("get_integer", text, std::to_string(def));
  int32_t v = def;
  if (!TypedInteger(typed, v)) v = def;
  ReturnReal(r, v);
}
ZR_ROUTINE(FGetString) {
  const std::string text(Message(a[0]));
  ReturnText(r, dialogs::AskText("get_string", text, Message(a[1])));
}
ZR_ROUTINE(FShowError) { ReportInContext(Message(a[0]), ArgBool(a[1])); }

ZR_ROUTINE(FMessageBackground) {
  // An unknown background reports an error and leaves the look as it was.
  const CBackground* b = Background_Get(ArgInt(a[0]));
  if (!b) return ReportFunctionError("Trying to set a non-existing message background");
  MessageLook().background.Set(b->i_bitmap, true);
}
ZR_ROUTINE(FMessageButton) {
  const CSprite* s = Sprite_Get(ArgInt(a[0]));
  if (!s) return ReportFunctionError("Trying to set a non-existing message button");
  // A sprite with fewer than three frames repeats its last one: one frame serves all three states,
  // and with two the pressed state takes the mouse-over picture.
  TBitmap32 frames[3];
  for (int i = 0; i < 3; ++i) {
    if (i < s->i_numb)
      s->GetBitmap(i, frames[i]);
    else if (i > 0)
      frames[i] = frames[i - 1];
  }
  for (int i = 0; i < 3; ++i) MessageLook().buttons[i].Set(frames[i], true);
}
ZR_ROUTINE(FMessageTextFont) {
  MessageLook().text_font.Change(ArgText(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FMessageButtonFont) {
  MessageLook().button_font.Change(ArgText(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FMessageInputFont) {
  MessageLook().input_font.Change(ArgText(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FMessageTextCharset) {
  dialogs::RMessageLook& l = MessageLook();
  // Type 0 is the text font, 1 the buttons' and 2 the input line's; any other type changes
  // nothing.
  const int32_t type = ArgInt(a[0]), charset = ArgInt(a[1]);
  if (type == 0)
    l.text_font.SetCharset(charset);
  else if (type == 1)
    l.button_font.SetCharset(charset);
  else if (type == 2)
    l.input_font.SetCharset(charset);
}
ZR_ROUTINE(FMessageAlpha) { MessageLook().alpha = int(AlphaByte(ArgReal(a[0]))); }
// Only the 24 colour bits are kept.
ZR_ROUTINE(FMessageMouseColor) { MessageLook().mouse_color = ArgColor(a[0]) & 0xFFFFFF; }
ZR_ROUTINE(FMessageInputColor) { MessageLook().input_color = ArgColor(a[0]) & 0xFFFFFF; }
ZR_ROUTINE(FMessagePosition) {
  MessageLook().fixed_left = ArgInt(a[0]);
  MessageLook().fixed_top = ArgInt(a[1]);
}
ZR_ROUTINE(FMessageSize) {
  MessageLook().fixed_width = ArgInt(a[0]);
  MessageLook().fixed_height = ArgInt(a[1]);
}
ZR_ROUTINE(FMessageCaption) {
  MessageLook().caption_shown = ArgBool(a[0]);
  MessageLook().caption.assign(ArgText(a[1]));
}

// The mouse, or a screen position, in the game's picture.
void ScreenToPicture(int sx, int sy, int& x, int& y) { Window_To_Region(sx, sy, x, y); }

// The menu opens at the mouse position in the game's picture; the second argument is returned when
// nothing is chosen.
ZR_ROUTINE(FShowMenu) {
  int x = 0, y = 0;
  Mouse_Region(x, y);
  ReturnReal(r, dialogs::ShowMenu(ArgText(a[0]), x, y, ArgInt(a[1])));
}
// The given screen coordinates are turned into picture coordinates first.
ZR_ROUTINE(FShowMenuPos) {
  int x = 0, y = 0;
  ScreenToPicture(ArgInt(a[0]), ArgInt(a[1]), x, y);
  ReturnReal(r, dialogs::ShowMenu(ArgText(a[2]), x, y, ArgInt(a[3])));
}
// The colour, or -1 on cancel, is returned as a real.
ZR_ROUTINE(FGetColor) { ReturnReal(r, double(dialogs::AskColor(ArgColor(a[0])))); }
ZR_ROUTINE(FGetOpenFilename) { ReturnText(r, dialogs::AskFile(false, ArgText(a[0]), ArgText(a[1]))); }
ZR_ROUTINE(FGetSaveFilename) { ReturnText(r, dialogs::AskFile(true, ArgText(a[0]), ArgText(a[1]))); }
ZR_ROUTINE(FGetDirectory) { ReturnText(r, dialogs::AskFolder("", ArgText(a[0]), "get_directory")); }
// An empty caption becomes one space, so AskFolder always takes it as a caption: zenity gets a
// blank title and the typed prompt is a blank rather than "Folder:".
ZR_ROUTINE(FGetDirectoryAlt) {
  const std::string caption(ArgText(a[0]));
  ReturnText(r, dialogs::AskFolder(caption.empty() ? " " : caption, ArgText(a[1]), "get_directory_alt"));
}

// Maps each script name to its routine; InstallDialogFunctions registers them in this order.
const RoutineEntry kDialogRoutines[] = {
    {"show_message", FShowMessage},
    {"action_message", FActionMessage},
    {"show_question", FShowQuestion},
    {"action_if_question", FActionIfQuestion},
    {"show_message_ext", FShowMessageExt},
    {"get_integer", FGetInteger},
    {"get_string", FGetString},
    {"show_error", FShowError},
    {"message_background", FMessageBackground},
    {"message_button", FMessageButton},
    {"message_text_font", FMessageTextFont},
    {"message_button_font", FMessageButtonFont},
    {"message_input_font", FMessageInputFont},
    {"message_text_charset", FMessageTextCharset},
    {"message_alpha", FMessageAlpha},
    {"message_mouse_color", FMessageMouseColor},
    {"message_input_color", FMessageInputColor},
    {"message_position", FMessagePosition},
    {"message_size", FMessageSize},
    {"message_caption", FMessageCaption},
    {"show_menu", FShowMenu},
    {"show_menu_pos", FShowMenuPos},
    {"get_color", FGetColor},
    {"get_open_filename", FGetOpenFilename},
    {"get_save_filename", FGetSaveFilename},
    {"get_directory", FGetDirectory},
    {"get_directory_alt", FGetDirectoryAlt},
};

}  // namespace

// Registers the dialog routines first, then the highscore and splash ones.
void InstallDialogFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kDialogRoutines) install(e.name, e.routine);
  InstallHighscoreFunctions(install);
  InstallSplashFunctions(install);
}

}  // namespace zr
