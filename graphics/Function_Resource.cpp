// The builtin functions that inspect, make, change, copy, save and delete
// sprites and backgrounds while a game runs. Every change is seen at once:
// the resource rebuilds its textures and masks itself, and the instances of
// the room that use a changed sprite get their boxes anew.
#include "Function_Resource.h"

#include <algorithm>
#include <string>

#include "Background_Class.h"
#include "Function_Graphics.h"
#include "Graphics_D3D.h"
#include "Graphics_Surface.h"
#include "Image_Check.h"
#include "Sprite_Class.h"
#include "Sprite_Collision.h"
#include "code/Routine.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"
#include "runner/TempFolder.h"

namespace zr {

namespace {

// The family name that G passes to Guarded for each wrapped routine in the table below.
constexpr char kResourceFamily[] = "a sprite or background function";


// --- sprite queries ----------------------------------------------------------------------

template <class F>
void SpriteQuery(RValue& r, const RValue& ind, F field) {
  // Sprite_Get yields null for an index with no sprite, and the query then returns -1 without
  // reporting an error. For example, sprite_get_width(999) with no sprite 999 returns -1. Whatever
  // the field gives is converted to double.
  const CSprite* s = Sprite_Get(ArgInt(ind));
  ReturnReal(r, s ? double(field(*s)) : -1.0);
}

// These two return a bool and a text, so they do not go through SpriteQuery and its -1 convention.
ZR_ROUTINE(FSpriteExists) { ReturnBool(r, Sprite_Exists(ArgInt(a[0]))); }
ZR_ROUTINE(FSpriteGetName) { ReturnText(r, Sprite_Name(ArgInt(a[0]))); }
// i_numb is the number of frames the sprite holds.
ZR_ROUTINE(FSpriteGetNumber) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.i_numb; }); }
ZR_ROUTINE(FSpriteGetWidth) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.GetWidth(); }); }
ZR_ROUTINE(FSpriteGetHeight) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.GetHeight(); }); }
ZR_ROUTINE(FSpriteGetXoffset) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.i_xorig; }); }
ZR_ROUTINE(FSpriteGetYoffset) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.i_yorig; }); }
ZR_ROUTINE(FSpriteGetBboxLeft) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.i_bbox.Left; }); }
ZR_ROUTINE(FSpriteGetBboxRight) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.i_bbox.Right; }); }
ZR_ROUTINE(FSpriteGetBboxTop) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.i_bbox.Top; }); }
ZR_ROUTINE(FSpriteGetBboxBottom) { SpriteQuery(r, a[0], [](const CSprite& s) { return s.i_bbox.Bottom; }); }

// --- sprite changes ----------------------------------------------------------------------

ZR_ROUTINE(FSpriteSetOffset) {
  // Instances box themselves around the origin, so the refresh after the change keeps their boxes
  // in step with the new offset.
  const int32_t ind = ArgInt(a[0]);
  CSprite* s = Sprite_Get(ind);
  // A missing sprite is ignored here without an error, unlike replace, delete and duplicate.
  if (!s) return;
  s->i_xorig = ArgInt(a[1]);
  s->i_yorig = ArgInt(a[2]);
  Sprite_Refresh_Instances(ind);
}

// Both sprites must exist; if either is missing nothing changes and no error is reported.
ZR_ROUTINE(FSpriteSetAlphaFromSprite) {
  CSprite* s = Sprite_Get(ArgInt(a[0]));
  const CSprite* from = Sprite_Get(ArgInt(a[1]));
  if (s && from) s->SetAlphaFromSprite(*from);
}

// The clear error of a function whose image is beyond the size an image may
// have (ImageSizeAllowed, ImageFitsMemory).
void ReportTooLarge(const char* fn, int64_t w, int64_t h) {
  // For example, ReportTooLarge("sprite_add", 20000, 30000) reports "Error in function
  // sprite_add(): the image is too large (20000 x 30000 pixels)."
  ReportFunctionError(std::string("Error in function ") + fn + "(): the image is too large (" + std::to_string(w) +
                      " x " + std::to_string(h) + " pixels).");
}
// After a load from an image file failed: the error, when the file was
// refused for the size it announced.
void ReportLoadTooLarge(const char* fn) {
  RImageHeader h;
  // A false return means the load failed for some other reason, or did not fail, and nothing more
  // is reported.
  if (!TakeImageTooLarge(h)) return;
  // Only GIF images get the frame count in the message. 500 x 400 with 3 frames reads "(500 x 400
  // pixels, 3 frames).", and a single frame takes the singular "frame)." instead.
  if (h.kind != ImageKind::Gif) {
    ReportTooLarge(fn, h.w, h.h);
    return;
  }
  // An animation is as large as all its frames.
  ReportFunctionError(std::string("Error in function ") + fn + "(): the image is too large (" + std::to_string(h.w) +
                      " x " + std::to_string(h.h) + " pixels, " + std::to_string(h.frames) +
                      (h.frames == 1 ? " frame)." : " frames)."));
}
// Runs a load from an image file and reports an image refused for its size.
template <class Load>
auto LoadReportingSize(const char* fn, Load load) {
  RImageHeader ignored;
  // Taking the record before the load discards one left by an earlier load, so a size refusal
  // reported afterwards belongs to this load alone.
  TakeImageTooLarge(ignored);
  // The load's result is returned unchanged whether or not a size error was reported.
  const auto result = load();
  ReportLoadTooLarge(fn);
  return result;
}

// A new sprite made from a captured image; `removeback` is truncated (its
// values 1, -1, 0 and 2 mean different treatments).
int CreateSprite(bool captured, const TBitmap32& bm, double removeback, bool smooth, int xo, int yo) {
  // The sprite is added before the capture is checked. A failed capture therefore still yields a
  // new index: an empty sprite with only its origin set.
  const int ind = Sprite_Add_Empty();
  CSprite* s = Sprite_Get(ind);
  const double t = removeback;
  // Converts the double to a 32-bit mode with saturation instead of an out-of-range cast. NaN
  // (where t == t is false) gives 0; values at or beyond the int32 limits clamp to them; all
  // others truncate toward zero. For example, 1.9 gives 1, -0.7 gives 0 and 1e12 gives 2147483647.
  const int mode = !(t == t) ? 0 : t >= 2147483647.0 ? 2147483647 : t <= -2147483648.0 ? INT32_MIN : int(t);
  if (captured) {
    s->CreateFromBitmap(bm, mode, smooth, xo, yo);
  } else {
    s->i_xorig = xo;
    s->i_yorig = yo;
  }
  return ind;
}

// Adds a captured image as a frame; an empty capture adds nothing.
void AddFrame(int32_t ind, bool captured, const TBitmap32& bm, bool removeback, bool smooth) {
  // The caller must have checked that the sprite exists, since s is used without a null check.
  CSprite* s = Sprite_Get(ind);
  if (!captured || bm.Empty()) return;
  // Unlike CreateSprite, only modes 1 and 0 reach AddFromBitmap here. The refresh runs only when a
  // frame was actually added.
  s->AddFromBitmap(bm, removeback ? 1 : 0, smooth);
  Sprite_Refresh_Instances(ind);
}

ZR_ROUTINE(FSpriteCreateFromScreen) {
  TBitmap32 bm;
  // a[0] to a[3] go to the capture. a[4] is the remove-back value, a[5] is smoothing (true only
  // above 0.5, so 0.5 itself is false), and a[6] and a[7] are the origin.
  const bool ok = GR_D3D_Capture(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), bm);
  ReturnReal(r, CreateSprite(ok, bm, ArgReal(a[4]), ArgReal(a[5]) > 0.5, ArgInt(a[6]), ArgInt(a[7])));
}

ZR_ROUTINE(FSpriteAddFromScreen) {
  const int32_t ind = ArgInt(a[0]);
  // A missing sprite reports an error and the routine returns no value.
  if (!Sprite_Exists(ind)) {
    ReportFunctionError("Trying to add to non-existing sprite.");
    return;
  }
  TBitmap32 bm;
  const bool ok = GR_D3D_Capture(ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), ArgInt(a[4]), bm);
  AddFrame(ind, ok, bm, ArgReal(a[5]) > 0.5, ArgReal(a[6]) > 0.5);
}

ZR_ROUTINE(FSpriteCreateFromSurface) {
  TBitmap32 bm;
  // The first five arguments go to Surface_Read. The rest follow the same layout as the screen
  // version, shifted by one.
  const bool ok = Surface_Read(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), ArgInt(a[4]), bm);
  ReturnReal(r, CreateSprite(ok, bm, ArgReal(a[5]), ArgReal(a[6]) > 0.5, ArgInt(a[7]), ArgInt(a[8])));
}

ZR_ROUTINE(FSpriteAddFromSurface) {
  const int32_t ind = ArgInt(a[0]);
  if (!Sprite_Exists(ind)) {
    ReportFunctionError("Trying to add to non-existing sprite.");
    return;
  }
  TBitmap32 bm;
  const bool ok = Surface_Read(ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), ArgInt(a[4]), ArgInt(a[5]), bm);
  AddFrame(ind, ok, bm, ArgReal(a[6]) > 0.5, ArgReal(a[7]) > 0.5);
}

ZR_ROUTINE(FSpriteAdd) {
  // The file name is resolved against the game folder. "sprite_add" serves only to name the
  // function in a size error. The result of Sprite_Add is returned as a real.
  ReturnReal(r, LoadReportingSize("sprite_add", [&] {
               return Sprite_Add(platform::ResolveGamePath(ArgText(a[0])), ArgInt(a[1]), ArgBool(a[2]), ArgBool(a[3]),
                                 ArgInt(a[4]), ArgInt(a[5]));
             }));
}

// Sprite files do not go through LoadReportingSize, so no size error is reported for them.
ZR_ROUTINE(FSpriteAddSprite) { ReturnReal(r, Sprite_Add_Sprite_File(platform::ResolveGamePath(ArgText(a[0])))); }

ZR_ROUTINE(FSpriteReplace) {
  const int32_t ind = ArgInt(a[0]);
  if (!Sprite_Exists(ind)) {
    ReportFunctionError("Trying to replace non-existing sprite.");
    return;
  }
  // The refresh below runs whether or not the replace succeeded, because the sprite still exists
  // either way.
  const bool ok = LoadReportingSize("sprite_replace", [&] {
    return Sprite_Replace(ind, platform::ResolveGamePath(ArgText(a[1])), ArgInt(a[2]), ArgBool(a[3]), ArgBool(a[4]),
                          ArgInt(a[5]), ArgInt(a[6]));
  });
  Sprite_Refresh_Instances(ind);
  ReturnBool(r, ok);
}

ZR_ROUTINE(FSpriteReplaceSprite) {
  const int32_t ind = ArgInt(a[0]);
  if (!Sprite_Exists(ind)) {
    ReportFunctionError("Trying to replace non-existing sprite.");
    return;
  }
  const bool ok = Sprite_Replace_Sprite_File(ind, platform::ResolveGamePath(ArgText(a[1])));
  Sprite_Refresh_Instances(ind);
  ReturnBool(r, ok);
}

ZR_ROUTINE(FSpriteDelete) {
  const int32_t ind = ArgInt(a[0]);
  // Sprite_Delete returns false for a missing index. On success, instances using that index are
  // refreshed and 1 is returned.
  if (!Sprite_Delete(ind)) {
    ReportFunctionError("Trying to delete non-existing sprite.");
    return;
  }
  Sprite_Refresh_Instances(ind);
  ReturnReal(r, 1);
}

ZR_ROUTINE(FSpriteDuplicate) {
  const int32_t ind = ArgInt(a[0]);
  if (!Sprite_Exists(ind)) {
    ReportFunctionError("Trying to duplicate non-existing sprite.");
    return;
  }
  ReturnReal(r, Sprite_Duplicate(ind));
}

ZR_ROUTINE(FSpriteAssign) {
  const int32_t ind = ArgInt(a[0]);
  // One message covers a failure for either index. On failure no refresh takes place.
  if (!Sprite_Assign(ind, ArgInt(a[1]))) {
    ReportFunctionError("Error assigning a sprite.");
    return;
  }
  Sprite_Refresh_Instances(ind);
}

ZR_ROUTINE(FSpriteMerge) {
  const int32_t ind = ArgInt(a[0]);
  // Both ends are checked separately, each with its own message. AddFromSprite then appends from's
  // frames to `to`, and only the target's instances are refreshed.
  CSprite* to = Sprite_Get(ind);
  if (!to) {
    ReportFunctionError("Trying to merge to non-existing sprite.");
    return;
  }
  const CSprite* from = Sprite_Get(ArgInt(a[1]));
  if (!from) {
    ReportFunctionError("Trying to merge from non-existing sprite.");
    return;
  }
  to->AddFromSprite(*from);
  Sprite_Refresh_Instances(ind);
}

// ".png" in any case writes PNG with alpha; any other name a Windows bitmap file.
void SavePicture(const TBitmap32& bm, std::string_view fname) {
  // LowerExtension makes the check case-blind, so "A.PNG" is also written as PNG.
  const std::string host = platform::ResolveGameWritePath(fname, false);
  if (LowerExtension(host) == ".png") SavePngFile(bm, host);
  else SaveBitmapFile(bm, host);
}

// These checks are shared by both sprite save routines and run in order: the sprite exists, the
// name is non-empty, and secure mode allows the name. A missing sprite is reported even when the
// name is also empty. After any refusal the function returns null.
const CSprite* SpriteToSave(const RValue& ind, std::string_view fname) {
  const CSprite* s = Sprite_Get(ArgInt(ind));
  if (!s) {
    ReportFunctionError("Trying to save non-existing sprite bitmap.");
    return nullptr;
  }
  if (fname.empty()) {
    ReportFunctionError("Trying to save sprite bitmap to empty image file name.");
    return nullptr;
  }
  if (SecureRefusesSave(fname, "sprite")) return nullptr;
  return s;
}

ZR_ROUTINE(FSpriteSave) {
  const std::string_view fname = ArgText(a[2]);
  const CSprite* s = SpriteToSave(a[0], fname);
  TBitmap32 bm;
  // The frame is chosen by a[1]. When GetBitmap returns false, nothing is written and no error is
  // reported.
  if (s && s->GetBitmap(ArgInt(a[1]), bm)) SavePicture(bm, fname);
}

ZR_ROUTINE(FSpriteSaveStrip) {
  const std::string_view fname = ArgText(a[1]);
  const CSprite* s = SpriteToSave(a[0], fname);
  // A sprite with no frames saves nothing.
  if (!s || s->i_numb <= 0) return;
  const int w = s->GetWidth(), h = s->GetHeight();
  // The strip width is computed in 64 bits so the product cannot overflow before the size check.
  // For example, 4000 px times 600 frames gives 2,400,000. A refused size writes nothing and
  // reports no error.
  if (!ImageSizeAllowed(int64_t(w) * s->i_numb, h)) return;
  TBitmap32 strip(w * s->i_numb, h);
  // Frames sit side by side at x = w * i, so frame 2 of a 32-wide sprite starts at x = 64. The
  // loop reads i_numb entries of i_bitmap.
  for (int i = 0; i < s->i_numb; ++i) strip.Draw(w * i, 0, s->i_bitmap[size_t(i)]);
  // The strip is written as PNG whatever the name's extension, unlike SavePicture.
  SavePngFile(strip, platform::ResolveGameWritePath(fname, false));
}

ZR_ROUTINE(FSpriteCollisionMask) {
  const int32_t ind = ArgInt(a[0]);
  CSprite* s = Sprite_Get(ind);
  if (!s) {
    ReportFunctionError("Trying to set collision mode for non-existing sprite.");
    return;
  }
  // The box is built from a[3] to a[6] in TRect's field order. a[1], a[2], a[7] and a[8] go
  // straight to ComputeMask, and instances are refreshed so their boxes follow the new mask.
  const TRect box{ArgInt(a[3]), ArgInt(a[4]), ArgInt(a[5]), ArgInt(a[6])};
  s->ComputeMask(ArgBool(a[1]), ArgInt(a[2]), box, ArgInt(a[7]), ArgInt(a[8]));
  Sprite_Refresh_Instances(ind);
}

// The frames are always all in memory: there is no cache to size.
ZR_ROUTINE(FSpriteSetCacheSize) {}

// --- backgrounds ----------------------------------------------------------------------------

template <class F>
void BackgroundQuery(RValue& r, const RValue& ind, F field) {
  // A missing background gives -1, the same convention as sprite queries.
  const CBackground* b = Background_Get(ArgInt(ind));
  ReturnReal(r, b ? double(field(*b)) : -1.0);
}

ZR_ROUTINE(FBackgroundExists) { ReturnBool(r, Background_Exists(ArgInt(a[0]))); }
ZR_ROUTINE(FBackgroundGetName) { ReturnText(r, Background_Name(ArgInt(a[0]))); }
ZR_ROUTINE(FBackgroundGetWidth) { BackgroundQuery(r, a[0], [](const CBackground& b) { return b.GetWidth(); }); }
ZR_ROUTINE(FBackgroundGetHeight) { BackgroundQuery(r, a[0], [](const CBackground& b) { return b.GetHeight(); }); }

ZR_ROUTINE(FBackgroundSetAlphaFromBackground) {
  CBackground* b = Background_Get(ArgInt(a[0]));
  const CBackground* from = Background_Get(ArgInt(a[1]));
  // Both backgrounds must exist; otherwise nothing changes and no error is reported.
  if (b && from) b->SetAlphaFromBackground(*from);
}

// A new background from a captured image (an empty one when nothing was captured).
int CreateBackground(bool captured, const TBitmap32& bm, bool removeback, bool smooth) {
  // The index is allocated first, so a failed capture still yields an empty background.
  const int ind = Background_Add_Empty();
  if (captured) Background_Get(ind)->CreateFromBitmap(bm, removeback, smooth);
  return ind;
}

ZR_ROUTINE(FBackgroundCreateFromScreen) {
  TBitmap32 bm;
  const bool ok = GR_D3D_Capture(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), bm);
  // Backgrounds read their flags with ArgBool, whereas the sprite capture routines compare against
  // 0.5.
  ReturnReal(r, CreateBackground(ok, bm, ArgBool(a[4]), ArgBool(a[5])));
}

ZR_ROUTINE(FBackgroundCreateFromSurface) {
  TBitmap32 bm;
  const bool ok = Surface_Read(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), ArgInt(a[4]), bm);
  ReturnReal(r, CreateBackground(ok, bm, ArgBool(a[5]), ArgBool(a[6])));
}

// A size no texture or memory can hold makes no background: -1.
ZR_ROUTINE(FBackgroundCreateColor) {
  // The background is built outside the list and added only on success, so a failed creation
  // leaves no empty entry behind.
  auto b = std::make_unique<CBackground>();
  if (!b->CreateColor(ArgInt(a[0]), ArgInt(a[1]), ArgColor(a[2]))) {
    // An error is reported only when the size itself is refused. Any other failure just returns
    // -1.
    if (!ImageSizeAllowed(ArgInt(a[0]), ArgInt(a[1])))
      ReportTooLarge("background_create_color", ArgInt(a[0]), ArgInt(a[1]));
    ReturnReal(r, -1);
    return;
  }
  ReturnReal(r, Background_Add_Made(std::move(b)));
}

ZR_ROUTINE(FBackgroundCreateGradient) {
  auto b = std::make_unique<CBackground>();
  if (!b->CreateGradient(ArgInt(a[0]), ArgInt(a[1]), ArgColor(a[2]), ArgColor(a[3]), ArgInt(a[4]))) {
    // Both sizes are raised to at least 1 before the check. For example, (0, 50000) is checked as
    // 1 x 50000, so a zero or negative size is never reported as too large.
    if (!ImageSizeAllowed(std::max(ArgInt(a[0]), 1), std::max(ArgInt(a[1]), 1)))
      ReportTooLarge("background_create_gradient", ArgInt(a[0]), ArgInt(a[1]));
    ReturnReal(r, -1);
    return;
  }
  ReturnReal(r, Background_Add_Made(std::move(b)));
}

ZR_ROUTINE(FBackgroundAdd) {
  ReturnReal(r, LoadReportingSize("background_add", [&] {
               // The name passed to LoadReportingSize serves only for a size error. The result of
               // Background_Add is returned as a real.
               return Background_Add(platform::ResolveGamePath(ArgText(a[0])), ArgBool(a[1]), ArgBool(a[2]));
             }));
}
ZR_ROUTINE(FBackgroundAddBackground) { ReturnReal(r, Background_Add_Background_File(platform::ResolveGamePath(ArgText(a[0])))); }

ZR_ROUTINE(FBackgroundReplace) {
  const int32_t ind = ArgInt(a[0]);
  if (!Background_Exists(ind)) {
    ReportFunctionError("Trying to replace non-existing background.");
    return;
  }
  // The result of Background_Replace is returned as a bool, after any size refusal has been
  // reported.
  ReturnBool(r, LoadReportingSize("background_replace", [&] {
               return Background_Replace(ind, platform::ResolveGamePath(ArgText(a[1])), ArgBool(a[2]), ArgBool(a[3]));
             }));
}

ZR_ROUTINE(FBackgroundReplaceBackground) {
  const int32_t ind = ArgInt(a[0]);
  if (!Background_Exists(ind)) {
    ReportFunctionError("Trying to replace non-existing background.");
    return;
  }
  ReturnBool(r, Background_Replace_Background_File(ind, platform::ResolveGamePath(ArgText(a[1]))));
}

ZR_ROUTINE(FBackgroundDelete) {
  // Background_Delete returns false for a missing index. On success the routine returns 1.
  if (!Background_Delete(ArgInt(a[0]))) {
    ReportFunctionError("Trying to delete non-existing background.");
    return;
  }
  ReturnReal(r, 1);
}

ZR_ROUTINE(FBackgroundDuplicate) {
  const int32_t ind = ArgInt(a[0]);
  if (!Background_Exists(ind)) {
    ReportFunctionError("Trying to duplicate non-existing background.");
    return;
  }
  ReturnReal(r, Background_Duplicate(ind));
}

ZR_ROUTINE(FBackgroundAssign) {
  // On both paths this routine returns no value.
  if (!Background_Assign(ArgInt(a[0]), ArgInt(a[1]))) ReportFunctionError("Error assigning a background.");
}

ZR_ROUTINE(FBackgroundSave) {
  // The existence check comes before the name check, the same order as SpriteToSave.
  const CBackground* b = Background_Get(ArgInt(a[0]));
  const std::string_view fname = ArgText(a[1]);
  if (!b) {
    ReportFunctionError("Trying to save non-existing background bitmap.");
    return;
  }
  if (fname.empty()) {
    ReportFunctionError("Trying to save background bitmap to empty image file name.");
    return;
  }
  if (SecureRefusesSave(fname, "background")) return;
  // i_bitmap is the background's single image, and SavePicture chooses PNG or bitmap by the
  // extension.
  SavePicture(b->i_bitmap, fname);
}

// Allocations (a merge of large sprites, say) may fail: those routines are guarded.
template <TRoutine F>
constexpr TRoutine G = Guarded<F, kResourceFamily>;

// Each entry pairs a script name with a routine. Some names share one routine: sprite_name and
// sprite_get_name, background_name and background_get_name, and both cache-size names. Entries
// wrapped in G run through Guarded with kResourceFamily; the queries, sprite_set_offset, the
// deletes and the cache stubs are listed unwrapped.
const RoutineEntry kResourceRoutines[] = {
    {"sprite_exists", FSpriteExists},
    {"sprite_get_name", FSpriteGetName},
    {"sprite_name", FSpriteGetName},
    {"sprite_get_number", FSpriteGetNumber},
    {"sprite_get_width", FSpriteGetWidth},
    {"sprite_get_height", FSpriteGetHeight},
    {"sprite_get_xoffset", FSpriteGetXoffset},
    {"sprite_get_yoffset", FSpriteGetYoffset},
    {"sprite_get_bbox_left", FSpriteGetBboxLeft},
    {"sprite_get_bbox_right", FSpriteGetBboxRight},
    {"sprite_get_bbox_top", FSpriteGetBboxTop},
    {"sprite_get_bbox_bottom", FSpriteGetBboxBottom},
    {"sprite_set_offset", FSpriteSetOffset},
    {"sprite_set_alpha_from_sprite", G<FSpriteSetAlphaFromSprite>},
    {"sprite_create_from_screen", G<FSpriteCreateFromScreen>},
    {"sprite_add_from_screen", G<FSpriteAddFromScreen>},
    {"sprite_create_from_surface", G<FSpriteCreateFromSurface>},
    {"sprite_add_from_surface", G<FSpriteAddFromSurface>},
    {"sprite_add", G<FSpriteAdd>},
    {"sprite_replace", G<FSpriteReplace>},
    {"sprite_add_sprite", G<FSpriteAddSprite>},
    {"sprite_replace_sprite", G<FSpriteReplaceSprite>},
    {"sprite_delete", FSpriteDelete},
    {"sprite_duplicate", G<FSpriteDuplicate>},
    {"sprite_assign", G<FSpriteAssign>},
    {"sprite_merge", G<FSpriteMerge>},
    {"sprite_save", G<FSpriteSave>},
    {"sprite_save_strip", G<FSpriteSaveStrip>},
    {"sprite_collision_mask", G<FSpriteCollisionMask>},
    {"sprite_set_cache_size", FSpriteSetCacheSize},
    {"sprite_set_cache_size_ext", FSpriteSetCacheSize},
    {"background_exists", FBackgroundExists},
    {"background_get_name", FBackgroundGetName},
    {"background_name", FBackgroundGetName},
    {"background_get_width", FBackgroundGetWidth},
    {"background_get_height", FBackgroundGetHeight},
    {"background_set_alpha_from_background", G<FBackgroundSetAlphaFromBackground>},
    {"background_create_from_screen", G<FBackgroundCreateFromScreen>},
    {"background_create_from_surface", G<FBackgroundCreateFromSurface>},
    {"background_create_color", G<FBackgroundCreateColor>},
    {"background_create_gradient", G<FBackgroundCreateGradient>},
    {"background_add", G<FBackgroundAdd>},
    {"background_replace", G<FBackgroundReplace>},
    {"background_add_background", G<FBackgroundAddBackground>},
    {"background_replace_background", G<FBackgroundReplaceBackground>},
    {"background_delete", FBackgroundDelete},
    {"background_duplicate", G<FBackgroundDuplicate>},
    {"background_assign", G<FBackgroundAssign>},
    {"background_save", G<FBackgroundSave>},
};

}  // namespace

void InstallResourceFunctions(TInstallRoutine install) {
  // install is called once per table entry in table order, so an aliased routine is installed once
  // under each of its names.
  for (const RoutineEntry& e : kResourceRoutines) install(e.name, e.routine);
}

}  // namespace zr
