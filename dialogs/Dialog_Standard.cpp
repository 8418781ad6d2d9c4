/*
 * Implements the colour, file and folder dialogs by running zenity with an argument vector when a
 * player answers and zenity is on PATH, and otherwise by asking on the runner's input line through
 * AskLine. RunZenity diverts the game's input to a sink that drops it while zenity runs and keeps
 * the window alive through the message-pump hook. Afterwards it restores the sink and clears the
 * input state. The Zenity argument builders and result readers turn requests into zenity options
 * and its output back into 0x00BBGGRR colours or paths, and ParseTypedColor also reads what a
 * player types.
 */
#include "Dialog_Standard.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Dialog_Loop.h"
#include "Dialog_Message.h"
#include "platform/Answers.h"
#include "platform/Input.h"
#include "platform/Process.h"
#include "runner/Run_Main.h"
#include "world/Input_State.h"

namespace zr::dialogs {

namespace {

// The largest output, in bytes, that RunForOutput is asked to keep.
constexpr size_t kMaxOutput = 64 * 1024;

// The desktop's dialogs serve when a player answers and zenity is there.
bool UseDesktop() { return !platform::AnswersGiven() && PlayerPresent() && platform::OnPath("zenity"); }

// Input arriving while zenity runs is thrown away.
void DropInput(const platform::InputMessage&) {}

// Runs zenity while the game's window is kept alive; the game's input is
// cleared afterwards. False when it was cancelled or failed.
bool RunZenity(const std::vector<std::string>& args, std::string& out) {
  // The game's sink is saved so it can be put back whatever zenity's status.
  const platform::TInputSink game = platform::InputSink();
  platform::SetInputSink(&DropInput);
  // Called while waiting, so the game window keeps handling its messages.
  const int status = platform::RunForOutput("zenity", args, out, kMaxOutput, [] {
    if (LoopHooks().pump_messages) LoopHooks().pump_messages();
  });
  platform::SetInputSink(game);
  Input_Clear();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Only exit status 0 counts as an answer; the trailing line break of the output was stripped
  // above.
  return status == 0;
}

// The value of one hex digit in either case, or -1.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Red goes in the low byte: (255, 128, 0) gives 0x0080FF; any part outside 0..255 gives -1.
int64_t FromRgb(long r, long g, long b) {
  if (r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255) return -1;
  return int64_t(r) | int64_t(g) << 8 | int64_t(b) << 16;
}

// "rgb(R,G,B)", "rgba(R,G,B,A)" or "R,G,B" (blanks allowed).
int64_t RgbList(std::string_view s) {
  // Everything up to the first "(" is skipped, so the "rgb" or "rgba" prefix needs no check; what
  // follows the third number is ignored.
  const size_t open = s.find('(');
  if (open != std::string_view::npos) s = s.substr(open + 1);
  long v[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // At most four digits are read per number, so 1000 to 9999 reach FromRgb and are refused
    // there, while a fifth digit is left over and fails the comma check.
    size_t n = 0;
    long x = 0;
    while (n < s.size() && n < 4 && std::isdigit(static_cast<unsigned char>(s[n]))) x = x * 10 + (s[n++] - '0');
    if (n == 0) return -1;
    v[i] = x;
    s.remove_prefix(n);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (i < 2) {
      if (s.empty() || s.front() != ',') return -1;
      s.remove_prefix(1);
    }
  }
  return FromRgb(v[0], v[1], v[2]);
}

}  // namespace

int64_t ParseTypedColor(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return -1;
  // In the short form each digit is doubled: "#F80" reads FF, 88, 00 and gives 0x0088FF.
  if (s.front() == '#' && (s.size() == 7 || s.size() == 4)) {
    const bool shortform = s.size() == 4;
    long c[3];
    for (int i = 0; i < 3; ++i) {
      const int hi = Hex(s[shortform ? 1 + i : 1 + 2 * i]), lo = Hex(s[shortform ? 1 + i : 2 + 2 * i]);
      if (hi < 0 || lo < 0) return -1;
      c[i] = hi * 16 + lo;
    }
    return FromRgb(c[0], c[1], c[2]);
  }
  // Any comma means the R,G,B list form.
  if (s.find(',') != std::string_view::npos) return RgbList(s);
  int64_t v = 0;
  for (char ch : s) {
    // A plain number is the colour value itself; testing before each digit stops once past
    // 0xFFFFFF, so long digit strings cannot overflow.
    if (!std::isdigit(static_cast<unsigned char>(ch)) || v > 0xFFFFFF) return -1;
    v = v * 10 + (ch - '0');
  }
  return v <= 0xFFFFFF ? v : -1;
}

std::vector<std::string> ZenityColorArgs(int64_t start) {
  char col[40];
  // A negative start shows black and bits above 24 are dropped; red is the low byte, so 0x0080FF
  // gives rgb(255,128,0).
  const int64_t c = start < 0 ? 0 : start & 0xFFFFFF;
  std::snprintf(col, sizeof col, "--color=rgb(%d,%d,%d)", int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255));
  return {"--color-selection", col};
}

int64_t ZenityColorResult(std::string_view output) {
  // Output starting with "rgb" is read as a list; anything else as a typed colour.
  if (output.rfind("rgb", 0) == 0) return RgbList(output);
  return ParseTypedColor(output);
}

std::vector<std::string> ZenityFileArgs(bool save, std::string_view filter, std::string_view fname) {
  std::vector<std::string> args = {"--file-selection"};
  if (save) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
  }
  // Starts in the current folder unless the name says where.
  std::string start(fname);
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  // A relative name, or none, is joined to the current folder; when that folder cannot be read the
  // name goes as it is.
  if (!ec && (start.empty() || start[0] != '/')) start = (cwd / start).string();
  // Without a name the start gets a trailing slash, so it names the folder itself.
  if (fname.empty() && !start.empty() && start.back() != '/') start += '/';
  args.push_back("--filename=" + start);
  // Pairs of a description and patterns separated by ";".
  size_t pos = 0;
  std::vector<std::string> parts;
  // Splits on every "|"; an empty filter gives no parts and so no filter options.
  while (pos <= filter.size() && !filter.empty()) {
    const size_t bar = filter.find('|', pos);
    parts.emplace_back(filter.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos));
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  // Parts are taken in pairs and a last description without patterns is dropped: "Text
  // files|*.txt;*.doc|All|*.*" gives "--file-filter=Text files | *.txt *.doc" and
  // "--file-filter=All | *.*".
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns;
    for (char c : parts[i + 1]) patterns += c == ';' ? ' ' : c;
    std::string desc;
    for (char c : parts[i]) desc += c == '|' ? ' ' : c;
    args.push_back("--file-filter=" + desc + " | " + patterns);
  }
  return args;
}

int64_t AskColor(int64_t start) {
  if (UseDesktop()) {
    std::string out;
    if (!RunZenity(ZenityColorArgs(start), out)) return -1;
    return ZenityColorResult(out);
  }
  // The typed default uses the same order as the zenity one, red first.
  const int64_t c = start < 0 ? 0 : start & 0xFFFFFF;
  char def[40];
  std::snprintf(def, sizeof def, "%d,%d,%d", int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255));
  while (true) {
    const RMessageResult r = AskLine("get_color", "Colour: red, green, blue (0 to 255 each), or #RRGGBB", def);
    // Tag 0, Escape or a closed window, cancels with -1; a player's wrong answer is asked again
    // with the same default.
    if (r.tag == 0) return -1;
    const int64_t got = ParseTypedColor(r.input);
    // Without a player a wrong answer is not asked again.
    if (got >= 0 || !PlayerPresent() || platform::AnswersGiven()) return got;
  }
}

std::string AskFile(bool save, std::string_view filter, std::string_view fname) {
  if (UseDesktop()) {
    std::string out;
    // Cancelling in either dialog gives the empty string; the typed line comes back as typed.
    return RunZenity(ZenityFileArgs(save, filter, fname), out) ? out : std::string();
  }
  const char* name = save ? "get_save_filename" : "get_open_filename";
  const RMessageResult r = AskLine(name, save ? "Save as file:" : "Open file:", fname);
  return r.tag == 0 ? std::string() : r.input;
}

std::string AskFolder(std::string_view caption, std::string_view start, const char* name) {
  if (UseDesktop()) {
    std::vector<std::string> args = {"--file-selection", "--directory"};
    if (!caption.empty()) args.push_back("--title=" + std::string(caption));
    std::string dir(start);
    // The start folder gets a trailing slash before zenity sees it.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (!dir.empty()) args.push_back("--filename=" + dir);
    std::string out;
    return RunZenity(args, out) ? out : std::string();
  }
  // A caption replaces the "Folder:" prompt on the typed line.
  const RMessageResult r = AskLine(name, caption.empty() ? std::string_view("Folder:") : caption, start);
  return r.tag == 0 ? std::string() : r.input;
}

}  // namespace zr::dialogs
