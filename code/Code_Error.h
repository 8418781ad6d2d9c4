// Errors of game code: recording the first error of a compilation or run with
// its position, and reporting finished texts through the error window, the
// trace log and "game_errors.log", as the game settings say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

// ---------------------------------------------------------------------------
// The error state of the code being compiled or run.

// Records an error at 1-based `position` of `code_text`. Only the first error
// counts: while one is recorded this does nothing. A program gets line,
// caret and column; an expression gets the whole text and the column.
void RecordError(std::u16string_view code_text, bool program, int32_t position, std::string_view message);
// Set while an error is recorded; every recording sets it.
extern bool g_error_recorded;
inline bool ErrorRecorded() { return g_error_recorded; }
// The recorded text with any prefixed lines, outermost first.
const std::string& ErrorText();
// Clears the error-recorded flag and the text (start of every run): nothing
// to do unless an error was recorded.
void ClearRecordedError();
inline void ClearError() {
  if (g_error_recorded) ClearRecordedError();
}
// Records `text` as the finished error text, replacing any recorded one.
void SetErrorText(std::string_view text);
// Puts `line` + CR in front of the recorded text ("In script x:"). Cheap even
// when the text already carries thousands of such lines.
void PrefixErrorText(std::string_view line);

// ---------------------------------------------------------------------------
// Reporting.

// Shows and logs a finished text, with no context lines (the plain report).
void Report(std::string_view text, bool fatal);
inline void ReportNonFatal(std::string_view text) { Report(text, false); }
inline void ReportFatal(std::string_view text) { Report(text, true); }
// Puts the current action, event and object in front of `message` and
// reports it. Builtin functions report their problems with this, not fatal.
void ReportInContext(std::string_view message, bool fatal = false);

// What event dispatch and action execution are running; read here and by
// event_type, event_number, event_object and event_action.
struct RErrorContext {
  int32_t event_type = 0;
  int32_t event_number = 0;
  int32_t object_index = -1;  // for a time line: the time line's index
  int32_t action_index = 0;   // from 0
};
inline constexpr int32_t kTimeLineEventType = 100000;  // event_number holds the time step
extern constinit RErrorContext g_error_context;
inline RErrorContext& ErrorContext() { return g_error_context; }

// error_occurred and error_last.
bool& ErrorOccurred();
std::string& LastErrorText();
// Set once a fatal report has started to end the game; no report is shown
// or logged after it.
bool Terminating();
// The game is being stopped from outside (Ctrl-C, SIGTERM): from now on no
// report is shown or logged, as after a fatal one.
void BeginStopping();

// ---------------------------------------------------------------------------
// Hooks for the parts that come later: the error window, names of events and
// objects, the input state and the main loop. Unset hooks fall back as noted.

struct RErrorHooks {
  // Shows the error window with `text` added to its list; `fatal` hides
  // Ignore. Returns true when the player chose Ignore. Unset: the report goes
  // to standard error as the window would list it, and the game goes on.
  bool (*show_window)(std::string_view text, bool fatal) = nullptr;
  // Event naming of the object model. Unset: "<Unknown Event>".
  std::string (*event_name)(int32_t type, int32_t number) = nullptr;
  // Unset, or for no object: "<undefined>".
  std::string (*object_name)(int32_t index) = nullptr;
  std::string (*timeline_name)(int32_t index) = nullptr;
  // The error window took the input: forget keys and buttons held.
  void (*clear_input)() = nullptr;
  // A fatal report: stop running actions and end the game after this step.
  void (*end_game)() = nullptr;
};
RErrorHooks& ErrorHooks();
// The names of the hooks a run cannot do without (the naming hooks and
// end_game) that are not set.
std::vector<std::string> UnsetErrorHooks();

// The error window's listing of one report: an empty line, a rule of 43
// underscores, then the text split into lines at CR with LF dropped.
std::string ErrorWindowListing(std::string_view text);

// Where the log goes (default "game_errors.log" in the current directory).
void SetErrorLogPath(std::string path);
// Forgets that the log was written (the next report creates it anew) and
// clears the terminating, error-occurred and last-error state.
void ResetErrorReporting();

}  // namespace zr
