// Background layers over the live scene-object manager: the three kinds of
// new layer in slot 1, a texture's corner copied into a layer and drawn,
// finding, reading and deleting layers, and the refusals.
#include <gtest/gtest.h>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module/FilterModules.h"
#include "Common/AdvObject/ModuleFixture.h"
#include "Common/Tasks/BgLayer.h"
#include "Lib/app/JobWait.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/gfx/Image.h"

namespace advtest {
namespace {

namespace g = plat::gfx;

// A pattern no two nearby pixels share: x in red, y in green, both in blue.
g::Argb Pattern(u32 x, u32 y) { return 0xFF000000u | (x * 2 & 0xFF) << 16 | (y * 2 & 0xFF) << 8 | ((x ^ y) & 0xFF); }

// Binds the global object manager to a 1280 by 720 scene and prepares a 128 by 128 source texture
// whose pixels can be told apart, so that a shifted or scaled copy shows up.
class BgLayers : public ModuleScene {
 protected:
  void SetUp() override {
    ModuleScene::SetUp();
    ASSERT_EQ(g_AdvObjectManager.Initialize(1280, 720, &controller, &TheGraphics(), 10), hr::Ok);
    g_AdvObjectManager.SetCompositeTexture(composite);
    ASSERT_EQ(CTexture::CreateSystemTexture(&source_, &TheGraphics(), 128, g::fmt::A8R8G8B8), hr::Ok);
    auto& px = source_.DeviceTexture()->Level(0)->WritePixels();
    // Doubled coordinates reach 254 at most, so red and green do not wrap and each pixel has its
    // own colour. (3, 5) gives red 6, green 10 and blue 6, which is 0xFF060A06.
    for (u32 y = 0; y < 128; ++y)
      for (u32 x = 0; x < 128; ++x) px.Write(x, y, Pattern(x, y));
  }
  void TearDown() override {
    // The manager is global and was given the controller and device of this scene, so it lets go
    // of its objects before the base class tears the scene down.
    g_AdvObjectManager.Clear();
    source_.Release();
    ModuleScene::TearDown();
  }
  // The layer's base picture as 0xAARRGGBB at (x, y).
  static g::Argb BaseAt(CTexture* base, u32 x, u32 y) { return base->DeviceTexture()->Level(0)->Pixels().Read(x, y); }
  // Updates and draws every layer over a dark screen.
  g::Image Render() {
    for (CObject* o : g_AdvObjectManager.Objects()) (void)o->Update(16);
    g::Device* d = TheGraphics().GetDevice();
    // The pattern does not contain this grey: red and green of 0x10 need x = y = 8, where blue is
    // 0. A background pixel thus cannot pass for a copied one, as black could at (0, 0).
    d->Clear(0, nullptr, g::clearflag::Target, 0xFF101010u, 1, 0);
    for (CObject* o : g_AdvObjectManager.Objects()) AdvObjectDrawProc(o->GetTask());
    return g::ReadBackBuffer(d);
  }
  CSTexture source_;
};

TEST_F(BgLayers, NewLayersTakeSlotOneAtTheBack) {
  lwfix::WagSet set;
  for (u32 i = 0; i < 2; ++i) {
    lwfix::PngParams p;
    // The two images are 96 and 128 pixels wide, so the width of 128 read back later shows that
    // the layer took image 1 and not image 0.
    p.width = 96 + 32 * i, p.height = 40, p.colorType = 2, p.seed = 5 + i;
    set.images.push_back(lwfix::WagSimpleImage(lwfix::MakeTestPng(p)));
  }
  ASSERT_TRUE(dir.WriteFile(u"bg0000.wag", lwfix::BuildWag(set)));

  ASSERT_EQ(CreateBgImageLayer(1), hr::Ok);
  CObject* image = GetBgLayerObject(1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetName(), u"bg-1");
  EXPECT_EQ(image->GetImage(), kImageBankUnit + 1);
  EXPECT_EQ(image->GetDisplayFlags() & kBandMask, kBandBackground);
  EXPECT_EQ(image->GetDrawOrder(), 0u);
  // The picture loads in the background, so frames run until it is no longer pending. Update(0)
  // moves the object along without letting time pass, and the size is read after that.
  ASSERT_TRUE(lwtest::FramesUntilLoaded(
      "the layer's picture", [image] { return image->IsLoadPending(); }, [image] { (void)image->Update(0); }));
  Size size;
  ASSERT_NE(GetBgLayerTexture(1, 0, &size), nullptr);
  EXPECT_EQ(size, (Size{128, 40}));

  ASSERT_EQ(CreateBgColorLayer(0x0000FF), hr::Ok);
  // The colour layer took the place of the image layer in slot 1, so there is still one object.
  EXPECT_EQ(g_AdvObjectManager.Objects().size(), 1u);
  auto* filter = dynamic_cast<CModule_Filter_Color*>(GetBgLayerObject(1)->FindModule(0));
  ASSERT_NE(filter, nullptr);
  // The low byte of 0x0000FF arrives as the first colour component.
  EXPECT_EQ(filter->Params().rgbx[0], 0xFF);

  // Other slots are found, read and deleted alike; slot 10 is no layer.
  ASSERT_EQ(CreateBgObject(&g_AdvObjectManager, 9, kLayerBg, 3, kBgCanvas, 20 * 65536 + 30), hr::Ok);
  EXPECT_NE(GetBgLayerObject(9), nullptr);
  EXPECT_NE(GetBgLayerTexture(9, 0, nullptr), nullptr);
  // Slot 9 has a texture at index 0 but none at index 1, and slot 4 holds no object. Both answer
  // null.
  EXPECT_EQ(GetBgLayerTexture(9, 1, nullptr), nullptr);
  EXPECT_EQ(GetBgLayerTexture(4, 0, nullptr), nullptr);
  ASSERT_EQ(CreateBgObject(&g_AdvObjectManager, 10, kLayerBg, 3, kBgCanvas, 20 * 65536 + 30), hr::Ok);
  // Slots run from 1 to 9. An object with number 10 does exist, yet the layer functions do not see
  // it, and the refused delete leaves it in the manager.
  for (u32 slot : {0u, 10u}) {
    EXPECT_EQ(GetBgLayerObject(slot), nullptr);
    EXPECT_EQ(GetBgLayerTexture(slot, 0, nullptr), nullptr);
    EXPECT_FALSE(DeleteBgLayer(slot));
  }
  EXPECT_NE(g_AdvObjectManager.FindObject(10), nullptr);
  EXPECT_TRUE(DeleteBgLayer(9));
  EXPECT_EQ(GetBgLayerObject(9), nullptr);
  EXPECT_FALSE(DeleteBgLayer(9));
  // Objects 1 and 10 are still there at this point. The empty list afterwards shows that this call
  // removes number 10 too, although the single-slot functions refuse it.
  EXPECT_TRUE(DeleteAllBgLayers());
  EXPECT_TRUE(g_AdvObjectManager.Objects().empty());
}

TEST_F(BgLayers, ATextureLayerHoldsTheTexturesCornerAndDrawsIt) {
  const struct {
    const char* name;
    std::optional<Size> size;
    Size layer;
  } cases[] = {
      {"the texture's edge", std::nullopt, {128, 128}},
      {"a smaller corner", Size{100, 60}, {100, 60}},
      {"larger than the texture", Size{200, 30}, {200, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null size asks for the whole texture, here 128 by 128. A given size is kept even when it
    // is larger than the texture.
    ASSERT_EQ(CreateBgLayerFromTexture(&source_, c.size ? &*c.size : nullptr), hr::Ok);
    Size size;
    CTexture* base = GetBgLayerTexture(1, 0, &size);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(size, c.layer);
    const g::Image screen = Render();
    u32 wrong = 0;
    // 220 by 140 reaches past the widest layer (200) and the tallest (128), so the screen is
    // checked on both sides of every edge.
    for (u32 y = 0; y < 140; ++y) {
      for (u32 x = 0; x < 220; ++x) {
        const bool inLayer = x < static_cast<u32>(c.layer.cx) && y < static_cast<u32>(c.layer.cy);
        // For the 200 by 30 layer, (50, 10) is copied, (150, 10) is inside the layer but past the
        // texture, and (50, 40) is outside the layer. The last two must show the background.
        const bool copied = inLayer && x < 128 && y < 128;
        if (copied && BaseAt(base, x, y) != Pattern(x, y)) ++wrong;
        // What the layer holds beyond the texture is see-through.
        const g::Argb want = copied ? Pattern(x, y) : 0xFF101010u;
        // The count rises on a mismatch alone, because the comparison comes first. The first few
        // are reported with their position and the rest are just counted, which keeps a broken
        // picture from flooding the output.
        if (screen.At(x, y) != want && wrong++ < 3) ADD_FAILURE() << x << "," << y << ": " << std::hex << screen.At(x, y);
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
  // Three layers were made one after another, and each replaced the one before it in slot 1.
  EXPECT_EQ(g_AdvObjectManager.Objects().size(), 1u);
}

TEST_F(BgLayers, RefusalsMakeNoLayer) {
  const struct {
    const char* name;
    CTexture* texture;
    Size size;
  } cases[] = {
      {"no texture", nullptr, {10, 10}},
      {"zero width", &source_, {0, 10}},
      {"negative height", &source_, {10, -1}},
      {"wider than a canvas can be", &source_, {70000, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateBgLayerFromTexture(c.texture, &c.size), hr::InvalidArg);
  }
  // A texture object that was never given a texture is refused like a null pointer.
  CSTexture empty;
  EXPECT_EQ(CreateBgLayerFromTexture(&empty, nullptr), hr::InvalidArg);
  EXPECT_TRUE(g_AdvObjectManager.Objects().empty());

  // Without a bound manager nothing can be made.
  g_AdvObjectManager.Clear();
  EXPECT_TRUE(Failed(CreateBgColorLayer(0)));
  EXPECT_TRUE(Failed(CreateBgLayerFromTexture(&source_, nullptr)));

  const struct {
    u32 first, last;
    HRESULT result;
  } ranges[] = {{1, 1, hr::Ok}, {1, 9, hr::Ok}, {0, 5, hr::InvalidArg}, {5, 4, hr::InvalidArg}, {0, 0, hr::InvalidArg}};
  // A range has to start at 1 or higher and must not run backwards: 1..9 passes, 0..5 starts too
  // low and 5..4 is reversed.
  for (const auto& r : ranges) EXPECT_EQ(CheckIndexRange(123, r.first, r.last), r.result) << r.first << ".." << r.last;
}

}  // namespace
}  // namespace advtest
