/*
 * Builds image containers with the fixture writer, whole or damaged on purpose, and checks what
 * the loader makes of them. The usual path is a set description, BuildWag for the bytes, WriteWag
 * for a temporary file, then an open followed by reading records, copying stored streams or
 * decoding into caller buffers. Decoded pixels are compared with the fixture's expected RGBA
 * bytes, or with a reference packer for masked formats. Results are plain numbers where 0 is
 * success, and the tests fix the exact error for each failure. Image calls need an open container
 * first.
 */
#include "Lib/user/wag/Gaf004Loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WagTestSupport.h"
#include "lwfixture/lib/wag/WagCommand.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"

using namespace lwfix;

namespace {

// A test that keeps two loaders open passes a second name, so the later container is not written
// to the path the first loader still has open. A failed write is reported, but the path is
// returned all the same.
std::u16string WriteWag(const std::vector<u8>& bytes, const char16_t* name = u"set.wag") {
  const std::u16string path = wagtest::TempPath(name);
  EXPECT_TRUE(wagtest::WriteTemp(path, bytes));
  return path;
}

// The target points into the caller's vector, so the vector must outlive it and must not be
// resized in between. Rows are packed without padding, and size and kind keep the struct's own
// defaults.
Gaf004Target MakeTarget(std::vector<u8>& buffer, u32 width, u32 bpp, u32 r, u32 g, u32 b, u32 a, u32 flags = 0) {
  Gaf004Target t;
  t.bits = buffer.data();
  t.pitch = static_cast<i32>(width * bpp);
  t.bytesPerPixel = bpp;
  t.mask[0] = r, t.mask[1] = g, t.mask[2] = b, t.mask[3] = a;
  t.flags = flags;
  return t;
}

// The pixel formula, written out plainly as the reference.
u32 PackReference(const u8 v[4], const u32 mask[4], u32 bpp, u32 old) {
  // Bits that belong to no channel keep their old value, as the top byte of X8R8G8B8 does.
  u32 out = old & ~(mask[0] | mask[1] | mask[2] | mask[3]);
  for (int c = 0; c < 4; ++c) {
    // An empty mask has no lowest set bit, so the search below would never find one.
    if (!mask[c]) continue;
    int low = 0, high = 0;
    while (!(mask[c] >> low & 1)) ++low;
    for (int bit = 0; bit < 32; ++bit)
      if (mask[c] >> bit & 1) high = bit;
    const int width = high - low + 1;
    // Green in R5G6B5 has mask 0x07E0: low 5, high 10, width 6. The byte loses 8 - 6 = 2 bits and
    // moves up 5, so 255 becomes 63 << 5 = 0x07E0. A channel wider than 8 bits gets neither shift;
    // the byte is only cut by the mask, so under 0x3FF it stays as it is and under 0x3FF00000 it
    // gives 0.
    const int right = width <= 8 ? 8 - width : 0, left = width <= 8 ? low : 0;
    out |= ((static_cast<u32>(v[c]) >> right) << left) & mask[c];
  }
  // Four-byte pixels are handled apart because shifting a 32-bit value by 32 is undefined.
  return bpp == 4 ? out : out & ((1u << (8 * bpp)) - 1);
}

}  // namespace

// Image sets from the fixture writer decode to the exact pixels in every
// pixel format the device uses (and a few odd ones).
TEST(Gaf004Loader, DecodesTestSetsIntoEveryFormat) {
  const WagTestSet set = MakeWagTestSet(3, 13, 6, true);
  const std::u16string path = WriteWag(BuildWag(set.set));
  const struct {
    const char* name;
    u32 bpp;
    u32 mask[4];
  } formats[] = {
      {"A8R8G8B8", 4, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, {"X8R8G8B8", 4, {0xFF0000, 0xFF00, 0xFF, 0}},
      {"A8B8G8R8", 4, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}}, {"R8G8B8", 3, {0xFF0000, 0xFF00, 0xFF, 0}},
      {"R5G6B5", 2, {0xF800, 0x07E0, 0x001F, 0}},             {"X1R5G5B5", 2, {0x7C00, 0x03E0, 0x001F, 0}},
      {"A1R5G5B5", 2, {0x7C00, 0x03E0, 0x001F, 0x8000}},       {"A4R4G4B4", 2, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"A8", 1, {0, 0, 0, 0xFF}},                              {"L8 (red)", 1, {0xFF, 0, 0, 0}},
      {"A2R10G10B10", 4, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
  };
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFile(path.c_str(), nullptr, 0), 0u);
  ASSERT_EQ(loader.GetImageCount(), 3u);
  for (u32 image = 0; image < 3; ++image) {
    // Each picture is one pixel wider and higher than the one before, so the sizes are taken per
    // image.
    const u32 w = set.colour[image].width, h = set.colour[image].height;
    const std::vector<u8> rgba = ExpectedWagPixels(set, image);
    for (const auto& f : formats) {
      SCOPED_TRACE(testing::Message() << f.name << " image " << image);
      // The buffer starts with a pattern that is neither 0 nor 255, so a decoder that cleared or
      // set the bits outside the masks would be caught.
      std::vector<u8> buffer(static_cast<size_t>(w) * h * f.bpp, 0x96);
      Gaf004Target t = MakeTarget(buffer, w, f.bpp, f.mask[0], f.mask[1], f.mask[2], f.mask[3]);
      ASSERT_EQ(loader.DecodeImage(image, &t, 1, nullptr, nullptr), 0u);
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        u32 old = 0;
        for (u32 b = 0; b < f.bpp; ++b) old |= 0x96u << (8 * b);
        u8 v[4];
        std::memcpy(v, &rgba[4 * i], 4);
        u32 want = PackReference(v, f.mask, f.bpp, old);
        u32 got = 0;
        // Pixels are put together low byte first, which is how the loader stores them in all pixel
        // sizes, including the 3-byte one.
        for (u32 b = 0; b < f.bpp; ++b) got |= static_cast<u32>(buffer[i * f.bpp + b]) << (8 * b);
        ASSERT_EQ(got, want) << "pixel " << i;
      }
    }
  }
}

TEST(Gaf004Loader, InfoAndImageRecords) {
  WagTestSet set = MakeWagTestSet(2, 5, 4, true);
  set.set.productTag = "generic";
  const Point centre{-3, 7};
  // Replaces the colour chunk of image 0 with one that carries its own flags and a centre record,
  // while image 1 stays as the fixture made it.
  set.set.images[0].chunks[0] = WagColourChunk(MakeTestPng(set.colour[0]), 0x00100000, &centre);
  const std::u16string path = WriteWag(BuildWag(set.set));
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFile(path.c_str(), nullptr, 0), 0u);
  Gaf004Info info;
  ASSERT_EQ(loader.GetInfo(&info), 0u);
  EXPECT_EQ(info.version, 0x0101);
  EXPECT_EQ(info.imageCount, 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.product), "generic");
  // The caller states the size of the struct it passes, and a size that does not match is refused
  // with 22. The image record below follows the same rule.
  info.size = 79;
  EXPECT_EQ(loader.GetInfo(&info), 22u);

  Gaf004ImageRecord rec;
  ASSERT_EQ(loader.ReadImage(1, &rec), 0u);
  EXPECT_EQ(rec.index, 1u);
  EXPECT_EQ(rec.colour.width, 6u);
  EXPECT_EQ(rec.colour.height, 5u);
  EXPECT_EQ(rec.colour.colorType, 2u);
  EXPECT_EQ(rec.alpha.colorType, 0u);
  // The ordinals number the streams found in the record, and -1 marks a stream that is not there.
  EXPECT_EQ(rec.directory.colourOrdinal, 0);
  EXPECT_EQ(rec.directory.alphaOrdinal, 1);
  EXPECT_EQ(rec.directory.mosaicOrdinal, -1);
  ASSERT_EQ(loader.ReadImage(0, &rec), 0u);
  EXPECT_EQ(rec.colour.flags, 0x00100000u);
  // Image 0 has no alpha chunk, and its alpha part reads as zero even though the same record held
  // the alpha of image 1 just before.
  EXPECT_EQ(rec.alpha.width, 0u);
  EXPECT_EQ(loader.ReadImage(2, &rec), 34u);
  rec.size = 100;
  EXPECT_EQ(loader.ReadImage(0, &rec), 22u);

  // The centre record sits at the end of the colour content.
  rec = Gaf004ImageRecord{};
  // The record was set up anew above because the refused call left its size at 100.
  ASSERT_EQ(loader.ReadImage(0, &rec), 0u);
  const Gaf004Place colour = rec.directory.colour;
  // The place covers the whole chunk content, so its last kGaf004CentreRecordSize bytes are the
  // centre record.
  ASSERT_EQ(loader.SeekAbsolute(colour.position + colour.length - kGaf004CentreRecordSize), 0u);
  u8 raw[14];
  // The 14 bytes are a 4-byte tag, two 4-byte coordinates and a 2-byte checksum. A checksum run
  // over data followed by its own stored value comes to 0, so 0 here means the record is intact.
  u16 plainCrc = 0;
  ASSERT_EQ(loader.ReadSwapped(raw, 14, nullptr, &plainCrc), 0u);
  EXPECT_EQ(plainCrc, 0);
  EXPECT_EQ(std::memcmp(raw, "CNTR", 4), 0);
  i32 x, y;
  // The coordinates are copied out because the byte array gives no alignment for an i32. They are
  // signed, as the -3 shows.
  std::memcpy(&x, raw + 4, 4);
  std::memcpy(&y, raw + 8, 4);
  EXPECT_EQ(x, -3);
  EXPECT_EQ(y, 7);

  // A PNG with alpha marks the stream flags.
  PngParams rgba;
  rgba.colorType = 6;
  WagSet one;
  one.images.push_back(WagSimpleImage(MakeTestPng(rgba)));
  CGaf004Loader other;
  ASSERT_EQ(other.OpenFile(WriteWag(BuildWag(one), u"rgba.wag").c_str(), nullptr, 0), 0u);
  ASSERT_EQ(other.ReadImage(0, &rec), 0u);
  EXPECT_EQ(rec.colour.flags, kGaf004FlagHasAlpha);
  // The record's length counts the PNG bytes alone, while the directory's length also counts the
  // stream header in front of them.
  EXPECT_EQ(rec.colour.length + kGaf004StreamHeaderSize, rec.directory.colour.length);
}

TEST(Gaf004Loader, ChunkOrdinalsNamesAndCopies) {
  PngParams colour, alpha;
  colour.colorType = 2;
  alpha.colorType = 0;
  alpha.seed = 9;
  const std::vector<u8> colourPng = MakeTestPng(colour), alphaPng = MakeTestPng(alpha);
  const std::vector<u8> mosaic = {'M', 'O', 'Z', '0', 1, 2, 3};
  WagImage image;
  // The order matters: names stand before the streams, and a second colour chunk and an unknown
  // tag lie between the alpha and the mosaic, so the loader must step over both.
  image.chunks = {WagNameChunk("colour.png"), WagColourChunk(colourPng),  WagNameChunk("\x83\x41lpha.png"),
                  WagAlphaChunk(alphaPng),    WagColourChunk(alphaPng),   WagRawChunk(WagTag("XTRA"), {1, 2, 3}),
                  WagNameChunk("third"),      WagNameChunk("fourth"),     WagMosaicChunk(mosaic)};
  WagSet set;
  set.images.push_back(image);
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFile(WriteWag(BuildWag(set)).c_str(), nullptr, 0), 0u);
  Gaf004ImageRecord rec;
  ASSERT_EQ(loader.ReadImage(0, &rec), 0u);
  // Ordinals count the streams taken, not the chunks. Counted from 0, the colour is chunk 1, the
  // alpha chunk 3 and the mosaic chunk 8, yet they get 0, 1 and 2.
  EXPECT_EQ(rec.directory.colourOrdinal, 0);
  EXPECT_EQ(rec.directory.alphaOrdinal, 1);
  EXPECT_EQ(rec.directory.mosaicOrdinal, 2);
  // Four name chunks are written but three are counted, so index 3 below is out of range and gives
  // 24.
  EXPECT_EQ(rec.directory.nameCount, 3u);
  EXPECT_EQ(rec.colour.colorType, 2u);  // the second IMGD is skipped

  char name[260] = {};
  ASSERT_EQ(loader.ReadSourceName(0, 1, name, sizeof name), 0u);
  // The name comes back byte for byte, including bytes outside ASCII; no text conversion takes
  // place.
  EXPECT_STREQ(name, "\x83\x41lpha.png");
  EXPECT_EQ(loader.ReadSourceName(0, 3, name, sizeof name), 24u);
  EXPECT_EQ(loader.ReadSourceName(0, 2, name, 5), 12u);  // "third" needs 6 bytes
  EXPECT_EQ(loader.ReadSourceName(0, 0, nullptr, 10), 4u);

  std::vector<u8> buffer(colourPng.size());
  ASSERT_EQ(loader.ReadColourStream(0, buffer.data(), static_cast<u32>(buffer.size())), 0u);
  EXPECT_EQ(buffer, colourPng);
  // A buffer one byte short is refused with 12 rather than filled in part.
  EXPECT_EQ(loader.ReadColourStream(0, buffer.data(), static_cast<u32>(buffer.size() - 1)), 12u);
  buffer.assign(alphaPng.size(), 0);
  ASSERT_EQ(loader.ReadAlphaStream(0, buffer.data(), static_cast<u32>(buffer.size())), 0u);
  EXPECT_EQ(buffer, alphaPng);
  buffer.assign(mosaic.size(), 0);
  ASSERT_EQ(loader.ReadMosaicData(0, buffer.data(), static_cast<u32>(buffer.size())), 0u);
  EXPECT_EQ(buffer, mosaic);
  // An image index past the end gives 24 here, whereas ReadImage answers 34 for the same mistake.
  EXPECT_EQ(loader.ReadMosaicData(1, buffer.data(), 7), 24u);

  // A broken name CRC is refused when the name is read.
  WagSet broken;
  broken.images.push_back(WagSimpleImage(colourPng));
  broken.images[0].chunks.push_back(WagNameChunk("x", true));
  CGaf004Loader other;
  ASSERT_EQ(other.OpenFile(WriteWag(BuildWag(broken), u"name.wag").c_str(), nullptr, 0), 0u);
  // The open does not look at name checksums, so the damage shows only here.
  EXPECT_EQ(other.ReadSourceName(0, 0, name, sizeof name), 9u);
  // The image exists but has no mosaic chunk, which gives 34 and not the 24 of a bad index.
  EXPECT_EQ(other.ReadMosaicData(0, buffer.data(), 7), 34u);
}

TEST(Gaf004Loader, EmptyContainerAndClosedReader) {
  CGaf004Loader loader;
  Gaf004ImageRecord rec;
  EXPECT_EQ(loader.ReadImage(0, &rec), 23u);
  // The count is 0 both for a closed loader and for an open but empty set. ReadImage tells them
  // apart: 23 when closed, 34 when the index is out of range.
  EXPECT_EQ(loader.GetImageCount(), 0u);
  WagSet empty;
  ASSERT_EQ(loader.OpenFile(WriteWag(BuildWag(empty)).c_str(), nullptr, 0), 0u);
  EXPECT_EQ(loader.GetImageCount(), 0u);
  EXPECT_EQ(loader.ReadImage(0, &rec), 34u);
  EXPECT_EQ(loader.SetKey(nullptr, 0), 4u);
  const u8 key[2] = {1, 0};
  // The key is accepted while a container is open; a null key was refused with 4 just before.
  EXPECT_EQ(loader.SetKey(key, 2), 0u);
  loader.Close();
  EXPECT_EQ(loader.ReadImage(0, &rec), 23u);
  EXPECT_EQ(loader.OpenFile(wagtest::TempPath(u"missing.wag").c_str(), nullptr, 0), 41u);
}

TEST(Gaf004Loader, ContainerInsideALargerFile) {
  const WagTestSet set = MakeWagTestSet(2, 4, 3, true);
  std::vector<u8> file(33, 0xEE);
  const std::vector<u8> wag = BuildWag(set.set);
  file.insert(file.end(), wag.begin(), wag.end());
  file.insert(file.end(), 20, 0xEE);
  const std::u16string path = WriteWag(file);
  plat::File f;
  ASSERT_TRUE(f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  // The container is taken to begin at the handle's current position, so the pointer has to be
  // moved past the 33 filler bytes before the open.
  ASSERT_TRUE(plat::SetFilePointer(f.Get(), 33, plat::kSeekBegin, nullptr));
  CGaf004Loader loader;
  EXPECT_EQ(loader.OpenFromHandle(plat::kInvalidFile, nullptr, 0), 5u);
  ASSERT_EQ(loader.OpenFromHandle(f.Get(), nullptr, 0), 0u);
  EXPECT_EQ(loader.ContainerStart(), 33u);
  std::vector<u8> buffer(5 * 4 * 4);
  // With red in the lowest byte and alpha in the highest, the buffer holds R, G, B, A in memory
  // order and can be compared directly with the expected bytes. Later tests use these masks for
  // the same reason.
  Gaf004Target t = MakeTarget(buffer, 5, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  ASSERT_EQ(loader.DecodeImage(1, &t, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(buffer, ExpectedWagPixels(set, 1));
  loader.Close();
  // The handle stays the caller's.
  EXPECT_TRUE(plat::SetFilePointer(f.Get(), 0, plat::kSeekBegin, nullptr));
}

TEST(Gaf004Loader, TwoPassTargets) {
  const WagTestSet set = MakeWagTestSet(2, 6, 4, true);  // image 1 has an alpha stream
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFile(WriteWag(BuildWag(set.set)).c_str(), nullptr, 0), 0u);
  const std::vector<u8> expected = ExpectedWagPixels(set, 1);
  // Image 1 is one larger each way than the 6 x 4 base, hence 7 x 5.
  const u32 pixels = 7 * 5;
  std::vector<u8> colourOnly(pixels * 4, 0), alphaMap(pixels, 0);
  // Both targets are filled by one call. The colour-only flag keeps the alpha stream out of the
  // first, and the second has only an alpha mask, so it takes nothing else.
  Gaf004Target t[2] = {MakeTarget(colourOnly, 7, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, kGaf004TargetColourOnly),
                       MakeTarget(alphaMap, 7, 1, 0, 0, 0, 0xFF)};
  ASSERT_EQ(loader.DecodeImage(1, t, 2, nullptr, nullptr), 0u);
  for (u32 i = 0; i < pixels; ++i) {
    EXPECT_EQ(colourOnly[4 * i + 3], 255) << i;  // never receives the alpha stream
    EXPECT_EQ(alphaMap[i], expected[4 * i + 3]) << i;
  }
  // Without an alpha chunk an alpha-only target takes the colour pass: 255.
  std::vector<u8> alpha0(6 * 4, 0);
  // Image 0 keeps the base size of 6 x 4, which makes 24 pixels of one byte each.
  Gaf004Target a0 = MakeTarget(alpha0, 6, 1, 0, 0, 0, 0xFF);
  ASSERT_EQ(loader.DecodeImage(0, &a0, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(alpha0, std::vector<u8>(24, 255));

  // A cancel before the alpha pass leaves the colour written.
  struct Counter {
    int calls = 0;
  } counter;
  // The callback asks for a stop on its 15th call. The picture has 5 rows, so its PNG part makes 4
  // + 5 + 1 = 10 calls and the colour pass 14 in all, which leaves the 15th as the first one after
  // it. Any change to where the loader asks shifts this number.
  auto cancel = [](void* user) {
    // Tests before and inside the colour pass: 2 + 2 + PNG's (4 + rows + 1 = 10).
    return ++static_cast<Counter*>(user)->calls > 14 ? 1 : 0;
  };
  std::vector<u8> both(pixels * 4, 0);
  Gaf004Target b = MakeTarget(both, 7, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  EXPECT_EQ(loader.DecodeImage(1, &b, 1, cancel, &counter), 20u);
  for (u32 i = 0; i < pixels; ++i) {
    EXPECT_EQ(both[4 * i], expected[4 * i]);
    // The colour stream has no alpha of its own, so the colour pass writes 255, and the cancel
    // keeps the real alpha from replacing it.
    EXPECT_EQ(both[4 * i + 3], 255);
  }

  Gaf004Target wrong = b;
  // DecodeImage does not take the byte-order kinds tested below; they belong to DecodeImagePixels.
  wrong.kind = gafkind::Rgba32Bytes;
  EXPECT_EQ(loader.DecodeImage(1, &wrong, 1, nullptr, nullptr), 4u);
  wrong = b;
  // A target with the wrong struct size is refused with 22, as the info and image records are.
  wrong.size = 52;
  EXPECT_EQ(loader.DecodeImage(1, &wrong, 1, nullptr, nullptr), 22u);
}

TEST(Gaf004Loader, PixelDecodeKinds) {
  PngParams shape;
  shape.colorType = 6;
  shape.width = 3;
  shape.height = 2;
  WagSet set;
  set.images.push_back(WagSimpleImage(MakeTestPng(shape)));
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFile(WriteWag(BuildWag(set)).c_str(), nullptr, 0), 0u);
  const std::vector<u8> rgba = ExpectedRgba(shape);
  // The second buffer is prefilled so that the fourth byte of each pixel, which its kind must
  // leave alone, can be recognised.
  std::vector<u8> k0(24), k1(24, 0x77), k2(18), k3(12), k5(6), k6(6), k7(18);
  // For the byte kinds the mask fields are byte offsets within the pixel, not bit masks: 2, 1, 0,
  // 3 puts blue first and alpha last. The 16-bit and direct kinds use real bit masks, and the
  // one-byte kinds pass zeros.
  Gaf004Target t[7] = {
      MakeTarget(k0, 3, 4, 2, 1, 0, 3), MakeTarget(k1, 3, 4, 0, 1, 2, 0), MakeTarget(k2, 3, 3, 2, 1, 0, 0),
      MakeTarget(k3, 3, 2, 0xF00, 0xF0, 0xF, 0xF000), MakeTarget(k5, 3, 1, 0, 0, 0, 0), MakeTarget(k6, 3, 1, 0, 0, 0, 0),
      MakeTarget(k7, 3, 3, 0xFF, 0xFF00, 0xFF0000, 0)};
  const u32 kinds[7] = {gafkind::Rgba32Bytes, gafkind::Rgb32Bytes, gafkind::Rgb24Bytes, gafkind::Masked16Alpha,
                        gafkind::Luma8,       gafkind::Alpha8,     gafkind::Direct};
  for (int i = 0; i < 7; ++i) t[i].kind = kinds[i];
  std::vector<u32> rows;
  auto row = [](u32 y, u32 height, void* user) {
    // Row number and height are packed into one number: rows 0 and 1 of a picture 2 high give 2
    // and 102. The list checked below also shows that the callback runs once per row, not once per
    // target.
    static_cast<std::vector<u32>*>(user)->push_back(y * 100 + height);
    return 0;
  };
  ASSERT_EQ(loader.DecodeImagePixels(0, t, 7, row, &rows), 0u);
  EXPECT_EQ(rows, (std::vector<u32>{2, 102}));
  for (u32 i = 0; i < 6; ++i) {
    const u8* p = &rgba[4 * i];
    EXPECT_EQ(std::vector<u8>(&k0[4 * i], &k0[4 * i + 4]), (std::vector<u8>{p[2], p[1], p[0], p[3]}));
    EXPECT_EQ(std::vector<u8>(&k1[4 * i], &k1[4 * i + 4]), (std::vector<u8>{p[0], p[1], p[2], 0x77}));
    EXPECT_EQ(std::vector<u8>(&k2[3 * i], &k2[3 * i + 3]), (std::vector<u8>{p[2], p[1], p[0]}));
    // Each channel keeps its upper four bits, with alpha on top, then red, green and blue. Red
    // 0xAB, for example, adds 0xA00. The two bytes are joined low byte first.
    EXPECT_EQ(k3[2 * i] | (k3[2 * i + 1] << 8), ((p[3] >> 4) << 12) | ((p[0] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[2] >> 4));
    EXPECT_EQ(k5[i], LumaFromRgb(p[0], p[1], p[2]));
    EXPECT_EQ(k6[i], p[3]);
    EXPECT_EQ(std::vector<u8>(&k7[3 * i], &k7[3 * i + 3]), (std::vector<u8>{p[0], p[1], p[2]}));
  }
  // White has to stay at 255, so the weights must add up to the full range without loss or
  // overflow.
  EXPECT_EQ(LumaFromRgb(255, 255, 255), 255);

  Gaf004Target bad = t[0];
  // Offset 4 lies outside a 4-byte pixel, just as offset 3 lies outside the 3-byte pixel below.
  // Both must be refused before anything is written through them.
  bad.mask[0] = 4;
  EXPECT_EQ(loader.DecodeImagePixels(0, &bad, 1, row, &rows), 5u);
  bad = t[2];
  bad.mask[2] = 3;
  EXPECT_EQ(loader.DecodeImagePixels(0, &bad, 1, row, &rows), 5u);
  bad = t[0];
  EXPECT_EQ(loader.DecodeImagePixels(0, &bad, 1, nullptr, nullptr), 5u);  // only kind 7 without a row callback
  // These three kinds get 38, an answer of their own, while 11 is refused with 5 like any other
  // bad argument.
  for (u32 kind : {8u, 9u, 10u}) {
    bad.kind = kind;
    EXPECT_EQ(loader.DecodeImagePixels(0, &bad, 1, row, &rows), 38u);
  }
  bad.kind = 11;
  EXPECT_EQ(loader.DecodeImagePixels(0, &bad, 1, row, &rows), 5u);
  EXPECT_EQ(loader.DecodeImagePixels(1, t, 1, row, &rows), 24u);
}

TEST(Gaf004Loader, FindNextChunk) {
  PngParams shape;
  WagImage image = WagSimpleImage(MakeTestPng(shape));
  image.chunks.insert(image.chunks.begin(), WagRawChunk(WagTag("AAAA"), {1}));
  image.chunks.push_back(WagRawChunk(WagTag("BBBB"), {}));
  WagSet set;
  set.images.push_back(image);
  WagLayout layout;
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFile(WriteWag(BuildWag(set, &layout)).c_str(), nullptr, 0), 0u);
  u32 budget = 5;
  u64 where = 0;
  ASSERT_EQ(loader.SeekAbsolute(layout.chunkOffsets[0][0]), 0u);
  // Each chunk passed over costs one from the budget, and the chunk found costs nothing: AAAA and
  // the picture chunk take it from 5 to 3.
  ASSERT_EQ(loader.FindNextChunk(WagTag("BBBB"), &budget, &where), 0u);
  EXPECT_EQ(where, layout.chunkOffsets[0][2]);
  EXPECT_EQ(budget, 3u);
  budget = 1;
  // The search moves the read position, so the second one has to seek back to the first chunk. Its
  // budget of 1 is used up before BBBB is reached, which gives 30.
  ASSERT_EQ(loader.SeekAbsolute(layout.chunkOffsets[0][0]), 0u);
  EXPECT_EQ(loader.FindNextChunk(WagTag("BBBB"), &budget, &where), 30u);
  EXPECT_EQ(loader.FindNextChunk(WagTag("BBBB"), nullptr, &where), 5u);
}

// Every malformed container is refused with its error, never a crash.
// A set inside a larger file (an archive's entry) is as long as its window:
// whole, every picture decodes; cut in half with other bytes after it (the
// next entry), its table names pictures past its own end and the set is
// refused as broken (7), though the file goes on. A read the system refuses
// stays a failed read (10).
TEST(Gaf004Loader, ContainerWindowEndsWhereItsEntryEnds) {
  const WagTestSet set = MakeWagTestSet(4, 6, 5, true);
  WagLayout layout;
  const std::vector<u8> wag = BuildWag(set.set, &layout);
  const std::vector<u8> next = BuildWag(MakeWagTestSet(3, 4, 3, false).set);
  const u64 half = wag.size() / 2;
  // These two checks guard the test itself: the last record's 10-byte header must lie inside the
  // whole set but beyond the cut. Otherwise the halved window would not lose a picture that the
  // table names.
  ASSERT_LT(layout.recordOffsets.back() + 10, wag.size());
  ASSERT_GT(layout.recordOffsets.back(), half);
  struct Case {
    const char* name;
    u64 length;  // of the window over the set's bytes
    u32 atOpen;
  };
  for (const Case& c : {Case{"whole", wag.size(), 0}, Case{"cut in half", half, 7}}) {
    SCOPED_TRACE(c.name);
    std::vector<u8> file(17, 0xEE);
    file.insert(file.end(), wag.begin(), wag.begin() + static_cast<std::ptrdiff_t>(c.length));
    // A second set follows directly, so a read past the window would find real bytes and succeed
    // instead of failing at the end of the file.
    file.insert(file.end(), next.begin(), next.end());
    const std::u16string path = WriteWag(file);
    plat::File f;
    ASSERT_TRUE(f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    ASSERT_TRUE(plat::SetFilePointer(f.Get(), 17, plat::kSeekBegin, nullptr));
    CGaf004Loader loader;
    ASSERT_EQ(loader.OpenWindow(f.Get(), c.length), c.atOpen);
    if (c.atOpen) {
      EXPECT_EQ(loader.GetImageCount(), 0u);
      // Up to the file's end the cut set's table still lies in the file,
      // which is what a window keeps it from.
      ASSERT_TRUE(plat::SetFilePointer(f.Get(), 17, plat::kSeekBegin, nullptr));
      // Without a window the limit is the end of the file, and the same table now passes at the
      // open. The pointer had to be put back first because each open starts from the current
      // position.
      EXPECT_EQ(loader.OpenFromHandle(f.Get(), nullptr, 0), 0u);
      continue;
    }
    // The end is a position in the file, not a length, so it includes the 17 bytes in front.
    EXPECT_EQ(loader.ContainerEnd(), 17 + wag.size());
    for (u32 i = 0; i < 4; ++i) {
      std::vector<u8> buffer((6 + i) * (5 + i) * 4);
      Gaf004Target t = MakeTarget(buffer, 6 + i, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
      ASSERT_EQ(loader.DecodeImage(i, &t, 1, nullptr, nullptr), 0u);
      EXPECT_EQ(buffer, ExpectedWagPixels(set, i));
    }
  }
  // A handle that may not be read from: the system refuses the read.
  plat::File w;
  // The handle is valid but opened for writing only, so the failure comes from the read itself and
  // not from the handle check, which would give 5.
  ASSERT_TRUE(w.Open(WriteWag(wag), plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::OpenExisting));
  CGaf004Loader loader;
  EXPECT_EQ(loader.OpenFromHandle(w.Get(), nullptr, 0), 10u);
}

TEST(Gaf004Loader, MalformedContainers) {
  // Image 1 is 6 x 5 and has a colour chunk at index 0 and an alpha chunk at index 1. The record
  // cases damage this image only, so image 0 can show that the rest of the set still works.
  const WagTestSet base = MakeWagTestSet(2, 5, 4, true);
  const std::vector<u8> colourPng = MakeTestPng(base.colour[0]);
  WagLayout layout;
  const std::vector<u8> good = BuildWag(base.set, &layout);

  struct Case {
    const char* name;
    std::vector<u8> bytes;
    u32 atOpen;   // expected of the open
    u32 atRead;   // expected of ReadImage(1) when the open succeeds
    u32 atDecode; // expected of DecodeImage(1)
  };
  std::vector<Case> cases;
  // Edits a copy of the description and builds it anew, so the bytes around the damaged field stay
  // consistent and the loader gets as far as that field.
  auto withSet = [&](const char* name, auto edit, u32 atOpen, u32 atRead, u32 atDecode) {
    WagSet s = base.set;
    edit(s);
    cases.push_back({name, BuildWag(s), atOpen, atRead, atDecode});
  };
  // Edits the finished bytes instead, for damage that the writer has no field for, such as a file
  // cut short.
  auto withBytes = [&](const char* name, auto edit, u32 atOpen, u32 atRead, u32 atDecode) {
    std::vector<u8> b = good;
    edit(b);
    cases.push_back({name, b, atOpen, atRead, atDecode});
  };
  withBytes("bad magic", [](auto& b) { b[0] = 'J'; }, 7, 0, 0);
  withSet("version 0x0100", [](WagSet& s) { s.version = 0x0100; }, 26, 0, 0);
  withSet("header crc", [](WagSet& s) { s.breakHeaderCrc = true; }, 7, 0, 0);
  withBytes("offset bit", [](auto& b) { b[75] ^= 0x01; }, 7, 0, 0);
  // A container that ends before what it states is broken (7), as any
  // length that cannot be; a read the system refuses is a failed read (10).
  withBytes("cut in header", [](auto& b) { b.resize(40); }, 7, 0, 0);
  // With 32-bit offsets, 0x40000000 entries need 2^32 bytes, which a 32-bit product would turn
  // into 0. The table size has to be worked out in a wider type to be seen as too large.
  withSet("count past the table", [](WagSet& s) { s.imageCountField = 0x40000000; }, 7, 0, 0);
  withSet("count overflowing 32 bits", [](WagSet& s) { s.imageCountField = 0xFFFFFFFF; }, 7, 0, 0);
  // A table that names a picture past the end refuses the whole set.
  withSet("offset past the end", [](WagSet& s) { s.offsetOverrides = {std::nullopt, 0xFFFFFF00u}; }, 7, 0, 0);
  // From here on most of the damage lies inside the record of image 1, so the open succeeds and
  // the error shows when that image is read. A wrong tag or checksum gives 9; a length or count
  // that leads past the end gives 7.
  withSet("record tag", [](WagSet& s) { s.images[1].recordTag = WagTag("DATB"); }, 0, 9, 9);
  withSet("record crc", [](WagSet& s) { s.images[1].breakCrc = true; }, 0, 9, 9);
  withSet("record count too large", [](WagSet& s) { s.images[1].chunkCountField = 0x80000001u; }, 0, 9, 9);
  // The image has two chunks and is the last one, so the search for a third runs into the end of
  // the container.
  withSet("record count past the chunks", [](WagSet& s) { s.images[1].chunkCountField = 3; }, 0, 7, 7);
  withSet("chunk crc", [](WagSet& s) { s.images[1].chunks[1].breakCrc = true; }, 0, 9, 9);
  withSet("chunk length over 2^31", [](WagSet& s) { s.images[1].chunks[0].lengthField = 0x80000001u; }, 0, 7, 7);
  withSet("chunk length past the file", [](WagSet& s) { s.images[1].chunks[1].lengthField = 0x7FFFFFFFu; }, 0, 7, 7);
  // Five bytes are too few for the header that stands in front of a stream.
  withSet("IMGD of 5 bytes", [](WagSet& s) { s.images[1].chunks[0] = WagRawChunk(WagTag("IMGD"), {1, 2, 3, 4, 5}); }, 0, 9, 9);
  withSet("flags bit 0", [&](WagSet& s) { s.images[1].chunks[0] = WagColourChunk(colourPng, 1); }, 0, 9, 9);
  withSet("flags encoding", [&](WagSet& s) { s.images[1].chunks[0] = WagColourChunk(colourPng, 0x10000); }, 0, 31, 31);
  withSet("flags crc",
          [&](WagSet& s) { s.images[1].chunks[0] = WagRawChunk(WagTag("IMGD"), WagStoredStream(colourPng, 0, nullptr, true)); },
          0, 9, 9);
  // The chunk is consistent in itself and the PNG header is whole, so reading the record succeeds.
  // The closing PNG chunk takes 12 bytes, so cutting 30 also reaches into the one before it, and
  // only decoding notices.
  withSet("png cut inside the chunk",
          [&](WagSet& s) {
            auto png = colourPng;
            png.resize(png.size() - 30);
            s.images[1].chunks[0] = WagColourChunk(png);
          },
          0, 0, 7);
  // Reading the record takes the picture's size and colour type from the PNG header, so this one
  // fails before any decoding.
  withSet("not a png",
          [&](WagSet& s) { s.images[1].chunks[0] = WagColourChunk(std::vector<u8>(40, 'q')); }, 0, 9, 9);
  // A file cut short is broken where the walk over the chunks meets its
  // end; one cut inside a record the table names is refused at the open.
  withBytes("cut in the last image", [&](auto& b) { b.resize(b.size() - 20); }, 0, 7, 7);
  // The cut leaves the 10-byte record header and 4 bytes of the first chunk's header. The record
  // is whole, so the open passes; in the next case only 6 bytes of the record are left and the
  // open refuses the set.
  withBytes("cut in a chunk header", [&](auto& b) { b.resize(layout.recordOffsets[1] + 10 + 4); }, 0, 7, 7);
  withBytes("cut in the record header", [&](auto& b) { b.resize(layout.recordOffsets[1] + 6); }, 7, 0, 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGaf004Loader loader;
    const u32 open = loader.OpenFile(WriteWag(c.bytes).c_str(), nullptr, 0);
    EXPECT_EQ(open, c.atOpen);
    // After a refused open the loader must report no images, and there is nothing further to read.
    if (open) {
      EXPECT_EQ(loader.GetImageCount(), 0u);
      continue;
    }
    Gaf004ImageRecord rec;
    EXPECT_EQ(loader.ReadImage(1, &rec), c.atRead);
    std::vector<u8> buffer(6 * 5 * 4);
    Gaf004Target t = MakeTarget(buffer, 6, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    EXPECT_EQ(loader.DecodeImage(1, &t, 1, nullptr, nullptr), c.atDecode);
    // The other image stays readable.
    EXPECT_EQ(loader.ReadImage(0, &rec), 0u);
  }
}

TEST(Gaf004Loader, ReadsWhatTheFixtureCommandWrites) {
  const std::u16string path = wagtest::TempPath(u"cmd.wag");
  // Missing arguments, or a second one that is not a number, end with status 2.
  EXPECT_EQ(RunWagCommand({}), 2);
  EXPECT_EQ(RunWagCommand({plat::Utf16ToUtf8(path), "x"}), 2);
  // The arguments after the path are the image count, width, height, alpha switch and seed. They
  // must match the MakeWagTestSet call below, which rebuilds the same set in memory to get the
  // expected pixels.
  ASSERT_EQ(RunWagCommand({plat::Utf16ToUtf8(path), "2", "9", "5", "1", "3"}), 0);
  CGaf004Loader loader;
  ASSERT_EQ(loader.OpenFile(path.c_str(), nullptr, 0), 0u);
  ASSERT_EQ(loader.GetImageCount(), 2u);
  const WagTestSet set = MakeWagTestSet(2, 9, 5, true, 3);
  // Image 1 is one larger each way than the 9 x 5 given to the command, so it needs 10 x 6 pixels.
  std::vector<u8> buffer(10 * 6 * 4);
  Gaf004Target t = MakeTarget(buffer, 10, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  ASSERT_EQ(loader.DecodeImage(1, &t, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(buffer, ExpectedWagPixels(set, 1));
}
