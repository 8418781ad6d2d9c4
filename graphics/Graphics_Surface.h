// Surfaces: textures that can be drawn into, each with its own depth buffer.
#pragma once

#include <string>

#include "BM32_Bitmap.h"
#include "platform/RenderDevice.h"

namespace zr {

struct RSurface {
  int tex = -1;
  int w = 0, h = 0;
  bool used = false;
  platform::DepthHandle pDepth = 0;
};

int Surface_Create(int w, int h);
void Surface_Free(int id);
bool Surface_Exists(int id);
const RSurface* Surface_Get(int id);
bool Surface_Set_Target(int id);
bool Surface_Reset_Target();
int Surface_Current_Target();
// Reads a rectangle of the surface (clamped) into a bitmap; false when nothing.
bool Surface_Read(int id, int x, int y, int w, int h, TBitmap32& out);
// Writes the rectangle as PNG (".png" in any case, alpha read back, all-zero
// alpha made opaque) or as a Windows bitmap file.
bool Surface_Save(int id, const std::string& fname, int x, int y, int w, int h);
bool Surface_Copy_Part(int dest, int x, int y, int src, int xs, int ys, int ws, int hs);
// End of every step: depth buffers of freed surfaces are released 60 steps later.
void Surface_Step_Old_Depth_Buffers();
// Device reset: every surface goes, and the waiting depth buffers with them.
void Surface_Free_All();
int Surface_Old_Depth_Buffer_Count();

// The power of two of a depth buffer side: at least n and at least 4.
int Surface_Depth_Side(int n);

}  // namespace zr
