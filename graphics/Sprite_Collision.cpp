// What the world asks of sprites: their sizes, origins and boxes for the
// instances, and their masks for the collision tests.
#include <algorithm>
#include <cmath>

#include "Sprite_Collision.h"

#include "Sprite_Class.h"
#include "world/Collision.h"
#include "world/Instance_Class.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

bool SpriteMask(int32_t sprite, double imageindex, RMaskView& view) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s || s->i_numb <= 0 || s->i_mask.empty()) return false;
  size_t k = 0;
  if (s->i_sepmasks) {
    const int64_t n = int64_t(s->i_mask.size());
    double f = std::floor(imageindex);
    if (!std::isfinite(f)) f = 0;
    int64_t m = int64_t(std::fmod(f, double(n)));
    if (m < 0) m += n;
    k = size_t(m);
  }
  const TMask& mask = s->i_mask[k];
  view.w = mask.i_w;
  view.h = mask.i_h;
  view.bits = mask.i_mask.empty() ? nullptr : mask.i_mask.data();
  // A mask whose size disagrees with its bits reads as empty.
  if (uint64_t(std::max(view.w, 0)) * uint64_t(std::max(view.h, 0)) != mask.i_mask.size()) {
    view.w = view.h = 0;
    view.bits = nullptr;
  }
  view.xorigin = s->i_xorig;
  view.yorigin = s->i_yorig;
  return true;
}

bool SpriteInfo(int32_t sprite, RSpriteInfo& info) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s) return false;
  info.frames = s->i_numb;
  info.width = s->GetWidth();
  info.height = s->GetHeight();
  info.xorigin = s->i_xorig;
  info.yorigin = s->i_yorig;
  info.box = RBox{s->i_bbox.Left, s->i_bbox.Top, s->i_bbox.Right, s->i_bbox.Bottom};
  return true;
}

}  // namespace

// Instances of every live room, the current one and persistent rooms left
// with their state alike, so that a room entered again shows the new boxes.
void Sprite_Refresh_Instances(int32_t sprite) {
  if (sprite < 0) return;
  auto refresh = [sprite](CLiveRoom& room) {
    for (const auto* list : {&room.r_instance, &room.r_instance_deact})
      for (CInstance* inst : *list)
        if (inst->i_spriteindex == sprite || inst->i_maskindex == sprite) inst->ComputeBoundingBox();
  };
  CLiveRoom* current = CurrentRoom();
  if (current) refresh(*current);
  for (const auto& room : LiveRooms())
    if (room && room.get() != current) refresh(*room);
}

void InstallSpriteQueries() {
  SetSpriteQuery(&SpriteInfo);
  SetMaskQuery(&SpriteMask);
}

}  // namespace zr
