// The sprite and background functions through the recording device: each
// family's main path and its errors, image files that must fail without
// harm, and gradients.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "code/Code_Error.h"
#include "code/Routine.h"
#include "graphics/Background_Class.h"
#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Image_Check.h"
#include "graphics/Sprite_Class.h"
#include "runner/TempFolder.h"
#include "test_util.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using testing::RecordingTest;

// Builds the name-to-routine table once, on first use, by letting InstallGraphicsFunctions
// register each routine through the lambda. Every later call finds the map non-empty and returns
// it unchanged, so all tests share one table.
std::map<std::string, TRoutine>& Builtins() {
  static std::map<std::string, TRoutine> b;
  if (b.empty()) InstallGraphicsFunctions([](std::string_view n, TRoutine r) { b[std::string(n)] = r; });
  return b;
}

using Arg = std::variant<double, std::string>;

// The reports of the last call.
std::vector<std::string> g_reports;
// SetUp installs this as the error window hook, so each report a routine raises is stored instead
// of shown. The second parameter is ignored.
bool Capture(std::string_view text, bool) {
  g_reports.emplace_back(text);
  return true;
}

// Packs the test's numbers and strings into RValues and invokes the named routine with the
// argument count. The array holds 16 values, so a call may pass at most 16 arguments. The two
// leading routine parameters are passed as null.
RValue Call(const std::string& name, std::initializer_list<Arg> args) {
  RValue a[16];
  int i = 0;
  for (const Arg& v : args) {
    if (const double* d = std::get_if<double>(&v)) a[i++] = RValue::Real(*d);
    else SetString(a[i++], std::get<std::string>(v));
  }
  RValue r;
  // Cleared before the call, so Reported and ReportedMessage see only the reports of this one
  // call.
  g_reports.clear();
  auto it = Builtins().find(name);
  // An unknown name fails the test but still returns a default RValue, so the caller's own checks
  // run and fail too.
  EXPECT_NE(it, Builtins().end()) << name;
  if (it != Builtins().end()) it->second(nullptr, nullptr, i, r, a);
  return r;
}
// Gives only the numeric part of the result; routines that answer with a string are read through
// Call(...).str instead.
double Real(const std::string& name, std::initializer_list<Arg> args) { return Call(name, args).val; }

// The one report of the last call, or "" when there was none.
std::string Reported() {
  // No report is a valid outcome and yields the empty string. More than one report fails the
  // expectation, but the last report is still returned.
  if (g_reports.empty()) return "";
  EXPECT_EQ(g_reports.size(), 1u);
  return g_reports.back();
}
// The message of the one report of the last call, without its context.
std::string ReportedMessage() {
  // Reports hold a context block, a blank line, then the message. For example, "ctx\r\n\r\nmsg"
  // has its separator at 3, so substr(7) gives "msg". A report without a blank line is returned
  // whole.
  const std::string r = Reported();
  const size_t p = r.rfind("\r\n\r\n");
  return p == std::string::npos ? r : r.substr(p + 4);
}

// The temporary stream is closed at the end of the statement, so the whole file is on disk before
// any routine reads it.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// A missing or unreadable file yields an empty vector, because the iterator starts at end of
// stream.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Frames of w x h side by side; frame i is opaque with blue = 10 * i + 1,
// except its bottom-left pixel, which is red (the key colour).
TBitmap32 Strip(int frames, int w, int h) {
  // Each pixel is written once by the loops below, so no default value of the bitmap survives.
  // Blue is 10*i+1: frame 0 gets 0x01, frame 2 gets 0x15 and frame 3 gets 0x1F, which the sprite
  // tests check against.
  TBitmap32 bm(frames * w, h);
  for (int i = 0; i < frames; ++i)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bm.SetPixel(i * w + x, y, 0xFF000000u | uint32_t(10 * i + 1));
  // The red key sits at the frame's own x = 0 on its last row, so each frame has exactly one key
  // pixel. Loading with the key removed leaves that one pixel transparent.
  for (int i = 0; i < frames; ++i) bm.SetPixel(i * w, h - 1, 0xFFFF0000u);
  return bm;
}

// Each test gets the recording graphics device, reports captured into g_reports, a per-process
// temporary folder, and empty sprite and background lists. TearDown puts back every global that
// tests change (image budget, SecureMode, error hook), so one test's settings cannot leak into the
// next.
class Resources : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    ErrorHooks().show_window = &Capture;
    dir_ = fs::path(::testing::TempDir()) / ("zr_res_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Emptying both lists means the first resource a test adds gets index 0. Assertions such as
    // ASSERT_EQ(s, 0) and the generated names "__newsprite0" and "__newbackground0" depend on
    // this.
    Sprite_FreeAll();
    Background_FreeAll();
  }
  void TearDown() override {
    Sprite_FreeAll();
    Background_FreeAll();
    // Resets the image byte budget that some tests lower, so later tests decode at full size.
    SetImageByteBudget(0);
    SecureMode = false;
    ErrorHooks().show_window = nullptr;
    fs::remove_all(dir_);
    RecordingTest::TearDown();
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Saves the bitmap and returns its path even when the save failed. The failure is still recorded
  // by the expectation.
  std::string Png(const char* name, const TBitmap32& bm) const {
    EXPECT_TRUE(SavePngFile(bm, Path(name)));
    return Path(name);
  }
  fs::path dir_;
};

// One expected outcome: the routine, its arguments, the expected numeric result, and a substring
// that the single report must contain.
struct ErrorCase {
  const char* fn;
  std::vector<Arg> args;
  double result;
  const char* message;  // "" for none
};

// Runs each case with the same argument packing as Call. std::map::at throws for an unknown
// routine name, so a misspelt case aborts the test. A case with a message needs exactly one report
// containing that text; a case with an empty message needs no report at all. The ASSERT inside
// returns from this helper, which skips the remaining cases.
void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    RValue a[16];
    int i = 0;
    for (const Arg& v : c.args) {
      if (const double* d = std::get_if<double>(&v)) a[i++] = RValue::Real(*d);
      else SetString(a[i++], std::get<std::string>(v));
    }
    RValue r;
    g_reports.clear();
    Builtins().at(c.fn)(nullptr, nullptr, i, r, a);
    EXPECT_EQ(r.val, c.result) << c.fn;
    if (*c.message) {
      ASSERT_EQ(g_reports.size(), 1u) << c.fn;
      EXPECT_NE(g_reports[0].find(c.message), std::string::npos) << c.fn << ": " << g_reports[0];
    } else {
      EXPECT_TRUE(g_reports.empty()) << c.fn << ": " << (g_reports.empty() ? "" : g_reports[0]);
    }
  }
}

// With one sprite at index 0, indexes 7 and -1 name nothing. The table shows the split: queries
// and cache settings answer quietly with 0 or -1, while changes such as replace, delete, merge or
// save report a message.
TEST_F(Resources, SpriteFunctionsOnMissingSpritesReportOrAnswerMinusOne) {
  const std::string png = Png("one.png", Strip(1, 2, 2));
  const double s = Real("sprite_add", {png, 1.0, 0.0, 0.0, 0.0, 0.0});
  ASSERT_EQ(s, 0);
  ExpectErrors({
      {"sprite_exists", {7.0}, 0, ""},
      {"sprite_get_number", {7.0}, -1, ""},
      {"sprite_get_width", {-1.0}, -1, ""},
      {"sprite_get_bbox_bottom", {7.0}, -1, ""},
      {"sprite_get_xoffset", {7.0}, -1, ""},
      {"sprite_set_offset", {7.0, 1.0, 1.0}, 0, ""},
      {"sprite_set_alpha_from_sprite", {s, 7.0}, 0, ""},
      {"sprite_add", {Path("missing.png"), 1.0, 0.0, 0.0, 0.0, 0.0}, -1, ""},
      {"sprite_add_sprite", {Path("missing.spr")}, -1, ""},
      {"sprite_replace", {7.0, png, 1.0, 0.0, 0.0, 0.0, 0.0}, 0, "Trying to replace non-existing sprite."},
      {"sprite_replace_sprite", {7.0, png}, 0, "Trying to replace non-existing sprite."},
      {"sprite_delete", {7.0}, 0, "Trying to delete non-existing sprite."},
      {"sprite_duplicate", {7.0}, 0, "Trying to duplicate non-existing sprite."},
      {"sprite_assign", {s, 7.0}, 0, "Error assigning a sprite."},
      {"sprite_assign", {7.0, s}, 0, "Error assigning a sprite."},
      {"sprite_merge", {7.0, s}, 0, "Trying to merge to non-existing sprite."},
      {"sprite_merge", {s, 7.0}, 0, "Trying to merge from non-existing sprite."},
      {"sprite_save", {7.0, 0.0, Path("x.png")}, 0, "Trying to save non-existing sprite bitmap."},
      {"sprite_save", {s, 0.0, std::string()}, 0, "Trying to save sprite bitmap to empty image file name."},
      {"sprite_save_strip", {7.0, Path("x.png")}, 0, "Trying to save non-existing sprite bitmap."},
      {"sprite_save_strip", {s, std::string()}, 0, "Trying to save sprite bitmap to empty image file name."},
      {"sprite_collision_mask", {7.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 0,
       "Trying to set collision mode for non-existing sprite."},
      {"sprite_add_from_screen", {7.0, 0.0, 0.0, 2.0, 2.0, 0.0, 0.0}, 0, "Trying to add to non-existing sprite."},
      {"sprite_add_from_surface", {7.0, 0.0, 0.0, 0.0, 2.0, 2.0, 0.0, 0.0}, 0, "Trying to add to non-existing sprite."},
      {"sprite_set_cache_size", {s, 5.0}, 0, ""},
      {"sprite_set_cache_size_ext", {s, 0.0, 5.0}, 0, ""},
  });
  // A missing sprite's name is the fixed text "<undefined>", not an empty string.
  EXPECT_EQ(Call("sprite_get_name", {7.0}).str, "<undefined>");
  EXPECT_EQ(Call("sprite_name", {s}).str, "__newsprite0");
  // The failed saves wrote nothing, so no empty or partial file is left behind.
  EXPECT_FALSE(fs::exists(Path("x.png")));
}

// The background counterpart: index 4 and -3 name nothing, and the same quiet-versus-reported
// split holds.
TEST_F(Resources, BackgroundFunctionsOnMissingBackgroundsReportOrAnswerMinusOne) {
  const std::string png = Png("b.png", Strip(1, 3, 2));
  const double b = Real("background_add", {png, 0.0, 0.0});
  ASSERT_EQ(b, 0);
  ExpectErrors({
      {"background_exists", {4.0}, 0, ""},
      {"background_get_width", {4.0}, -1, ""},
      {"background_get_height", {-3.0}, -1, ""},
      {"background_set_alpha_from_background", {4.0, b}, 0, ""},
      {"background_add", {Path("missing.png"), 0.0, 0.0}, -1, ""},
      {"background_add_background", {Path("missing.bkg")}, -1, ""},
      {"background_replace", {4.0, png, 0.0, 0.0}, 0, "Trying to replace non-existing background."},
      {"background_replace_background", {4.0, png}, 0, "Trying to replace non-existing background."},
      {"background_delete", {4.0}, 0, "Trying to delete non-existing background."},
      {"background_duplicate", {4.0}, 0, "Trying to duplicate non-existing background."},
      {"background_assign", {b, 4.0}, 0, "Error assigning a background."},
      {"background_save", {4.0, Path("x.png")}, 0, "Trying to save non-existing background bitmap."},
      {"background_save", {b, std::string()}, 0, "Trying to save background bitmap to empty image file name."},
  });
  EXPECT_EQ(Call("background_get_name", {4.0}).str, "<undefined>");
  EXPECT_EQ(Call("background_name", {b}).str, "__newbackground0");
  // The failed calls in the table left the real background untouched; it keeps the width 3 of its
  // 3-by-2 strip.
  EXPECT_EQ(Real("background_get_width", {b}), 3);
}

TEST_F(Resources, SpritesAreAddedReplacedCopiedMergedAndDeleted) {
  const std::string strip = Png("strip.png", Strip(4, 3, 2));
  // Cuts the 12-column strip into 4 frames of 3 by 2. The last two arguments come back as the x
  // and y offsets, 2 and 1.
  const double s = Real("sprite_add", {strip, 4.0, 1.0, 0.0, 2.0, 1.0});
  ASSERT_EQ(s, 0);
  EXPECT_EQ(Real("sprite_get_number", {s}), 4);
  EXPECT_EQ(Real("sprite_get_width", {s}), 3);
  EXPECT_EQ(Real("sprite_get_height", {s}), 2);
  EXPECT_EQ(Real("sprite_get_xoffset", {s}), 2);
  EXPECT_EQ(Real("sprite_get_yoffset", {s}), 1);
  // The red bottom-left key is transparent: the box leaves out the left column's bottom pixel only.
  const CSprite* spr = Sprite_Get(0);
  // Frame 2 is checked so the test proves each frame loses its own key pixel, not just the first
  // frame.
  EXPECT_EQ(spr->i_bitmap[2].GetPixel(0, 1) >> 24, 0u);
  // The pixel next to the key keeps frame 2's colour, 0xFF000015, because 10*2+1 is 21.
  EXPECT_EQ(spr->i_bitmap[2].GetPixel(1, 1), 0xFF000015u);
  EXPECT_EQ(Real("sprite_get_bbox_left", {s}), 0);
  EXPECT_EQ(Real("sprite_get_bbox_right", {s}), 2);
  EXPECT_EQ(Real("sprite_get_bbox_bottom", {s}), 1);
  // Every frame has a texture with its pixels.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(GR_Texture_Exists(spr->i_tex[size_t(i)])) << i;

  // More frames than the image has columns: nothing to cut.
  EXPECT_EQ(Real("sprite_add", {strip, 13.0, 0.0, 0.0, 0.0, 0.0}), -1);
  // The failed add appended no placeholder; the count is still 1.
  EXPECT_EQ(Sprite_Count(), 1);

  // The copy takes the next free index, 1, after the original at 0.
  const double d = Real("sprite_duplicate", {s});
  EXPECT_EQ(d, 1);
  EXPECT_EQ(Real("sprite_get_number", {d}), 4);
  EXPECT_NE(Sprite_Get(1)->i_tex[0], spr->i_tex[0]) << "a copy has textures of its own";

  // Merging a sprite into itself doubles it (its frames are read before they grow).
  Call("sprite_merge", {d, d});
  EXPECT_EQ(Real("sprite_get_number", {d}), 8);
  EXPECT_EQ(Sprite_Get(1)->i_bitmap[7].GetPixel(1, 0), 0xFF00001Fu);
  // Merged frames are stretched to the sprite's size.
  const double big = Real("sprite_add", {Png("big.png", Strip(1, 6, 4)), 1.0, 0.0, 0.0, 0.0, 0.0});
  Call("sprite_merge", {s, big});
  EXPECT_EQ(Real("sprite_get_number", {s}), 5);
  EXPECT_EQ(Sprite_Get(0)->i_bitmap[4].s_w, 3);

  // Replace from a strip of another size; a failed replace leaves it empty.
  EXPECT_EQ(Real("sprite_replace", {s, Png("wide.png", Strip(2, 5, 5)), 2.0, 0.0, 0.0, 0.0, 0.0}), 1);
  EXPECT_EQ(Real("sprite_get_width", {s}), 5);
  EXPECT_EQ(Real("sprite_get_number", {s}), 2);
  // A missing file returns 0 and leaves the sprite with no frames. An empty sprite still reports a
  // width of 1.
  EXPECT_EQ(Real("sprite_replace", {s, Path("none.png"), 1.0, 0.0, 0.0, 0.0, 0.0}), 0);
  EXPECT_EQ(Real("sprite_get_number", {s}), 0);
  EXPECT_EQ(Real("sprite_get_width", {s}), 1);

  // s takes d's eight frames. Deleting d afterwards and finding s still at 8 frames shows that
  // assign gave s frames of its own.
  Call("sprite_assign", {s, d});
  EXPECT_EQ(Real("sprite_get_number", {s}), 8);
  EXPECT_EQ(Real("sprite_delete", {d}), 1);
  EXPECT_EQ(Real("sprite_exists", {d}), 0);
  EXPECT_EQ(Real("sprite_get_width", {d}), -1);
  EXPECT_EQ(Real("sprite_get_number", {s}), 8) << "the copy does not share the deleted sprite's frames";
}

TEST_F(Resources, OffsetsMasksAndAlphaFromAnotherSprite) {
  const double s = Real("sprite_add", {Png("s.png", Strip(3, 4, 4)), 3.0, 0.0, 0.0, 0.0, 0.0});
  // Offsets may be negative or lie outside the frame; they are stored as given.
  Call("sprite_set_offset", {s, -2.0, 7.0});
  EXPECT_EQ(Real("sprite_get_xoffset", {s}), -2);
  EXPECT_EQ(Real("sprite_get_yoffset", {s}), 7);
  // Separate masks with a given box (mode 2): left, top, right, bottom in this order.
  Call("sprite_collision_mask", {s, 1.0, 2.0, 1.0, 0.0, 2.0, 3.0, 1.0, 0.0});
  // s has three frames, and separate masks mean one mask per frame, hence the count of 3 below.
  // The box is stored exactly as the left, top, right and bottom arguments.
  const CSprite* spr = Sprite_Get(int(s));
  EXPECT_TRUE(spr->i_sepmasks);
  EXPECT_EQ(spr->i_mask.size(), 3u);
  EXPECT_EQ(spr->i_bbox, (TRect{1, 0, 2, 3}));
  EXPECT_EQ(Real("sprite_get_bbox_right", {s}), 2);

  // Frame i takes its alpha from frame i mod 2 of a two-frame sprite.
  TBitmap32 grey(4, 2);
  for (int x = 0; x < 2; ++x) grey.SetPixel(x, 0, 0xFF303030u);
  for (int x = 2; x < 4; ++x) grey.SetPixel(x, 0, 0xFF909090u);
  const double g = Real("sprite_add", {Png("g.png", grey), 2.0, 0.0, 0.0, 0.0, 0.0});
  Call("sprite_set_alpha_from_sprite", {s, g});
  EXPECT_EQ(spr->i_bitmap[0].GetPixel(0, 0) >> 24, 0x30u);
  EXPECT_EQ(spr->i_bitmap[1].GetPixel(0, 0) >> 24, 0x90u);
  EXPECT_EQ(spr->i_bitmap[2].GetPixel(0, 0) >> 24, 0x30u);
  // s's frames are 4 by 4 but g's are 2 by 2, so (3, 3) has no source pixel and its alpha stays
  // 0xFF.
  EXPECT_EQ(spr->i_bitmap[2].GetPixel(3, 3) >> 24, 0xFFu) << "outside the other image: kept";
  // The texture shows the new alpha.
  const auto* tex = rec_->FindTexture(GR_Texture_Get(spr->i_tex[1])->tex);
  ASSERT_NE(tex, nullptr);
  // px[3] is the fourth byte of the recorded first pixel, which the test reads as alpha: 0x90 from
  // frame 1 of g.
  EXPECT_EQ(tex->px[3], 0x90);
}

TEST_F(Resources, SpritesFromTheScreenAndFromSurfaces) {
  // The recording device's back buffer reads opaque black.
  const double plain = Real("sprite_create_from_screen", {0.0, 0.0, 4.0, 3.0, 0.9, 0.0, 1.0, 2.0});
  // The back buffer is entirely black, so black is both the key colour and every pixel's colour.
  // Removing the background therefore clears the whole frame, and (1, 1) has alpha 0.
  const double keyed = Real("sprite_create_from_screen", {0.0, 0.0, 4.0, 3.0, 1.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(Call("sprite_get_name", {plain}).str, "__newsprite" + std::to_string(int(plain)));
  EXPECT_EQ(Real("sprite_get_width", {plain}), 4);
  EXPECT_EQ(Real("sprite_get_yoffset", {plain}), 2);
  EXPECT_EQ(Sprite_Get(int(plain))->i_bitmap[0].GetPixel(1, 1), 0xFF000000u) << "removeback 0.9 counts as 0";
  EXPECT_EQ(Sprite_Get(int(keyed))->i_bitmap[0].GetPixel(1, 1) >> 24, 0u);
  // Adding takes 0.9 as true, and stretches the frame to the sprite's size.
  Call("sprite_add_from_screen", {plain, 0.0, 0.0, 2.0, 2.0, 0.9, 0.0});
  EXPECT_EQ(Real("sprite_get_number", {plain}), 2);
  EXPECT_EQ(Sprite_Get(int(plain))->i_bitmap[1].s_w, 4);
  EXPECT_EQ(Sprite_Get(int(plain))->i_bitmap[1].GetPixel(1, 1) >> 24, 0u);
  // A rectangle outside the picture adds nothing.
  Call("sprite_add_from_screen", {plain, 5000.0, 5000.0, 2.0, 2.0, 0.0, 0.0});
  EXPECT_EQ(Real("sprite_get_number", {plain}), 2);

  const int surf = Surface_Create(8, 8);
  ASSERT_GE(surf, 0);
  const RTexture* t = GR_Texture_Get(Surface_Get(surf)->tex);
  // Fills the surface's texture with opaque green. The pitch of 32 bytes is 8 pixels times 4
  // bytes.
  std::vector<uint32_t> px(64, 0xFF00FF00u);
  ASSERT_TRUE(rec_->UpdateTexture(t->tex, 0, 0, 8, 8, reinterpret_cast<const uint8_t*>(px.data()), 32));
  // The copied 3-by-3 region starts at (2, 2) of an all-green surface, so every pixel of the new
  // sprite is green.
  const double fs = Real("sprite_create_from_surface", {double(surf), 2.0, 2.0, 3.0, 3.0, 0.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(Sprite_Get(int(fs))->i_bitmap[0].GetPixel(2, 2), 0xFF00FF00u);
  Call("sprite_add_from_surface", {fs, double(surf), 0.0, 0.0, 8.0, 8.0, 0.0, 0.0});
  EXPECT_EQ(Real("sprite_get_number", {fs}), 2);
  // A background copied from a surface takes the rectangle's size, 5 by 6, not the surface's 8 by
  // 8.
  const double fb = Real("background_create_from_surface", {double(surf), 0.0, 0.0, 5.0, 6.0, 0.0, 0.0});
  EXPECT_EQ(Real("background_get_width", {fb}), 5);
  EXPECT_EQ(Real("background_get_height", {fb}), 6);
  const double sb = Real("background_create_from_screen", {0.0, 0.0, 7.0, 1.0, 0.0, 0.0});
  EXPECT_EQ(Real("background_get_width", {sb}), 7);
  Surface_Free(surf);
}

TEST_F(Resources, BackgroundsAreAddedReplacedCopiedAndDeleted) {
  // The second argument, 1.0, removes the key colour, as the following check shows.
  const double b = Real("background_add", {Png("b.png", Strip(1, 4, 3)), 1.0, 0.0});
  ASSERT_EQ(b, 0);
  EXPECT_EQ(Background_Get(0)->i_bitmap.GetPixel(0, 2) >> 24, 0u) << "the key colour is transparent";
  // Colours here are integers with red in the low byte, as the Gradients test's red = 0x0000FF
  // shows. So 255 comes out as 0xFFFF0000.
  const double c = Real("background_create_color", {5.0, 2.0, 255.0});
  EXPECT_EQ(Background_Get(int(c))->i_bitmap.GetPixel(4, 1), 0xFFFF0000u);
  EXPECT_EQ(Call("background_get_name", {c}).str, "__newbackground1");
  Call("background_set_alpha_from_background", {b, c});
  EXPECT_EQ(Background_Get(0)->i_bitmap.GetPixel(0, 0) >> 24, 0x55u);  // (255 + 0 + 0) div 3
  EXPECT_EQ(Real("background_replace", {b, Png("w.png", Strip(1, 9, 9)), 0.0, 0.0}), 1);
  EXPECT_EQ(Real("background_get_width", {b}), 9);
  // Duplicated before b is reassigned, so d keeps the 9-pixel width while b becomes c's 5.
  const double d = Real("background_duplicate", {b});
  Call("background_assign", {b, c});
  EXPECT_EQ(Real("background_get_width", {b}), 5);
  EXPECT_EQ(Real("background_get_width", {d}), 9);
  EXPECT_EQ(Real("background_delete", {c}), 1);
  EXPECT_EQ(Real("background_exists", {c}), 0);
  // A size no texture can hold makes nothing, and appends nothing.
  const int count = Background_Count();
  // Both sizes are beyond any texture the device can hold. Each call answers -1, and the count
  // check shows no empty entry was appended.
  EXPECT_EQ(Real("background_create_color", {100000.0, 100000.0, 0.0}), -1);
  EXPECT_EQ(Real("background_create_gradient", {20000.0, 20000.0, 0.0, 1.0, 0.0}), -1);
  EXPECT_EQ(Background_Count(), count);
}

TEST_F(Resources, PicturesAreSavedAsPngOrWindowsBitmapsByTheirExtension) {
  const double s = Real("sprite_add", {Png("s.png", Strip(3, 2, 2)), 3.0, 0.0, 0.0, 0.0, 0.0});
  const double b = Real("background_add", {Png("b.png", Strip(1, 3, 1)), 0.0, 0.0});
  // Gives the first four bytes of a written file, or an empty string when the file is missing or
  // shorter, so a missing file fails the comparison rather than reading out of range.
  auto head = [&](const char* name) {
    const auto bytes = ReadBytes(dir_ / name);
    return bytes.size() < 4 ? std::string() : std::string(bytes.begin(), bytes.begin() + 4);
  };
  // The extension is matched without regard to case: ".PNG" and ".Png" write PNG files, while
  // ".bmp" and the unknown ".dat" write Windows bitmaps.
  Call("sprite_save", {s, 1.0, Path("f.PNG")});
  Call("sprite_save", {s, 2.0, Path("f.bmp")});
  // The sprite has frames 0 to 2 only, so asking for frame 3 writes nothing.
  Call("sprite_save", {s, 3.0, Path("bad.png")});  // no frame 3: nothing written
  Call("sprite_save_strip", {s, Path("strip.bmp")});
  Call("background_save", {b, Path("back.Png")});
  Call("background_save", {b, Path("back.dat")});
  EXPECT_EQ(head("f.PNG"), "\x89PNG");
  EXPECT_EQ(head("f.bmp").substr(0, 2), "BM");
  EXPECT_FALSE(fs::exists(dir_ / "bad.png"));
  EXPECT_EQ(head("strip.bmp"), "\x89PNG") << "a strip is always PNG";
  EXPECT_EQ(head("back.Png"), "\x89PNG");
  EXPECT_EQ(head("back.dat").substr(0, 2), "BM");
  // What was written reads back: frame 1, and the strip of every frame.
  TBitmap32 f, strip;
  ASSERT_TRUE(f.LoadFromImageFile(Path("f.PNG")));
  EXPECT_EQ(f.s_data, Sprite_Get(int(s))->i_bitmap[1].s_data);
  ASSERT_TRUE(strip.LoadFromImageFile(Path("strip.bmp")));
  // Three 2-pixel frames side by side make a width of 6. Pixel (5, 0) is in frame 2's right
  // column, whose blue is 0x15.
  EXPECT_EQ(strip.s_w, 6);
  EXPECT_EQ(strip.GetPixel(5, 0), 0xFF000015u);

  // Secure mode writes only inside the game's folder.
  SecureMode = true;
  Call("sprite_save", {s, 0.0, Path("secure.png")});
  EXPECT_NE(Reported().find("In secure mode you cannot save sprite to file "), std::string::npos);
  Call("background_save", {b, std::string("C:\\b.png")});
  EXPECT_NE(Reported().find("In secure mode you cannot save background to file C:\\b.png"), std::string::npos);
  // The screen follows the same rule, a drive letter without a folder too.
  Call("screen_save", {std::string("C:shot.png")});
  EXPECT_NE(Reported().find("In secure mode you cannot save screen to file C:shot.png"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "secure.png"));
}

// One pixel to check in a gradient, with its expected colour in ARGB form.
struct GradientSpot {
  int x, y;
  uint32_t argb;
};

TEST(Gradients, KindsRunFromTheFirstColourToTheSecond) {
  // Colours are given with red in the low byte and blue in the high byte, so red here becomes
  // 0xFFFF0000 in the bitmap.
  const int64_t white = 0xFFFFFF, black = 0, red = 0x0000FF, blue = 0xFF0000;
  struct Case {
    const char* what;
    int w, h;
    int64_t c1, c2;
    int kind;
    std::vector<GradientSpot> spots;
  } cases[] = {
      {"left to right", 100, 50, white, black, 0, {{0, 0, 0xFFFFFFFFu}, {99, 49, 0xFF030303u}, {50, 7, 0xFF808080u}}},
      {"top to bottom", 4, 10, red, blue, 1, {{3, 0, 0xFFFF0000u}, {0, 5, 0xFF800080u}}},
      {"border to middle", 9, 9, red, blue, 2, {{0, 4, 0xFFFF0000u}, {4, 4, 0xFF0000FFu}, {2, 2, 0xFF800080u}}},
      {"ellipses: border to middle", 9, 9, red, blue, 3, {{0, 0, 0xFFFF0000u}, {4, 4, 0xFF0000FFu}}},
      {"both edges to the middle", 10, 2, red, blue, 4, {{0, 0, 0xFFFF0000u}, {9, 1, 0xFFCC0033u}, {5, 0, 0xFF0000FFu}}},
      {"top and bottom to the middle", 2, 10, red, blue, 5, {{0, 0, 0xFFFF0000u}, {1, 5, 0xFF0000FFu}}},
      {"circles round the top-left corner", 10, 10, red, blue, 8, {{0, 0, 0xFF1A00E6u}, {9, 9, 0xFFFF0000u}}},
      {"circles round the bottom-right corner", 10, 10, red, blue, 11, {{9, 9, 0xFF1A00E6u}, {0, 0, 0xFFFF0000u}}},
      {"an unknown kind is the first colour", 3, 3, red, blue, 12, {{1, 1, 0xFFFF0000u}, {2, 2, 0xFFFF0000u}}},
      {"no size is one pixel", 0, -5, red, blue, 0, {{0, 0, 0xFFFF0000u}}},
  };
  for (const Case& c : cases) {
    const TBitmap32 bm = GradientBitmap(c.w, c.h, c.c1, c.c2, c.kind);
    // A width of zero or less gives a width of 1, as the "no size" case shows with 0 by -5.
    EXPECT_EQ(bm.s_w, std::max(c.w, 1)) << c.what;
    for (const GradientSpot& p : c.spots)
      EXPECT_EQ(bm.GetPixel(p.x, p.y), p.argb) << c.what << " at " << p.x << ", " << p.y;
    // Every pixel of every kind must be fully opaque, including the unknown kind and the one-pixel
    // case.
    for (uint32_t px : bm.s_data) ASSERT_EQ(px >> 24, 255u) << c.what;
  }
  // Diagonal kinds cover every pixel with some mix of the two colours.
  for (int kind : {6, 7}) {
    const TBitmap32 bm = GradientBitmap(16, 8, red, blue, kind);
    EXPECT_NE(bm.GetPixel(0, 0), bm.GetPixel(15, 0)) << kind;
  }
}

// --- files that must fail ------------------------------------------------------------------

std::vector<uint8_t> Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Builds the PNG signature and an IHDR chunk (length 13, big-endian width and height). The
// trailing bytes are bit depth 8, colour type 6, three zero method fields, and four zero bytes in
// the chunk's checksum slot. No pixel data follows.
std::vector<uint8_t> PngHeader(uint32_t w, uint32_t h) {
  std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h}) {
    const auto b = Be32(v);
    d.insert(d.end(), b.begin(), b.end());
  }
  d.insert(d.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return d;
}

// Writes a GIF89a header with little-endian screen size and no global colour table. Each frame
// adds an image descriptor of fw by fh at (0, 0), an LZW minimum code size of 2, one data
// sub-block of one byte, and a block terminator. The file ends with the 0x3B trailer.
std::vector<uint8_t> GifScreen(uint16_t w, uint16_t h, int frames, uint16_t fw, uint16_t fh) {
  std::vector<uint8_t> d = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                            0, 0, 0};
  for (int i = 0; i < frames; ++i) {
    d.insert(d.end(), {0x2C, 0, 0, 0, 0, uint8_t(fw), uint8_t(fw >> 8), uint8_t(fh), uint8_t(fh >> 8), 0, 2, 1, 0, 0});
  }
  d.push_back(0x3B);
  return d;
}

TEST_F(Resources, DamagedForeignAndEnormousImageFilesFailPlainly) {
  // At 4 bytes a pixel, a budget of 4 MiB allows 1,048,576 pixels.
  SetImageByteBudget(uint64_t(4) << 20);  // 1 M pixels
  const std::vector<uint8_t> good = EncodePng(Strip(2, 4, 4));
  // Forty bytes keep the PNG signature and IHDR but cut off the pixel data.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 40);
  // A BMP file header followed by a 40-byte info header. Width and height are each 0xFFFF, with 1
  // plane and 24 bits per pixel; the vector is padded to 64 bytes.
  std::vector<uint8_t> bmp_huge = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                   0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 24, 0};
  bmp_huge.resize(64, 0);
  // A JPEG start marker and an SOF0 frame header with precision 8, height and width 0xFFFF, and
  // one component.
  const std::vector<uint8_t> jpeg_huge = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0x11, 0};
  std::vector<uint8_t> tga_huge(18, 0);
  // A Targa header of type 2 with width and height bytes of 0xFF, so each is 65535, and 32 bits
  // per pixel.
  tga_huge[2] = 2;
  tga_huge[12] = tga_huge[13] = tga_huge[14] = tga_huge[15] = 0xFF;
  tga_huge[16] = 32;
  const std::vector<uint8_t> gif = GifScreen(2, 2, 1, 1, 1);
  // A damaged or foreign file fails silently; one whose header announces
  // more pixels than an image may have says so (`size`).
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* size;
  } cases[] = {
      {"empty.png", {}, ""},
      {"text.png", {'h', 'e', 'l', 'l', 'o'}, ""},
      {"truncated.png", truncated, ""},
      {"huge.png", PngHeader(60000, 60000), "60000 x 60000 pixels"},
      {"zero.png", PngHeader(0, 5), ""},
      {"huge.bmp", bmp_huge, "65535 x 65535 pixels"},
      {"huge.jpg", jpeg_huge, "65535 x 65535 pixels"},
      {"huge.tga", tga_huge, "65535 x 65535 pixels"},
      {"screen.gif", GifScreen(65535, 65535, 1, 1, 1), "65535 x 65535 pixels, 1 frame"},
      {"frame.gif", GifScreen(2, 2, 1, 65535, 65535), "2 x 2 pixels, 1 frame"},
      {"frames.gif", GifScreen(512, 512, 5, 1, 1), "512 x 512 pixels, 5 frames"},  // 5 whole canvases beyond the budget
      {"unended.gif", std::vector<uint8_t>(gif.begin(), gif.end() - 3), ""},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / c.name, c.bytes);
    // Builds the full message, for example "Error in function sprite_add(): the image is too large
    // (60000 x 60000 pixels).". ReportedMessage drops the context before it, so the comparison is
    // exact.
    const std::string size = *c.size ? std::string("(): the image is too large (") + c.size + ")." : "";
    EXPECT_EQ(Real("sprite_add", {Path(c.name), 1.0, 0.0, 0.0, 0.0, 0.0}), -1) << c.name;
    EXPECT_EQ(ReportedMessage(), size.empty() ? "" : "Error in function sprite_add" + size) << c.name;
    EXPECT_EQ(Real("background_add", {Path(c.name), 0.0, 0.0}), -1) << c.name;
    EXPECT_EQ(ReportedMessage(), size.empty() ? "" : "Error in function background_add" + size) << c.name;
  }
  // Not a regular file: a folder, a device and a pipe nobody writes to are
  // refused before anything is read (and without waiting for a writer).
  EXPECT_EQ(Real("sprite_add", {dir_.string(), 1.0, 0.0, 0.0, 0.0, 0.0}), -1);
  EXPECT_EQ(Real("background_add", {std::string("/dev/zero"), 0.0, 0.0}), -1);
  ASSERT_EQ(::mkfifo(Path("pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(Real("sprite_add", {Path("pipe.png"), 1.0, 0.0, 0.0, 0.0, 0.0}), -1);
  EXPECT_EQ(Real("sprite_add_sprite", {Path("pipe.png")}), -1);
  // None of the refused files left an entry behind in either list.
  EXPECT_EQ(Sprite_Count(), 0);
  EXPECT_EQ(Background_Count(), 0);
  // A replace with such a file fails and leaves an empty sprite.
  const double s = Real("sprite_add", {Png("ok.png", Strip(1, 2, 2)), 1.0, 0.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(Real("sprite_replace", {s, Path("huge.png"), 1.0, 0.0, 0.0, 0.0, 0.0}), 0);
  EXPECT_EQ(ReportedMessage(), "Error in function sprite_replace(): the image is too large (60000 x 60000 pixels).");
  // The failed replace reports the size and leaves the sprite with zero frames.
  EXPECT_EQ(Real("sprite_get_number", {s}), 0);
  // Wider than the device's largest texture (8192 on the recording device):
  // as one background it fails, cut into two frames it fits.
  SetImageByteBudget(0);
  const std::string wide = Png("wide.png", TBitmap32(9000, 1, 0xFF000000u));
  EXPECT_EQ(Real("background_add", {wide, 0.0, 0.0}), -1);
  // Two frames of 4500 by 1 each fit within the texture limit, so the sprite loads.
  EXPECT_GE(Real("sprite_add", {wide, 2.0, 0.0, 0.0, 0.0, 0.0}), 0);
}

TEST_F(Resources, SpriteFilesWhoseBlockInflatesBeyondTheBudgetFail) {
  // Writes a sprite file whose single w-by-h green bitmap sits in an inner block, stored through
  // WriteStreamC inside an outer stream. The file stays small, while its loaded pixel size grows
  // with w times h.
  auto write = [&](const char* name, int w, int h) {
    CStream inner;
    inner.WriteInteger(800);
    inner.WriteInteger(0);
    inner.WriteInteger(0);
    inner.WriteInteger(1);
    TBitmap32(w, h, 0xFF00FF00u).SaveToStream(inner);
    for (int v : {0, 0, 0, 0, 0, 0, 0, 0}) inner.WriteInteger(v);
    CStream f;
    f.WriteInteger(1234321);
    f.WriteStreamC(inner);
    f.SaveToFile(Path(name));
  };
  write("small.spr", 8, 8);
  // 1024 times 1024 pixels at 4 bytes is 4 MiB, four times the 1 MiB budget set next; the 8-by-8
  // file needs only 256 bytes.
  write("large.spr", 1024, 1024);  // 4 MiB of pixels from a few kilobytes
  SetImageByteBudget(uint64_t(1) << 20);
  EXPECT_EQ(Real("sprite_add_sprite", {Path("small.spr")}), 0);
  EXPECT_EQ(Real("sprite_get_width", {0.0}), 8);
  EXPECT_EQ(Real("sprite_add_sprite", {Path("large.spr")}), -1);
  // Replacing from the oversized file fails with 0, just as adding it does.
  EXPECT_EQ(Real("sprite_replace_sprite", {0.0, Path("large.spr")}), 0);
}

TEST(ImageHeaders, FormatsAreKnownByTheirContentAndGiveTheirSize) {
  // An APP0 block of length 4, two stray zero bytes, then a progressive SOF2 header with height 3
  // and width 5. The probe must skip the first two to find the size.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0, 0, 0xFF, 0xC2, 0, 11, 8, 0, 3, 0, 5, 1, 1, 0x11, 0};
  std::vector<uint8_t> pnm = {'P', '6', '\n', '#', ' ', 'c', '\n', '7', ' ', ' ', '9', '\n', '2', '5', '5', '\n'};
  std::vector<uint8_t> tga(18, 0);
  // Type 10 with width 3, height 4 and 24 bits per pixel. Targa has no signature, so it is
  // recognised only under a ".tga" name, as the next two cases show.
  tga[2] = 10;
  tga[12] = 3;
  tga[14] = 4;
  tga[16] = 24;
  // QOI magic, big-endian width 6 and height 2, then 4 channels and colour space 0.
  std::vector<uint8_t> qoi = {'q', 'o', 'i', 'f', 0, 0, 0, 6, 0, 0, 0, 2, 4, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* ext;
    bool ok;
    ImageKind kind;
    int64_t w, h, frames;
  } cases[] = {
      {"png", PngHeader(300, 20), ".bmp", true, ImageKind::Png, 300, 20, 1},
      {"gif with frames", GifScreen(10, 12, 3, 2, 2), ".gif", true, ImageKind::Gif, 10, 12, 3},
      {"gif without frames", GifScreen(10, 12, 0, 2, 2), ".gif", false, ImageKind::None, 0, 0, 0},
      {"progressive jpeg after an app block and stray bytes", jpeg, ".jpg", true, ImageKind::Jpeg, 5, 3, 1},
      {"pnm with a comment", pnm, ".ppm", true, ImageKind::Pnm, 7, 9, 1},
      {"targa by its name", tga, ".tga", true, ImageKind::Tga, 3, 4, 1},
      {"targa under another name", tga, ".png", false, ImageKind::None, 0, 0, 0},
      {"qoi", qoi, ".qoi", true, ImageKind::Qoi, 6, 2, 1},
      {"unknown", {'x', 'y', 'z', 'w', 1, 2, 3}, ".png", false, ImageKind::None, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RImageHeader h;
    // Failure is checked first; for a refused file the header fields are not compared.
    ASSERT_EQ(ProbeImage(c.bytes, c.ext, h), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(h.kind, c.kind) << c.what;
    EXPECT_EQ(h.w, c.w) << c.what;
    EXPECT_EQ(h.h, c.h) << c.what;
    EXPECT_EQ(h.frames, c.frames) << c.what;
  }
}

// Files of each common format (the image fuzz target's seeds, whose first
// byte is the target's own) pass the check and decode to the size they announce.
TEST(ImageHeaders, RealFilesOfEachFormatPassTheCheckAndDecode) {
  struct Case {
    const char* seed;
    const char* ext;
    int w, h, frames;
  } cases[] = {
      {"png_memory", ".png", 8, 2, 0},  {"bmp_memory", ".bmp", 2, 2, 0}, {"gif_memory", ".gif", 1, 1, 2},
      {"jpeg_memory", ".jpg", 8, 8, 0}, {"tga_memory", ".tga", 2, 2, 0}, {"ppm_memory", ".ppm", 2, 2, 0},
  };
  for (const Case& c : cases) {
    // Each seed file's first byte belongs to the fuzz target, so decoding starts at the second
    // byte.
    const auto bytes = ReadBytes(fs::path(ZR_IMAGE_SEEDS) / c.seed);
    ASSERT_GT(bytes.size(), 1u) << c.seed;
    const std::span<const uint8_t> file(bytes.data() + 1, bytes.size() - 1);
    TBitmap32 bm;
    ASSERT_TRUE(DecodeImage(file, c.ext, bm)) << c.seed;
    EXPECT_EQ(bm.s_w, c.w) << c.seed;
    EXPECT_EQ(bm.s_h, c.h) << c.seed;
    // A frames value of zero marks a still image. Only the GIF seed is also decoded frame by
    // frame, which must give 2 frames.
    if (c.frames) {
      std::vector<TBitmap32> frames;
      ASSERT_TRUE(DecodeGifFrames(file, frames)) << c.seed;
      EXPECT_EQ(int(frames.size()), c.frames) << c.seed;
    }
  }
}

}  // namespace
}  // namespace zr
