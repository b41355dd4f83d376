/*
 * Copies device surfaces into 32-bit ARGB images, stores and loads such images as PNG through
 * libpng, and compares them with reference pictures ("goldens") on disk. ReadPixels does the
 * surface copy for the back buffer helpers. MatchesGolden builds on the rest: GoldenPath finds the
 * reference, UpdatingGoldens decides whether it is rewritten or compared, ReadPng loads it and
 * WritePng saves the pictures of a mismatch. Failures come back as false or as an empty image,
 * with a text in `report` where the caller asks for one.
 */
#include "platform/gfx/Image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace plat::gfx {

// A null surface or a depth format leaves `out` at 0x0 with no pixels, so nothing from an earlier
// call survives. Passing the same Image again reuses its pixel memory when that is large enough.
void ReadPixels(const Surface* s, Image* out) {
  out->width = out->height = 0;
  out->pixels.clear();
  if (!s) return;
  const PixelBuffer& p = s->Pixels();
  const FormatInfo& fi = p.Info();
  if (fi.depth) return;
  out->width = p.Width();
  out->height = p.Height();
  // Every pixel is written below: the kept memory is not cleared first.
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  // The 32-bit formats with the channels where 0xAARRGGBB has them are
  // copied by rows (without an alpha channel, alpha is set to 255).
  const bool argb = fi.bytes == 4 && fi.r.mask == 0x00FF0000u && fi.g.mask == 0x0000FF00u && fi.b.mask == 0x000000FFu &&
                    (fi.a.mask == 0xFF000000u || fi.a.mask == 0);
  for (u32 y = 0; y < out->height; ++y) {
    Argb* row = out->pixels.data() + static_cast<size_t>(y) * out->width;
    if (!argb) {
      for (u32 x = 0; x < out->width; ++x) row[x] = p.Read(x, y);
      continue;
    }
    const u8* from = p.Row(y);
    if (fi.a.mask != 0) {
      std::memcpy(row, from, static_cast<size_t>(out->width) * 4);
      continue;
    }
    // Copied and made opaque in one pass over the row.
    for (u32 x = 0; x < out->width; ++x) {
      // The fourth byte of such a format may hold anything, so the alpha bits are forced on:
      // 0x00123456 becomes 0xFF123456.
      u32 v;
      std::memcpy(&v, from + static_cast<size_t>(x) * 4, 4);
      row[x] = v | 0xFF000000u;
    }
  }
}

Image ReadPixels(const Surface* s) {
  Image img;
  ReadPixels(s, &img);
  return img;
}

Image ReadBackBuffer(Device* d) { return d ? ReadPixels(d->BackBufferRaw()) : Image{}; }

// A null device goes on as a null surface, which empties `out` instead of leaving the last picture
// in it.
void ReadBackBuffer(Device* d, Image* out) { ReadPixels(d ? d->BackBufferRaw() : nullptr, out); }

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

// An empty image is refused before the file is opened, so an existing file stays as it was. Later
// failures come after "wb" has already truncated it.
bool WritePng(const Image& image, const std::string& path) {
  if (image.width == 0 || image.height == 0) return false;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<u8> row(static_cast<size_t>(image.width) * 4);
  // libpng reports an error by jumping back here, where setjmp then returns nonzero. `row` and `f`
  // are set up before this point, so the return releases them as usual.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (u32 y = 0; y < image.height; ++y) {
    for (u32 x = 0; x < image.width; ++x) {
      const Argb c = image.At(x, y);
      // PNG wants the bytes as R, G, B, A: 0x80112233 is written as 11 22 33 80.
      row[4 * x] = static_cast<u8>(c >> 16);
      row[4 * x + 1] = static_cast<u8>(c >> 8);
      row[4 * x + 2] = static_cast<u8>(c);
      row[4 * x + 3] = static_cast<u8>(c >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// `out` is assigned only after the whole file has been decoded; on failure it keeps its old
// contents.
bool ReadPng(const std::string& path, Image* out) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f || !out) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  Image img;
  std::vector<u8> row;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  // These conversions bring palette, grey, 16-bit and alpha-less files to four 8-bit channels,
  // with alpha 255 where the file has none. They must be set before png_read_update_info, which
  // makes the row size below describe the converted rows.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  img.width = png_get_image_width(png, info);
  img.height = png_get_image_height(png, info);
  // `row` holds exactly width * 4 bytes, so any other row size would not fit the reads below. The
  // side limit keeps the pixels to at most 16384 * 16384 * 4 bytes, 1 GiB.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(img.width) * 4 || img.width > 16384 || img.height > 16384) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  row.resize(static_cast<size_t>(img.width) * 4);
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (u32 y = 0; y < img.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (u32 x = 0; x < img.width; ++x)
      img.pixels[static_cast<size_t>(y) * img.width + x] = static_cast<Argb>(row[4 * x + 3]) << 24 |
                                                           static_cast<Argb>(row[4 * x]) << 16 |
                                                           static_cast<Argb>(row[4 * x + 1]) << 8 | row[4 * x + 2];
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *out = std::move(img);
  return true;
}

bool DumpBackBuffer(Device* d, const std::string& path) { return WritePng(ReadBackBuffer(d), path); }

// The environment variable wins over the root compiled in, and the current directory is the last
// resort.
std::string GoldenPath(const std::string& name) {
  const char* src = std::getenv("LW_SOURCE_DIR");
#ifdef LW_SOURCE_ROOT
  if (!src) src = LW_SOURCE_ROOT;
#endif
  return (std::filesystem::path(src ? src : ".") / "tests" / "goldens" / name).string();
}

bool UpdatingGoldens() {
  const char* update = std::getenv("UPDATE_GOLDENS");
  return update && std::string(update) == "1";
}

// The comparison is exact, alpha included. `report` may be null, and is left untouched when the
// pictures match.
bool MatchesGolden(const Image& image, const std::string& name, std::string* report) {
  const std::filesystem::path golden = GoldenPath(name);
  // In update mode nothing is compared: the golden is overwritten and the result tells only
  // whether the write worked.
  if (UpdatingGoldens()) {
    std::filesystem::create_directories(golden.parent_path());
    const bool ok = WritePng(image, golden.string());
    if (report) *report = ok ? "golden written: " + golden.string() : "cannot write golden " + golden.string();
    return ok;
  }
  Image want;
  if (!ReadPng(golden.string(), &want)) {
    if (report) *report = "golden missing or unreadable: " + golden.string() + " (run with UPDATE_GOLDENS=1 to create it)";
    return false;
  }
  // Only the file name is kept, so the pictures of a mismatch land in the current directory:
  // "ui/menu.png" gives "menu.png.actual.png".
  const std::string base = std::filesystem::path(name).filename().string();
  if (want.width != image.width || want.height != image.height) {
    WritePng(image, base + ".actual.png");
    if (report)
      *report = "size differs: golden " + std::to_string(want.width) + "x" + std::to_string(want.height) +
                ", actual " + std::to_string(image.width) + "x" + std::to_string(image.height);
    return false;
  }
  u64 diffs = 0;
  // The box starts inside out, so the first difference sets all four sides. Differences at (5, 2)
  // and (3, 7) give (3, 2)-(5, 7), both corners included.
  u32 minX = image.width, minY = image.height, maxX = 0, maxY = 0;
  Image diff{image.width, image.height, std::vector<Argb>(image.pixels.size(), 0xFF000000u)};
  std::string first;
  for (u32 y = 0; y < image.height; ++y)
    for (u32 x = 0; x < image.width; ++x) {
      const Argb a = image.At(x, y), b = want.At(x, y);
      if (a == b) continue;
      if (diffs == 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "first at (%u, %u): actual 0x%08X, golden 0x%08X", x, y, a, b);
        first = buf;
      }
      ++diffs;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
      // Differing pixels are magenta on the opaque black the diff picture starts with.
      diff.pixels[static_cast<size_t>(y) * image.width + x] = 0xFFFF00FFu;
    }
  if (diffs == 0) return true;
  WritePng(image, base + ".actual.png");
  WritePng(diff, base + ".diff.png");
  if (report)
    *report = std::to_string(diffs) + " pixels differ from " + golden.string() + "; " + first + "; within (" +
              std::to_string(minX) + ", " + std::to_string(minY) + ")-(" + std::to_string(maxX) + ", " +
              std::to_string(maxY) + "); wrote " + base + ".actual.png and " + base + ".diff.png";
  return false;
}

}  // namespace plat::gfx
