// The skin job on the background worker with real data folders: the skin
// file and its image sets into the database and the image lists, the file
// forms, the failures, and the video texture lists made from the images.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"

using namespace AdvWindow;

namespace {

class SkinJobTest : public imgtest::ImageLoadEnv {
 protected:
  void TearDown() override {
    ReleaseSkinDatabase();
    imgtest::ImageLoadEnv::TearDown();
  }
  // Runs the job to its end: the worker's result and detail.
  u32 RunJob(i32* detail = nullptr, Result* failure = nullptr) {
    u32 id = kNoThreadJob;
    EXPECT_EQ(StartSkinDatabaseLoad(&id), hr::Ok);
    return WaitJob(id, detail, failure);
  }
  // Runs the job, which fails with `code` naming `file` as `kind`.
  void ExpectJobFailsNaming(const std::u16string& file, HRESULT code, DataFaultKind kind) {
    i32 detail = 0;
    Result failure;
    EXPECT_EQ(RunJob(&detail, &failure), kJobFailed);
    EXPECT_EQ(detail, code);
    EXPECT_EQ(failure.Code(), code);
    ASSERT_NE(failure.Fault(), nullptr);
    EXPECT_EQ(failure.Fault()->file, file);
    EXPECT_EQ(failure.Fault()->kind, kind);
    EXPECT_FALSE(IsSkinDatabaseLoaded());
  }
  void PutSkin(const std::string& utf8) {
    std::string text;
    lwfix::SkinSourceToText(utf8, &text);
    ASSERT_TRUE(dir_.WriteFile(u"skin.dtax", text));
  }
  // The texel (x, y) of a system texture as 0xAARRGGBB.
  static u32 Texel(CSTexture* t, u32 x, u32 y) {
    void* bits = nullptr;
    i32 pitch = 0;
    EXPECT_EQ(t->LockRect(0, nullptr, 0, &bits, &pitch), hr::Ok);
    const u32 v = reinterpret_cast<const u32*>(static_cast<const u8*>(bits) + static_cast<size_t>(y) * pitch)[x];
    t->UnlockRect(0);
    return v;
  }
};

u32 Expected(const std::vector<u8>& rgba, u32 width, u32 x, u32 y) {
  const u8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return static_cast<u32>(p[3]) << 24 | static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
}

TEST_F(SkinJobTest, ReadsTheSkinFileAndEveryImageSet) {
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  ASSERT_EQ(RunJob(), kJobSucceeded);
  EXPECT_TRUE(IsSkinDatabaseLoaded());
  ASSERT_NE(FindSkin(u"Normal"), nullptr);
  EXPECT_EQ(FindSkin(u"normal"), nullptr);
  EXPECT_EQ(FindSkinIndex(u"Normal"), 0);
  EXPECT_EQ(std::u16string(GetSkinName(0)), u"Normal");
  CSkinImageList* images = GetSkinImageList(u"window.wag");
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(GetSkinImageList(u"WINDOW.WAG"), images);
  EXPECT_EQ(GetSkinImageList(u"other.wag"), nullptr);
  ASSERT_EQ(images->GetCount(), 1u);

  // 1088 x 256 lies in the corner of a 2048 texture.
  CSTexture* t = nullptr;
  ASSERT_EQ(images->GetTexture(0, &t), hr::Ok);
  EXPECT_EQ(t->Size(), 2048u);
  u32 w = 0, h = 0;
  const std::vector<u8> rgba = lwfix::SkinWindowPixels(&w, &h);
  for (const auto& [x, y] :
       {std::pair<u32, u32>{0, 0}, {5, 5}, {20, 20}, {144, 16}, {47, 75}, {300, 100}, {415, 179}, {w - 1, h - 1}}) {
    EXPECT_EQ(Texel(t, x, y), Expected(rgba, w, x, y)) << x << "," << y;
  }

  // Loaded once: a second start queues nothing.
  u32 id = 12345;
  EXPECT_EQ(StartSkinDatabaseLoad(&id), hr::Ok);
  EXPECT_EQ(id, 12345u);
}

TEST_F(SkinJobTest, TheTextFormWinsOverTheBinaryForm) {
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), true));
  std::vector<u8> other;
  ASSERT_TRUE(lwfix::SkinSourceToBinary("Skin \"Binary\" { ImageSet \"window.wag\"; }\n", &other, nullptr));
  ASSERT_TRUE(dir_.WriteFile(u"skin.bin", other));
  ASSERT_EQ(RunJob(), kJobSucceeded);
  EXPECT_GE(FindSkinIndex(u"Binary"), 0);
  ReleaseSkinDatabase();
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));  // adds skin.dtax beside it
  ASSERT_EQ(RunJob(), kJobSucceeded);
  EXPECT_NE(FindSkin(u"Normal"), nullptr);
  EXPECT_EQ(FindSkin(u"Binary"), nullptr);
}

TEST_F(SkinJobTest, FailuresEndTheJobWithTheirDetail) {
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  const struct {
    const char* source;  // null: no skin file at all
    HRESULT detail;      // 0: any failure
  } cases[] = {
      {"Skin \"A\" { ImageSet \"missing.wag\"; }\n", 0},
      {"Skin \"A\" { DefaultPosition 1 2; }\n", kHrSkinBroken},
      {"Skin \"A\" { ImageSet \"window.wag\"; Option Bad; }\n", kHrSkinBroken},
      {nullptr, hr::FileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source ? c.source : "no skin file");
    ReleaseSkinDatabase();
    if (c.source) {
      PutSkin(c.source);
    } else {
      std::remove(plat::Utf16ToUtf8(dir_ / u"skin.dtax").c_str());
    }
    i32 detail = 0;
    EXPECT_EQ(RunJob(&detail), kJobFailed);
    EXPECT_TRUE(Failed(detail));
    if (c.detail) {
      EXPECT_EQ(detail, c.detail);
    }
    EXPECT_FALSE(IsSkinDatabaseLoaded());
  }
}

// A skin file whose statements the reader refuses (a byte of a statement's
// name flipped, a statement short of its arguments, a skin defined twice)
// fails the job as broken data naming the file, not as a general failure.
TEST_F(SkinJobTest, AStatementTheReaderRefusesIsBrokenDataNamingTheFile) {
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  std::string flipped = lwfix::DemoSkinText();
  const size_t at = flipped.find("ImageSet");
  ASSERT_NE(at, std::string::npos);
  flipped[at + 7] ^= 0x01;  // "ImageSeu"
  std::string shortOfArguments, twice;
  ASSERT_TRUE(lwfix::SkinSourceToText("Skin \"A\" { DefaultPosition 1; }\n", &shortOfArguments));
  ASSERT_TRUE(lwfix::SkinSourceToText("Skin \"A\" { }\nSkin \"A\" { }\n", &twice));
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"a name flipped", flipped},
                                   {"short of its arguments", shortOfArguments},
                                   {"a skin twice", twice}}) {
    SCOPED_TRACE(name);
    ReleaseSkinDatabase();
    ASSERT_TRUE(dir_.WriteFile(u"skin.dtax", text));
    ExpectJobFailsNaming(dir_.Path() + u"skin.dtax", kHrBrokenData, DataFaultKind::Broken);
  }
}

// The skin file is read only where it lies inside the data root: a link to
// one outside ends the job at once with access denied, a FIFO in its place
// as broken data (as every data file's place), each failing with the file.
TEST_F(SkinJobTest, TheSkinFileIsReadOnlyInsideTheDataRoot) {
  const std::u16string root = dir_ / u"data/";
  ASSERT_TRUE(lwfix::WriteSkinData(root, false));
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));  // a good skin file outside
  SetDataRoot(root.c_str());
  const std::string native = plat::Utf16ToUtf8(root);
  ASSERT_EQ(std::remove((native + "skin.dtax").c_str()), 0);
  const struct {
    const char* planted;
    HRESULT detail;
    DataFaultKind kind;
  } cases[] = {{"link", hr::AccessDenied, DataFaultKind::Outside}, {"fifo", kHrBrokenData, DataFaultKind::NotAFile}};
  for (const auto& [planted, wanted, kind] : cases) {
    SCOPED_TRACE(planted);
    ReleaseSkinDatabase();
    if (planted[0] == 'l') {
      ASSERT_EQ(symlink("../skin.dtax", (native + "skin.dtax").c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo((native + "skin.dtax").c_str(), 0600), 0);
    }
    ExpectJobFailsNaming(root + u"skin.dtax", wanted, kind);
    ASSERT_EQ(std::remove((native + "skin.dtax").c_str()), 0);
  }
}

TEST_F(SkinJobTest, VideoTextureListsTakeTheImages) {
  ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
  // A second skin whose image set holds two pictures, one more than a list of one texture takes.
  PutSkin(lwfix::DemoSkinSource() + "Skin \"Two\" { ImageSet \"two.wag\"; }\n");
  lwfix::WagSet set;
  for (const auto& [w, h] : {std::pair<u32, u32>{200, 100}, {300, 200}}) {  // in textures of 256 and 512
    const std::vector<u8> grey(static_cast<size_t>(w) * h, 0x80);
    set.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(w, h, 0, grey.data())));
  }
  ASSERT_TRUE(dir_.WriteFile(u"wnd/two.wag", lwfix::BuildWag(set)));
  ASSERT_EQ(RunJob(), kJobSucceeded);
  CSkinImageList* images = GetSkinImageList(u"two.wag");
  ASSERT_NE(images, nullptr);

  CSkinVTextureList one;
  const u32 edges[] = {256, 512, 64};
  ASSERT_EQ(one.Create(&TheGraphics(), 1, edges), hr::Ok);
  EXPECT_EQ(one.AttachImages(images), hr::InvalidArg);  // fewer textures than images
  CVTexture* t = nullptr;
  ASSERT_EQ(one.GetTexture(0, &t), hr::Ok);
  EXPECT_EQ(t->Source(), nullptr);

  CSkinVTextureList three;
  ASSERT_EQ(three.Create(&TheGraphics(), 3, edges), hr::Ok);
  EXPECT_EQ(three.GetTexture(3, &t), hr::FromWin32(259));
  ASSERT_EQ(three.AttachImages(images), hr::Ok);
  ASSERT_EQ(three.GetTexture(1, &t), hr::Ok);
  CSTexture* source = nullptr;
  images->GetTexture(1, &source);
  EXPECT_EQ(t->Source(), source);
  EXPECT_EQ(three.UpdateAll(true), hr::Ok);
  three.DetachImages();
  EXPECT_EQ(t->Source(), nullptr);

  // Textures made for pictures of other sizes (the skin's set is another
  // set in its place): the set's failure, naming its file; nothing stays
  // attached.
  CSkinVTextureList other;
  const u32 otherEdges[] = {256, 256, 64};
  ASSERT_EQ(other.Create(&TheGraphics(), 3, otherEdges), hr::Ok);
  const Result r = other.AttachImages(images);
  EXPECT_EQ(r, kHrSkinBroken);
  ASSERT_NE(r.Fault(), nullptr);
  EXPECT_EQ(r.Fault()->file, dir_.Path() + u"wnd/two.wag");
  EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
  for (u32 i = 0; i < 2; ++i) {
    ASSERT_EQ(other.GetTexture(i, &t), hr::Ok);
    EXPECT_EQ(t->Source(), nullptr) << i;
  }

  CSkinVTextureList empty;
  EXPECT_EQ(empty.GetTexture(0, &t), hr::NotReady);
  EXPECT_EQ(empty.Create(&TheGraphics(), 0, edges), hr::InvalidArg);
}

}  // namespace
