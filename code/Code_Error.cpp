/*
 * Holds one script error and reports it. RecordError builds the base message with the line, an
 * excerpt and a caret under the error's column, and PrefixErrorText wraps it in outer call levels.
 * ErrorText then joins these, outermost first, and caches the result until the next change. Report
 * and ReportInContext pass a finished message to the trace, the error window or stderr, and the
 * log file, in that order. A fatal report sets a terminating flag, and after that each report only
 * reaches the trace.
 */
#include "Code_Error.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Code_Utf.h"
#include "runner/GameSettings.h"
#include "runner/Trace.h"

namespace zr {

namespace {

// The message is rebuilt only when dirty is set, and the result is cached in assembled, which is
// why both are mutable for use from const code.
struct ErrorState {
  std::string base;                   // the recorded text
  std::vector<std::string> prefixes;  // innermost first
  mutable std::string assembled;
  mutable bool dirty = false;
};
ErrorState g_error;

struct ReportState {
  bool occurred = false;
  std::string last;
  bool terminating = false;
  bool log_written = false;
  std::string log_path = "game_errors.log";
  RErrorHooks hooks;
};
// A function-local static is built on first use, so reporting works even when called from static
// constructors.
ReportState& R() {
  static ReportState r;
  return r;
}
// A line (or expression) longer than this is shown as a piece around the
// error's column, with "..." where it was cut.
constexpr int64_t kExcerptWidth = 160;

// Cuts a window of kExcerptWidth characters centred on col and moves caret by the same amount.
// With n=400 and col=300, from=220 and to=380, and caret gains 3-220 for the leading "...".
std::string Excerpt(std::u16string_view text, int64_t col, int64_t& caret) {
  const int64_t n = int64_t(text.size());
  if (n <= kExcerptWidth) return Utf16ToUtf8(text);
  int64_t from = std::clamp<int64_t>(col - kExcerptWidth / 2, 0, n - kExcerptWidth);
  int64_t to = from + kExcerptWidth;
  // Never cut a surrogate pair in two.
  if (from > 0 && (text[size_t(from)] & 0xFC00) == 0xDC00) ++from;
  if (to < n && (text[size_t(to - 1)] & 0xFC00) == 0xD800) --to;
  std::string shown = from > 0 ? "..." : "";
  shown += Utf16ToUtf8(text.substr(size_t(from), size_t(to - from)));
  if (to < n) shown += "...";
  caret += (from > 0 ? 3 : 0) - from;
  return shown;
}

// A chain of script calls deeper than this lists its outermost and innermost
// levels and counts the ones between.
constexpr size_t kPrefixesKept = 5;

}  // namespace

bool g_error_recorded = false;
// Set around every action that runs, so it lives apart from the rest and is
// constant-initialised: ready for any static constructor without a check of
// its own on each use.
constinit RErrorContext g_error_context;

// --- Recording ---------------------------------------------------------------

void RecordError(std::u16string_view text, bool program, int32_t position, std::string_view message) {
  // Only the first error is kept until ClearRecordedError. Since SetErrorText and PrefixErrorText
  // also set the flag, a later RecordError is ignored.
  if (g_error_recorded) return;
  g_error_recorded = true;
  g_error.prefixes.clear();
  g_error.dirty = true;

  const int64_t len = int64_t(text.size());
  // The position is 1-based and clamped to the text, so col counts the characters from the line
  // start up to and including p.
  int64_t p = position < 1 ? 1 : position;
  if (p > len) p = len;  // an empty text leaves p at 0
  // Line and column of character p; a CR, or an LF not after a CR, breaks a line.
  int64_t line = 1, col = 0;
  for (int64_t i = 1; i <= p; ++i) {
    char16_t ch = text[size_t(i - 1)];
    bool brk = ch == u'\r' || (ch == u'\n' && !(i > 1 && text[size_t(i - 2)] == u'\r'));
    if (brk) {
      ++line;
      col = 0;
    } else {
      ++col;
    }
  }
  std::string& t = g_error.base;
  if (program) {
    // The line bounds are found only by CR, while the line count above also counts a lone LF.
    int64_t start = p < 1 ? 1 : p;
    while (start > 1 && text[size_t(start - 2)] != u'\r') --start;
    int64_t end = start;
    while (end <= len && text[size_t(end - 1)] != u'\r') ++end;
    std::u16string_view line_text = len > 0 ? text.substr(size_t(start - 1), size_t(end - start)) : std::u16string_view();
    int64_t caret = col + 1;
    const std::string shown = Excerpt(line_text, col, caret);
    t = "Error in code at line " + std::to_string(line) + ":\r   " + shown + "\r" + std::string(size_t(caret), ' ') +
        "^\rat position " + std::to_string(col) + ": ";
  } else {
    int64_t unused = 0;
    t = "Error in expression:" + Excerpt(text, col, unused) + "\r position " + std::to_string(col) + ": ";
  }
  t.append(message);
}


const std::string& ErrorText() {
  if (g_error.dirty) {
    std::string& a = g_error.assembled;
    a.clear();
    const size_t n = g_error.prefixes.size();
    // The prefixes are walked from the back, so the outermost level comes first. With n=20 this
    // prints levels 19 to 15, then "... 10 more levels ...", then levels 4 to 0.
    for (size_t i = n; i-- > 0;) {
      if (n > 3 * kPrefixesKept && i == n - kPrefixesKept - 1) {
        // Prefixes are kept innermost first: skip to the innermost few.
        a += "... " + std::to_string(n - 2 * kPrefixesKept) + " more levels ...\r";
        // Setting i to kPrefixesKept lets the i-- in the loop condition resume at index
        // kPrefixesKept-1.
        i = kPrefixesKept;
        continue;
      }
      a += g_error.prefixes[i];
      a += '\r';
    }
    a += g_error.base;
    g_error.dirty = false;
  }
  return g_error.assembled;
}

void ClearRecordedError() {
  g_error_recorded = false;
  g_error.base.clear();
  g_error.prefixes.clear();
  g_error.assembled.clear();
  g_error.dirty = false;
}

void SetErrorText(std::string_view text) {
  g_error_recorded = true;
  g_error.base.assign(text);
  g_error.prefixes.clear();
  g_error.dirty = true;
}

void PrefixErrorText(std::string_view line) {
  g_error_recorded = true;
  g_error.prefixes.emplace_back(line);
  g_error.dirty = true;
}

// --- Reporting ---------------------------------------------------------------

RErrorHooks& ErrorHooks() { return R().hooks; }

// Names each required hook that is still null. show_window and clear_input are left out because
// Report copes without them.
std::vector<std::string> UnsetErrorHooks() {
  const RErrorHooks& h = R().hooks;
  std::vector<std::string> unset;
  if (!h.event_name) unset.emplace_back("error.event_name");
  if (!h.object_name) unset.emplace_back("error.object_name");
  if (!h.timeline_name) unset.emplace_back("error.timeline_name");
  if (!h.end_game) unset.emplace_back("error.end_game");
  return unset;
}
bool& ErrorOccurred() { return R().occurred; }
std::string& LastErrorText() { return R().last; }
bool Terminating() { return R().terminating; }
void BeginStopping() { R().terminating = true; }
void SetErrorLogPath(std::string path) { R().log_path = std::move(path); }

void ResetErrorReporting() {
  ReportState& r = R();
  r.occurred = false;
  r.last.clear();
  r.terminating = false;
  r.log_written = false;
}

// Starts with a rule of 43 underscores and turns each CR into a newline, dropping LFs, so a CR LF
// pair becomes a single line break.
std::string ErrorWindowListing(std::string_view text) {
  std::string out = "\n" + std::string(43, '_') + "\n";
  for (char c : text) {
    if (c == '\r') out += '\n';
    else if (c != '\n') out += c;
  }
  out += '\n';
  return out;
}

namespace {

bool ShowOnStandardError(std::string_view text, bool fatal) {
  std::string listing = ErrorWindowListing(text);
  std::fwrite(listing.data(), 1, listing.size(), stderr);
  std::fflush(stderr);
  // This returns whether the game may continue, and it does so for any non-fatal error.
  return !fatal;
}

void WriteLog(ReportState& r, std::string_view text) {
  std::FILE* f = std::fopen(r.log_path.c_str(), r.log_written ? "ab" : "wb");
  // The flag is set even when the open fails, so the first attempt truncates the file and every
  // later one appends.
  r.log_written = true;
  if (!f) return;  // the log is best effort
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputs("\r\n\r\n\r\n", f);
  std::fclose(f);
}

}  // namespace

void Report(std::string_view text, bool fatal) {
  ReportState& r = R();
  WriteTrace(text);
  // The trace gets every message, but once the game is stopping nothing is shown, logged or
  // stored.
  if (r.terminating) return;
  const GameSettings& settings = CurrentSettings();
  if (settings.opt_aborterrors) fatal = true;
  if (settings.opt_displayerrors) {
    auto show = r.hooks.show_window ? r.hooks.show_window : ShowOnStandardError;
    bool ignored = show(text, fatal);
    // A window that declines to continue turns a non-fatal error into a fatal one.
    if (!fatal && !ignored) fatal = true;
  }
  if (r.hooks.clear_input) r.hooks.clear_input();
  if (settings.opt_writeerrors) WriteLog(r, text);
  r.last.assign(text);
  r.occurred = true;
  if (fatal) {
    r.terminating = true;
    if (r.hooks.end_game) r.hooks.end_game();
  }
}

void ReportInContext(std::string_view message, bool fatal) {
  ReportState& r = R();
  const RErrorContext& c = g_error_context;
  std::string t = fatal ? "FATAL " : "";
  // action_index is zero-based, so 1 is added for display.
  t += "ERROR in\r\naction number " + std::to_string(int64_t(c.action_index) + 1) + "\r\n";
  if (c.event_type == kTimeLineEventType) {
    t += "at time step " + std::to_string(c.event_number) + "\r\nof time line ";
    // For time lines the object_index field is passed to the timeline_name hook, and a missing
    // hook yields "<undefined>".
    t += r.hooks.timeline_name ? r.hooks.timeline_name(c.object_index) : std::string("<undefined>");
  } else {
    t += "of ";
    t += r.hooks.event_name ? r.hooks.event_name(c.event_type, c.event_number) : std::string("<Unknown Event>");
    t += "\r\nfor object ";
    t += r.hooks.object_name ? r.hooks.object_name(c.object_index) : std::string("<undefined>");
  }
  t += ":\r\n\r\n";
  t.append(message);
  Report(t, fatal);
}

}  // namespace zr
