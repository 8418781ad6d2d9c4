/*
 * Draws each built-in particle shape once into a 64 x 64 grey picture by sampling a brightness
 * function, and turns a picture into an alpha texture when it is first asked for.
 * ParticleShapesBuild fills g_pictures for every shape, and ParticleShapePicture returns null
 * until it has run. ParticleShapeTexture uploads a picture through the graphics layer and caches
 * the texture index per shape, together with the device and handle it was made for. It makes the
 * texture again when any of these no longer match.
 */
#include "Particle_Form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"

namespace zr {

namespace {

constexpr int N = kParticleShapeSize;
constexpr double kPi = 3.14159265358979323846;

// One picture per shape, indexed by shape number; the vector is empty until the build, and both
// public readers test for that.
std::vector<std::array<uint8_t, N * N>> g_pictures;

// What a shape's cached texture was made with; comparing device and handle tells a texture that is
// still usable from one lost with a change of device.
struct RShapeTexture {
  int index = -1;
  platform::TextureHandle handle = 0;
  const platform::RenderDevice* device = nullptr;
};
RShapeTexture g_textures[kParticleShapes];

// A smooth pseudo-random field in [0, 1] over the picture (value noise of
// two octaves from a fixed hash): the cloudy shapes use it.
double Hash(int x, int y, int salt) {
  // Integer hash of a lattice point and a salt; its low 16 bits are scaled to [0, 1], so each salt
  // gives a different field.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return double(h & 0xFFFF) / 65535.0;
}
// Bilinear blend of the hashes at the four lattice corners around (x, y), with smoothstep weights
// 3t^2 - 2t^3 so the field has no creases at cell edges; `cell` is the lattice spacing in pixels.
double ValueNoise(double x, double y, double cell, int salt) {
  const double gx = x / cell, gy = y / cell;
  const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
  const double fx = gx - ix, fy = gy - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Hash(ix, iy, salt), b = Hash(ix + 1, iy, salt);
  const double c = Hash(ix, iy + 1, salt), d = Hash(ix + 1, iy + 1, salt);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}
// The weights 0.65 and 0.35 add to 1, so the sum of the coarse (12-pixel) and fine (5-pixel)
// layers stays in [0, 1]; salt + 1 keeps the two layers apart.
double Cloudy(double x, double y, int salt) {
  return 0.65 * ValueNoise(x, y, 12, salt) + 0.35 * ValueNoise(x, y, 5, salt + 1);
}

// Whether (x, y), relative to the centre, lies in a five-pointed star with
// outer radius ro and inner radius ri, one point upwards.
bool InStar(double x, double y, double ro, double ri) {
  const double r = std::hypot(x, y);
  if (r > ro) return false;
  double a = std::atan2(-y, x) - kPi / 2;  // 0 at the top point
  const double sector = 2 * kPi / 5;
  // Folds the angle into one 72-degree sector and then mirrors it into the half running from a
  // point to a notch, so a single edge test covers all ten edges.
  a = std::fmod(std::fmod(a, sector) + sector, sector);
  if (a > sector / 2) a = sector - a;  // 0 at a point, sector/2 between points
  // The edge from the point (ro, 0) to the notch (ri, sector/2) in polar form.
  const double px = ro, py = 0;
  const double qx = ri * std::cos(sector / 2), qy = ri * std::sin(sector / 2);
  // The folded point in the same frame; e.g. the top point (0, -20) has r 20 and a 0, so it
  // becomes (20, 0), which lies on the centre's side of the edge.
  const double vx = r * std::cos(a), vy = r * std::sin(a);
  // Inside when on the centre's side of the edge.
  const double cross = (qx - px) * (vy - py) - (qy - py) * (vx - px);
  return cross >= 0;
}

double DistToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // Projection onto the segment, clamped to [0, 1] so the nearest point never lies beyond an end;
  // callers pass only segments of nonzero length.
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Brightness 0..1 of shape s at (x, y) relative to the picture's centre.
double Brightness(int s, double x, double y) {
  // Shapes 0 to 5 (dot, disc, square, bar, star, ring) are hard-edged, and only supersampling
  // smooths them; the later shapes fade with the radius, except the flake, which is hard-edged
  // too.
  const double r = std::hypot(x, y);
  switch (s) {
    case 0: return (std::fabs(x) <= 2.5 && std::fabs(y) <= 2.5) ? 1 : 0;
    case 1: return r <= 29 ? 1 : 0;
    case 2: return (std::fabs(x) <= 29 && std::fabs(y) <= 29) ? 1 : 0;
    case 3: return (std::fabs(x) <= 28 && std::fabs(y) <= 5.5) ? 1 : 0;
    case 4: return InStar(x, y, 25.5, 10.5) ? 0.85 : 0;
    case 5: return std::fabs(r - 27) <= 1.1 ? 1 : 0;
    // Dark inside radius 6, then rising to 1 at the rim at 28.
    case 6: return r <= 28 ? std::pow(std::clamp((r - 6) / 22, 0.0, 1.0), 1.5) : 0;
    case 7: return r <= 30 ? 1 - std::pow(r / 30, 1.5) : 0;
    // A tight Gaussian core plus a wide halo of height 0.28; together they reach 1.28 at the
    // centre, hence the min.
    case 8: return std::min(1.0, std::exp(-(r / 4.5) * (r / 4.5)) + 0.28 * std::exp(-r / 13));
    case 9: {
      if (r > 31) return 0;
      double best = 0;
      for (int k = 0; k < 8; ++k) {
        // Eight rays, every second one shorter (22 against 31) and turned by 0.12 rad; each is a
        // thin Gaussian line fading toward its tip, and the brightest one counts.
        const double a = k * kPi / 4 + (k % 2 ? 0.12 : 0);
        const double len = k % 2 ? 22 : 31;
        const double d = DistToSegment(x, y, 0, 0, len * std::cos(a), -len * std::sin(a));
        best = std::max(best, std::exp(-d * d / 0.6) * (1 - r / (len + 1)));
      }
      return std::min(1.0, best + std::exp(-(r / 3) * (r / 3)));
    }
    case 10: {
      // The edge radius wobbles between 25 and 31 with the noise, so the outline is ragged; adding
      // 32 moves the noise into picture coordinates.
      const double edge = 31 - 6 * Cloudy(x + 32, y + 32, 10);
      if (r > edge) return 0;
      const double fall = 1 - std::pow(r / edge, 2);
      return std::min(1.0, std::sqrt(fall) * (0.65 + 0.45 * Cloudy(x + 32, y + 32, 20)));
    }
    case 11: {
      // Fades linearly to zero at radius 46, which lies beyond even the picture's corners (about
      // 45.25), so no pixel falls fully dark.
      const double fall = std::clamp(1 - r / 46, 0.0, 1.0);
      return 0.45 * fall * (0.55 + 0.45 * Cloudy(x + 32, y + 32, 30));
    }
    case 12: {
      const double fall = std::clamp(1 - r / 46, 0.0, 1.0);
      return 0.7 * std::pow(fall, 1.3) * (0.75 + 0.25 * Cloudy(x + 32, y + 32, 40));
    }
    case 13: {
      double best = 1e9;
      // Six arms 60 degrees apart, the first one pointing straight up; a pixel is lit within 1.2
      // of an arm or a twig.
      for (int k = 0; k < 6; ++k) {
        const double a = kPi / 2 + k * kPi / 3;
        const double len = (k % 3 == 0) ? 29 : 30;  // 52 wide, 58 high
        const double ex = len * std::cos(a), ey = -len * std::sin(a);
        best = std::min(best, DistToSegment(x, y, 0, 0, ex, ey));
        // two twigs on each arm
        for (double at : {0.45, 0.72}) {
          const double bx = ex * at, by = ey * at;
          // Twigs shorten outward: 5.2 long at 45 % of the arm and 3.04 at 72 %, each branching 60
          // degrees to both sides.
          const double tl = 8 * (1.1 - at);
          for (double side : {-1.0, 1.0}) {
            const double b = a + side * kPi / 3;
            best = std::min(best, DistToSegment(x, y, bx, by, bx + tl * std::cos(b), by - tl * std::sin(b)));
          }
        }
      }
      return best <= 1.2 ? 1 : 0;
    }
  }
  return 0;
}

}  // namespace

void ParticleShapesBuild() {
  // Built once only, so the pointers that ParticleShapePicture hands out stay valid.
  if (!g_pictures.empty()) return;
  g_pictures.resize(kParticleShapes);
  // Each pixel is the mean of 4 x 4 samples, so edges are smooth.
  for (int s = 0; s < kParticleShapes; ++s)
    for (int py = 0; py < N; ++py)
      for (int px = 0; px < N; ++px) {
        double sum = 0;
        // Samples sit at quarter-pixel centres, shifted by half the picture so the top-left corner
        // of pixel 32 is the shape's centre; e.g. pixel 0 samples x from -31.875 to -31.125.
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i)
            sum += std::clamp(Brightness(s, px + (i + 0.5) / 4 - N / 2.0, py + (j + 0.5) / 4 - N / 2.0), 0.0, 1.0);
        // The mean of 16 clamped samples, times 255: a pixel fully inside the star (0.85) gives
        // 217.
        g_pictures[size_t(s)][size_t(py * N + px)] = uint8_t(std::lround(sum / 16 * 255));
      }
}

const uint8_t* ParticleShapePicture(int shape) {
  if (shape < 0 || shape >= kParticleShapes || g_pictures.empty()) return nullptr;
  return g_pictures[size_t(shape)].data();
}

int ParticleShapeTexture(int shape) {
  const uint8_t* pic = ParticleShapePicture(shape);
  const platform::RenderDevice* dev = GR_Device();
  // Without pictures or a device, nothing is made and the cache is left as it is.
  if (!pic || !dev) return -1;
  RShapeTexture& t = g_textures[shape];
  const RTexture* have = GR_Texture_Get(t.index);
  // The cached index is reused only while its texture exists, belongs to this device, has the same
  // handle and is 64 x 64; anything else means it was lost or its slot reused.
  if (have && t.device == dev && have->tex == t.handle && have->w == N && have->h == N) return t.index;
  t.index = GR_Texture_Create_Alpha(N, N, pic);
  const RTexture* made = GR_Texture_Get(t.index);
  t.handle = made ? made->tex : 0;
  t.device = dev;
  return t.index;
}

}  // namespace zr
