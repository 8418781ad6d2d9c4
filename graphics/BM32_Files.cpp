// Image files: the PNG writer, Windows bitmap files, and decoding of the
// other formats through SDL_image (stb_image for Photoshop files and as a
// second chance, giflib for the frames of animated GIFs).
#include <SDL.h>
#include <SDL_image.h>
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "BM32_Bitmap.h"
#include "Image_Check.h"
#include "platform/Safe_Write.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace zr {

namespace {

// An empty string from WriteFileReplacing counts as success.
bool WriteFile(const std::string& fname, const std::vector<uint8_t>& data) {
  return platform::WriteFileReplacing(fname, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))
      .empty();
}

// Big-endian order, as PNG chunk lengths and CRCs need.
void PutBE(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 24));
  v.push_back(uint8_t(x >> 16));
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}

// Little-endian with a chosen width, for the fields of the bitmap header.
void PutLE(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// The length covers only the data. The CRC covers the type and the data, counted from where the
// type starts.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBE(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
  PutBE(out, uint32_t(crc));
}

// Reads bytes as little-endian from p. The caller must have checked that they lie inside the data.
uint32_t LE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// One channel out of a bit-field pixel, scaled to 0..255.
uint8_t Field(uint32_t px, uint32_t mask) {
  // The shift finds the mask's lowest set bit, and the value is scaled with rounding. Example:
  // mask 0x7C00 gives shift 10 and max 31, and v = 16 gives (4080 + 15) / 31 = 132. A zero mask
  // gives channel 0.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t max = mask >> shift;
  const uint32_t v = (px & mask) >> shift;
  return uint8_t((v * 255 + max / 2) / max);
}

// ARGB8888 and ABGR8888 surfaces are copied directly. Any other format, or a surface that will not
// lock, goes through an ARGB8888 copy that is freed here. The caller still owns s. An empty bitmap
// means failure.
TBitmap32 FromSurface(SDL_Surface* s) {
  TBitmap32 bm;
  if (!s || s->w <= 0 || s->h <= 0) return bm;
  const uint32_t f = s->format->format;
  if ((f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_ABGR8888) && SDL_LockSurface(s) == 0) {
    // The decoders' usual results, copied in one pass (red and blue swapped
    // where needed); an image whose alpha is 0 everywhere had none, and is
    // made opaque.
    bm = TBitmap32(s->w, s->h);
    uint32_t any = 0;
    for (int y = 0; y < s->h; ++y) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch);
      uint32_t* dst = &bm.s_data[size_t(y) * size_t(s->w)];
      if (f == SDL_PIXELFORMAT_ARGB8888) {
        std::memcpy(dst, src, size_t(s->w) * 4);
        // any ORs whole pixels, but only its top byte is tested, to find an alpha channel that is
        // all zero.
        for (int x = 0; x < s->w; ++x) any |= src[x];
      } else {
        for (int x = 0; x < s->w; ++x) {
          const uint32_t p = src[x];
          // Swaps bytes 0 and 2 to turn ABGR into ARGB. For example, 0xFF112233 becomes
          // 0xFF332211.
          dst[x] = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
          any |= p;
        }
      }
    }
    SDL_UnlockSurface(s);
    if (!(any >> 24))
      for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
    return bm;
  }
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!c) return bm;
  if (SDL_LockSurface(c) == 0) {
    bm = TBitmap32::FromPixels(c->w, c->h, static_cast<const uint8_t*>(c->pixels), c->pitch, true);
    SDL_UnlockSurface(c);
  }
  SDL_FreeSurface(c);
  return bm;
}

// A PNG straight into 32-bit pixels (blue, green, red, alpha) through
// libpng's own conversions: no intermediate picture.
// With `testalpha` an alpha channel that is 0 everywhere counts as none.
bool DecodePngDirect(std::span<const uint8_t> data, TBitmap32& out, bool testalpha) {
  // The format is set after the header is read, so libpng converts any colour type into the B, G,
  // R, A byte order, which is this bitmap's 0xAARRGGBB in memory. Sides above 65535 are refused.
  // Decoding goes into a local bitmap, so out changes only on success.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) return false;
  img.format = PNG_FORMAT_BGRA;
  if (img.width == 0 || img.height == 0 || img.width > 65535 || img.height > 65535) {
    png_image_free(&img);
    return false;
  }
  TBitmap32 bm(int(img.width), int(img.height));
  if (!png_image_finish_read(&img, nullptr, bm.Bytes(), int(img.width) * 4, nullptr)) {
    png_image_free(&img);
    return false;
  }
  if (testalpha) {
    uint32_t any = 0;
    for (uint32_t p : bm.s_data) any |= p;
    if (!(any >> 24))
      for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
  }
  out = std::move(bm);
  return true;
}

// stb is asked for 4 channels in R, G, B, A order, then red and blue are swapped in place before
// copying. stb's buffer is freed after the copy, and an empty result counts as failure.
bool DecodeStb(std::span<const uint8_t> data, TBitmap32& out) {
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load_from_memory(data.data(), int(data.size()), &w, &h, &n, 4);
  if (!px) return false;
  // RGBA to blue, green, red, alpha.
  for (size_t i = 0; i < size_t(w) * h; ++i) std::swap(px[i * 4], px[i * 4 + 2]);
  out = TBitmap32::FromPixels(w, h, px, w * 4, true);
  stbi_image_free(px);
  return !out.Empty();
}

const char* SdlImageType(const std::string& ext) {
  if (ext == ".tga" || ext == ".win" || ext == ".vst" || ext == ".vda" || ext == ".icb") return "TGA";
  if (ext == ".pcx" || ext == ".pcc" || ext == ".scr") return "PCX";
  if (ext == ".tif" || ext == ".tiff" || ext == ".fax") return "TIF";
  if (ext == ".ico") return "ICO";
  if (ext == ".cur") return "CUR";
  if (ext == ".png") return "PNG";
  if (ext == ".gif") return "GIF";
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif") return "JPG";
  if (ext == ".pbm" || ext == ".pgm" || ext == ".ppm" || ext == ".pnm") return "PNM";
  if (ext == ".xpm") return "XPM";
  if (ext == ".lbm" || ext == ".iff") return "LBM";
  return nullptr;
}

}  // namespace

// The IHDR bytes after the size give bit depth 8, colour type 6 (RGBA), and default compression,
// filter and no interlace. Each row gets filter byte 0 and its pixels are reordered to R, G, B, A.
// Everything goes into one IDAT. Negative sides are written as 0.
std::vector<uint8_t> EncodePng(const TBitmap32& bm) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBE(ihdr, uint32_t(std::max(bm.s_w, 0)));
  PutBE(ihdr, uint32_t(std::max(bm.s_h, 0)));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  std::vector<uint8_t> raw;
  raw.reserve(size_t(std::max(bm.s_h, 0)) * (size_t(std::max(bm.s_w, 0)) * 4 + 1));
  for (int y = 0; y < bm.s_h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < bm.s_w; ++x) {
      const uint32_t p = bm.s_data[size_t(y) * bm.s_w + x];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
      raw.push_back(uint8_t(p >> 24));
    }
  }
  Chunk(out, "IDAT", DeflateZlib(raw.data(), raw.size()));
  Chunk(out, "IEND", {});
  return out;
}

bool SavePngFile(const TBitmap32& bm, const std::string& fname) { return WriteFile(fname, EncodePng(bm)); }

// The 14-byte file header plus the 40-byte info header give the pixel offset 54. A positive height
// means rows are stored bottom-up, hence the reversed loop. 32-bit rows need no padding, and the
// memory bytes B, G, R, A are written as they are.
bool SaveBitmapFile(const TBitmap32& bm, const std::string& fname) {
  const uint32_t w = uint32_t(std::max(bm.s_w, 0)), h = uint32_t(std::max(bm.s_h, 0));
  const uint32_t size = w * h * 4;
  std::vector<uint8_t> out;
  out.reserve(54 + size);
  out.push_back('B');
  out.push_back('M');
  PutLE(out, 54 + size, 4);
  PutLE(out, 0, 4);
  PutLE(out, 54, 4);
  PutLE(out, 40, 4);
  PutLE(out, w, 4);
  PutLE(out, h, 4);  // bottom-up
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  PutLE(out, 0, 4);  // BI_RGB
  PutLE(out, size, 4);
  PutLE(out, 3780, 4);
  PutLE(out, 3780, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  for (int y = int(h) - 1; y >= 0; --y) {
    const uint8_t* row = bm.Bytes() + size_t(y) * w * 4;
    out.insert(out.end(), row, row + size_t(w) * 4);
  }
  return WriteFile(fname, out);
}

bool DecodeBmp(const uint8_t* d, size_t n, TBitmap32& out) {
  // n >= 26 covers the core header's fields. For longer headers, hsize >= 40 together with 14 +
  // hsize <= n keeps the reads up to offset 49 inside the data.
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t offbits = LE(d + 10, 4);
  const uint32_t hsize = LE(d + 14, 4);
  if (14 + uint64_t(hsize) > n) return false;
  int64_t w, h;
  int bpp;
  uint32_t compression = 0, colors = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  bool core = hsize == 12;
  if (core) {
    w = int16_t(LE(d + 18, 2));
    h = int16_t(LE(d + 20, 2));
    bpp = int(LE(d + 24, 2));
  } else {
    if (hsize < 40) return false;
    w = int32_t(LE(d + 18, 4));
    h = int32_t(LE(d + 22, 4));
    bpp = int(LE(d + 28, 2));
    compression = LE(d + 30, 4);
    colors = LE(d + 46, 4);
    // Compressions 3 and 6 carry colour masks, always read at offset 54. The alpha mask is read
    // for 6, or for a header of at least 56 bytes, when its bytes are present.
    if (compression == 3 || compression == 6) {
      // Masks follow a 40-byte header, or sit inside a longer one.
      const size_t mo = 14 + 40;
      if (mo + 12 > n) return false;
      masks[0] = LE(d + mo, 4);
      masks[1] = LE(d + mo + 4, 4);
      masks[2] = LE(d + mo + 8, 4);
      if ((compression == 6 || hsize >= 56) && mo + 16 <= n) masks[3] = LE(d + mo + 12, 4);
    }
  }
  if (compression != 0 && compression != 3 && compression != 6) return false;  // RLE: left to the general decoder
  // A negative height marks rows stored top-down.
  const bool topdown = h < 0;
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  if (uint64_t(w) * uint64_t(h) * 4 > ImageByteBudget()) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Palette.
  std::vector<uint32_t> pal;
  if (bpp <= 8) {
    const size_t entry = core ? 3 : 4;
    // A colour count of 0 means 2^bpp entries, capped at 256. Entries past the data are dropped,
    // and any index without an entry later becomes opaque black.
    size_t count = colors ? colors : (size_t(1) << bpp);
    // With compression 3 and a 40-byte header, the three masks sit between the header and the
    // palette.
    const size_t po = 14 + hsize + (compression == 3 && hsize == 40 ? 12 : 0);
    count = std::min<size_t>(count, 256);
    for (size_t i = 0; i < count; ++i) {
      if (po + i * entry + 3 > n) break;
      const uint8_t* p = d + po + i * entry;
      pal.push_back(0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  }
  // Rows are padded to 4 bytes. Example: w = 3 at 24 bpp gives (72 + 31) / 32 * 4 = 12.
  const uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
  // The whole pixel array must lie inside the data, so the per-pixel reads below need no checks.
  if (offbits > n || uint64_t(offbits) + stride * uint64_t(h) > n) return false;
  TBitmap32 bm{int(w), int(h)};
  bool alpha_channel = false;
  // Uncompressed 16-bit pixels use 5 bits per channel, with red highest.
  if (bpp == 16 && compression == 0) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  for (int64_t row = 0; row < h; ++row) {
    const uint8_t* src = d + offbits + stride * uint64_t(row);
    const int64_t y = topdown ? row : h - 1 - row;
    uint32_t* dst = &bm.s_data[size_t(y) * size_t(w)];
    for (int64_t x = 0; x < w; ++x) {
      uint32_t px = 0;
      switch (bpp) {
        case 1: {
          // The leftmost pixel is in the byte's highest bit. At 4 bpp the high nibble comes first.
          const int idx = (src[x >> 3] >> (7 - (x & 7))) & 1;
          px = size_t(idx) < pal.size() ? pal[size_t(idx)] : 0xFF000000u;
          break;
        }
        case 4: {
          const int idx = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
          px = size_t(idx) < pal.size() ? pal[size_t(idx)] : 0xFF000000u;
          break;
        }
        case 8: px = size_t(src[x]) < pal.size() ? pal[src[x]] : 0xFF000000u; break;
        case 16: {
          const uint32_t v = LE(src + x * 2, 2);
          px = 0xFF000000u | uint32_t(Field(v, masks[0])) << 16 | uint32_t(Field(v, masks[1])) << 8 | Field(v, masks[2]);
          break;
        }
        case 24: px = 0xFF000000u | uint32_t(src[x * 3 + 2]) << 16 | uint32_t(src[x * 3 + 1]) << 8 | src[x * 3]; break;
        case 32: {
          const uint32_t v = LE(src + x * 4, 4);
          // Uncompressed 32-bit pixels keep their fourth byte as alpha. The FromPixels pass below
          // then makes the image opaque if every alpha is 0.
          if (compression == 0) {
            px = v;
            alpha_channel = true;
          } else {
            px = uint32_t(Field(v, masks[0])) << 16 | uint32_t(Field(v, masks[1])) << 8 | Field(v, masks[2]);
            if (masks[3]) {
              px |= uint32_t(Field(v, masks[3])) << 24;
              alpha_channel = true;
            } else {
              px |= 0xFF000000u;
            }
          }
          break;
        }
      }
      dst[x] = px;
    }
  }
  if (alpha_channel) bm = TBitmap32::FromPixels(bm.s_w, bm.s_h, bm.Bytes(), bm.s_w * 4, true);
  out = std::move(bm);
  return true;
}

bool DecodePng(const uint8_t* data, size_t n, TBitmap32& out) {
  RImageHeader h;
  // Without testalpha, a PNG whose alpha is 0 everywhere stays fully transparent.
  if (!ProbeImage({data, n}, ".png", h) || h.kind != ImageKind::Png || !ImageFitsMemory(h)) return false;
  return DecodePngDirect({data, n}, out, false);
}

bool DecodeImage(std::span<const uint8_t> data, const std::string& ext, TBitmap32& out) {
  RImageHeader h;
  // The size limit lets the data's length be passed as an int to stb and SDL.
  if (data.empty() || data.size() > size_t(INT32_MAX)) return false;
  if (!ProbeImage(data, ext, h) || !ImageFitsMemory(h)) return false;
  TBitmap32 bm;
  bool ok = false;
  if (h.kind == ImageKind::Bmp) ok = DecodeBmp(data.data(), data.size(), bm);
  if (h.kind == ImageKind::Png) ok = DecodePngDirect(data, bm, true);
  // stb decodes Photoshop files. Every kind except PNG falls back to SDL_image, which takes the
  // type from the extension; content recognised as Targa is always passed as "TGA".
  if (!ok && h.kind == ImageKind::Psd) ok = DecodeStb(data, bm);
  if (!ok && h.kind != ImageKind::Png) {  // libpng has said its word on a PNG
    // With freesrc set to 1, IMG_LoadTyped_RW frees rw whatever its result.
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    SDL_Surface* s = rw ? IMG_LoadTyped_RW(rw, 1, h.kind == ImageKind::Tga ? "TGA" : SdlImageType(ext)) : nullptr;
    if (s) {
      bm = FromSurface(s);
      SDL_FreeSurface(s);
      ok = !bm.Empty();
    }
  }
  // A decoder that made something else than the header announced is not believed.
  if (!ok || bm.Empty() || bm.s_w > h.w || bm.s_h > h.h) return false;
  out = std::move(bm);
  return true;
}

// DecodeImage moves into *this only on success, so a failed load keeps the old pixels.
bool TBitmap32::LoadFromImageFile(const std::string& fname) {
  std::vector<uint8_t> data;
  if (!ReadImageFile(fname, data)) return false;
  return DecodeImage(data, LowerExtension(fname), *this);
}

namespace {
struct GifSource {
  const uint8_t* p;
  size_t n, at;
};
// Serves giflib's reads from memory. It copies at most the bytes left and treats a negative length
// as 0. A read at the end returns fewer bytes than asked, which giflib takes as a short file.
int ReadGif(GifFileType* gif, GifByteType* buf, int len) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const size_t k = std::min(size_t(std::max(len, 0)), src->n - src->at);
  std::memcpy(buf, src->p + src->at, k);
  src->at += k;
  return int(k);
}
}  // namespace

bool DecodeGifFrames(std::span<const uint8_t> data, std::vector<TBitmap32>& frames) {
  RImageHeader h;
  if (!ProbeImage(data, ".gif", h) || h.kind != ImageKind::Gif || !ImageFitsMemory(h)) return false;
  GifSource src{data.data(), data.size(), 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, &ReadGif, &err);
  if (!gif) return false;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount <= 0) {
    DGifCloseFile(gif, &err);
    return false;
  }
  // The canvas has the GIF's screen size, at least 1 by 1. Frame pixels that fall outside it are
  // dropped by SetPixel.
  const int cw = std::max(gif->SWidth, 1), ch = std::max(gif->SHeight, 1);
  // The colour 32832 (red 64, green 128, blue 0), opaque.
  const uint32_t fill = 0xFF408000u;
  TBitmap32 canvas(cw, ch, fill);
  std::vector<TBitmap32> out;
  out.reserve(size_t(gif->ImageCount));
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    // The defaults stand for a frame without a graphics control block: no transparent index and no
    // disposal given.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    // A frame's own colour map comes before the global one. A transparent index, or one outside
    // the map, leaves the canvas pixel as it was.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    const int l = im.ImageDesc.Left, t = im.ImageDesc.Top, w = im.ImageDesc.Width, ht = im.ImageDesc.Height;
    if (im.RasterBits)
      for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
          const int idx = im.RasterBits[size_t(y) * w + x];
          if (idx == gcb.TransparentColor) continue;
          if (!map || idx >= map->ColorCount) continue;
          const GifColorType c = map->Colors[idx];
          canvas.SetPixel(l + x, t + y, 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
        }
    // Each frame is pushed as a full copy of the canvas, so it includes everything drawn before
    // it.
    out.push_back(canvas);
    // Every disposal except DISPOSE_DO_NOT resets the whole canvas to the fill colour before the
    // next frame is drawn.
    if (gcb.DisposalMode != DISPOSE_DO_NOT) canvas.Fill(fill);
  }
  DGifCloseFile(gif, &err);
  // frames is replaced only here; every failure above returns before touching it.
  frames = std::move(out);
  return true;
}

bool LoadGifFrames(const std::string& fname, std::vector<TBitmap32>& frames) {
  std::vector<uint8_t> data;
  return ReadImageFile(fname, data) && DecodeGifFrames(data, frames);
}

}  // namespace zr
