// Skinned window renderers: layer placement from the skin's anchors, the
// opacity rules, the refusals of a skin change, and goldens of the demo
// skin's three windows drawn from the images the skin job loaded.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/PolyWindowSet.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/gfx/Image.h"

using namespace AdvWindow;
namespace g = plat::gfx;

namespace {

// Fixture that loads the demo skin through its job and builds a texture list matching the skin's
// images. Tests give that list to a CWindowRender together with a window description, either from
// the skin or put together by hand.
class WindowRenderTest : public imgtest::ImageLoadEnv {
 protected:
  void SetUp() override {
    imgtest::ImageLoadEnv::SetUp();
    ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
    u32 id = 0;
    ASSERT_EQ(StartSkinDatabaseLoad(&id), hr::Ok);
    // The load runs as a job, so the skin can be looked up only once the job has ended
    // successfully.
    ASSERT_EQ(WaitJob(id), kJobSucceeded);
    skin_ = FindSkin(u"Normal");
    ASSERT_NE(skin_, nullptr);
    images_ = GetSkinImageList(skin_->GetImageSetName());
    ASSERT_NE(images_, nullptr);
    // One edge length is collected per skin image, in image order, so that the textures created
    // below correspond to the images by index. They are created first, then attached to the
    // images, then filled.
    std::vector<u32> edges;
    for (u32 i = 0; i < images_->GetCount(); ++i) {
      CSTexture* t = nullptr;
      images_->GetTexture(i, &t);
      edges.push_back(t->Size());
    }
    ASSERT_EQ(textures_.Create(&TheGraphics(), static_cast<u32>(edges.size()), edges.data()), hr::Ok);
    ASSERT_EQ(textures_.AttachImages(images_), hr::Ok);
    ASSERT_EQ(textures_.UpdateAll(true), hr::Ok);
  }
  void TearDown() override {
    // The textures are attached to images that came with the skin database, so they are released
    // before it.
    textures_.Release();
    ReleaseSkinDatabase();
    imgtest::ImageLoadEnv::TearDown();
  }
  // Windows are drawn in list order, later ones on top. The fixed clear colour shows through
  // translucent layers and is therefore part of each golden; the scene is ended before the back
  // buffer is read.
  g::Image DrawWindows(std::initializer_list<CWindowRender*> windows) {
    g::Device* d = TheGraphics().GetDevice();
    d->Clear(0, nullptr, g::clearflag::Target, 0xFF506070u, 1, 0);
    EXPECT_EQ(TheGraphics().BeginScene(), hr::Ok);
    TheGraphics().SetFullViewport();
    for (CWindowRender* w : windows) EXPECT_EQ(w->Draw(&TheGraphics(), nullptr), hr::Ok);
    TheGraphics().EndScene();
    return g::ReadBackBuffer(d);
  }

  lwtest::SystemInfGuard settings_;
  CSkinDatabase::CSkinData* skin_ = nullptr;
  CSkinImageList* images_ = nullptr;
  CSkinVTextureList textures_;
};

// Borders of 16 around a centre of 32 make a 64 by 64 source. Margins are left for the caller to
// set.
SkinLayerRecord VariableRecord() {
  SkinLayerRecord r;
  r.kind = skinlayer::Variable;
  r.leftWidth = r.rightWidth = r.topHeight = r.bottomHeight = 16;
  r.centerWidth = r.centerHeight = 32;
  return r;
}

}  // namespace

TEST_F(WindowRenderTest, LayersArePlacedFromTheirAnchors) {
  CWindowSkinInfo w;
  SkinLayerRecord v = VariableRecord();
  v.marginLeft = {skinalign::Begin, 10};
  v.marginTop = {skinalign::Begin, 8};
  v.marginRight = {skinalign::End, -10};
  v.marginBottom = {skinalign::End, -8};
  w.AddLayer(&v);
  SkinLayerRecord f;
  f.kind = skinlayer::Fixed;
  f.marginLeft = {skinalign::Center, -16};
  f.marginTop = {skinalign::End, -40};
  f.cellWidth = f.cellHeight = 32;
  w.AddLayer(&f);
  CWindowRender render;
  ASSERT_EQ(render.SetSkin(&w, &textures_), hr::Ok);
  render.SetPosition(100, 500);
  render.SetSize(400, 100);
  render.SetAlpha(255);
  ASSERT_EQ(render.Update(), hr::Ok);
  // Layers keep the order in which they were added, which is what makes the cast to the variable
  // type right for index 0 and to the fixed type for index 1.
  const auto& poly = static_cast<CWindowRender_VariableLayer*>(render.LayerAt(0))->Window();
  PolyWindowRectF bounds;
  poly.GetBounds(&bounds);
  // With the window at 100, 500 and 400 by 100 in size, the left edge is 100 + 10 = 110 and the
  // right one 500 - 10 = 490, so the width is 380. Vertically 508 to 592 gives 84.
  EXPECT_EQ(bounds.left, 110);
  EXPECT_EQ(bounds.top, 508);
  EXPECT_EQ(poly.Width(), 380);
  EXPECT_EQ(poly.Height(), 84);
  render.SetPosition(0, 600);
  ASSERT_EQ(render.Update(), hr::Ok);
  // After the move, Center is 0 + 400 / 2 - 16 = 184, which centres the 32-wide cell, and End is
  // 600 + 100 - 40 = 660.
  EXPECT_EQ(static_cast<CWindowRender_FixedLayer*>(render.LayerAt(1))->Placed(), (Point{184, 660}));
}

TEST_F(WindowRenderTest, OpacityFollowsThePlayersSettingAndTheWindowAlpha) {
  // Code 0 scales the player's setting by the window alpha: 128 * 128 / 255 gives 64. Code 1 uses
  // the window alpha alone. Code 2 gives 0 and 257 gives 255, as the code minus 2 would, and 300
  // is held at full, leaving the alpha of 100. A setting of 10 in those rows would show at once if
  // it were mixed in.
  const struct {
    u32 code, setting, alpha, expected;
  } cases[] = {{0, 128, 255, 128}, {0, 128, 128, 64}, {1, 128, 200, 200}, {257, 10, 255, 255}, {2, 10, 255, 0},
               {300, 10, 100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CWindowSkinInfo w;
    SkinLayerRecord f;
    f.kind = skinlayer::Fixed;
    f.opacity = c.code;
    w.AddLayer(&f);
    CWindowRender render;
    ASSERT_EQ(render.SetSkin(&w, &textures_), hr::Ok);
    // The setting changes after the skin is set, so it has to be picked up without setting the
    // skin again.
    g_SystemInf.SetWindowOpacity(c.setting);
    render.SetAlpha(c.alpha);
    ASSERT_EQ(render.Update(), hr::Ok);
    EXPECT_EQ(static_cast<CWindowRender_FixedLayer*>(render.LayerAt(0))->DrawAlpha(), c.expected);
  }
  CWindowRender render;
  render.SetAlpha(300);
  EXPECT_EQ(render.Alpha(), 255u);
}

TEST_F(WindowRenderTest, RefusedSkinChanges) {
  CWindowRender render;
  ASSERT_EQ(render.SetSkin(&skin_->MessageWindow(), &textures_), hr::Ok);
  ASSERT_EQ(render.LayerCount(), 2u);
  CSkinVTextureList empty;
  // A list without textures is refused before the current layers are touched.
  EXPECT_EQ(render.SetSkin(&skin_->MessageWindow(), &empty), hr::InvalidArg);
  EXPECT_EQ(render.LayerCount(), 2u);  // the old layers stay
  CWindowSkinInfo w;
  SkinLayerRecord v = VariableRecord();
  v.image = 5;
  w.AddLayer(&v);
  // An image index beyond the list comes to light later than an empty list does: by then the old
  // layers are gone, and the renderer is left with none.
  EXPECT_EQ(render.SetSkin(&w, &textures_), hr::FromWin32(259));
  EXPECT_EQ(render.LayerCount(), 0u);
  EXPECT_EQ(render.SetSize(-1, 5), hr::InvalidArg);
}

TEST_F(WindowRenderTest, GoldensOfTheDemoSkinsWindows) {
  g_SystemInf.SetWindowOpacity(200);
  CWindowRender message, name, face;
  ASSERT_EQ(message.SetSkin(&skin_->MessageWindow(), &textures_), hr::Ok);
  ASSERT_EQ(name.SetSkin(&skin_->NameWindow(), &textures_), hr::Ok);
  ASSERT_EQ(face.SetSkin(&skin_->FaceWindow(), &textures_), hr::Ok);
  // The message window's rectangle is the base for the other two, so its position and size are
  // needed first: name and face are anchored between its edges by SkinAlignPosition.
  const Point at = skin_->GetDefaultPosition();
  Size size;
  skin_->MessageWindow().GetDefaultSize(&size);
  message.SetPositionFrom(&at);
  message.SetSizeFrom(&size);
  SkinAlignRecord nx, ny;
  skin_->GetNamePosition(&nx, &ny);
  name.SetPosition(SkinAlignPosition(at.x, at.x + size.cx, nx), SkinAlignPosition(at.y, at.y + size.cy, ny));
  // The skin gives the name window's height; the width of 200 is the test's own choice.
  name.SetSize(200, skin_->GetNameHeight());
  SkinAlignRecord fx, fy;
  skin_->GetFacePosition(&fx, &fy);
  Size faceSize;
  skin_->FaceWindow().GetDefaultSize(&faceSize);
  face.SetPosition(SkinAlignPosition(at.x, at.x + size.cx, fx), SkinAlignPosition(at.y, at.y + size.cy, fy));
  face.SetSizeFrom(&faceSize);
  for (CWindowRender* w : {&message, &name, &face}) w->SetAlpha(255);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(DrawWindows({&message}), "skin/message_window.png", &report)) << report;
  EXPECT_TRUE(g::MatchesGolden(DrawWindows({&name}), "skin/name_window.png", &report)) << report;
  EXPECT_TRUE(g::MatchesGolden(DrawWindows({&face}), "skin/face_window.png", &report)) << report;
  // Only the message window drops to 128; face and name stay at 255. The face is drawn first and
  // so lies beneath the message window, with the name on top.
  message.SetAlpha(128);
  EXPECT_TRUE(g::MatchesGolden(DrawWindows({&face, &message, &name}), "skin/all_windows_half.png", &report)) << report;
}
