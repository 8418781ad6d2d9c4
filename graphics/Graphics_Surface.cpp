/*
 * Keeps a table of render-target surfaces, each pairing a texture from the texture table with its
 * own depth buffer whose sides are rounded up to powers of two. A surface id is its slot index,
 * and a freed slot is reused by the next Surface_Create. Surface_Set_Target sends drawing to a
 * surface and fits the viewport and view to its size; Surface_Reset_Target goes back to the back
 * buffer and the region size. Depth buffers of freed surfaces are queued with a count of 60 and
 * released once Surface_Step_Old_Depth_Buffers has counted it down, or at once by
 * Surface_Free_All.
 */
#include "Graphics_Surface.h"

#include <algorithm>
#include <vector>

#include "Graphics_D3D.h"
#include "Graphics_Texture.h"

namespace zr {

namespace {

std::vector<RSurface> g_surf;
int g_target = -1;
bool g_saved = false;  // the back buffer is saved while a surface is the target

struct OldDepthBuffers {
  int count;
  platform::DepthHandle pDepth;
};
std::vector<OldDepthBuffers> g_old;

RSurface* Find(int id) { return (id >= 0 && size_t(id) < g_surf.size() && g_surf[size_t(id)].used) ? &g_surf[size_t(id)] : nullptr; }

}  // namespace

// Doubles from 4 until it reaches n, so n = 100 gives 4, 8, …, 128 and any n up to 4 gives 4.
int Surface_Depth_Side(int n) {
  int p = 4;
  while (p < n) p <<= 1;
  return p;
}

int Surface_Create(int w, int h) {
  platform::RenderDevice* d = GR_Device();
  if (!d || w <= 0 || h <= 0) return -1;
  // The slot is the first unused one, or the end of the table. It is only appended at the
  // emplace_back below, after the texture and depth buffer exist, so a failed create leaves the
  // table unchanged.
  size_t slot = 0;
  while (slot < g_surf.size() && g_surf[slot].used) ++slot;
  const int tex = GR_Texture_Create_Empty(w, h, true);
  if (tex < 0) return -1;
  const platform::DepthHandle depth = d->CreateDepthBuffer(Surface_Depth_Side(w), Surface_Depth_Side(h));
  // The texture is freed here so that a failed depth buffer does not leave a texture behind.
  if (!depth) {
    GR_Texture_Free(tex);
    return -1;
  }
  if (slot == g_surf.size()) g_surf.emplace_back();
  g_surf[slot] = RSurface{tex, w, h, true, depth};
  return int(slot);
}

void Surface_Free(int id) {
  RSurface* s = Find(id);
  if (!s) return;
  // Drawing goes back to the back buffer before the texture is freed, so g_target never names a
  // freed slot.
  if (g_target == id) Surface_Reset_Target();
  // The depth buffer is queued rather than released now; it is released once
  // Surface_Step_Old_Depth_Buffers has counted 60 down to zero.
  g_old.push_back({60, s->pDepth});
  GR_Texture_Free(s->tex);
  s->tex = -1;
  s->used = false;
  s->pDepth = 0;
}

bool Surface_Exists(int id) { return Find(id) != nullptr; }
const RSurface* Surface_Get(int id) { return Find(id); }
int Surface_Current_Target() { return g_target; }

bool Surface_Set_Target(int id) {
  platform::RenderDevice* d = GR_Device();
  RSurface* s = Find(id);
  if (!d || !s) return false;
  // Returns true without rebinding the device when the surface is already the target.
  if (g_target == id) return true;
  const RTexture* t = GR_Texture_Get(s->tex);
  if (!t) return false;
  if (g_target >= 0) Surface_Reset_Target();
  if (!d->SetRenderTarget(t->tex, s->pDepth)) return false;
  g_saved = true;
  GR_D3D_Set_Viewport(0, 0, s->w, s->h);
  GR_D3D_Set_View(0, 0, s->w, s->h, 0);
  g_target = id;
  return true;
}

bool Surface_Reset_Target() {
  platform::RenderDevice* d = GR_Device();
  // Only does something while a surface is the target; with the back buffer already in use it
  // returns false.
  if (!d || !g_saved) return false;
  if (!d->SetRenderTarget(0, 0)) return false;
  int rw, rh;
  GR_D3D_Get_Region(rw, rh);
  GR_D3D_Set_Viewport(0, 0, rw, rh);
  GR_D3D_Set_View(0, 0, rw, rh, 0);
  g_saved = false;
  g_target = -1;
  return true;
}

bool Surface_Read(int id, int x, int y, int w, int h, TBitmap32& out) {
  platform::RenderDevice* d = GR_Device();
  RSurface* s = Find(id);
  if (!d || !s) return false;
  const RTexture* t = GR_Texture_Get(s->tex);
  if (!t) return false;
  // Clamps the rectangle to the surface. On a 100-wide surface, x = 90 and w = 20 leave w = 10,
  // and x = 120 leaves w ≤ 0, which returns false.
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, s->w - x);
  h = std::min(h, s->h - y);
  if (w <= 0 || h <= 0) return false;
  TBitmap32 bm(w, h);
  if (!d->ReadPixels(t->tex, {x, y, w, h}, bm.Bytes())) return false;
  // `out` is only replaced on success, so a failed read leaves it as it was.
  out = std::move(bm);
  return true;
}

bool Surface_Save(int id, const std::string& fname, int x, int y, int w, int h) {
  TBitmap32 bm;
  if (!Surface_Read(id, x, y, w, h, bm)) return false;
  if (LowerExtension(fname) == ".png") {
    bm = TBitmap32::FromPixels(bm.s_w, bm.s_h, bm.Bytes(), bm.s_w * 4, true);
    return SavePngFile(bm, fname);
  }
  return SaveBitmapFile(bm, fname);
}

bool Surface_Copy_Part(int dest, int x, int y, int src, int xs, int ys, int ws, int hs) {
  platform::RenderDevice* d = GR_Device();
  RSurface* ds = Find(dest);
  RSurface* ss = Find(src);
  if (!d || !ds || !ss) return false;
  // Clip to the source.
  if (xs < 0) { x -= xs; ws += xs; xs = 0; }
  if (ys < 0) { y -= ys; hs += ys; ys = 0; }
  ws = std::min(ws, ss->w - xs);
  hs = std::min(hs, ss->h - ys);
  // Clip to the destination.
  if (x < 0) { xs -= x; ws += x; x = 0; }
  if (y < 0) { ys -= y; hs += y; y = 0; }
  ws = std::min(ws, ds->w - x);
  hs = std::min(hs, ds->h - y);
  // Nothing left after clipping to both surfaces returns false without a copy.
  if (ws <= 0 || hs <= 0) return false;
  const RTexture* dt = GR_Texture_Get(ds->tex);
  const RTexture* st = GR_Texture_Get(ss->tex);
  if (!dt || !st) return false;
  return d->CopyRect(dt->tex, x, y, st->tex, {xs, ys, ws, hs});
}

void Surface_Step_Old_Depth_Buffers() {
  for (size_t i = 0; i < g_old.size();) {
    // Each call lowers every count by one. An entry at zero is released and erased without
    // advancing i, so the next entry slides into place.
    if (--g_old[i].count <= 0) {
      if (GR_Device()) GR_Device()->ReleaseDepthBuffer(g_old[i].pDepth);
      g_old.erase(g_old.begin() + long(i));
    } else {
      ++i;
    }
  }
}

void Surface_Free_All() {
  // Surface_Free queues each depth buffer, and the loop below then releases all of them at once,
  // the ones just queued included.
  for (size_t i = 0; i < g_surf.size(); ++i) Surface_Free(int(i));
  for (auto& o : g_old)
    if (GR_Device()) GR_Device()->ReleaseDepthBuffer(o.pDepth);
  g_old.clear();
}

int Surface_Old_Depth_Buffer_Count() { return int(g_old.size()); }

}  // namespace zr
