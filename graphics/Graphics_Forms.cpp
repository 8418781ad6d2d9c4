// Sprites:     {"origin": [x, y], "frames": ["sprites/a_0.png", ...],
//               "collision": {"separate", "kind", "tolerance", "bbox_mode", "bbox"}
//               or "masks": [{"file", "bbox"}], optional "version", "unused"}
//              A hand-written entry may give "image" and "subimages" (a strip)
//              in place of "frames"; "collision" defaults to precise, automatic.
// Backgrounds: {"image": "backgrounds/b.png"}
// Fonts:       {"font", "size", "bold", "italic", "first", "last", "charset",
//               "antialias", "atlas": "fonts/f.png", "glyphs": {"65": [x, y, w, h, shift, offset], ...}}
//              Without "atlas" the packer rasterises the named system font.
//
// A record whose bytes the form would not reproduce exactly (odd booleans,
// masks of other sizes, trailing bytes) is kept as a raw .record file.
#include "Graphics_Forms.h"

#include <filesystem>

#include "Background_Class.h"
#include "BM32_Bitmap.h"
#include "Font_Class.h"
#include "Sprite_Class.h"
#include "runner/GameFile.h"
#include "runner/Record_Fields.h"

namespace zr {

namespace fs = std::filesystem;
using forms::Json;

namespace {

using forms::FormError;

std::string Rel(const std::string& base, const std::string& suffix) { return base + suffix; }

// A failure to create the directory is ignored here and shows up instead when the save fails.
void WritePng(const fs::path& project, const std::string& rel, const TBitmap32& bm) {
  const fs::path p = project / rel;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (!SavePngFile(bm, p.string())) throw FormError{"cannot write " + rel};
}

TBitmap32 ReadPng(const fs::path& project, const std::string& rel) {
  std::string data;
  // The read error message is passed on as the FormError text.
  if (std::string err = forms::ReadProjectFile(project, rel, data); !err.empty()) throw FormError{err};
  TBitmap32 bm;
  if (!DecodePng(reinterpret_cast<const uint8_t*>(data.data()), data.size(), bm))
    throw FormError{rel + " is not a PNG image"};
  return bm;
}

// A missing or null key gives `fallback`, and a value of the wrong JSON type raises FormError
// naming the key.
template <class T>
T Field(const Json& e, const char* key, T fallback) {
  if (!e.contains(key) || e.at(key).is_null()) return fallback;
  try {
    return e.at(key).get<T>();
  } catch (const nlohmann::json::exception&) {
    throw FormError{std::string("\"") + key + "\" has the wrong type"};
  }
}

// The order is left, top, right, bottom, the same order BoxFrom reads.
Json BoxJson(const TRect& r) { return Json::array({r.Left, r.Top, r.Right, r.Bottom}); }
TRect BoxFrom(const Json& j) {
  if (!j.is_array() || j.size() != 4) throw FormError{"a box is [left, top, right, bottom]"};
  return TRect{j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
}

// --- sprites ---------------------------------------------------------------------------

void SpriteFromJson(fields::JsonReader& r, const fs::path& project, CSprite& s) {
  const Json& e = r.Entry();
  // The origin defaults to [0, 0], and the version defaults to 800, the value SpriteToJson leaves
  // out.
  const Json origin = Field<Json>(e, "origin", Json::array({0, 0}));
  s.i_xorig = origin.at(0).get<int>();
  s.i_yorig = origin.at(1).get<int>();
  s.i_version = Field<int>(e, "version", 800);
  s.i_unused = Field<int32_t>(e, "unused", 0);
  if (e.contains("frames")) {
    for (const auto& f : e.at("frames")) s.i_bitmap.push_back(ReadPng(project, f.get<std::string>()));
  } else if (e.contains("image")) {
    const TBitmap32 all = ReadPng(project, e.at("image").get<std::string>());
    // A strip is split into n equal frames of width s_w/n. Integer division drops leftover
    // columns: 100 pixels with 3 subimages gives three frames 33 wide and ignores column 99.
    const int n = std::max(1, Field<int>(e, "subimages", 1));
    const int fw = all.s_w / n;
    for (int i = 0; i < n; ++i) {
      TBitmap32 f(fw, all.s_h);
      f.DrawPart(0, 0, all, fw * i, 0, fw, all.s_h);
      s.i_bitmap.push_back(std::move(f));
    }
  }
  // The frame count is 0 when neither "frames" nor "image" is given.
  s.i_numb = int(s.i_bitmap.size());
  if (e.contains("masks")) {
    s.i_sepmasks = Field<bool>(e, "separate_masks", false);
    for (const auto& m : e.at("masks")) {
      const TBitmap32 img = ReadPng(project, m.at("file").get<std::string>());
      TMask mask;
      mask.i_w = img.s_w;
      mask.i_h = img.s_h;
      mask.i_mask.assign(size_t(img.s_w) * size_t(img.s_h), 0);
      for (int y = 0; y < img.s_h; ++y)
        for (int x = 0; x < img.s_w; ++x) mask.Set(x, y, (img.GetPixel(x, y) >> 24) >= 128);
      mask.i_bbox = BoxFrom(m.at("bbox"));
      s.i_mask.push_back(std::move(mask));
    }
  } else {
    const Json c = Field<Json>(e, "collision", Json::object());
    // Without "bbox" the box is a default TRect.
    const TRect box = c.contains("bbox") ? BoxFrom(c.at("bbox")) : TRect{};
    s.ComputeMask(Field<bool>(c, "separate", false), Field<int>(c, "bbox_mode", 0), box, Field<int>(c, "kind", 0),
                  Field<int>(c, "tolerance", 0));
  }
}

void SpriteToJson(const CSprite& s, fields::JsonWriter& w, const fs::path& project) {
  Json& e = w.Entry();
  const std::string& base = w.Base();
  e["origin"] = Json::array({s.i_xorig, s.i_yorig});
  // Version and unused are written only when they differ from the reader's defaults, so a read
  // restores them.
  if (s.i_version != 800) e["version"] = s.i_version;
  if (s.i_unused != 0) e["unused"] = s.i_unused;
  Json frames = Json::array();
  for (int i = 0; i < s.i_numb; ++i) {
    // A single frame is written as base.png, and several as base_0.png, base_1.png and so on.
    const std::string rel = Rel(base, s.i_numb == 1 ? ".png" : "_" + std::to_string(i) + ".png");
    WritePng(project, rel, s.i_bitmap[size_t(i)]);
    frames.push_back(rel);
  }
  e["frames"] = frames;
  // Masks that a collision setting reproduces are written as that setting.
  bool found = false;
  // Tries every kind 0..3 with bbox modes 0 and 1, tolerance 0 and a default box. The first
  // setting whose recomputed masks equal the stored ones is written in place of mask images. Each
  // try copies all frames.
  for (int kind = 0; kind < 4 && !found && s.i_numb > 0; ++kind)
    for (int mode = 0; mode < 2 && !found; ++mode) {
      CSprite t;
      t.i_bitmap = s.i_bitmap;
      t.i_numb = s.i_numb;
      t.ComputeMask(s.i_sepmasks, mode, TRect{}, kind, 0);
      if (t.i_mask == s.i_mask) {
        e["collision"] = Json{{"separate", s.i_sepmasks}, {"kind", kind}, {"tolerance", 0}, {"bbox_mode", mode}};
        found = true;
      }
    }
  // With no frames there is nothing to recompute, so only "separate" is written.
  if (!found && s.i_numb == 0) {
    e["collision"] = Json{{"separate", s.i_sepmasks}};
    found = true;
  }
  if (!found) {
    e["separate_masks"] = s.i_sepmasks;
    Json masks = Json::array();
    for (size_t i = 0; i < s.i_mask.size(); ++i) {
      const TMask& m = s.i_mask[i];
      // A mask with no pixels cannot be written as a PNG, so the whole record is kept raw.
      if (m.i_w <= 0 || m.i_h <= 0) throw forms::KeepRecord{};
      TBitmap32 img(m.i_w, m.i_h);
      for (int y = 0; y < m.i_h; ++y)
        for (int x = 0; x < m.i_w; ++x)
          if (m.Get(x, y)) img.SetPixel(x, y, 0xFFFFFFFFu);
      const std::string rel = Rel(base, ".mask" + std::to_string(i) + ".png");
      WritePng(project, rel, img);
      masks.push_back(Json{{"file", rel}, {"bbox", BoxJson(m.i_bbox)}});
    }
    e["masks"] = masks;
  }
}

// --- backgrounds --------------------------------------------------------------------------

void BackgroundFromJson(fields::JsonReader& r, const fs::path& project, CBackground& b) {
  const Json& e = r.Entry();
  // With no image, or a null one, the bitmap is left as it was.
  if (e.contains("image") && !e.at("image").is_null()) b.i_bitmap = ReadPng(project, e.at("image").get<std::string>());
}

void BackgroundToJson(const CBackground& b, fields::JsonWriter& w, const fs::path& project) {
  if (b.i_bitmap.Empty()) {
    w.Entry()["image"] = nullptr;
  } else {
    const std::string rel = Rel(w.Base(), ".png");
    WritePng(project, rel, b.i_bitmap);
    w.Entry()["image"] = rel;
  }
}

// --- fonts ------------------------------------------------------------------------------------

void FontFromJson(fields::JsonReader& r, const fs::path& project, CFont& f) {
  const Json& e = r.Entry();
  const std::string name = Field<std::string>(e, "font", "Arial");
  const int size = Field<int>(e, "size", 12);
  const bool bold = Field<bool>(e, "bold", false), italic = Field<bool>(e, "italic", false);
  const int first = Field<int>(e, "first", 32), last = Field<int>(e, "last", 127);
  // With no "atlas" key the font is rasterised from the named system font.
  if (!e.contains("atlas")) {
    if (!f.CreateFont(name, size, bold, italic, first, last)) throw FormError{"cannot rasterise font " + name};
    f.FreeTexture();
  } else {
    f.s_name = name;
    f.s_size = size;
    f.s_bold = bold;
    f.s_italic = italic;
    f.s_first = first;
    f.s_last = last;
    if (!e.at("atlas").is_null()) {
      const TBitmap32 atlas = ReadPng(project, e.at("atlas").get<std::string>());
      f.s_bw = atlas.s_w;
      f.s_bh = atlas.s_h;
      f.s_bytes.resize(atlas.s_data.size());
      // Only the alpha byte of each atlas pixel is kept, as the font's coverage byte.
      for (size_t i = 0; i < atlas.s_data.size(); ++i) f.s_bytes[i] = uint8_t(atlas.s_data[i] >> 24);
    } else {
      // A null atlas carries only its sizes, which FontToJson writes when the atlas has no area.
      f.s_bw = Field<int>(e, "atlas_width", 0);
      f.s_bh = Field<int>(e, "atlas_height", 0);
    }
    const Json glyphs = Field<Json>(e, "glyphs", Json::object());
    for (const auto& [key, g] : glyphs.items()) {
      const int c = std::stoi(key);
      // Keys are decimal character codes 0..255, and each value holds six integers.
      if (c < 0 || c > 255 || !g.is_array() || g.size() != 6) throw FormError{"bad glyph " + key};
      f.s_x[c] = g[0].get<int>();
      f.s_y[c] = g[1].get<int>();
      f.s_w[c] = g[2].get<int>();
      f.s_h[c] = g[3].get<int>();
      f.s_shift[c] = g[4].get<int>();
      f.s_offset[c] = g[5].get<int>();
    }
  }
  const int charset = Field<int>(e, "charset", 1);
  const int aa = Field<int>(e, "antialias", 3);
  // Here charset and antialias only form the default of `packed`. Example: first=32, charset=1,
  // antialias=3 gives 0x04010020.
  f.s_packed = Field<int32_t>(e, "packed", int32_t(uint32_t(first & 0xFFFF) | uint32_t(charset & 0xFF) << 16 |
                                                     uint32_t(aa + 1) << 24));
}

void FontToJson(const CFont& f, fields::JsonWriter& w, const fs::path& project) {
  Json& e = w.Entry();
  const std::string& base = w.Base();
  e["font"] = f.s_name;
  e["size"] = f.s_size;
  e["bold"] = f.s_bold;
  e["italic"] = f.s_italic;
  e["first"] = f.s_first;
  e["last"] = f.s_last;
  e["charset"] = f.s_charset;
  e["antialias"] = f.s_AntiAlias;
  const int32_t canonical = int32_t(uint32_t(f.s_first & 0xFFFF) | uint32_t(f.s_charset & 0xFF) << 16 |
                                    uint32_t(f.s_AntiAlias + 1) << 24);
  // `packed` is written only when it differs from the packing of the other fields, which is the
  // value the reader rebuilds.
  if (canonical != f.s_packed) e["packed"] = f.s_packed;
  if (f.s_bw > 0 && f.s_bh > 0) {
    TBitmap32 atlas(f.s_bw, f.s_bh);
    // Each coverage byte becomes the alpha of a white pixel. The loop expects s_bytes to hold
    // s_bw·s_bh bytes.
    for (size_t i = 0; i < f.s_bytes.size(); ++i) atlas.s_data[i] = uint32_t(f.s_bytes[i]) << 24 | 0xFFFFFFu;
    const std::string rel = Rel(base, ".png");
    WritePng(project, rel, atlas);
    e["atlas"] = rel;
  } else {
    e["atlas"] = nullptr;
    e["atlas_width"] = f.s_bw;
    e["atlas_height"] = f.s_bh;
  }
  Json glyphs = Json::object();
  for (int c = 0; c < 256; ++c) {
    // All-zero glyphs are left out, and the reader leaves those entries untouched.
    if (!f.s_x[c] && !f.s_y[c] && !f.s_w[c] && !f.s_h[c] && !f.s_shift[c] && !f.s_offset[c]) continue;
    glyphs[std::to_string(c)] = Json::array({f.s_x[c], f.s_y[c], f.s_w[c], f.s_h[c], f.s_shift[c], f.s_offset[c]});
  }
  e["glyphs"] = glyphs;
}

// Pairs a writer and a reader into the form that RegisterRecordForm takes.
template <class T>
forms::RecordForm<T> Form(void (*to_json)(const T&, fields::JsonWriter&, const fs::path&),
                          void (*from_json)(fields::JsonReader&, const fs::path&, T&)) {
  forms::RecordForm<T> form;
  form.to_json = to_json;
  form.from_json = from_json;
  return form;
}

}  // namespace

void RegisterGraphicsForms() {
  forms::RegisterRecordForm(kSprites, Form(&SpriteToJson, &SpriteFromJson));
  forms::RegisterRecordForm(kBackgrounds, Form(&BackgroundToJson, &BackgroundFromJson));
  forms::RegisterRecordForm(kFonts, Form(&FontToJson, &FontFromJson));
}

}  // namespace zr
