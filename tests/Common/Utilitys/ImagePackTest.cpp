/*
 * Builds image packs with the fixture writer, saves them to the temporary data root and reads them
 * back, checking header, names, size table and decoded pixels against what the writer recorded.
 * Reading goes in steps: Read1PKHeader fills the header, Get1PKSizeInfo picks a stored size from
 * it, and Load1PKIntoTextures or Queue1PKLoad decodes that size into one texture per image.
 * Damaged packs are made by editing a good one before it is saved. The fixture's device and worker
 * thread must be running for the texture and queue tests.
 */
#include "Common/Utilitys/ImagePack.h"

#include <gtest/gtest.h>

#include "Common/NextPowerOfTwo.h"
#include "ImageLoadTestUtil.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/wag/PackWriter.h"

using namespace imgtest;

namespace {

class ImagePackTest : public ImageLoadEnv {
 protected:
  // Describes three images of 13 x 7. Both sides are odd, so that halving them shows how reduced
  // sizes are rounded.
  lwfix::PackParams PackParamsOf(u32 kind, u32 sizes) {
    lwfix::PackParams s;
    s.kind = kind;
    s.width = 13;
    s.height = 7;
    s.sizeCount = sizes;
    s.nameCapacity = 10;
    // Alphabetical only when case is ignored; by character code "Gamma" would come before "beta".
    // FindNameSorted is tried on this order.
    s.names = {u"Alpha.png", u"beta.png", u"Gamma.png"};
    return s;
  }
  // Saves the pack and opens it for reading. Each call uses a new file name, because a test may
  // still hold an earlier pack open.
  bool Open(const lwfix::PackBuild& pack, CRWFile* file) {
    static int n = 0;
    const std::u16string name = u"pack" + std::u16string(1, static_cast<char16_t>(u'a' + n++)) + u".bin";
    if (!pack.file.Save(Path(name))) return false;
    return Succeeded(file->Open(Path(name).c_str(), true, false, false));
  }
};

// Packs of both kinds and every reduced size round-trip through the writer.
TEST_F(ImagePackTest, RoundTripEverySize) {
  for (u32 kind : {0u, 1u}) {
    // Kind 0 is tried with a single size, kind 1 with one to four.
    for (u32 sizes = 1; sizes <= (kind ? 4u : 1u); ++sizes) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " sizes " << sizes);
      const lwfix::PackBuild pack = lwfix::BuildPack(PackParamsOf(kind, sizes));
      CRWFile file;
      ASSERT_TRUE(Open(pack, &file));
      S1PKHeader header;
      CS1PKContentNameList names;
      ASSERT_EQ(Read1PKHeader(&file, &header, &names), hr::Ok);
      EXPECT_EQ(header.count, 3u);
      EXPECT_EQ(header.sizeCount, sizes);
      EXPECT_EQ(header.firstOffset, pack.offsets[0]);
      if (kind == 0) {
        // The picture follows the names directly: a 30-byte header and three entries of 10
        // two-byte characters plus 4 bytes give 30 + 3 x 24 = 102.
        EXPECT_EQ(header.firstOffset, 30u + 3 * (2 * 10 + 4));
      }
      ASSERT_EQ(names.GetCount(), 3u);
      EXPECT_EQ(std::u16string(names.GetName(1)), u"beta.png");
      // Lookups ignore case and answer an index, or -1 for an unknown name.
      EXPECT_EQ(names.FindName(u"GAMMA.PNG"), 2);
      EXPECT_EQ(names.FindName(u"delta.png"), -1);
      EXPECT_EQ(names.FindNameSorted(u"ALPHA.png"), 0);
      EXPECT_EQ(names.GetName(3), nullptr);
      // Runs two steps past the last size to check that such an index falls back to the last one
      // and isn't refused.
      for (u32 s = 0; s < sizes + 2; ++s) {
        const u32 want = s < sizes ? s : sizes - 1;  // past the last size: the last one
        u64 offset;
        u32 w, h;
        ASSERT_EQ(Get1PKSizeInfo(&header, s, &offset, &w, &h), hr::Ok);
        EXPECT_EQ(offset, pack.offsets[want]);
        EXPECT_EQ(w, pack.widths[want]);
        EXPECT_EQ(h, pack.heights[want]);
        CSTexture a, c;
        // A null entry skips that image. Comparing the third texture with image 2 below proves
        // that the gap doesn't shift the later ones.
        CSTexture* textures[3] = {&a, nullptr, &c};
        ASSERT_EQ(Load1PKIntoTextures(&file, &header, s, textures, 1, 0, nullptr, nullptr), hr::Ok);
        // The texture is rounded up to a power of two and may exceed the image, so only the w x h
        // corner is compared.
        EXPECT_EQ(a.Size(), NextPowerOfTwo(w, h));
        ExpectPixels(Level0(a), a.Format(), pack.ImagePixels(want, 0), w, h);
        ExpectPixels(Level0(c), c.Format(), pack.ImagePixels(want, 2), w, h);
      }
    }
  }
}

// Size 1 of a pack of 13 x 7 images holds 7 x 4 images.
TEST_F(ImagePackTest, ReducedSizesRoundUp) {
  const lwfix::PackBuild pack = lwfix::BuildPack(PackParamsOf(1, 2));
  CRWFile file;
  ASSERT_TRUE(Open(pack, &file));
  S1PKHeader header;
  ASSERT_EQ(Read1PKHeader(&file, &header, nullptr), hr::Ok);
  u64 offset;
  u32 w, h;
  // Index 7 falls back to size 1, where 13 / 2 = 6.5 becomes 7 and 7 / 2 = 3.5 becomes 4.
  ASSERT_EQ(Get1PKSizeInfo(&header, 7, &offset, &w, &h), hr::Ok);
  EXPECT_EQ(w, 7u);
  EXPECT_EQ(h, 4u);
}

// Broken packs: one field set (and its check recomputed) or one check broken.
TEST_F(ImagePackTest, RefusesMalformedPacks) {
  using lwfix::FixtureImage;
  // Recomputing the checksum after setting a field makes sure the value itself is refused;
  // otherwise the stale checksum would hide a missing range check. Entries that only flip a byte
  // test the checksum or the magic. The name length is in bytes: 3 can't hold whole two-byte
  // characters, and 22 exceeds the 2 x 10 allowed.
  const struct {
    const char* what;
    void (*breakIt)(FixtureImage& f);
  } cases[] = {
      {"signature", [](FixtureImage& f) { f.SetU32(0, 0x001A1A01u), f.RecomputeCrc("header"); }},
      {"magic", [](FixtureImage& f) { f.SetU8(lwfix::packfield::kMagic, 'X'), f.RecomputeCrc("header"); }},
      {"kind", [](FixtureImage& f) { f.SetU32(lwfix::packfield::kKind, 2), f.RecomputeCrc("header"); }},
      {"no sizes", [](FixtureImage& f) { f.SetU16(lwfix::packfield::kSizeCount, 0), f.RecomputeCrc("header"); }},
      {"five sizes", [](FixtureImage& f) { f.SetU16(lwfix::packfield::kSizeCount, 5), f.RecomputeCrc("header"); }},
      {"capacity 261", [](FixtureImage& f) { f.SetU16(lwfix::packfield::kSizeCount + 2, 261), f.RecomputeCrc("header"); }},
      {"header check", [](FixtureImage& f) { f.FlipByte(lwfix::packfield::kWidth); }},
      {"size table check", [](FixtureImage& f) { f.FlipByte(f.Block("sizes")->offset + 5); }},
      {"size table magic", [](FixtureImage& f) { f.SetU8(f.Block("sizes")->offset, 0), f.RecomputeCrc("sizes"); }},
      {"offset past the end",
       [](FixtureImage& f) { f.SetU32(f.Block("sizes")->offset + 4, 0x10000000u), f.RecomputeCrc("sizes"); }},
      {"odd name length", [](FixtureImage& f) { f.SetU16(f.Block("name[1]")->offset, 3), f.RecomputeCrc("name[1]"); }},
      {"name longer than capacity",
       [](FixtureImage& f) { f.SetU16(f.Block("name[1]")->offset, 22), f.RecomputeCrc("name[1]"); }},
      {"name check", [](FixtureImage& f) { f.FlipByte(f.Block("name[2]")->offset + 3); }},
      {"name table magic", [](FixtureImage& f) { f.FlipByte(f.Block("sizes")->offset + f.Block("sizes")->length); }},
      {"cut", [](FixtureImage& f) { f.Cut(f.Block("name[0]")->offset + 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since the edit changes the pack in place.
    lwfix::PackBuild pack = lwfix::BuildPack(PackParamsOf(1, 2));
    c.breakIt(pack.file);
    CRWFile file;
    ASSERT_TRUE(Open(pack, &file));
    S1PKHeader header;
    CS1PKContentNameList names;
    const HRESULT h = Read1PKHeader(&file, &header, &names);
    // A file that ends inside a name may fail with a read error, so any failure code is accepted
    // here.
    if (std::string(c.what) == "cut") {
      EXPECT_LT(h, 0);
    } else {
      EXPECT_EQ(h, kHrBrokenData);
    }
  }
  // A name of exactly 2M bytes is accepted.
  lwfix::PackParams full = PackParamsOf(0, 1);
  // Ten characters fill the 20 bytes completely, the upper limit that the 22-byte case above
  // exceeds.
  full.names[0] = u"0123456789";
  CRWFile file;
  ASSERT_TRUE(Open(lwfix::BuildPack(full), &file));
  S1PKHeader header;
  CS1PKContentNameList names;
  EXPECT_EQ(Read1PKHeader(&file, &header, &names), hr::Ok);
  EXPECT_EQ(std::u16string(names.GetName(0)), u"0123456789");
  // A null name gives an error code in place of an index. It is negative like -1, so callers
  // should test for below zero.
  EXPECT_EQ(names.FindName(nullptr), static_cast<i32>(hr::InvalidArg));
}

// A picture whose height is not C x h is refused and nothing is decoded.
TEST_F(ImagePackTest, PictureMustHoldTheImages) {
  lwfix::PackBuild pack = lwfix::BuildPack(PackParamsOf(1, 1));
  // The header is valid again after the checksum is redone, so reading it succeeds. Only the load
  // notices that three images of height 8 need 24 rows while the picture has 21.
  pack.file.SetU32(lwfix::packfield::kHeight, 8);
  pack.file.RecomputeCrc("header");
  CRWFile file;
  ASSERT_TRUE(Open(pack, &file));
  S1PKHeader header;
  ASSERT_EQ(Read1PKHeader(&file, &header, nullptr), hr::Ok);
  CSTexture a, b, c;
  CSTexture* textures[3] = {&a, &b, &c};
  EXPECT_EQ(Load1PKIntoTextures(&file, &header, textures, 1, 0, nullptr, nullptr), kHrBrokenData);
  // The refusal comes before any texture is created.
  EXPECT_EQ(a.DeviceTexture(), nullptr);
  // Without create the textures must be large enough.
  CSTexture small;
  // A side of 8 can't hold an image 13 wide. With create set to 0 the load must refuse and not
  // replace the caller's texture.
  ASSERT_EQ(CTexture::CreateSystemTexture(&small, &TheGraphics(), 8, 0), hr::Ok);
  CSTexture* one[3] = {&small, nullptr, nullptr};
  const lwfix::PackBuild good = lwfix::BuildPack(PackParamsOf(1, 1));
  CRWFile f2;
  ASSERT_TRUE(Open(good, &f2));
  // Read again because the header still describes the altered pack.
  ASSERT_EQ(Read1PKHeader(&f2, &header, nullptr), hr::Ok);
  EXPECT_EQ(Load1PKIntoTextures(&f2, &header, one, 0, 0, nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(small.Size(), 8u);
  // A nonzero answer asks the load to stop, and it must then leave the textures uncreated.
  auto cancel = [](void*) { return 1; };
  EXPECT_EQ(Load1PKIntoTextures(&f2, &header, textures, 1, 0, cancel, nullptr), hr::Cancelled);
  EXPECT_EQ(a.DeviceTexture(), nullptr);
}

TEST_F(ImagePackTest, QueuedLoad) {
  const lwfix::PackBuild pack = lwfix::BuildPack(PackParamsOf(1, 3));
  CRWFile file;
  ASSERT_TRUE(Open(pack, &file));
  S1PKHeader header;
  ASSERT_EQ(Read1PKHeader(&file, &header, nullptr), hr::Ok);
  CSTexture a, b, c;
  CSTexture* textures[3] = {&a, &b, &c};
  u32 id = 0;
  ASSERT_EQ(Queue1PKLoad(&file, &header, 2, textures, 1, &id), hr::Ok);
  file.Close();  // the job has its own window
  // The worker fills the textures, so they must outlive the job and can be read only after it
  // ends.
  EXPECT_EQ(WaitJob(id), kJobSucceeded);
  for (u32 i = 0; i < 3; ++i)
    ExpectPixels(Level0(*textures[i]), textures[i]->Format(), pack.ImagePixels(2, i), pack.widths[2], pack.heights[2]);
  // Bad arguments are refused by the call itself, so there is no job to wait for.
  EXPECT_EQ(Queue1PKLoad(nullptr, &header, textures, 1, &id), hr::InvalidArg);
}

}  // namespace
