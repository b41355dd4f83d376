/*
 * Exercises the PNG image class and the codec factory on pictures kept in a temp folder. The first
 * test reads a picture through row and data hooks, then writes it back with rectangles that cover
 * it, miss it or cut out a quarter, comparing pixels with the fixture's expansion. The second goes
 * through refused calls and failing reads and writes and looks at the image that is left. The last
 * checks version and pointer errors and pairs created objects with their delete functions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Lib/user/wag/CodecFactory.h"
#include "Lib/user/wag/Png.h"
#include "WagTestSupport.h"
#include "lwfixture/lib/wag/TestPictures.h"

using lwfix::PngParams;

TEST(Png, ReadsAndWritesWholeAndPart) {
  PngParams shape;
  shape.colorType = 4;
  shape.width = 4;
  shape.height = 4;
  const std::u16string src = wagtest::TempPath(u"src.png");
  ASSERT_TRUE(wagtest::WriteTemp(src, lwfix::MakeTestPng(shape)));
  CPng png;
  std::vector<u32> rows;
  // Packs both arguments into one number, so row 2 of a picture 4 high is recorded as 2 * 10 + 4 =
  // 24 and the vector shows the order of calls too.
  auto row = [](u32 y, u32 h, void* user) {
    static_cast<std::vector<u32>*>(user)->push_back(y * 10 + h);
    return 0;
  };
  struct Hook {
    u32 bytes = 0;
    u32 lastOffset = 0;
  } hook;
  auto onData = [](u8*, u32 length, u32 offset, void* user) {
    auto* h = static_cast<Hook*>(user);
    h->lastOffset = offset;
    h->bytes += length;
  };
  ASSERT_EQ(png.ReadFromFile(src.c_str(), row, &rows, onData, &hook), 0u);
  EXPECT_EQ(png.GetPixelMode(), pngmode::GrayAlpha);
  EXPECT_EQ(rows, (std::vector<u32>{4, 14, 24, 34}));
  EXPECT_GT(hook.bytes, 0u);
  const std::vector<u8> expected = lwfix::ExpectedRgba(shape);
  // 64 bytes are 4 x 4 pixels at 4 bytes each: the buffer is RGBA even though the file holds grey
  // with alpha.
  EXPECT_EQ(std::vector<u8>(png.GetBits(), png.GetBits() + 64), expected);

  // Written back as grey with alpha, the alpha survives; the rectangle is clipped.
  const std::u16string out = wagtest::TempPath(u"out.png");
  const Rect big{-5, -5, 10, 10};
  ASSERT_EQ(png.WriteToFile(out.c_str(), &big, nullptr, nullptr, nullptr, nullptr), 0u);
  CPng back;
  ASSERT_EQ(back.ReadFromFile(out.c_str(), nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(back.GetWidth(), 4u);
  EXPECT_EQ(std::vector<u8>(back.GetBits(), back.GetBits() + 64), expected);

  // Right and bottom edges are exclusive, so a left edge of 4 on a picture 4 wide leaves no
  // columns after clipping.
  const Rect outside{4, 0, 8, 4};
  EXPECT_EQ(png.WriteToFile(out.c_str(), &outside, nullptr, nullptr, nullptr, nullptr), 17u);
  EXPECT_EQ(png.GetWidth(), 4u);
  // Starts at -1 so that a size query that fails cannot pass for an empty file. The expected 0
  // shows that the refused write still emptied the picture written there before.
  i64 size = -1;
  {
    plat::File f;
    ASSERT_TRUE(f.Open(out, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
    plat::GetFileSize(f.Get(), &size);
  }
  EXPECT_EQ(size, 0);

  const std::u16string part = wagtest::TempPath(u"part.png");
  const Rect quarter{2, 2, 4, 4};
  ASSERT_EQ(CopyPngFileRect(part.c_str(), src.c_str(), &quarter), 0u);
  CPng q;
  ASSERT_EQ(q.ReadFromFile(part.c_str(), nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(q.GetWidth(), 2u);
  // Pixel (0, 0) of the part is pixel (2, 2) of the source: (2 * 4 + 2) * 4 = byte 40, its red
  // value.
  EXPECT_EQ(q.GetBits()[0], expected[(2 * 4 + 2) * 4]);
}

TEST(Png, ObjectRules) {
  CPng png;
  // A refused mode is reported and the object stays on Rgba.
  EXPECT_EQ(png.SetPixelMode(4), 4u);
  EXPECT_EQ(png.GetPixelMode(), pngmode::Rgba);
  EXPECT_EQ(png.WriteToFile(wagtest::TempPath(u"x.png").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 19u);
  EXPECT_EQ(png.CreateImage(0, 5), 4u);
  EXPECT_EQ(png.CreateImage(1000000, 1000000), 2u);  // refused before any allocation
  ASSERT_EQ(png.CreateImage(1, 1), 0u);
  png.GetBits()[0] = 1, png.GetBits()[1] = 2, png.GetBits()[2] = 3, png.GetBits()[3] = 4;
  EXPECT_EQ(png.ReadFromFile(wagtest::TempPath(u"missing.png").c_str(), nullptr, nullptr, nullptr, nullptr), 6u);

  // A hook that changes written bytes changes the file; a failing write keeps the image.
  ASSERT_EQ(png.CreateImage(1, 1), 0u);
  const std::u16string path = wagtest::TempPath(u"hooked.png");
  auto breakSignature = [](u8* bytes, u32, u32 offset, void*) {
    // Byte 1 of a PNG signature is 'P'. Without the offset test, byte 1 of later pieces would
    // change as well.
    if (offset == 0) bytes[1] = 'X';
  };
  ASSERT_EQ(png.WriteToFile(path.c_str(), nullptr, nullptr, nullptr, breakSignature, nullptr), 0u);
  CPng back;
  EXPECT_EQ(back.ReadFromFile(path.c_str(), nullptr, nullptr, nullptr, nullptr), 9u);
  EXPECT_EQ(back.GetBits(), nullptr);

  plat::File readOnly;
  ASSERT_TRUE(readOnly.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  EXPECT_EQ(png.WriteToHandle(readOnly.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0), 18u);
  EXPECT_NE(png.GetBits(), nullptr);
}

TEST(CodecFactory, VersionsAndOutPointers) {
  IPngWriter* writer = nullptr;
  EXPECT_EQ(CreatePngWriter(0x10101, &writer), 0u);
  ASSERT_NE(writer, nullptr);
  DeletePngWriter(writer);
  // Cleared so that the check after the refused calls can tell whether one of them handed out an
  // object.
  writer = nullptr;
  EXPECT_EQ(CreatePngWriter(0x10200, &writer), 25u);
  EXPECT_EQ(CreatePngWriter(0x20000, &writer), 3u);
  EXPECT_EQ(CreatePngWriter(0x10101, nullptr), 5u);
  EXPECT_EQ(writer, nullptr);

  void* reserved = nullptr;
  // 38 comes last in the order of checks: a null pointer still gives 5 and a wrong major version
  // still gives 3.
  EXPECT_EQ(CreateReservedCodec(0x10101, &reserved), 38u);
  EXPECT_EQ(CreateReservedCodec(0x10101, nullptr), 5u);
  EXPECT_EQ(CreateReservedCodec(0x30000, &reserved), 3u);

  IGaf004Loader* gaf = nullptr;
  IPngLoader* pngLoader = nullptr;
  IPng* png = nullptr;
  IJpegLoader* jpeg = nullptr;
  IJpegWriter* jpegWriter = nullptr;
  EXPECT_EQ(CreateGaf004Loader(0x10101, &gaf), 0u);
  EXPECT_EQ(CreatePngLoader(0x10101, &pngLoader), 0u);
  EXPECT_EQ(CreatePng(0x10101, &png), 0u);
  EXPECT_EQ(CreateJpegLoader(0x10101, &jpeg), 0u);
  EXPECT_EQ(CreateJpegWriter(0x10101, &jpegWriter), 0u);
  EXPECT_EQ(gaf->GetImageCount(), 0u);
  DeleteGaf004Loader(gaf);
  DeletePngLoader(pngLoader);
  DeletePng(png);
  DeleteJpegLoader(jpeg);
  DeleteJpegWriter(jpegWriter);
  DeletePng(nullptr);
  DeleteReservedCodec(nullptr);
}
