#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Lib/user/wag/JpegLoader.h"
#include "Lib/user/wag/JpegWriter.h"
#include "WagTestSupport.h"
#include "lwfixture/lib/wag/TestPictures.h"

using lwfix::JpegParams;
using wagtest::MemorySource;
using wagtest::RgbaTarget;

namespace {

int MaxError(const std::vector<u8>& rgba, const std::vector<u8>& source, int components) {
  int worst = 0;
  for (size_t i = 0; i < rgba.size() / 4; ++i)
    for (int c = 0; c < 3; ++c) {
      const int want = source[i * components + (components == 1 ? 0 : c)];
      worst = std::max(worst, std::abs(rgba[i * 4 + c] - want));
    }
  return worst;
}

}  // namespace

TEST(JpegLoader, DecodesGreyRgbAndProgressiveWithinTheExpectedError) {
  for (int components : {1, 3})
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(testing::Message() << components << " " << progressive);
      JpegParams shape;
      shape.width = 37;
      shape.height = 21;
      shape.components = components;
      shape.progressive = progressive;
      MemorySource src{lwfix::MakeTestJpeg(shape)};
      CJpegLoader loader;
      ASSERT_EQ(loader.Init(wagtest::MemReadSome, wagtest::MemRewind, 0, 0, &src), 0u);
      ASSERT_EQ(loader.ReadHeader(), 0u);
      EXPECT_EQ(src.lastPhase, 1);
      EXPECT_EQ(loader.GetWidth(), 37u);
      EXPECT_EQ(loader.GetColorSpace(), components == 1 ? 1 : 2);
      EXPECT_EQ(loader.IsProgressive(), progressive ? 1 : 0);
      std::vector<u8> buffer(37 * 21 * 4, 0);
      ImageTarget t = RgbaTarget(buffer, 37);
      ASSERT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 0u);
      // Chroma is subsampled 2x2 in colour streams, so colour strays further.
      EXPECT_LE(MaxError(buffer, lwfix::JpegSourceSamples(shape), components), components == 1 ? 4 : 16);
      for (size_t i = 3; i < buffer.size(); i += 4) ASSERT_EQ(buffer[i], 255);
    }
}

TEST(JpegLoader, RefusalsAndBrokenStreams) {
  JpegParams cmyk;
  cmyk.components = 4;
  MemorySource src{lwfix::MakeTestJpeg(cmyk)};
  CJpegLoader loader;
  std::vector<u8> buffer(16 * 8 * 4);
  ImageTarget t = RgbaTarget(buffer, 16);
  EXPECT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 16u);
  EXPECT_EQ(loader.Init(wagtest::MemReadSome, nullptr, 0, 0, &src), 4u);
  loader.Init(wagtest::MemReadSome, wagtest::MemRewind, 0, 0, &src);
  ASSERT_EQ(loader.ReadHeader(), 0u);
  EXPECT_EQ(loader.GetColorSpace(), 4);
  EXPECT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 31u);

  for (u32 kind : {8u, 9u, 10u}) {
    ImageTarget k = t;
    k.kind = kind;
    k.bytesPerPixel = 1;
    src.reads = 0;
    EXPECT_EQ(loader.Decode(&k, 1, nullptr, nullptr), 5u);
    EXPECT_EQ(src.reads, 0u);
  }
  EXPECT_EQ(loader.Decode(nullptr, 1, nullptr, nullptr), 4u);

  src.bytes.clear();
  EXPECT_EQ(loader.ReadHeader(), 33u);  // no byte at all
  src.bytes.assign(100, 0x11);
  EXPECT_EQ(loader.ReadHeader(), 33u);  // not a JPEG
}

namespace {

int CountPixel(const PngPixel*, void* user) {
  ++*static_cast<u32*>(user);
  return 0;
}

}  // namespace

// A stream broken as a disk or a packager breaks one fails every decode with
// 33, whether it is cut in its header, in a scan, between the scans of a
// progressive stream or just before its end marker: a picture its decoder
// could not read to its end is not shown as if it were whole (libjpeg would
// make the rest up as flat grey and only warn). Where the part before the
// first scan's data is whole, the header still reads.
TEST(JpegLoader, BrokenStreams) {
  for (int components : {1, 3})
    for (bool progressive : {false, true}) {
      JpegParams shape;
      shape.width = 64;
      shape.height = 64;
      shape.components = components;
      shape.progressive = progressive;
      const std::vector<u8> whole = lwfix::MakeTestJpeg(shape);
      const std::vector<lwfix::BrokenJpeg> broken = lwfix::BrokenJpegs(whole);
      ASSERT_GE(broken.size(), progressive ? 7u : 6u);
      for (const lwfix::BrokenJpeg& b : broken) {
        SCOPED_TRACE(testing::Message() << components << (progressive ? " progressive, " : " baseline, ") << b.name);
        MemorySource src{b.bytes};
        CJpegLoader loader;
        ASSERT_EQ(loader.Init(wagtest::MemReadSome, wagtest::MemRewind, 0, 0, &src), 0u);
        EXPECT_EQ(loader.ReadHeader(), b.headerReads ? 0u : 33u);
        std::vector<u8> buffer(64 * 64 * 4);
        ImageTarget t = RgbaTarget(buffer, 64);
        EXPECT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 33u);
        EXPECT_EQ(loader.Decode(nullptr, 0, nullptr, nullptr), 33u);
        u32 pixels = 0;
        EXPECT_EQ(loader.DecodeToPixels(CountPixel, &pixels), 33u);
      }
      // The whole stream, through the same source: it decodes.
      MemorySource src{whole};
      CJpegLoader loader;
      ASSERT_EQ(loader.Init(wagtest::MemReadSome, wagtest::MemRewind, 0, 0, &src), 0u);
      std::vector<u8> buffer(64 * 64 * 4);
      ImageTarget t = RgbaTarget(buffer, 64);
      EXPECT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 0u);
    }
}

TEST(JpegLoader, FirstFailingTargetStopsTheRow) {
  JpegParams grey;
  grey.components = 1;
  MemorySource src{lwfix::MakeTestJpeg(grey)};
  CJpegLoader loader;
  loader.Init(wagtest::MemReadSome, wagtest::MemRewind, 0, 0, &src);
  // A direct target whose converter fails is impossible, so cancel after the header instead.
  std::vector<u8> buffer(16 * 8 * 4, 0);
  ImageTarget t = RgbaTarget(buffer, 16);
  EXPECT_EQ(loader.Decode(&t, 1, [](void*) { return 1; }, nullptr), 20u);
  EXPECT_EQ(buffer, std::vector<u8>(buffer.size(), 0));
  std::vector<u8> pixels;
  auto collect = [](const PngPixel* px, void* user) {
    static_cast<std::vector<u8>*>(user)->push_back(px->red);
    return 0;
  };
  ASSERT_EQ(loader.DecodeToPixels(collect, &pixels), 0u);
  EXPECT_EQ(pixels.size(), 16u * 8u);
}

// Targets whose bytes libjpeg can write in its own order get the very bytes
// the row converters give (which a decode into two targets at once still
// uses); a pixel's byte that no channel fills keeps its old value; a cancel
// still stops between rows.
TEST(JpegLoader, TargetsInLibjpegsOwnOrderGetTheConvertersBytes) {
  struct Layout {
    const char* name;
    u32 bytes;
    u32 mask[4];  // R, G, B, A
  };
  const Layout layouts[] = {
      {"A8R8G8B8", 4, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, {"X8R8G8B8", 4, {0xFF0000, 0xFF00, 0xFF, 0}},
      {"A8B8G8R8", 4, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}}, {"B8G8R8A8", 4, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}},
      {"X8B8G8R8", 4, {0xFF, 0xFF00, 0xFF0000, 0}},          {"R8G8B8X8", 4, {0xFF000000, 0xFF0000, 0xFF00, 0}},
      {"R8G8B8", 3, {0xFF0000, 0xFF00, 0xFF, 0}},            {"B8G8R8", 3, {0xFF, 0xFF00, 0xFF0000, 0}},
      {"R5G6B5", 2, {0xF800, 0x7E0, 0x1F, 0}},               {"A8R8G8B8 swapped", 4, {0xFF00, 0xFF0000, 0xFF, 0xFF000000}},
  };
  constexpr u32 w = 45, h = 19;
  for (bool progressive : {false, true})
    for (const Layout& l : layouts)
      for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(testing::Message() << l.name << (progressive ? " progressive" : "") << (bottomUp ? " bottom-up" : ""));
        JpegParams shape;
        shape.width = w;
        shape.height = h;
        shape.progressive = progressive;
        MemorySource src{lwfix::MakeTestJpeg(shape)};
        CJpegLoader loader;
        ASSERT_EQ(loader.Init(wagtest::MemReadSome, wagtest::MemRewind, 0, 0, &src), 0u);
        auto target = [&](std::vector<u8>& buffer) {
          // Old contents that the unfilled bytes must keep.
          buffer.assign(static_cast<size_t>(w) * h * l.bytes, 0);
          for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<u8>(i * 7 + 3);
          ImageTarget t;
          t.pitch = static_cast<i32>(w * l.bytes) * (bottomUp ? -1 : 1);
          t.bits = buffer.data() + (bottomUp ? static_cast<size_t>(h - 1) * w * l.bytes : 0);
          t.bytesPerPixel = l.bytes;
          for (int c = 0; c < 4; ++c) t.mask[c] = l.mask[c];
          return t;
        };
        std::vector<u8> direct, converted, other(static_cast<size_t>(w) * h * 4);
        ImageTarget one = target(direct);
        ASSERT_EQ(loader.Decode(&one, 1, nullptr, nullptr), 0u);
        ImageTarget two[2] = {target(converted), RgbaTarget(other, w)};
        ASSERT_EQ(loader.Decode(two, 2, nullptr, nullptr), 0u);
        EXPECT_EQ(direct, converted);

        // Cancelled before the fourth row: three rows written, the rest untouched.
        std::vector<u8> cancelled;
        ImageTarget c = target(cancelled);
        const std::vector<u8> before = cancelled;
        int calls = 0;
        EXPECT_EQ(loader.Decode(&c, 1, [](void* n) { return ++*static_cast<int*>(n) > 4 ? 1 : 0; }, &calls), 20u);
        const size_t row = static_cast<size_t>(w) * l.bytes;
        for (u32 y = 0; y < h; ++y) {
          const size_t at = (bottomUp ? h - 1 - y : y) * row;
          const std::vector<u8>& want = y < 3 ? converted : before;
          ASSERT_TRUE(std::equal(cancelled.begin() + static_cast<std::ptrdiff_t>(at),
                                 cancelled.begin() + static_cast<std::ptrdiff_t>(at + row),
                                 want.begin() + static_cast<std::ptrdiff_t>(at)))
              << "row " << y;
        }
      }
}

TEST(JpegWriter, RoundTripAndSinkCalls) {
  struct Pic {
    std::vector<u8> rgb;
  } pic{lwfix::JpegSourceSamples(JpegParams{})};
  auto pixel = [](PngWriterPixel* px, void* user) {
    const auto* p = static_cast<const Pic*>(user);
    const u8* s = &p->rgb[((px->top + px->y) * 16 + px->left + px->x) * 3];
    px->samples[0] = s[0], px->samples[1] = s[1], px->samples[2] = s[2];
    return 0;
  };
  wagtest::MemorySink sink;
  CJpegWriter writer;
  EXPECT_EQ(writer.Init(wagtest::MemWrite, nullptr, &sink, 0, 0, 0), 4u);
  ASSERT_EQ(writer.Init(wagtest::MemWrite, wagtest::MemFlush, &sink, 0, 0, 0), 0u);
  const Rect all{0, 0, 16, 8};
  ASSERT_EQ(writer.Encode(&all, pixel, &pic, 2, 95), 0u);
  EXPECT_EQ(sink.flushes, 1u);
  MemorySource src{sink.bytes};
  CJpegLoader loader;
  loader.Init(wagtest::MemReadSome, wagtest::MemRewind, 0, 0, &src);
  std::vector<u8> buffer(16 * 8 * 4);
  ImageTarget t = RgbaTarget(buffer, 16);
  ASSERT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 0u);
  EXPECT_LE(MaxError(buffer, pic.rgb, 3), 16);

  // A 1 x 1 grey picture: one pixel call, one short write, one flush, SOI to EOI.
  wagtest::MemorySink one;
  writer.Init(wagtest::MemWrite, wagtest::MemFlush, &one, 0, 0, 0);
  int calls = 0;
  const Rect r{5, 5, 6, 6};
  ASSERT_EQ(writer.Encode(&r, [](PngWriterPixel* px, void* user) {
    ++*static_cast<int*>(user);
    px->samples[0] = 77;
    return 0;
  }, &calls, 1, 100), 0u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(one.writes, 1u);
  EXPECT_EQ(one.flushes, 1u);
  ASSERT_GE(one.bytes.size(), 4u);
  EXPECT_LT(one.bytes.size(), 4096u);
  EXPECT_EQ(one.bytes[0], 0xFF);
  EXPECT_EQ(one.bytes[1], 0xD8);
  EXPECT_EQ(one.bytes[one.bytes.size() - 2], 0xFF);
  EXPECT_EQ(one.bytes.back(), 0xD9);

  EXPECT_EQ(writer.Encode(&r, pixel, &pic, 4, 90), 8u);
  const Rect flat{0, 0, 0, 3};
  EXPECT_EQ(writer.Encode(&flat, pixel, &pic, 2, 90), 17u);
  one.fail = true;
  EXPECT_EQ(writer.Encode(&all, pixel, &pic, 2, 90), 33u);
}
