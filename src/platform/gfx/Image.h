#pragma once
// Read-back of device pixels, PNG files of them, and the comparison with
// stored golden images that the rendering tests use.
#include <string>
#include <vector>

#include "platform/gfx/Device.h"

namespace plat::gfx {

// Pixels as 0xAARRGGBB, rows top-down without padding.
struct Image {
  u32 width = 0, height = 0;
  std::vector<Argb> pixels;
  Argb At(u32 x, u32 y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  friend bool operator==(const Image&, const Image&) = default;
};

// Any colour surface, decoded (formats without alpha read 255).
Image ReadPixels(const Surface* s);
Image ReadBackBuffer(Device* d);
// The same into an image kept by the caller: its memory is used again when
// it is large enough (the dialogs over a running game read every changed
// frame). Empty when there is nothing to read.
void ReadPixels(const Surface* s, Image* out);
void ReadBackBuffer(Device* d, Image* out);

// 8-bit RGBA PNG through libpng. False on any failure.
bool WritePng(const Image& image, const std::string& path);
bool ReadPng(const std::string& path, Image* out);
bool DumpBackBuffer(Device* d, const std::string& path);

// Compares with the golden PNG `name` under <source>/tests/goldens (the
// source folder from LW_SOURCE_DIR). Pixels must match exactly. On a
// mismatch the report names the count, the first differing pixel and the
// bounding box of the differences, and "<name>.actual.png" and
// "<name>.diff.png" are written to the working folder. With
// UPDATE_GOLDENS=1 the golden is (re)written and the comparison passes.
bool MatchesGolden(const Image& image, const std::string& name, std::string* report);
// The path of the golden file `name` (any kind of file kept beside the images).
std::string GoldenPath(const std::string& name);
// Whether this run (re)writes goldens instead of comparing (UPDATE_GOLDENS=1).
bool UpdatingGoldens();

}  // namespace plat::gfx
