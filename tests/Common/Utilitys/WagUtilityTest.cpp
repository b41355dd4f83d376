/*
 * Builds small image sets, writes them to disk and checks what the set loaders and lookup
 * functions return for them. The fixture writes one good set before each of its tests and keeps
 * its description in memory, so expected sizes and pixels come from the source data rather than
 * from a second load. Tests that need damage copy that description, change a byte or a tag, and
 * write the copy under another name. Failures are judged by their result code and, where the data
 * is to blame, by the file and kind held in the attached fault. The last test repeats this through
 * entries of an archive, including the job that loads in the background.
 */
#include "Common/Utilitys/WagUtility.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "Common/NextPowerOfTwo.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "ImageLoadTestUtil.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/ArcWriter.h"
#include "../TraceCapture.h"

using namespace imgtest;

namespace {

class WagUtilityTest : public ImageLoadEnv {
 protected:
  void SetUp() override {
    ImageLoadEnv::SetUp();
    // The set must exist before it is written, and the tests below rely on its layout: six images,
    // numbered 0 to 5, of which the even ones carry a centre record and the odd ones do not.
    set_ = MakeFormsSet();
    Put(u"forms.wag", lwfix::BuildWag(set_.set));
  }
  u32 W(u32 i) const { return set_.colour[i].width; }
  u32 H(u32 i) const { return set_.colour[i].height; }
  std::vector<u8> Expected(u32 i) const { return lwfix::ExpectedWagPixels(set_, i); }
  lwfix::WagTestSet set_;
};

TEST(NextPowerOfTwoTest, BothForms) {
  const struct {
    // Zero rounds up to 1 and exact powers stay as they are. Above 0x80000000 no power of two fits
    // in 32 bits, so the result saturates at 0xFFFFFFFF instead of wrapping to 0.
    u32 n, want;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {300, 512}, {1282, 2048}, {0x80000000u, 0x80000000u},
               {0x80000001u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.want) << c.n;
  // With two arguments the larger one decides: 1280 by 720 gives 2048, and 200 by 300 gives 512
  // because of the 300.
  EXPECT_EQ(NextPowerOfTwo(1280, 720), 2048u);
  EXPECT_EQ(NextPowerOfTwo(200, 300), 512u);
  EXPECT_EQ(NextPowerOfTwo(0, 0), 1u);
  EXPECT_EQ(NextPowerOfTwo(5, 0x90000000u), 0xFFFFFFFFu);
}

// Every image of every stored form lands pixel-exact in textures and surfaces
// of every format the device offers.
TEST_F(WagUtilityTest, EveryFormIntoEveryFormat) {
  for (g::Format f : DeviceFormats()) {
    for (u32 i = 0; i < set_.set.images.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "format " << f << " image " << i);
      CSTexture tex;
      u32 size[2] = {};
      // The true argument asks the loader to create the target, so both position arguments are 0
      // and the format is the one under test.
      ASSERT_EQ(LoadWagFileToTexture(&tex, size, u"forms.wag", i, true, 0, 0, f, nullptr, 0), hr::Ok);
      EXPECT_EQ(size[0], W(i));
      EXPECT_EQ(size[1], H(i));
      // The texture is square with a power-of-two side, while the reported size stays that of the
      // picture: 22 x 13 reports 22 and 13 but gets a side of 32.
      EXPECT_EQ(tex.Size(), NextPowerOfTwo(W(i), H(i)));
      EXPECT_EQ(tex.Format(), f);
      ExpectPixels(Level0(tex), f, Expected(i), W(i), H(i));

      CSSurface surf;
      ASSERT_EQ(LoadWagFileToSurface(&surf, size, u"forms.wag", i, true, 0, 0, f, nullptr, 0), hr::Ok);
      // Unlike a texture, a created surface has exactly the picture's dimensions, without
      // rounding.
      EXPECT_EQ(surf.Width(), W(i));
      EXPECT_EQ(surf.Height(), H(i));
      ExpectPixels(Pixels(surf), f, Expected(i), W(i), H(i));
    }
  }
}

// Placement into an existing target touches only the image's rectangle; a
// picture that does not fit is the set's failure (the target was made for
// the picture the set must hold there), a negative position the caller's.
TEST_F(WagUtilityTest, PlacementIntoExistingTargets) {
  CSTexture tex;
  ASSERT_EQ(CTexture::CreateSystemTexture(&tex, &TheGraphics(), 64, g::fmt::A8R8G8B8), hr::Ok);
  g::PixelBuffer& px = tex.DeviceTexture()->Level(0)->WritePixels();
  // A recognisable fill makes a stray write outside the picture's rectangle show up in the reads
  // below.
  px.FillRect({0, 0, 64, 64}, 0x12345678u);
  const u32 w = W(1), h = H(1);  // 22 x 13
  // The picture is pushed flush into the lower right corner: x is 64 - 22 = 42 and y is 64 - 13 =
  // 51, so its last column and row are both 63. This is the furthest position that still fits.
  const i32 x = static_cast<i32>(64 - w), y = static_cast<i32>(64 - h);
  ASSERT_EQ(LoadWagFileToTexture(&tex, nullptr, u"forms.wag", 1, false, x, y, 0, nullptr, 0), hr::Ok);
  ExpectPixels(px, g::fmt::A8R8G8B8, Expected(1), w, h, x, y);
  // The pixel just left of the rectangle catches an off-by-one in the horizontal placement.
  EXPECT_EQ(px.Read(x - 1, y), 0x12345678u);
  EXPECT_EQ(px.Read(0, 0), 0x12345678u);
  EXPECT_EQ(tex.Size(), 64u);
  // One pixel further in either direction no longer fits: 43 + 22 = 65 and 52 + 13 = 65, both past
  // 64. Both loads run before the first check, because the list is built before the loop starts.
  for (const Result& r : {LoadWagFileToTexture(&tex, nullptr, u"forms.wag", 1, false, x + 1, y, 0, nullptr, 0),
                          LoadWagFileToTexture(&tex, nullptr, u"forms.wag", 1, false, x, y + 1, 0, nullptr, 0)}) {
    EXPECT_EQ(r, kHrBrokenData);
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, Path(u"forms.wag"));
    EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
  }
  EXPECT_EQ(LoadWagFileToTexture(&tex, nullptr, u"forms.wag", 1, false, -1, 0, 0, nullptr, 0), hr::InvalidArg);

  CSSurface surf;
  ASSERT_EQ(CSurface::CreateSystemSurface(&surf, &TheGraphics(), 40, 30, g::fmt::R5G6B5), hr::Ok);
  ASSERT_EQ(LoadWagFileToSurface(&surf, nullptr, u"forms.wag", 0, false, 40 - W(0), 30 - H(0), 0, nullptr, 0),
            hr::Ok);
  ExpectPixels(Pixels(surf), g::fmt::R5G6B5, Expected(0), W(0), H(0), 40 - W(0), 30 - H(0));
  EXPECT_EQ(LoadWagFileToSurface(&surf, nullptr, u"forms.wag", 4, false, 0, 0, 0, nullptr, 0), hr::Ok);
  EXPECT_EQ(LoadWagFileToSurface(&surf, nullptr, u"forms.wag", 5, false, 15, 0, 0, nullptr, 0), kHrBrokenData);

  // Device surfaces and textures, only into what exists.
  g::Texture* dt = nullptr;
  // This texture is a raw device object, so the test must release it by hand. The checks up to
  // Release do not return from the test when they fail, which keeps the reference from leaking.
  ASSERT_EQ(TheGraphics().GetDevice()->CreateTexture(32, 32, 1, 0, g::fmt::X8R8G8B8, g::pool::SystemMem, &dt), hr::Ok);
  EXPECT_EQ(LoadWagFileToD3DTexture(dt, nullptr, u"forms.wag", 2, 3, 4, nullptr, 0), hr::Ok);
  ExpectPixels(dt->Level(0)->Pixels(), g::fmt::X8R8G8B8, Expected(2), W(2), H(2), 3, 4);
  EXPECT_EQ(LoadWagFileToD3DTexture(dt, nullptr, u"forms.wag", 5, 10, 0, nullptr, 0), kHrBrokenData);
  dt->Release();
}

// A failed load into a texture it was to create leaves it empty; sizes,
// centres and names read back without decoding.
TEST_F(WagUtilityTest, FailuresAndQuestions) {
  CSTexture tex;
  // The texture is filled first, so the null check further down also proves that a failed load
  // drops the old picture.
  ASSERT_EQ(LoadWagFileToTexture(&tex, nullptr, u"forms.wag", 0, true, 0, 0, 0, nullptr, 0), hr::Ok);
  EXPECT_TRUE(Failed(LoadWagFileToTexture(&tex, nullptr, u"forms.wag", 9, true, 0, 0, 0, nullptr, 0)));
  lwfix::WagSet cut = set_.set;
  // The offset counts back from the end because the centre record follows the picture: 14 bytes of
  // record (tag, x, y, CRC), then the 12-byte IEND chunk that closes a PNG, then 6 bytes back into
  // the data before it. It therefore depends on image 2 having a centre.
  cut.images[2].chunks[0].stored[cut.images[2].chunks[0].stored.size() - 14 - 12 - 6] ^= 0xFF;  // inside the PNG stream: fails after the texture was made
  Put(u"cut.wag", lwfix::BuildWag(cut));
  EXPECT_TRUE(Failed(LoadWagFileToTexture(&tex, nullptr, u"cut.wag", 2, true, 0, 0, 0, nullptr, 0)));
  EXPECT_EQ(tex.DeviceTexture(), nullptr);
  EXPECT_EQ(LoadWagFileToTexture(&tex, nullptr, u"missing.wag", 0, true, 0, 0, 0, nullptr, 0), hr::FileNotFound);
  EXPECT_EQ(LoadWagFileToTexture(nullptr, nullptr, u"forms.wag", 0, true, 0, 0, 0, nullptr, 0), hr::InvalidArg);
  // A name that climbs to the parent folder is refused as a bad argument, not reported as a
  // missing file.
  EXPECT_EQ(LoadWagFileToTexture(&tex, nullptr, u"..\\forms.wag", 0, true, 0, 0, 0, nullptr, 0), hr::InvalidArg);

  lwfix::WagSet foreign = set_.set;
  foreign.productTag = "another";
  Put(u"foreign.wag", lwfix::BuildWag(foreign));
  // A set of another product is broken data, of its file (E_FAIL would say nothing of it).
  const Result foreignLoad = LoadWagFileToTexture(&tex, nullptr, u"foreign.wag", 0, true, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(foreignLoad, kHrBrokenData);
  ASSERT_NE(foreignLoad.Fault(), nullptr);
  EXPECT_EQ(foreignLoad.Fault()->file, Path(u"foreign.wag"));
  EXPECT_EQ(foreignLoad.Fault()->kind, DataFaultKind::Broken);
  u32 size[2];
  EXPECT_EQ(GetWagFileImageSize(u"foreign.wag", 0, size), kHrBrokenData);

  for (u32 i = 0; i < set_.set.images.size(); ++i) {
    ASSERT_EQ(GetWagFileImageSize(u"forms.wag", i, size), hr::Ok);
    EXPECT_EQ(size[0], W(i));
    EXPECT_EQ(size[1], H(i));
    // The 7s are markers: where no centre exists, the value must still be 7 afterwards, so callers
    // may preset a default.
    i32 centre[2] = {7, 7};
    const HRESULT hc = GetWagImageCenter(centre, u"forms.wag", i, nullptr, 0).Code();
    // Even images have their centre at (10 * i, -3 * i), for example (40, -12) for image 4, which
    // also covers negative coordinates.
    if (i % 2 == 0) {
      EXPECT_EQ(hc, hr::Ok);
      EXPECT_EQ(centre[0], static_cast<i32>(10 * i));
      EXPECT_EQ(centre[1], -3 * static_cast<i32>(i));
    } else {
      EXPECT_EQ(hc, kHrWagNotFound);
      EXPECT_EQ(centre[0], 7);
    }
    char16_t name[kWagNameUnits];
    ASSERT_EQ(GetWagFileImageSourceName(u"forms.wag", i, name), hr::Ok);
    // The digit is built from a single character, so this expectation holds only while the set has
    // at most ten images.
    EXPECT_EQ(std::u16string(name), u"chara\\face0" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".png");
  }
  char16_t name[kWagNameUnits];
  // Index 6 is one past the last image. Asking for a name there gives its own end code, which lets
  // a caller walk the names until it appears; asking for the size or pixels of an absent image is
  // broken data instead.
  EXPECT_EQ(GetWagFileImageSourceName(u"forms.wag", 6, name), kHrWagNoMoreItems);

  u32 index = 99;
  // With false only the file name after the folder is compared; with true the stored name must
  // match including its folder, so the bare name fails. Case is ignored in both modes.
  EXPECT_EQ(FindWagFileImageByName(&index, u"forms.wag", u"FACE03.PNG", false, nullptr, 0), hr::Ok);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(FindWagFileImageByName(&index, u"forms.wag", u"FACE03.PNG", true, nullptr, 0), kHrWagNotFound);
  EXPECT_EQ(FindWagFileImageByName(&index, u"forms.wag", u"Chara\\Face04.png", true, nullptr, 0), hr::Ok);
  EXPECT_EQ(index, 4u);
}

// An image without a centre record answers "not found" and writes nothing to the log.
TEST_F(WagUtilityTest, MissingCentreIsSilent) {
  lwtest::TraceCapture trace;
  i32 centre[2];
  EXPECT_EQ(GetWagImageCenter(centre, u"forms.wag", 1, nullptr, 0), kHrWagNotFound);
  EXPECT_EQ(trace.Lines().size(), 0u);
  // A damaged record is broken data.
  lwfix::WagSet broken = set_.set;
  std::vector<u8>& stored = broken.images[0].chunks[0].stored;
  // The record sits at the end of image 0's stored bytes, so this changes its CRC. A record that
  // is present but fails its check must not be mistaken for one that is absent.
  stored[stored.size() - 1] ^= 0x10;
  Put(u"broken.wag", lwfix::BuildWag(broken));
  EXPECT_EQ(GetWagImageCenter(centre, u"broken.wag", 0, nullptr, 0), kHrBrokenData);
}

// The plain centre record at the end of any file: "CNTR", x and y, and a
// CRC trailer high byte first; whatever comes before it is not read.
TEST_F(WagUtilityTest, CentreTrailerAtTheEndOfAFile) {
  // Builds a valid 14-byte record for whatever tag it is given: four tag bytes, two 32-bit values
  // and a CRC over those first 12 bytes.
  auto record = [](i32 x, i32 y, const char* tag) {
    std::vector<u8> r(tag, tag + 4);
    // Values are stored low byte first, the opposite of the CRC. The cast to unsigned comes before
    // the shift so that negative values split cleanly: -1234 is 0xFFFFFB2E and becomes 2E FB FF
    // FF.
    for (i32 v : {x, y})
      for (int k = 0; k < 4; ++k) r.push_back(static_cast<u8>(static_cast<u32>(v) >> (8 * k)));
    u16 crc = 0;
    Crc16(r.data(), 12, &crc);
    r.push_back(static_cast<u8>(crc >> 8));
    r.push_back(static_cast<u8>(crc));
    return r;
  };
  // Each call overwrites the same file, so after the loop below the file holds the last case,
  // which is empty. The open is checked with EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  auto read = [&](const std::vector<u8>& bytes, i32* point) {
    Put(u"trailer.bin", bytes);
    CRWFile f;
    EXPECT_EQ(f.Open(Path(u"trailer.bin").c_str(), true, false, false), hr::Ok);
    return ReadCenterTrailer(point, &f);
  };
  std::vector<u8> good = {'a', 'n', 'y', 0, 0xFF};
  const std::vector<u8> r = record(-1234, 567, "CNTR");
  good.insert(good.end(), r.begin(), r.end());
  i32 point[2] = {0, 0};
  ASSERT_EQ(read(good, point), hr::Ok);
  EXPECT_EQ(point[0], -1234);
  EXPECT_EQ(point[1], 567);
  EXPECT_EQ(read(r, point), hr::Ok) << "the record alone is a whole file";

  lwtest::TraceCapture trace;
  std::vector<u8> flipped = good;
  // Five bytes from the end is the second byte of y, so 567 (0x0237) turns into 823 (0x0337). That
  // is a believable value, and only the CRC can expose it.
  flipped[flipped.size() - 5] ^= 1;
  std::vector<u8> crcLowFirst = good;
  std::swap(crcLowFirst[crcLowFirst.size() - 2], crcLowFirst[crcLowFirst.size() - 1]);
  const struct {
    const char* what;
    std::vector<u8> bytes;
  } broken[] = {
      {"a value byte flipped", flipped},
      {"the CRC low byte first", crcLowFirst},
      {"another tag", record(1, 2, "CNTX")},
      {"13 bytes", std::vector<u8>(r.begin() + 1, r.end())},
      {"empty", {}},
  };
  for (const auto& c : broken) {
    // The marker shows that a refused record leaves the caller's point untouched, so nothing may
    // be written before the checks have passed.
    point[0] = 77;
    EXPECT_EQ(read(c.bytes, point), kHrBrokenData) << c.what;
    EXPECT_EQ(point[0], 77) << c.what;
  }
  CRWFile f;
  ASSERT_EQ(f.Open(Path(u"trailer.bin").c_str(), true, false, false), hr::Ok);
  // The open file is empty and would count as broken data, so this answer shows that a null
  // argument is judged ahead of the content.
  EXPECT_EQ(ReadCenterTrailer(nullptr, &f), hr::InvalidArg);
  EXPECT_EQ(ReadCenterTrailer(point, nullptr), hr::InvalidArg);
}

// Picture ids pick set file and image; face ids are 1-based.
TEST_F(WagUtilityTest, PictureIds) {
  // Each set file holds 512 ids: the file number is id / 512 and the image is the remainder, so
  // 513 is image 1 of file 1. The number is padded to four digits but not cut to them, as 10000
  // shows.
  const struct {
    u32 id;
    const char16_t* name;
    u32 index;
  } cases[] = {{0, u"bg0000.wag", 0}, {511, u"bg0000.wag", 511}, {513, u"bg0001.wag", 1},
               {10000u << 9, u"bg10000.wag", 0}};
  for (const auto& c : cases) {
    char16_t name[kWagNameUnits];
    u32 index = 0;
    FormatBgWagName(name, &index, c.id);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(index, c.index);
    FormatBgWagPath(name, &index, c.id);
    EXPECT_EQ(std::u16string(name), Path(c.name));
  }
  char16_t name[kWagNameUnits];
  FormatBustupWagName(name, nullptr, 1024);
  EXPECT_EQ(std::u16string(name), u"bu0002.wag");

  // Only file 1 of the backgrounds is written; file 0 is left out on purpose so that low ids reach
  // a missing file.
  Put(u"bg0001.wag", lwfix::BuildWag(set_.set));
  Put(u"bu0000.wag", lwfix::BuildWag(set_.set));
  Put(u"fa0000.wag", lwfix::BuildWag(set_.set));
  CSTexture tex;
  u32 size[2];
  ASSERT_EQ(LoadBgWagToTexture(&tex, 512 + 3, true, size, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(size[0], W(3));
  ExpectPixels(Level0(tex), tex.Format(), Expected(3), W(3), H(3));
  EXPECT_EQ(LoadBgWagToTexture(&tex, 0, true, size, nullptr, nullptr), hr::FileNotFound);
  // Face 1 is image 0 of file 0. Face 0 would lie before the first image, so it is refused as an
  // argument.
  ASSERT_EQ(LoadFaceWagToTexture(&tex, 1, true, size, nullptr), hr::Ok);
  ExpectPixels(Level0(tex), tex.Format(), Expected(0), W(0), H(0));
  EXPECT_EQ(LoadFaceWagToTexture(&tex, 0, true, size, nullptr), hr::InvalidArg);
  CSSurface surf;
  ASSERT_EQ(LoadBustupWagToSurface(&surf, 2, true, size, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(surf.Format(), TheGraphics().ResolveTextureFormat(0));
  ExpectPixels(Pixels(surf), surf.Format(), Expected(2), W(2), H(2));
  COxMosaicArea mosaic;
  EXPECT_EQ(LoadBustupWagToTexture(&tex, 4, true, size, &mosaic, nullptr), hr::Ok);

  // The size queries count ids from 1, unlike the background and bustup loaders above: 514 means
  // 513 counted from zero, which is image 1 of file 1. That is also why id 0 has no answer.
  EXPECT_TRUE(GetBgWagSize(512 + 2, size));
  EXPECT_EQ(size[0], W(1));
  EXPECT_FALSE(GetBgWagSize(0, size));
  EXPECT_FALSE(GetBgWagSize(1, size));  // bg0000.wag is missing
  // The flag makes the centre a condition of success: id 2 is image 1 and fails only when a centre
  // is demanded, while id 3 is image 2, which has one.
  EXPECT_TRUE(GetBustupWagSize(2, false, size));
  EXPECT_FALSE(GetBustupWagSize(2, true, size));  // image 1 has no centre
  EXPECT_TRUE(GetBustupWagSize(3, true, size));
}

// Whole sets: one texture per image, nothing kept after a failure.
TEST_F(WagUtilityTest, TextureArrays) {
  CSTextureArray array;
  ASSERT_EQ(array.LoadFromFile(u"forms.wag", nullptr, nullptr), hr::Ok);
  ASSERT_EQ(array.GetCount(), set_.set.images.size());
  for (u32 i = 0; i < array.GetCount(); ++i)
    ExpectPixels(Level0(*array.GetAt(i)), array.GetAt(i)->Format(), Expected(i), W(i), H(i));
  EXPECT_EQ(array.GetAt(array.GetCount()), nullptr);

  // A set without images is a valid file. Loading it succeeds and must also clear the six textures
  // left from the load before.
  lwfix::WagSet empty;
  Put(u"empty.wag", lwfix::BuildWag(empty));
  EXPECT_EQ(array.LoadFromFile(u"empty.wag", nullptr, nullptr), hr::Ok);
  EXPECT_EQ(array.GetCount(), 0u);

  lwfix::WagSet broken = set_.set;
  // The damage is in image 3, so the images before it can already be loaded when the failure
  // comes; the count of 0 shows that no partial array is kept.
  broken.images[3].chunks[0].stored[20] ^= 0xFF;  // inside the PNG stream
  Put(u"broken.wag", lwfix::BuildWag(broken));
  EXPECT_TRUE(Failed(array.LoadFromFile(u"broken.wag", nullptr, nullptr)));
  EXPECT_EQ(array.GetCount(), 0u);

  int calls = 0;
  // A nonzero return cancels the load, here from the ninth call on. The counter travels through
  // the user pointer because a lambda without captures is what converts to a plain callback.
  auto cancelAtSecond = [](void* user) { return ++*static_cast<int*>(user) > 8 ? 1 : 0; };
  EXPECT_EQ(array.LoadFromFile(u"forms.wag", cancelAtSecond, &calls), hr::Cancelled);
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.Allocate(0), hr::InvalidArg);
}

}  // namespace

namespace {

// A set inside a whole archive, cut in half, its first 64 bytes zeroed or
// empty before the archive was packed: every form of the loads and
// questions on the opened entry, and the job that reads it, answers the
// failure of that entry (as the player is shown it, with what ails it),
// and leaves no texture it made. A picture the readable set does not hold
// is asked of it by what needs it: the set is broken too.
TEST_F(WagUtilityTest, ABrokenSetInsideAWholeArchiveIsNamedByEveryForm) {
  const std::vector<u8> whole = lwfix::BuildWag(set_.set);
  struct Form {
    const char* name;
    std::vector<u8> bytes;
    DataFaultKind kind;
  };
  std::vector<u8> zeroed = whole;
  std::fill_n(zeroed.begin(), 64, u8{0});
  const Form forms[] = {
      {"cut in half", std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2), DataFaultKind::Broken},
      {"first 64 bytes zeroed", zeroed, DataFaultKind::Broken},
      {"empty", {}, DataFaultKind::Empty},
  };
  std::vector<lwfix::ArcEntry> entries;
  // Broken and whole entries alternate, so the broken form i is entry 2 * i, and each has a
  // readable neighbour that must not be blamed for it.
  for (size_t i = 0; i < std::size(forms); ++i) {
    entries.push_back({plat::FormatString(u"b%02u.wag", static_cast<u32>(i)), forms[i].bytes});
    entries.push_back({plat::FormatString(u"w%02u.wag", static_cast<u32>(i)), whole});
  }
  ASSERT_TRUE(lwfix::WriteSingleArchive(Path(u"gd.arc"), entries));
  // The last pictures of the set, which a cut set no longer holds whole;
  // the set's key comes from its own name.
  using Load = std::function<Result(CPartialFile&, CSTexture*)>;
  // The cases share one signature so that a single loop can run them. Those that make no texture
  // ignore the second argument.
  const std::pair<const char*, Load> loads[] = {
      {"to a texture", [](CPartialFile& f, CSTexture* t) { return LoadWagToTexture(t, nullptr, f, 5, true, 0, 0, 0, u"forms.wag", nullptr, 0); }},
      {"to a surface",
       [](CPartialFile& f, CSTexture*) {
         CSSurface s;
         return LoadWagToSurface(&s, nullptr, f, 5, true, 0, 0, 0, u"forms.wag", nullptr, 0);
       }},
      {"its size",
       [](CPartialFile& f, CSTexture*) {
         u32 size[2];
         return GetWagImageSize(f, u"forms.wag", 5, size);
       }},
      {"by source name",
       [](CPartialFile& f, CSTexture*) {
         u32 index = 0;
         return FindWagImageByName(&index, f, u"forms.wag", u"face05.png", false, nullptr, 0);
       }},
      {"its centre",
       [](CPartialFile& f, CSTexture*) {
         // Image 4 is the last one with a centre. Image 5 has none, so even a whole set would fail
         // there and the case would prove nothing about damage.
         i32 centre[2];
         return GetWagImageCenter(centre, f, u"forms.wag", 4, nullptr, 0);
       }},
      {"a source name",
       [](CPartialFile& f, CSTexture*) {
         char16_t name[kWagNameUnits];
         return GetWagImageSourceName(f, u"forms.wag", 5, name);
       }},
      {"a job",
       [](CPartialFile& f, CSTexture* t) {
         u32 id = 0;
         // A job can fail when it is started or while it runs. Both ways are folded into one
         // result, and waiting here ensures that the caller's file and texture outlive the job.
         if (Result r = LoadWagToTextureAsync(t, nullptr, f, 5, true, 0, 0, 0, u"forms.wag", nullptr, 0, &id, 0); Failed(r))
           return r;
         i32 detail = 0;
         Result failure;
         return WaitJob(id, &detail, &failure) == kJobSucceeded ? Result(hr::Ok) : failure;
       }},
  };
  for (size_t i = 0; i < std::size(forms); ++i) {
    for (const auto& [what, load] : loads) {
      SCOPED_TRACE(std::string(forms[i].name) + ", " + what);
      const std::u16string entry = entries[2 * i].name;
      CPartialFile file;
      // The entry is opened afresh for each case, so no read position or state carries over from
      // the case before.
      ASSERT_EQ(OpenArchiveEntry(&file, u"gd.arc", entry.c_str(), nullptr), hr::Ok);
      CSTexture texture;
      const Result r = load(file, &texture);
      EXPECT_TRUE(Failed(r));
      EXPECT_NE(r, hr::Fail) << "a code that says nothing of the file";
      // The caller's arguments are valid, so the failure must not be put down to them.
      EXPECT_NE(r, hr::InvalidArg);
      EXPECT_EQ(texture.DeviceTexture(), nullptr);
      ASSERT_NE(r.Fault(), nullptr) << "the entry is not named";
      // The fault names the archive's full path with the entry in brackets, ending for example in
      // "gd.arc (b00.wag)".
      EXPECT_EQ(r.Fault()->file, Path(u"gd.arc") + u" (" + entry + u")");
      EXPECT_EQ(r.Fault()->kind, forms[i].kind);
    }
  }
  // The whole set beside them: a picture it lacks names it as broken, by
  // every form that asks for one; a question it answers with "none" names
  // no file.
  CPartialFile file;
  ASSERT_EQ(OpenArchiveEntry(&file, u"gd.arc", u"w00.wag", nullptr), hr::Ok);
  CSTexture texture;
  u32 lackingSize[2];
  CSSurface lackingSurface;
  // Index 9 lies outside the six images. All three requests run on the same opened entry before
  // the first one is checked.
  for (const Result& lacking :
       {LoadWagToTexture(&texture, nullptr, file, 9, true, 0, 0, 0, u"forms.wag", nullptr, 0),
        LoadWagToSurface(&lackingSurface, nullptr, file, 9, true, 0, 0, 0, u"forms.wag", nullptr, 0),
        GetWagImageSize(file, u"forms.wag", 9, lackingSize)}) {
    EXPECT_EQ(lacking, kHrBrokenData);
    ASSERT_NE(lacking.Fault(), nullptr);
    EXPECT_EQ(lacking.Fault()->file, Path(u"gd.arc") + u" (w00.wag)");
    EXPECT_EQ(lacking.Fault()->kind, DataFaultKind::Broken);
  }
  EXPECT_EQ(texture.DeviceTexture(), nullptr);
  i32 centre[2];
  const Result noCentre = GetWagImageCenter(centre, file, u"forms.wag", 1, nullptr, 0);
  EXPECT_EQ(noCentre, kHrWagNotFound);
  // The missing fault is what separates a plain "none" from damage, so a caller can tell the two
  // apart without knowing the codes.
  EXPECT_EQ(noCentre.Fault(), nullptr);
  // The same opened entry still loads a picture it does hold, so the refused requests before it
  // have not spoiled it for later use.
  EXPECT_EQ(LoadWagToTexture(&texture, nullptr, file, 2, true, 0, 0, 0, u"forms.wag", nullptr, 0), hr::Ok);
}

}  // namespace
