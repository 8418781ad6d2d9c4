// zandrel: runs a game file, or packs and unpacks project folders.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "files/Function_File.h"
#include "platform/Audio.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/Signals.h"
#include "runner/GameFile.h"
#include "runner/Run_Main.h"
#include "runner/Runner_Load.h"
#include "runner/Support_Scramble.h"
#include "runner/TempFolder.h"
#include "runner/Trace.h"
#include "tools/Bundle.h"
#include "tools/Eval.h"
#include "tools/Project.h"
#include "tools/Project_Check.h"
#include "tools/Runner_Setup.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "  zandrel [OPTIONS] GAMEFILE [ARGS...]    run a game file\n"
    "  zandrel pack PROJECT_DIR -o OUT         check the project (code compiled, references)\n"
    "                                          and write a game (a runnable executable)\n"
    "  zandrel pack PROJECT_DIR -o OUT --bundle  the same, and OUT.desktop and OUT.png beside\n"
    "                                          it, to install the game as a desktop program\n"
    "  zandrel unpack GAMEFILE -o PROJECT_DIR  write a game's project folder\n"
    "  zandrel eval [CODE | -f FILE | -]...    run script code in an empty room and print\n"
    "                                          what it returns (zandrel eval --help)\n"
    "  zandrel --help | -h                     this text\n"
    "  zandrel --version                       the runner's version\n"
    "\n"
    "Options of a run:\n"
    "  --headless      no window and no audio; messages go to standard error\n"
    "  --steps N       end the game after N steps\n"
    "  --unthrottled   run the steps one after another without waiting\n"
    "  --seed N        start the random generator from N instead of the clock\n"
    "  --input FILE    replay the keyboard and mouse input written in FILE\n"
    "  --record FILE   write the input of this run to FILE, in the format of --input\n"
    "  --answers FILE  answer the game's dialogs from FILE, one answer a line\n"
    "  --capture DIR   also write every frame shown to DIR as 000001.png, ...\n"
    "  --pad-map FILE  press keys with a game controller as FILE says (README);\n"
    "                  'none': no keys from controllers\n"
    "  --raw-joysticks read game controllers as plain joysticks, in their own layout\n"
    "  --no-data-folder  write beside the game even when its folder cannot be written\n"
    "                  (otherwise such a game writes into ~/.local/share/zandrel/GAME)\n"
    "  --audio-out FILE  write what the game plays to FILE (WAV, 16-bit, stereo, 44100 Hz)\n"
    "  --scale MODE    how the picture fills a full screen: integer (default), fit, stretch\n"
    "  --no-vsync      never wait for the display's vertical blank unless the game asks\n"
    "  --no-cover      a display size the game sets leaves a windowed game in its window\n"
    "  --speed N       run the steps at N times the room speed (N a number above 0)\n"
    "  --ff-key NAME   the key held for fast-forward (default F12); --no-ff: none\n"
    "  --VKTrace       append a trace of the run to Trace.log beside the executable\n"
    "                  (also switched on by the environment variable VKLOG_TRACE=1)\n"
    "\n"
    "Arguments after GAMEFILE belong to the game. A game written by 'pack' runs by\n"
    "itself: every argument it is given belongs to the game. The environment\n"
    "variable ZANDREL_OPTIONS gives the options to any game, packed ones included:\n"
    "  ZANDREL_OPTIONS=\"--headless --steps 100\" ./game\n"
    "\n"
    "Exit status: 0 when the game ends normally; 1 when the game file cannot be\n"
    "read or loaded, or a fatal error ended the game; 2 for a command-line error;\n"
    "130 and 143 when interrupted (Ctrl-C) or terminated.\n";

// Whether this executable carries a game of its own. The packer puts the game
// data right behind the runner's image (padded up to the search start), so only
// that one place is looked at; the image's end comes from its ELF header.
bool CarriesGame(const std::string& self) {
  // `h` holds the 64-byte ELF64 header; a shorter file, another magic or a 32-bit class (`h[4]`
  // other than 2) leaves `found` false.
  FILE* f = std::fopen(self.c_str(), "rb");
  if (!f) return false;
  uint8_t h[64] = {};
  bool found = false;
  if (std::fread(h, 1, sizeof h, f) == sizeof h && !std::memcmp(h, "\x7F" "ELF", 4) && h[4] == 2) {
    uint64_t shoff = 0;
    // e_shoff, the offset of the section header table, is built from the 8 bytes at 0x28, lowest
    // byte first.
    for (int i = 7; i >= 0; --i) shoff = shoff << 8 | h[0x28 + i];
    const uint64_t shentsize = h[0x3A] | h[0x3B] << 8, shnum = h[0x3C] | h[0x3D] << 8;
    // The section header table closes the image. For example, e_shoff 3,000,000 with 30 entries of
    // 64 bytes gives an end of 3,001,920.
    uint64_t end = shoff + shentsize * shnum;
    // The packer pads the game up to the search start at least, so an image ending earlier is
    // looked at from there.
    if (end < zr::kSignatureSearchStart) end = zr::kSignatureSearchStart;
    std::vector<uint8_t> sig(8);
    // The game counts only when the signature sits right at that offset; the signature found
    // further into the 8 bytes does not count.
    if (std::fseek(f, long(end), SEEK_SET) == 0 && std::fread(sig.data(), 1, 8, f) == 8)
      found = zr::FindSignature(sig, 0) == 0;
  }
  std::fclose(f);
  return found;
}

// Takes --audio-out FILE out of a ZANDREL_OPTIONS text; the other words are
// given back quoted. False (with the reason) when FILE is missing.
bool TakeAudioOut(std::string& text, std::string& file, std::string& err) {
  std::vector<std::string> words;
  // Splitting follows the quoting rules of the options text, so a quoted file name with spaces
  // stays one word.
  if (!zr::SplitWords(text, words, &err)) return false;
  std::string rest;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--audio-out") {
      if (i + 1 >= words.size()) {
        err = "--audio-out needs a file";
        return false;
      }
      // With several `--audio-out` options the last one wins.
      file = words[++i];
      continue;
    }
    rest += " '";
    // Each remaining word is wrapped in single quotes, and an embedded quote becomes '\'' so that
    // re-splitting gives the same word back: it's becomes 'it'\''s'.
    for (char c : words[i]) rest += c == '\'' ? std::string("'\\''") : std::string(1, c);
    rest += '\'';
  }
  // The text left has a leading space when anything remains, and is empty when `--audio-out` was
  // the only option.
  text = rest;
  return true;
}

int Pack(int argc, char** argv, bool unpack) {
  std::string in, out;
  bool bundle = false;
  // Argument 1 is the command word itself ("pack" or "unpack"), so the scan starts at 2.
  for (int i = 2; i < argc; ++i) {
    if ((!std::strcmp(argv[i], "-o") || !std::strcmp(argv[i], "--output")) && i + 1 < argc) {
      out = argv[++i];
    } else if (!unpack && !std::strcmp(argv[i], "--bundle")) {
      bundle = true;
    } else if (in.empty()) {
      in = argv[i];
    } else {
      std::fprintf(stderr, "zandrel: unexpected argument '%s'\n", argv[i]);
      return 2;
    }
  }
  if (in.empty() || out.empty()) {
    std::fprintf(stderr, "zandrel: %s needs an input and -o OUT\n%s", argv[1], kUsage);
    return 2;
  }
  // Both commands need the project forms, which turn resources into folder files and back.
  zr::InstallProjectForms();
  std::string err;
  try {
    if (unpack) {
      err = zr::tools::UnpackGame(in, out);
    } else {
      // The game is written only when all its code compiles and its
      // references hold; every problem is listed, one a line.
      zr::GameData game;
      std::vector<zr::tools::CodePiece> code;
      // `code` collects the code read from the project so that the check can compile it.
      err = zr::tools::ReadProject(in, game, &code);
      if (err.empty()) {
        const std::vector<std::string> problems = zr::tools::CheckProject(game, code);
        for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
        if (!problems.empty()) {
          std::fprintf(stderr, "zandrel: %zu problem%s in %s; no game written\n", problems.size(),
                       problems.size() == 1 ? "" : "s", in.c_str());
          // Exit status 1 here, not 2, since the command line was valid and the project itself
          // failed.
          return 1;
        }
        // The running executable is the runner the game is written behind, so a packed game
        // carries this same runner.
        err = zr::tools::WriteGame(game, zr::ExecutablePath(), out);
        // The bundle files are written only after the game itself was written without error.
        if (err.empty() && bundle) err = zr::tools::WriteBundle(game, out);
      }
    }
  } catch (const std::exception& e) {
    // Exceptions from reading, checking or writing are turned into a single error line and exit
    // status 1.
    err = std::string(unpack ? "unpack" : "pack") + " failed: " + e.what();
  }
  if (!err.empty()) {
    std::fprintf(stderr, "zandrel: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Tracing starts before anything else, so the rest of start-up can be traced.
  zr::InitTrace(argc, argv);
  zr::ReadSecureMode();
  std::string audio_out;
  // `ZANDREL_OPTIONS` is read before the command line and is the only source of run options for a
  // packed game, whose arguments all belong to the game.
  if (const char* env = std::getenv("ZANDREL_OPTIONS")) {
    bool headless = false;
    std::string text = env, err;
    // `--audio-out` is taken out first, since `ParseRunOptionsText` does not know it; the rest
    // goes back in quoted form.
    if (TakeAudioOut(text, audio_out, err)) err = zr::ParseRunOptionsText(text, headless);
    if (!err.empty()) {
      std::fprintf(stderr, "zandrel: ZANDREL_OPTIONS: %s\n", err.c_str());
      return 2;
    }
    if (headless) zr::platform::SetHeadless(true);
  }
  const std::string self = zr::ExecutablePath();
  std::string game;
  std::vector<std::string> parameters;  // what the game's parameter functions see
  if (CarriesGame(self)) {
    game = self;  // every argument belongs to the game
    // For a packed game argument 0 becomes the executable's full path rather than the name it was
    // started with.
    for (int i = 0; i < argc; ++i) parameters.push_back(i == 0 ? self : argv[i]);
    for (int i = 1; i < argc; ++i)
      if (!std::strcmp(argv[i], "--headless")) zr::platform::SetHeadless(true);
  } else {
    int i = 1;
    for (; i < argc; ++i) {
      const char* a = argv[i];
      if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
      }
      if (!std::strcmp(a, "--version")) {
        std::printf("zandrel %s\n", zr::kVersionText);
        return 0;
      }
      if (!std::strcmp(a, "--headless")) {
        zr::platform::SetHeadless(true);
        continue;
      }
      // `--VKTrace` was already handled by `InitTrace`; it is skipped here so it is not taken as
      // the game file.
      if (!std::strcmp(a, "--VKTrace")) continue;
      if (!std::strcmp(a, "--audio-out")) {
        if (i + 1 >= argc) {
          std::fputs("zandrel: --audio-out needs a file\n", stderr);
          return 2;
        }
        audio_out = argv[++i];
        continue;
      }
      if (!std::strcmp(a, "--steps") || !std::strcmp(a, "--seed") || !std::strcmp(a, "--unthrottled") ||
          !std::strcmp(a, "--input") || !std::strcmp(a, "--record") || !std::strcmp(a, "--capture") ||
          !std::strcmp(a, "--answers") || !std::strcmp(a, "--pad-map") || !std::strcmp(a, "--raw-joysticks") ||
          !std::strcmp(a, "--no-data-folder") || !std::strcmp(a, "--scale") || !std::strcmp(a, "--no-vsync") || !std::strcmp(a, "--no-cover") ||
          !std::strcmp(a, "--speed") || !std::strcmp(a, "--ff-key") || !std::strcmp(a, "--no-ff")) {
        std::string err;
        // `ParseRunOption` reads the option at `i`, together with any value it takes, and leaves
        // `i` past them.
        if (!zr::ParseRunOption(argc, argv, i, &err)) {
          std::fprintf(stderr, "zandrel: %s\n", err.c_str());
          return 2;
        }
        --i;  // the loop moves on by one
        continue;
      }
      // Commands are recognised only as the first argument; after an option, `eval` or `pack`
      // would be a game file name.
      if (i == 1 && !std::strcmp(a, "eval")) return zr::RunEval(argc, argv, 2);
      if (i == 1 && (!std::strcmp(a, "pack") || !std::strcmp(a, "unpack"))) return Pack(argc, argv, a[0] == 'u');
      // Only words starting with `--` are refused; a word with one dash other than `-h` is taken
      // as the game file.
      if (a[0] == '-' && a[1] == '-') {
        std::fprintf(stderr, "zandrel: unknown option '%s'\n%s", a, kUsage);
        return 2;
      }
      // The first word that is not an option names the game, and everything after it belongs to
      // the game.
      break;
    }
    if (i >= argc) {
      // No game named, and this runner carries none of its own.
      std::fputs("zandrel: no game file given\n", stderr);
      std::fputs(kUsage, stderr);
      return 2;
    }
    game = argv[i];
    // Argument 0 as the game sees it is the game file's name, followed by the arguments after it.
    parameters.push_back(game);
    for (int k = i + 1; k < argc; ++k) parameters.push_back(argv[k]);
  }
  // Audio is configured only once headless mode is known from both the environment and the command
  // line, because output to the device is enabled only when not headless.
  if (!audio_out.empty() &&
      !zr::platform::audio::Configure({true, !zr::platform::Headless(), audio_out, false})) {
    std::fprintf(stderr, "zandrel: --audio-out: cannot write %s\n", audio_out.c_str());
    return 2;
  }
  // The game's name is set before `InstallRunner`.
  zr::platform::SetGameDataName(game);
  zr::InstallRunner(parameters);
  // A runner with an unset required hook does not start; the check names the hook that is missing.
  if (!zr::CheckRequiredHooks()) return 1;

  zr::platform::InstallStopSignals();
  zr::CreateTempFolder();
  zr::TraceBanner();
  const int code = zr::LoadAndRun(game);
  // Files the game left open are closed before the temp folder is deleted.
  zr::CloseAllFiles();
  zr::DeleteTempFolder();
  // An interrupt or termination signal overrides the game's own code with 130 or 143.
  if (const int stopped = zr::platform::StopExitStatus()) return stopped;
  return code;
}
