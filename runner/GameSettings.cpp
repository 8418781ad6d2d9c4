/*
 * Reads and writes the settings block field by field in one fixed order; Read and Write must stay
 * in lockstep, or every later field shifts. Read resets to the defaults first, so fields that a
 * version does not store keep their reset values.
 */
#include "GameSettings.h"

namespace zr {

void GameSettings::Read(CStream& s, int32_t version) {
  *this = GameSettings{};
  opt_fullscreen = s.ReadBoolean();
  opt_interpolate = s.ReadBoolean();
  opt_noborder = s.ReadBoolean();
  opt_showcursor = s.ReadBoolean();
  opt_scale = s.ReadInteger();
  opt_sizeable = s.ReadBoolean();
  opt_stayontop = s.ReadBoolean();
  opt_windowcolor = s.ReadInteger();
  opt_changeresolution = s.ReadBoolean();
  opt_colordepth = s.ReadInteger();
  opt_resolution = s.ReadInteger();
  opt_frequency = s.ReadInteger();
  opt_nobuttons = s.ReadBoolean();
  opt_displayflags = s.ReadInteger();
  opt_noscreensaver = s.ReadBoolean();
  opt_f4fullscreen = s.ReadBoolean();
  opt_f1help = s.ReadBoolean();
  opt_escend = s.ReadBoolean();
  opt_f5save = s.ReadBoolean();
  opt_f9screenshot = s.ReadBoolean();
  opt_closeasesc = s.ReadBoolean();
  opt_priority = s.ReadInteger();
  opt_freeze = s.ReadBoolean();
  opt_loadbar = s.ReadBoolean();
  // The two bar images are stored only while the load bar is on; otherwise they stay empty after
  // the reset.
  if (opt_loadbar) {
    opt_backimage = s.ReadBitmap();
    opt_frontimage = s.ReadBitmap();
  }
  opt_loadimage = s.ReadBitmap();
  opt_loadtransparent = s.ReadBoolean();
  opt_loadalpha = s.ReadInteger();
  opt_scaleprogress = s.ReadBoolean();
  opt_displayerrors = s.ReadBoolean();
  opt_writeerrors = s.ReadBoolean();
  opt_aborterrors = s.ReadBoolean();
  // `flags` is kept as stored, and bits 0 and 1 are copied into the two booleans; for example, 3
  // sets both and 2 sets only opt_checkargs.
  flags = s.ReadInteger();
  opt_uninitzero = (flags & 1) != 0;
  opt_checkargs = (flags & 2) != 0;
  // Only version 820 and later store these two fields; ReadGameData passes settings_version here.
  if (version >= 820) {
    opt_reserved820 = s.ReadInteger();
    opt_createfirst = s.ReadBoolean();
  }
}

void GameSettings::Write(CStream& s, int32_t version) const {
  s.WriteBoolean(opt_fullscreen);
  s.WriteBoolean(opt_interpolate);
  s.WriteBoolean(opt_noborder);
  s.WriteBoolean(opt_showcursor);
  s.WriteInteger(opt_scale);
  s.WriteBoolean(opt_sizeable);
  s.WriteBoolean(opt_stayontop);
  s.WriteInteger(opt_windowcolor);
  s.WriteBoolean(opt_changeresolution);
  s.WriteInteger(opt_colordepth);
  s.WriteInteger(opt_resolution);
  s.WriteInteger(opt_frequency);
  s.WriteBoolean(opt_nobuttons);
  s.WriteInteger(opt_displayflags);
  s.WriteBoolean(opt_noscreensaver);
  s.WriteBoolean(opt_f4fullscreen);
  s.WriteBoolean(opt_f1help);
  s.WriteBoolean(opt_escend);
  s.WriteBoolean(opt_f5save);
  s.WriteBoolean(opt_f9screenshot);
  s.WriteBoolean(opt_closeasesc);
  s.WriteInteger(opt_priority);
  s.WriteBoolean(opt_freeze);
  s.WriteBoolean(opt_loadbar);
  if (opt_loadbar) {
    s.WriteBitmap(opt_backimage);
    s.WriteBitmap(opt_frontimage);
  }
  s.WriteBitmap(opt_loadimage);
  s.WriteBoolean(opt_loadtransparent);
  s.WriteInteger(opt_loadalpha);
  s.WriteBoolean(opt_scaleprogress);
  s.WriteBoolean(opt_displayerrors);
  s.WriteBoolean(opt_writeerrors);
  s.WriteBoolean(opt_aborterrors);
  // `flags` is written as held; the two booleans derived from it in Read are not folded back in.
  s.WriteInteger(flags);
  if (version >= 820) {
    s.WriteInteger(opt_reserved820);
    s.WriteBoolean(opt_createfirst);
  }
}

}  // namespace zr
