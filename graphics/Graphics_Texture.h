// The texture table: every image that reaches the screen, by index, and the
// textured quads through which sprites, backgrounds, surfaces and fonts are
// drawn.
#pragma once

#include <cstdint>

#include "platform/RenderDevice.h"

namespace zr {

struct RTexture {
  platform::TextureHandle tex = 0;
  int w = 0, h = 0;    // the image put into the texture
  int wt = 0, ht = 0;  // the texture the device made
  bool used = false;
};

// A w x h image of 32-bit pixels (blue, green, red, alpha) in the top-left of
// a new texture; the index or -1.
int GR_Texture_Create_And_Fill(int w, int h, const uint8_t* pixels);
int GR_Texture_Create_Empty(int w, int h, bool rendertarget);
// White pixels with the given alpha bytes (w * h).
int GR_Texture_Create_Alpha(int w, int h, const uint8_t* alpha);
void GR_Texture_Free(int ind);
// True when the device can make a texture for a w x h image (without a
// device: when neither side exceeds 16384).
bool GR_Texture_Fits(int w, int h);
bool GR_Texture_Exists(int ind);
const RTexture* GR_Texture_Get(int ind);  // null when not in use
void GR_Texture_Set(int ind);              // stage 0; none when not in use
double GR_Texture_Width_Fraction(int ind);
double GR_Texture_Height_Fraction(int ind);
void GR_Texture_Preload(int ind);
void GR_Texture_Set_Priority(int ind, int prio);
// Empties the table (device creation).
void GR_Texture_Clear_Table();
// Releases every texture (device release).
void GR_Texture_Release_All();

// Textured quads; coordinates in the current 2D view, angles in radians.
void GR_Texture_Draw_Simple(int tex, double x, double y);
void GR_Texture_Draw_Transformed(int tex, int64_t colour, double alpha, double angle, double xscale, double yscale,
                                 double x, double y, double xorig, double yorig);
void GR_Texture_Draw_Part(int tex, int64_t colour, double alpha, double angle, double xscale, double yscale, double x,
                          double y, double left, double top, double width, double height);
void GR_Texture_Draw_General(int tex, int64_t c1, int64_t c2, int64_t c3, int64_t c4, double alpha, double angle,
                             double xscale, double yscale, double x, double y, double left, double top, double width,
                             double height);
void GR_Texture_Draw_Tiled(int tex, bool htiled, bool vtiled, double alpha, int64_t colour, double xorig, double yorig,
                           double x, double y, double xscale, double yscale, double xr, double yr, double wr, double hr);
void GR_Texture_Draw_Pos(int tex, double alpha, double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4);

}  // namespace zr
