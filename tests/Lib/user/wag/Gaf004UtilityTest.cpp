/*
 * Checks the helpers around wag archives: product tags, key derivation, the loading of mosaic
 * areas, and the buffers that read a byte range of a file. The mosaic test runs the whole path: an
 * area set is saved to a temporary file, read back as bytes, put into a wag as a chunk, and loaded
 * again by image number. The buffer tests write a known byte pattern to disk and compare what
 * comes back, both from a range filled at once and from one started ahead of its reads.
 */
#include "Lib/user/wag/Gaf004Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Lib/app/Mosaic.h"
#include "Lib/user/wag/Gaf004ReadBuffer.h"
#include "WagTestSupport.h"
#include "lwfixture/lib/wag/WagWriter.h"

using namespace lwfix;

// Tags match whole and by case: a capital, a trailing space, a mere prefix, an empty string and
// null are all refused.
TEST(Gaf004Utility, ProductTags) {
  EXPECT_TRUE(IsValidWagProductTag("lanternwake"));
  EXPECT_TRUE(IsValidWagProductTag("generic"));
  for (const char* bad : {"Lanternwake", "Generic", "generic ", "", "lantern"}) EXPECT_FALSE(IsValidWagProductTag(bad)) << bad;
  EXPECT_FALSE(IsValidWagProductTag(nullptr));
  EXPECT_TRUE(InitGaf004Utility());
  TermGaf004Utility();
  EXPECT_TRUE(IsZeroByte(0x1200));
  EXPECT_FALSE(IsZeroByte(0x1201));
}

TEST(Gaf004Utility, KeyDerivation) {
  for (const char* text : {"lanternwake", "generic", "bg0001.wag", "x"}) {
    u8 a[kWagKeyBufferSize], b[kWagKeyBufferSize];
    // A null buffer asks for the length alone, and it must equal the length a real derivation
    // returns.
    const u32 n = DeriveWagKey(text, nullptr);
    EXPECT_GE(n, 64u);
    EXPECT_LE(n, 319u);
    EXPECT_EQ(DeriveWagKey(text, a), n);
    EXPECT_EQ(DeriveWagKey(text, b), n);
    EXPECT_EQ(std::memcmp(a, b, n), 0);
    // The terminating zero is counted in n.
    EXPECT_EQ(a[n - 1], 0);
  }
  u8 k1[kWagKeyBufferSize], k2[kWagKeyBufferSize], k3[kWagKeyBufferSize], k4[kWagKeyBufferSize];
  // Directories with either slash and the letter case of the name drop out, so all three spellings
  // give the key of plain "bg0001.wag".
  const u32 n = DeriveWagKeyFromFileName(u"BG0001.WAG", k1);
  EXPECT_EQ(DeriveWagKeyFromFileName(u"data\\gd\\bg0001.wag", k2), n);
  EXPECT_EQ(DeriveWagKeyFromFileName(u"data/gd/Bg0001.Wag", k3), n);
  EXPECT_EQ(DeriveWagKey("bg0001.wag", k4), n);
  EXPECT_EQ(std::memcmp(k1, k2, n), 0);
  EXPECT_EQ(std::memcmp(k1, k3, n), 0);
  EXPECT_EQ(std::memcmp(k1, k4, n), 0);

  u32 first = 0, second = 0;
  EXPECT_FALSE(KeyChecksumPair(nullptr, 3, &first, &second));
  const u8 bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(KeyChecksumPair(bytes, 5, &first, &second));
  EXPECT_LT(first, 65521u);
  u8 out[8];
  EXPECT_FALSE(ExpandKeyBytes(out, 2, bytes, 0));
  EXPECT_TRUE(ExpandKeyBytes(out, 2, bytes, 5));
  // Worked out: 1 ^ 2 is 3, and 2 + 3 makes the first byte 5.
  EXPECT_EQ(out[0], static_cast<u8>(2 + ((0 + 1) ^ 2)));
}

namespace {

// Gets the bytes of a one-area mosaic file by saving it and reading it back, so that the chunk
// holds what SaveToFile really writes.
std::vector<u8> MosaicFile(u8 kind) {
  CMosaicArea set;
  const i32 values[4] = {10, 20, 5, 5};
  set.AddArea(kind, values);
  const std::u16string path = wagtest::TempPath(u"m.moz");
  EXPECT_EQ(set.SaveToFile(path), 0u);
  plat::File f;
  EXPECT_TRUE(f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  i64 size = 0;
  plat::GetFileSize(f.Get(), &size);
  std::vector<u8> bytes(static_cast<size_t>(size));
  u32 got = 0;
  plat::ReadFile(f.Get(), bytes.data(), static_cast<u32>(size), &got);
  return bytes;
}

}  // namespace

TEST(Gaf004Utility, MosaicAreas) {
  PngParams shape;
  WagSet set;
  set.images.push_back(WagSimpleImage(MakeTestPng(shape)));
  set.images.push_back(WagSimpleImage(MakeTestPng(shape)));
  // Image 0 stays without a mosaic chunk, image 1 gets kind 0 and image 2 kind 1, one image for
  // each outcome checked below.
  set.images[1].chunks.push_back(WagMosaicChunk(MosaicFile(0)));
  set.images.push_back(WagSimpleImage(MakeTestPng(shape)));
  set.images[2].chunks.push_back(WagMosaicChunk(MosaicFile(1)));
  const std::u16string path = wagtest::TempPath(u"bg0001.wag");
  ASSERT_TRUE(wagtest::WriteTemp(path, BuildWag(set)));

  COxMosaicArea areas;
  ASSERT_EQ(areas.Create(4, 640, 480), 0u);
  EXPECT_EQ(LoadWagMosaicAreas(path.c_str(), 1, nullptr, 0, nullptr), hr::InvalidArg);
  ASSERT_EQ(LoadWagMosaicAreas(path.c_str(), 1, nullptr, 0, &areas), hr::Ok);
  EXPECT_EQ(areas.GetAreaCount(), 1u);
  // An image without the chunk is no error, but the area left by the load before must go: the
  // count falls from 1 to 0.
  EXPECT_EQ(LoadWagMosaicAreas(path.c_str(), 0, nullptr, 0, &areas), hr::Ok);
  EXPECT_EQ(areas.GetAreaCount(), 0u);
  EXPECT_EQ(LoadWagMosaicAreas(path.c_str(), 2, nullptr, 0, &areas), static_cast<HRESULT>(0x8007049C));
  EXPECT_EQ(LoadWagMosaicAreas(path.c_str(), 5, nullptr, 0, &areas), static_cast<HRESULT>(0x8007000D));  // image absent

  // Image 1 loaded well above, so the failure now comes from the product tag alone.
  set.productTag = "other";
  ASSERT_TRUE(wagtest::WriteTemp(path, BuildWag(set)));
  EXPECT_EQ(LoadWagMosaicAreas(path.c_str(), 1, nullptr, 0, &areas), hr::Fail);
}

TEST(Gaf004ReadBuffer, WholeRangeAndReadAhead) {
  std::vector<u8> bytes(300000);
  // As 7 is odd, the pattern repeats only after 256 bytes, so a read shifted by less than that
  // shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7);
  const std::u16string path = wagtest::TempPath(u"range.bin");
  ASSERT_TRUE(wagtest::WriteTemp(path, bytes));
  plat::File f;
  ASSERT_TRUE(f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));

  CGaf004ReadBuffer buffer;
  EXPECT_EQ(buffer.Fill(plat::kInvalidFile, 0, 1), hr::InvalidArg);
  // An empty range is valid; reading it succeeds and sets count from 9 to 0.
  ASSERT_EQ(buffer.Fill(f.Get(), 0, 0), hr::Ok);
  u8 out[100];
  u32 count = 9;
  EXPECT_EQ(buffer.Read(out, 10, &count), hr::Ok);
  EXPECT_EQ(count, 0u);
  // The 130 bytes come as 100, 30 and 0. The second read starts at file offset 1100, whose byte is
  // 7700 mod 256 = 20.
  ASSERT_EQ(buffer.Fill(f.Get(), 1000, 130), hr::Ok);
  EXPECT_EQ(buffer.Read(out, 100, &count), hr::Ok);
  EXPECT_EQ(buffer.Read(out, 100, &count), hr::Ok);
  EXPECT_EQ(count, 30u);
  EXPECT_EQ(out[0], static_cast<u8>(1100 * 7));
  EXPECT_EQ(buffer.Read(out, 100, &count), hr::Ok);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer.Read(nullptr, 1, &count), hr::InvalidArg);
  // The range would end at 300010, ten bytes past the file, and nothing of it is kept.
  EXPECT_EQ(buffer.Fill(f.Get(), 299990, 20), hr::HandleEof);
  EXPECT_EQ(buffer.Size(), 0u);

  CGaf004ReadBufferAs ahead;
  ASSERT_EQ(ahead.Start(f.Get(), 5, 200000), hr::Ok);
  std::vector<u8> all(200000);
  u32 got = 0;
  ASSERT_EQ(ahead.Read(all.data(), 150000, &got), hr::Ok);
  // The count is that of this call, not the running total of 200000.
  ASSERT_EQ(ahead.Read(all.data() + 150000, 50000, &got), hr::Ok);
  EXPECT_EQ(got, 50000u);
  EXPECT_TRUE(std::equal(all.begin(), all.end(), bytes.begin() + 5));
  ahead.Clear();

  // A range past the end of the file: the wait ends with what arrived.
  ASSERT_EQ(ahead.Start(f.Get(), 250000, 100000), hr::Ok);
  // Only 50000 bytes lie between offset 250000 and the end, so got has that as its upper bound.
  std::vector<u8> tail(100000);
  EXPECT_EQ(ahead.Read(tail.data(), 100000, &got), hr::HandleEof);
  EXPECT_LE(got, 50000u);
}
