// The builtin variables of instances and of the game, and the game values
// behind them (score, lives, health, captions, ...).
#pragma once

#include <cstdint>
#include <string>

namespace zr {

struct RGameValues {
  int64_t score = 0;
  int64_t lives = -1;
  double health = 100;
  int32_t cursor_sprite = -1;
  bool show_score = true, show_lives = false, show_health = false;
  bool show_score_set = false;
  std::string caption_score = "Score: ", caption_lives = "Lives: ", caption_health = "Health: ";
};
RGameValues& GameValues();
// Lives and health changes that cross 0 broadcast their events.
void SetLives(int64_t v);
void SetHealth(double v);
// score 0, lives -1, cursor sprite -1 (game start; health is kept).
void ResetGameValues();
void SetGameId(int32_t id);
int32_t GameId();
// The current key of the keyboard state (keyboard_key); the built-in keys
// of the step read and consume it.
int32_t& KeyboardKey();

// The view being drawn (view_current), answered by the graphics layer; unset: 0.
void SetViewCurrentQuery(int32_t (*query)());

// Registers the instance variables, the argument variables and the game
// variables, in that order (once).
void RegisterWorldVariables();

}  // namespace zr
