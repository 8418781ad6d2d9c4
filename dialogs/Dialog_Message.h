// The message window: a message with up to three buttons, a question, or a
// line to type a number or a text in; its look as the game set it; and the
// pop-up menu.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Dialog_Draw.h"

namespace zr::dialogs {

// The look of the message window (one for the whole game).
struct RMessageLook {
  CDialogImage background;  // stretched over the window
  CDialogImage buttons[3];  // normal, mouse over, pressed
  CDialogFont text_font{"Arial", 10, 0xFFFFFF, 0};
  CDialogFont button_font{"Arial", 10, 0xFFFFFF, 1};
  CDialogFont input_font{"Arial", 10, 0xFFFFFF, 0};
  int alpha = 255;                 // 0 .. 255
  int64_t mouse_color = 0xFFFFFF;  // a button's text while the mouse is over it
  int64_t input_color = 0x3C3C3C;  // the input line's background
  int fixed_left = -1, fixed_top = -1, fixed_width = -1, fixed_height = -1;
  bool caption_shown = false;
  std::string caption;
};
RMessageLook& MessageLook();
// Back to the look at program start.
void ResetMessageLook();

// What was asked and what came back.
struct RMessageResult {
  int tag = 0;        // the button that closed it (1 .. 3), 0 otherwise
  std::string input;  // the input line when it closed
};

// A message with buttons (texts "" are hidden); the tag of the button chosen.
// `name` is the builtin, for the line written without a player.
int ShowMessageButtons(const char* name, std::string_view text, std::string_view b1, std::string_view b2,
                       std::string_view b3);
// The input line, pre-filled with `def`, and the button "OK": the line's
// text when the window closed (also when closed with Escape).
std::string AskText(const char* name, std::string_view text, std::string_view def);
// The same, with the button that closed it (0: Escape or the window closed).
RMessageResult AskLine(const char* name, std::string_view text, std::string_view def);
// The pop-up menu at (x, y) of the game's picture: the number of the item
// chosen, or `def`. Items are separated by "|"; an item "-" is a line.
int ShowMenu(std::string_view items, int x, int y, int def);

}  // namespace zr::dialogs
