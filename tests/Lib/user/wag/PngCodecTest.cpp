/*
 * Runs the PNG loader and writer against generated pictures, mostly through callbacks that read
 * and write memory. A fixture turns one set of parameters into both the encoded stream and the
 * pixels expected from it, so each decode can be compared byte for byte. Decoded rows go to image
 * targets or, pixel by pixel, to a callback; the writer fetches its pixels through a callback, and
 * its output is decoded again to check it. Init has to succeed before a header is read or a
 * picture is encoded. The calls return 0 for success, and the tests pin the exact code of each
 * refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Lib/user/wag/PngLoader.h"
#include "Lib/user/wag/PngWriter.h"
#include "WagTestSupport.h"
#include "lwfixture/lib/wag/TestPictures.h"

using lwfix::PngParams;
using wagtest::MemorySource;
using wagtest::RgbaTarget;

namespace {

// The pixels are returned with a failing code too, holding whatever the buffer held when the
// decode stopped.
struct Decoded {
  u32 error;
  std::vector<u8> pixels;
};

// Decodes into one tightly packed RGBA target. Width and height must be those of the picture,
// since they alone size the buffer.
Decoded DecodeRgba(const std::vector<u8>& png, u32 width, u32 height) {
  MemorySource src{png};
  CPngLoader loader;
  EXPECT_EQ(loader.Init(wagtest::MemRead, wagtest::MemRewind, 0, 0, &src), 0u);
  // The 0xCD filling makes bytes the decoder left unwritten stand out in the comparison.
  std::vector<u8> buffer(static_cast<size_t>(width) * height * 4, 0xCD);
  ImageTarget t = RgbaTarget(buffer, width);
  const u32 e = loader.Decode(&t, 1, nullptr, nullptr);
  return {e, buffer};
}

// Appends in call order, so the result compares directly with ExpectedRgba only if the loader
// delivers pixels row by row from the top left.
int CollectPixel(const PngPixel* px, void* user) {
  auto* out = static_cast<std::vector<u8>*>(user);
  out->insert(out->end(), {px->red, px->green, px->blue, px->alpha});
  return 0;
}

}  // namespace

// Every colour type and bit depth PNG allows, through both decodes.
TEST(PngLoader, GeneratedSuiteDecodesExactly) {
  const struct {
    int colorType;
    std::vector<int> depths;
  } suite[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  // The widths test the packing of small samples: at one bit each, 1 and 7 pixels fill part of a
  // byte, while 33 need a fifth byte for a single bit.
  for (const auto& s : suite)
    for (int depth : s.depths)
      for (u32 width : {1u, 7u, 33u}) {
        PngParams shape;
        shape.width = width;
        shape.height = 5;
        shape.colorType = s.colorType;
        shape.bitDepth = depth;
        // Gives each width and depth its own seed, for example 7 * 31 + 8 = 225.
        shape.seed = width * 31 + static_cast<u32>(depth);
        const std::vector<u8> png = lwfix::MakeTestPng(shape);
        const std::vector<u8> expected = lwfix::ExpectedRgba(shape);
        SCOPED_TRACE(testing::Message() << "type " << s.colorType << " depth " << depth << " width " << width);

        const Decoded d = DecodeRgba(png, shape.width, shape.height);
        ASSERT_EQ(d.error, 0u);
        EXPECT_EQ(d.pixels, expected);

        MemorySource src{png};
        CPngLoader loader;
        loader.Init(wagtest::MemRead, wagtest::MemRewind, 0, 0, &src);
        std::vector<u8> pixels;
        ASSERT_EQ(loader.DecodeToPixels(CollectPixel, &pixels), 0u);
        EXPECT_EQ(pixels, expected);
        EXPECT_EQ(loader.GetBitDepth(), depth);
        EXPECT_EQ(loader.GetColorType(), s.colorType);
        // The result is the alpha bit of the colour type itself: 4 for types 4 and 6, otherwise 0.
        // Comparing it with 1 would go wrong.
        EXPECT_EQ(loader.HasAlpha(), static_cast<u32>(s.colorType & 4));
      }
}

// With three entries, an index of 3 or more has no colour. The decode must still succeed and not
// refuse the picture.
TEST(PngLoader, PaletteIndicesPastTheEntriesReadAsBlack) {
  PngParams shape;
  shape.colorType = 3;
  shape.bitDepth = 8;
  shape.paletteEntries = 3;
  shape.indicesBeyondPalette = true;
  shape.width = 40;
  const Decoded d = DecodeRgba(lwfix::MakeTestPng(shape), shape.width, shape.height);
  ASSERT_EQ(d.error, 0u);
  EXPECT_EQ(d.pixels, lwfix::ExpectedRgba(shape));
}

TEST(PngLoader, HeaderAndRefusals) {
  PngParams shape;
  shape.interlaced = true;
  shape.width = 9;
  MemorySource src{lwfix::MakeTestPng(shape)};
  CPngLoader loader;
  // Before Init the loader answers 16, and an Init without a read callback is refused with 4.
  EXPECT_EQ(loader.ReadHeader(), 16u);
  EXPECT_EQ(loader.Init(nullptr, wagtest::MemRewind, 0, 0, &src), 4u);
  ASSERT_EQ(loader.Init(wagtest::MemRead, wagtest::MemRewind, 0, 0, &src), 0u);
  // The header of an interlaced picture reads normally; only the two decodes below refuse it, with
  // 8.
  ASSERT_EQ(loader.ReadHeader(), 0u);
  EXPECT_EQ(src.lastPhase, 1);
  EXPECT_EQ(loader.GetWidth(), 9u);
  EXPECT_EQ(loader.GetInterlaceMethod(), 1);
  std::vector<u8> buffer(9 * 8 * 4);
  ImageTarget t = RgbaTarget(buffer, 9);
  EXPECT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 8u);
  EXPECT_EQ(src.lastPhase, 2);
  EXPECT_EQ(loader.DecodeToPixels(CollectPixel, &buffer), 8u);
  // Null arguments win over the interlace refusal: the same picture now gives 4 instead of 8.
  EXPECT_EQ(loader.DecodeToPixels(nullptr, nullptr), 4u);
  EXPECT_EQ(loader.Decode(nullptr, 1, nullptr, nullptr), 4u);

  // Not a PNG: 9, and the previous header stays.
  src.bytes.assign(64, 'x');
  EXPECT_EQ(loader.ReadHeader(), 9u);
  EXPECT_EQ(loader.GetWidth(), 9u);
}

// Separates two kinds of damage: a stream that ends too early gives 10, one whose signature or
// header checksum is wrong gives 9.
TEST(PngLoader, BrokenStreams) {
  PngParams shape;
  shape.width = 20;
  shape.height = 20;
  const std::vector<u8> good = lwfix::MakeTestPng(shape);
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    u32 expected;
  };
  std::vector<Case> cases;
  auto cut = good;
  cut.resize(good.size() / 2);
  cases.push_back({"cut in the data", cut, 10});
  auto header = good;
  // Twenty bytes hold the signature (8), the chunk length and type (4 + 4) and the width (4), so
  // the header breaks off before the height.
  header.resize(20);
  cases.push_back({"cut in the header", header, 10});
  auto crc = good;
  // Offset 29 is 8 bytes of signature, 4 of length, 4 of type and 13 of header data.
  crc[29] ^= 0xFF;  // the IHDR CRC
  cases.push_back({"IHDR crc", crc, 9});
  auto magic = good;
  magic[1] ^= 0xFF;
  cases.push_back({"signature", magic, 9});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeRgba(c.bytes, 20, 20);
    EXPECT_EQ(d.error, c.expected);
  }
}

// One decode fills two targets of different kinds: the first receives the colour table, the second
// the raw index of each pixel.
TEST(PngLoader, PaletteAndIndexTargetsInOnePass) {
  PngParams shape;
  shape.colorType = 3;
  shape.bitDepth = 4;
  shape.paletteEntries = 5;
  shape.width = 6;
  shape.height = 3;
  MemorySource src{lwfix::MakeTestPng(shape)};
  CPngLoader loader;
  loader.Init(wagtest::MemRead, wagtest::MemRewind, 0, 0, &src);
  // A four-bit index is at most 15, so a leftover 0xEE cannot pass for a decoded one.
  std::vector<u8> palette(5 * 4, 0), indices(6 * 3, 0xEE);
  ImageTarget t[2];
  t[0].kind = imgkind::Palette, t[0].bits = palette.data(), t[0].pitch = 4, t[0].bytesPerPixel = 4;
  // On a little-endian machine these masks put red in byte 0 and blue in byte 2 of an entry, which
  // is where the checks below look.
  t[0].mask[0] = 0xFF, t[0].mask[1] = 0xFF00, t[0].mask[2] = 0xFF0000;
  // Each index gets a whole byte here, although the stream packs two into one.
  t[1].kind = imgkind::Indexed, t[1].bits = indices.data(), t[1].pitch = 6, t[1].bytesPerPixel = 1;
  ASSERT_EQ(loader.Decode(t, 2, nullptr, nullptr), 0u);
  for (u32 i = 0; i < 5; ++i) {
    u8 rgb[3];
    lwfix::TestPaletteEntry(shape, i, rgb);
    EXPECT_EQ(palette[4 * i], rgb[0]);
    EXPECT_EQ(palette[4 * i + 2], rgb[2]);
    EXPECT_EQ(palette[4 * i + 3], 0);  // no alpha mask: the old byte stays
  }
  for (u32 y = 0; y < 3; ++y)
    for (u32 x = 0; x < 6; ++x) EXPECT_EQ(indices[y * 6 + x], lwfix::TestSample(shape, x, y, 0));
}

TEST(PngLoader, TargetRefusals) {
  PngParams shape;
  shape.colorType = 2;
  MemorySource src{lwfix::MakeTestPng(shape)};
  CPngLoader loader;
  loader.Init(wagtest::MemRead, wagtest::MemRewind, 0, 0, &src);
  std::vector<u8> buffer(16 * 8 * 4, 0x5A);
  ImageTarget t;
  // A truecolour picture has no indices to give, so the target is refused with 32 and its memory
  // stays as it was.
  t.kind = imgkind::Indexed, t.bits = buffer.data(), t.pitch = 16, t.bytesPerPixel = 1;
  EXPECT_EQ(loader.Decode(&t, 1, nullptr, nullptr), 32u);
  EXPECT_EQ(buffer, std::vector<u8>(16 * 8 * 4, 0x5A));

  ImageTarget wrong = RgbaTarget(buffer, 16);
  // The size field of the descriptor is checked before the source is touched, hence the read count
  // of 0.
  wrong.size = 60;
  src.reads = 0;
  EXPECT_EQ(loader.Decode(&wrong, 1, nullptr, nullptr), 22u);
  EXPECT_EQ(src.reads, 0u);

  ImageTarget reserved = RgbaTarget(buffer, 16);
  reserved.kind = imgkind::Reserved;
  EXPECT_EQ(loader.Decode(&reserved, 1, nullptr, nullptr), 38u);
}

TEST(PngLoader, CancelStopsWithinARow) {
  PngParams shape;
  shape.width = 4;
  shape.height = 10;
  MemorySource src{lwfix::MakeTestPng(shape)};
  CPngLoader loader;
  loader.Init(wagtest::MemRead, wagtest::MemRewind, 0, 0, &src);
  // Both rounds use the same loader, so a cancelled decode must leave it fit for another.
  for (int rows : {0, 3}) {
    std::vector<u8> buffer(4 * 10 * 4, 0);
    ImageTarget t = RgbaTarget(buffer, 4);
    // Four tests come before the first row, then one per row.
    struct Counter {
      int calls = 0;
      // The callback cancels on call stopAt + 1. For 3 rows stopAt is 7, so the eighth call, the
      // test before the fourth row, stops the decode with 3 * 16 = 48 bytes written.
      int stopAt;
    } counter{0, 4 + rows};
    auto cancel = [](void* user) {
      auto* c = static_cast<Counter*>(user);
      return ++c->calls > c->stopAt ? 1 : 0;
    };
    EXPECT_EQ(loader.Decode(&t, 1, cancel, &counter), 20u);
    const std::vector<u8> expected = lwfix::ExpectedRgba(shape);
    const size_t written = static_cast<size_t>(rows) * 16;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + written, expected.begin()));
    EXPECT_EQ(std::vector<u8>(buffer.begin() + written, buffer.end()), std::vector<u8>(buffer.size() - written, 0));
  }
}

TEST(PngLoader, StripsGoToTheirTargets) {
  PngParams shape;
  shape.width = 3;
  shape.height = 6;
  MemorySource src{lwfix::MakeTestPng(shape)};
  CPngLoader loader;
  loader.Init(wagtest::MemRead, wagtest::MemRewind, 0, 0, &src);
  std::vector<u8> a(3 * 2 * 4), c(3 * 2 * 4);
  // The empty middle target takes its strip without storing it: rows 2 and 3 are decoded and
  // dropped.
  ImageTarget t[3] = {RgbaTarget(a, 3), ImageTarget{}, RgbaTarget(c, 3)};
  // Six rows in strips of 4 make two strips, which does not fit three targets.
  EXPECT_EQ(loader.DecodeStrips(t, 3, 4, nullptr, nullptr), 4u);
  ASSERT_EQ(loader.DecodeStrips(t, 3, 2, nullptr, nullptr), 0u);
  const std::vector<u8> expected = lwfix::ExpectedRgba(shape);
  // A row is 3 * 4 = 12 bytes and a strip 24, so the first target holds bytes 0 to 23 and the last
  // one 48 to 71.
  EXPECT_EQ(a, std::vector<u8>(expected.begin(), expected.begin() + 24));
  EXPECT_EQ(c, std::vector<u8>(expected.begin() + 48, expected.end()));
}

TEST(PngLoader, HandleSources) {
  PngParams shape;
  shape.width = 5;
  const std::vector<u8> png = lwfix::MakeTestPng(shape);
  // Seven bytes of something else before the stream.
  std::vector<u8> file(7 + png.size(), 0x42);
  std::copy(png.begin(), png.end(), file.begin() + 7);
  const std::u16string path = wagtest::TempPath(u"at.bin");
  ASSERT_TRUE(wagtest::WriteTemp(path, file));
  plat::File f;
  ASSERT_TRUE(f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  // The stream begins at offset 7, and a rewind has to return there, not to the start of the file,
  // where the filler would be read as a signature. The handle still belongs to f, which must stay
  // open during the decode.
  PngHandleAt at{f.Get(), 7};
  CPngLoader loader;
  loader.Init(PngReadHandleAt, PngRewindHandleAt, 0, 0, &at);
  std::vector<u8> pixels;
  ASSERT_EQ(loader.DecodeToPixels(CollectPixel, &pixels), 0u);
  EXPECT_EQ(pixels, lwfix::ExpectedRgba(shape));
}

// ---- writer ----

namespace {

// Rows are packed without padding, so width is also the row stride in pixels.
struct Picture {
  u32 width;
  std::vector<u8> rgba;
};

// The pixel position is relative to the rectangle, so its left and top are added first. In a
// picture 12 wide, the first pixel of a rectangle at (2, 1) is number 1 * 12 + 2 = 14, at byte 56.
// Four samples are supplied whatever the colour type.
int PicturePixel(PngWriterPixel* px, void* user) {
  const auto* pic = static_cast<const Picture*>(user);
  const u8* p = &pic->rgba[((px->top + px->y) * pic->width + px->left + px->x) * 4];
  std::memcpy(px->samples, p, 4);
  return 0;
}

}  // namespace

TEST(PngWriter, RoundTripsEveryColourType) {
  PngParams shape;
  shape.width = 12;
  shape.height = 9;
  Picture pic{12, lwfix::ExpectedRgba(shape)};
  // Right and bottom are exclusive: the output is 8 by 7 pixels. An offset that is not zero shows
  // whether the writer passes the rectangle's origin on to the callback.
  const Rect rect{2, 1, 10, 8};
  // Type 3 is missing because the writer refuses palette output, as the next test checks.
  for (i32 type : {0, 2, 4, 6}) {
    wagtest::MemorySink sink;
    CPngWriter writer;
    ASSERT_EQ(writer.Init(wagtest::MemWrite, wagtest::MemFlush, 0, 0, &sink), 0u);
    ASSERT_EQ(writer.Encode(&rect, PicturePixel, &pic, type), 0u) << type;
    const Decoded d = DecodeRgba(sink.bytes, 8, 7);
    ASSERT_EQ(d.error, 0u);
    for (u32 y = 0; y < 7; ++y)
      for (u32 x = 0; x < 8; ++x) {
        const u8* want = &pic.rgba[((1 + y) * 12 + 2 + x) * 4];
        const u8* got = &d.pixels[(y * 8 + x) * 4];
        // Grey types keep the first sample; alpha comes from the second (grey+alpha) or fourth sample.
        const u8 r = want[0], g = (type & 2) ? want[1] : want[0], b = (type & 2) ? want[2] : want[0];
        const u8 a = type == 6 ? want[3] : type == 4 ? want[1] : 255;
        ASSERT_EQ(std::vector<u8>(got, got + 4), (std::vector<u8>{r, g, b, a})) << type << " " << x << "," << y;
      }
  }
}

TEST(PngWriter, Refusals) {
  wagtest::MemorySink sink;
  CPngWriter writer;
  Picture pic{1, {1, 2, 3, 4}};
  const Rect one{0, 0, 1, 1};
  EXPECT_EQ(writer.Encode(&one, PicturePixel, &pic, 6), 16u);
  EXPECT_EQ(writer.Init(wagtest::MemWrite, nullptr, 0, 0, &sink), 4u);
  ASSERT_EQ(writer.Init(wagtest::MemWrite, wagtest::MemFlush, 0, 0, &sink), 0u);
  // Left equals right, so the rectangle is empty although it has a height.
  const Rect flat{3, 0, 3, 5};
  EXPECT_EQ(writer.Encode(&flat, PicturePixel, &pic, 6), 17u);
  EXPECT_EQ(writer.Encode(&one, PicturePixel, &pic, 3), 8u);
  EXPECT_EQ(writer.Encode(nullptr, PicturePixel, &pic, 6), 4u);
  // Set last, because the sink must work up to here; the failed write comes back from Encode as
  // 18.
  sink.fail = true;
  EXPECT_EQ(writer.Encode(&one, PicturePixel, &pic, 6), 18u);
}
