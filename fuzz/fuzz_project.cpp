// libFuzzer target for project folders, as `zandrel pack` takes them: the
// input is a small archive of the folder's files, one after another, each
//
//   1 byte   length N of the name
//   N bytes  the name, relative to the folder ("game.json", "objects/a/step0.gml")
//   2 bytes  length M of the contents, little-endian (the last file may stop short)
//   M bytes  the contents
//
// written into a fresh folder (a name that is empty, absolute, holds ".." or
// a NUL, or cannot be written is skipped), then read, checked and written as
// a game as pack does it. A game that is written must read back. Any folder
// must end in a problem named or a game, never a crash, hang or unbounded
// allocation.
//
// The seeds (corpus_project/) are archives of project folders, written by the
// seed program itself when ZR_PROJECT_ARCHIVE names the file to write:
//
//   ZR_PROJECT_ARCHIVE=fuzz/corpus_project/minimal build/fuzz/fuzz_project_seeds tools/tests/fixtures/minimal
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "code/Code_Error.h"
#include "fuzz/fuzz_common.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"
#include "runner/GameSettings.h"
#include "tools/Project.h"
#include "tools/Project_Check.h"
#include "tools/Runner_Setup.h"

namespace {

namespace fs = std::filesystem;

fs::path g_root;    // the fuzzer's own folder
fs::path g_runner;  // a stand-in for the runner executable

// Writes the archive of the project folder `dir` to `out` and ends the program.
[[noreturn]] void WriteArchive(const fs::path& dir, const char* out) {
  std::string archive;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), dir).generic_string();
    std::ifstream in(e.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    if (name.size() > 255 || data.size() > 65535) {
      std::fprintf(stderr, "fuzz_project: %s is too long for an archive\n", name.c_str());
      std::exit(1);
    }
    archive += char(name.size());
    archive += name;
    archive += char(data.size() & 255);
    archive += char(data.size() >> 8);
    archive += data;
  }
  std::ofstream(out, std::ios::binary) << archive;
  std::exit(0);
}

bool Acceptable(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Writes the archive's files into `dir`.
void Unpack(const uint8_t* data, size_t size, const fs::path& dir) {
  size_t p = 0;
  while (p < size) {
    const size_t n = data[p++];
    if (n > size - p) return;
    const std::string_view name(reinterpret_cast<const char*>(data + p), n);
    p += n;
    size_t m = 0;
    if (size - p >= 2) {
      m = size_t(data[p]) | size_t(data[p + 1]) << 8;
      p += 2;
    }
    m = std::min(m, size - p);
    if (Acceptable(name)) {
      const fs::path path = dir / fs::path(std::string(name));
      std::error_code ec;
      fs::create_directories(path.parent_path(), ec);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data + p), std::streamsize(m));
    }
    p += m;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (const char* out = std::getenv("ZR_PROJECT_ARCHIVE")) {
    if (*argc < 2) {
      std::fprintf(stderr, "fuzz_project: name the project folder to archive\n");
      std::exit(1);
    }
    WriteArchive((*argv)[1], out);
  }
  zr::platform::SetHeadless(true);
  zr::InstallProjectForms();
  zr::CurrentSettings().opt_displayerrors = false;
  zr::CurrentSettings().opt_writeerrors = false;
  std::string tmpl = fuzz_common::TempBase() + "/zr_fuzz_project_XXXXXX";
  if (!::mkdtemp(tmpl.data())) std::abort();
  g_root = tmpl;
  g_runner = g_root / "runner";
  std::ofstream(g_runner, std::ios::binary) << "#!/bin/false\n# a stand-in for the runner\n";
  std::atexit([] {
    std::error_code e;
    fs::remove_all(g_root, e);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path dir = g_root / "project";
  const fs::path out = g_root / "game";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove(out, ec);
  fs::create_directory(dir, ec);
  Unpack(data, size, dir);

  zr::GameData game;
  std::vector<zr::tools::CodePiece> code;
  if (!zr::tools::ReadProject(dir.string(), game, &code).empty()) return 0;
  if (!zr::tools::CheckProject(game, code).empty()) return 0;
  zr::ClearError();
  if (!zr::tools::WriteGame(game, g_runner.string(), out.string()).empty()) return 0;

  // The game written reads back.
  // Read in one piece: the game is megabytes of runner padding.
  std::vector<uint8_t> bytes(size_t(fs::file_size(out, ec)));
  std::ifstream in(out, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) std::abort();
  zr::GameData back;
  zr::LoadHooks hooks;
  hooks.write_files = false;
  if (zr::ReadGameData(std::move(bytes), back, hooks) != zr::LoadStatus::Ok) std::abort();
  for (int kind = 0; kind < zr::kResourceKindCount; ++kind)
    if (back.resources[size_t(kind)].size() != game.resources[size_t(kind)].size()) std::abort();
  return 0;
}
