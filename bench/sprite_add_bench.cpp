// sprite_add of a 16-frame strip from a 1024 x 1024 PNG, against the image
// library alone decoding the same file. Both sides run in turns in one
// process; each figure is the best of the rounds. The runner's side is the
// whole builtin: the file read and checked, decoded, cut into frames, the
// frames' textures made and the collision mask built. It runs once without a
// device (no textures) and once with the headless device. Beside the
// wall-clock times it shows the processor time of the calling thread, which
// other work on a busy machine disturbs far less.
//
//   bench_sprite_add [rounds]      (default 15)
#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "code/Routine.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Sprite_Class.h"
#include "platform/MessageBox.h"

using namespace zr;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSide = 1024, kFrames = 16;

// A picture a game might hold: 16 frames of a shaded disc on a transparent
// ground, with some grain so that it does not compress to nothing.
TBitmap32 Picture() {
  TBitmap32 bm(kSide, kSide);
  const int fw = kSide / kFrames;
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int f = x / fw, lx = x % fw;
      const double dx = (lx - fw / 2.0) / (fw / 2.0), dy = ((y % 128) - 64.0) / 64.0;
      seed = seed * 1103515245u + 12345u;
      const uint32_t grain = (seed >> 16) & 15;
      if (dx * dx + dy * dy < 1) {
        const uint32_t r = uint32_t(40 + f * 12 + grain), g = uint32_t((y >> 2) & 255), b = uint32_t(200 - lx);
        bm.s_data[size_t(y) * kSide + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    }
  return bm;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures {
  double lib_wall = 1e300, lib_cpu = 1e300, add_wall = 1e300, add_cpu = 1e300;
  int frames = 0;
};

// Rounds of both sides in turns; false when either fails.
bool Measure(const std::string& file, int rounds, TRoutine sprite_add, TRoutine sprite_delete, Figures& f) {
  for (int round = 0; round < rounds; ++round) {
    {
      const double c0 = ThreadMs();
      const auto t0 = Clock::now();
      SDL_Surface* s = IMG_Load(file.c_str());
      const auto t1 = Clock::now();
      f.lib_cpu = std::min(f.lib_cpu, ThreadMs() - c0);
      if (!s) {
        std::fprintf(stderr, "the image library cannot read %s: %s\n", file.c_str(), IMG_GetError());
        return false;
      }
      SDL_FreeSurface(s);
      f.lib_wall = std::min(f.lib_wall, Ms(t1 - t0));
    }
    {
      RValue a[6], r;
      SetString(a[0], file);
      a[1] = RValue::Real(kFrames);
      for (int i = 2; i < 6; ++i) a[i] = RValue::Real(0);
      const double c0 = ThreadMs();
      const auto t0 = Clock::now();
      sprite_add(nullptr, nullptr, 6, r, a);
      const auto t1 = Clock::now();
      f.add_cpu = std::min(f.add_cpu, ThreadMs() - c0);
      if (r.val < 0) {
        std::fprintf(stderr, "sprite_add failed\n");
        return false;
      }
      f.frames = Sprite_Get(int(r.val))->i_numb;
      f.add_wall = std::min(f.add_wall, Ms(t1 - t0));
      RValue d[1] = {RValue::Real(r.val)};
      sprite_delete(nullptr, nullptr, 1, r, d);
    }
  }
  return true;
}

void Print(const char* what, const Figures& f) {
  std::printf("%s\n", what);
  std::printf("                                      wall      thread\n");
  std::printf("  image library alone (IMG_Load):  %8.2f ms %8.2f ms\n", f.lib_wall, f.lib_cpu);
  std::printf("  sprite_add:                      %8.2f ms %8.2f ms\n", f.add_wall, f.add_cpu);
  std::printf("  ratio:                           %8.2f    %8.2f    (goal: at most 1.5)\n", f.add_wall / f.lib_wall,
              f.add_cpu / f.lib_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  platform::SetHeadless(true);

  char dir[] = "/tmp/zr_bench_sprite_XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  const std::string file = std::string(dir) + "/strip.png";
  if (!SavePngFile(Picture(), file)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }

  static std::map<std::string, TRoutine> table;
  InstallGraphicsFunctions([](std::string_view n, TRoutine r) { table[std::string(n)] = r; });
  const TRoutine sprite_add = table.at("sprite_add");
  const TRoutine sprite_delete = table.at("sprite_delete");

  // First without a device (the import alone: no textures), then with the
  // headless device, as a game runs.
  Figures alone, with_device;
  bool ok = Measure(file, rounds, sprite_add, sprite_delete, alone);
  const bool device = ok && GR_D3D_Init(640, 480, 0);
  if (device) ok = Measure(file, rounds, sprite_add, sprite_delete, with_device);
  std::remove(file.c_str());
  ::rmdir(dir);
  if (!ok) return 1;

  std::printf("sprite_add of a %d x %d PNG strip into %d frames, best of %d rounds\n\n", kSide, kSide, alone.frames,
              rounds);
  Print("Without a device (the import: read, check, decode, frames, masks):", alone);
  if (device) {
    std::printf("\n");
    Print("With the headless device (the frames' textures made too):", with_device);
    GR_D3D_Release();
  } else {
    std::printf("\n(no headless device could be opened)\n");
  }
  return 0;
}
