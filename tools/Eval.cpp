// zandrel eval: runs pieces of script code in a small game of one empty room,
// headless, and prints what each piece returns. A quick way to try any
// builtin function from a terminal or a shell script.
#include "tools/Eval.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Function_String.h"
#include "files/Function_File.h"
#include "platform/MessageBox.h"
#include "platform/Signals.h"
#include "runner/GameFile.h"
#include "runner/Resource_Forms.h"
#include "runner/Runner_Load.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"
#include "tools/Runner_Setup.h"
#include "world/Room_Class.h"
#include "world/Room_Run.h"
#include "world/Variable_BuiltIn.h"

namespace zr {

namespace {

const char kEvalUsage[] =
    "Usage: zandrel eval [CODE | -f FILE | -]...\n"
    "\n"
    "Runs each piece of script code in turn, in a game of one empty room, as\n"
    "one instance (its variables carry over from piece to piece). What a piece\n"
    "returns with 'return' is printed on its own line; show_debug_message prints\n"
    "too. '-f FILE' reads a piece from a file, '-' from standard input.\n"
    "Exit status: 0 when every piece ran, 1 on the first compile or run error.\n";

// The game every evaluation runs in: default settings and one empty room.
GameData EvalGame() {
  GameData game;
  CRoom room;
  room.r_caption = "eval";
  CStream s;
  room.SaveToStream(s);
  auto& rooms = game.resources[size_t(ResourceListKind::kRooms)];
  rooms.push_back(RawResource::Make(int(ResourceListKind::kRooms), "rm_eval",
                                    std::span<const uint8_t>(s.Data(), s.Size())));
  game.room_order.push_back(0);
  return game;
}

// The most code one piece may hold.
constexpr uint64_t kMaxPieceSize = uint64_t(64) << 20;

bool ReadPieces(int argc, char** argv, int first, std::vector<std::string>& pieces) {
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-") {
      std::string text;
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        if (text.size() + n > kMaxPieceSize) {
          std::fprintf(stderr, "zandrel eval: standard input holds more than %llu bytes of code\n",
                       static_cast<unsigned long long>(kMaxPieceSize));
          return false;
        }
        text.append(buf, n);
      }
      pieces.push_back(std::move(text));
    } else if (a == "-f") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zandrel eval: -f needs a file name\n");
        return false;
      }
      CStream file;
      std::string why;
      if (!file.LoadFromFile(argv[++i], &why, kMaxPieceSize)) {
        std::fprintf(stderr, "zandrel eval: cannot read '%s': %s\n", argv[i], why.c_str());
        return false;
      }
      // Code files are read as the packer reads them: lines end in CR LF, so
      // errors show their line and caret.
      pieces.push_back(forms::WithCrLf(
          std::string_view(reinterpret_cast<const char*>(file.Data()), file.Size())));
    } else {
      pieces.push_back(a);
    }
  }
  return true;
}

bool HasReturn(const RToken& t) {
  if (t.kind == kNodeReturn) return true;
  for (const RToken& c : t.items)
    if (HasReturn(c)) return true;
  return false;
}

// An error text on a terminal: lines break at CR and LF is dropped, as the
// error window shows it (so the caret stays under its column).
std::string TerminalText(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\n') out += c == '\r' ? '\n' : c;
  return out;
}

// Runs the pieces with one instance as self and other; 0, or 1 at the first error.
int RunPieces(const std::vector<std::string>& pieces) {
  CInstance* self = MakeTemporaryInstance();
  int status = 0;
  for (const std::string& text : pieces) {
    CCode code(text, false);
    ClearError();
    if (!code.Compile()) {
      std::fprintf(stderr, "COMPILATION ERROR\n%s\n", TerminalText(ErrorText()).c_str());
      ClearError();
      status = 1;
      break;
    }
    RValue result;
    ErrorOccurred() = false;
    if (!Run(self, self, &code, result)) {
      if (platform::StopRequested()) {  // Ctrl-C: nothing more to say
        status = 1;
        break;
      }
      std::fprintf(stderr, "EXECUTION ERROR\n%s\n", TerminalText(ErrorText()).c_str());
      ClearError();
      status = 1;
      break;
    }
    // An error a function reported (already shown) also stops the pieces.
    if (ErrorOccurred()) {
      status = 1;
      break;
    }
    // Statements leave their values in the result slot too; only a piece
    // that returns something prints it.
    if (!HasReturn(code.i_token)) continue;
    const std::string line = result.IsString() ? result.str : RealToString(result.val);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  FreeTemporaryInstance(self);
  return status;
}

}  // namespace

int RunEval(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kEvalUsage, stdout);
      return 0;
    }
  }
  std::vector<std::string> pieces;
  if (!ReadPieces(argc, argv, first, pieces)) return 2;
  if (pieces.empty()) {
    std::fputs(kEvalUsage, stderr);
    return 2;
  }

  platform::SetHeadless(true);
  InstallRunner({"eval"});
  int status = 0;
  SetRunGame([&](GameData& game) {
    SetLibraryCode(game.library_code);
    SetGameId(game.game_id);
    GameStart();
    status = RunPieces(pieces);
    GameEnd();
    return status;
  });
  if (!CheckRequiredHooks()) return 1;

  if (!CreateTempFolder()) return 2;
  const std::vector<uint8_t> bytes = WriteGameData(EvalGame(), 0, 0);
  const std::string path = TempFolder() + "/eval.game";
  if (!WriteWholeFile(path, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "zandrel eval: cannot write '%s'\n", path.c_str());
    DeleteTempFolder();
    return 2;
  }
  platform::InstallStopSignals();
  const int code = LoadAndRun(path, 0);
  CloseAllFiles();
  DeleteTempFolder();
  if (const int stopped = platform::StopExitStatus()) return stopped;
  return code != 0 ? code : status;
}

}  // namespace zr
