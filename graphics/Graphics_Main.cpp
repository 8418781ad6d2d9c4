/*
 * Connects graphics to a run of the game. It loads the sprite, background and font lists in that
 * order, and the first failure skips the later lists. It also installs the graphics hooks and
 * answers background size queries.
 */
#include "Graphics_Main.h"

#include "Background_Class.h"
#include "Font_Class.h"
#include "Graphics_D3D.h"
#include "Graphics_Run.h"
#include "Load_Screen.h"
#include "Sprite_Class.h"
#include "Sprite_Collision.h"

namespace zr {

bool LoadGraphicsResources(const GameData& game) {
  return Sprite_Load(game.resources[kSprites]) && Background_Load(game.resources[kBackgrounds]) &&
         Font_Load(game.resources[kFonts]);
}

void InstallGraphics() {
  InstallGraphicsRun();
  InstallLoadScreen();
  InstallSpriteQueries();
}

bool Background_Size(int ind, int32_t& w, int32_t& h) {
  const CBackground* b = Background_Get(ind);
  if (!b) return false;
  w = b->GetWidth();
  h = b->GetHeight();
  return true;
}

}  // namespace zr
