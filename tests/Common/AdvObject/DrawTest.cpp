#include <gtest/gtest.h>

#include "Common/AdvObject/AdvObjectFixture.h"
#include "Common/DirectGraphics/DIBDraw.h"
#include "Common/TraceCapture.h"
#include "platform/gfx/Image.h"

namespace advtest {
namespace {

namespace g = plat::gfx;

// A pixel module that paints its own pattern over the canvas: a diagonal
// gradient, or a translucent band blended over what is already there, so
// that the apply order shows in the picture.
class PaintModule : public TestModule {
 public:
  enum Kind { kGradient, kBand };
  static constexpr u8 kSavedType = 105;
  PaintModule(Kind kind, u32 color, u32 applyOrder, u8 type = kType) : TestModule(type), kind_(kind), color_(color) {
    SetApplyOrder(applyOrder);
  }
  bool Apply(CDividedTexture* canvas, void*, const Rect* image, const DirtyList*) override {
    for (u32 t = 0; t < canvas->TileCount(); ++t) {
      const CDividedTexture::Tile& tile = canvas->TileAt(t);
      g::PixelBuffer& px = tile.system.DeviceTexture()->Level(0)->WritePixels();
      for (i32 y = tile.rect.top; y < std::min(tile.rect.bottom, image->bottom); ++y) {
        for (i32 x = tile.rect.left; x < std::min(tile.rect.right, image->right); ++x) {
          u32 lx = static_cast<u32>(x - tile.rect.left), ly = static_cast<u32>(y - tile.rect.top);
          px.Write(lx, ly, Paint(x, y, px.Read(lx, ly), image->right, image->bottom));
        }
      }
    }
    return true;
  }

 private:
  u32 Paint(i32 x, i32 y, u32 under, i32 w, i32 h) const {
    if (kind_ == kGradient) {
      u32 r = static_cast<u32>(x * 255 / std::max(w - 1, 1)), gch = static_cast<u32>(y * 255 / std::max(h - 1, 1));
      u32 b = ((x / 16 + y / 16) & 1) ? (color_ & 0xFF) : 0x20;
      return 0xFF000000u | r << 16 | gch << 8 | b;
    }
    if (y < h / 3 || y >= h / 2) return under;
    // Half-and-half with what lies below, full opacity.
    u32 out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) out |= ((((under >> s) & 0xFF) + ((color_ >> s) & 0xFF)) / 2) << s;
    return out;
  }

  Kind kind_;
  u32 color_;
};

class SceneDraw : public Scene {
 protected:
  CObject* Make(u32 id, u32 band, u32 order, i32 w, i32 h) {
    CObject* o = manager.CreateObject(id, order, band, nullptr);
    o->SetSize(w, h);
    o->SetImage(6 * kImageBankUnit, false);
    return o;
  }
  void Paint(CObject* o, std::initializer_list<PaintModule*> modules) {
    u32 slot = 1;
    for (PaintModule* m : modules) {
      owned.emplace_back(m);
      ASSERT_EQ(o->AddModule(slot++, m), m);
    }
  }
  g::Image Render() {
    for (CObject* o : manager.Objects()) EXPECT_EQ(o->Update(16), 1);
    g::Device* d = TheGraphics().GetDevice();
    d->Clear(0, nullptr, g::clearflag::Target, 0xFF203040u, 1, 0);
    std::vector<CObject*> order = manager.Objects();
    std::stable_sort(order.begin(), order.end(), [](CObject* a, CObject* b) {
      return a->GetTask()->DrawPriority() < b->GetTask()->DrawPriority();
    });
    for (CObject* o : order) AdvObjectDrawProc(o->GetTask());
    return g::ReadBackBuffer(d);
  }
  void TearDown() override {
    manager.DeleteAllObjects();
    Scene::TearDown();
  }
  std::vector<std::unique_ptr<PaintModule>> owned;
};

TEST_F(SceneDraw, BackgroundAndThreeCharactersPlacedAndComposed) {
  CObject* bg = Make(1, kBandBackground, 0, 1280, 720);
  Paint(bg, {new PaintModule(PaintModule::kGradient, 0x60, 1)});
  // Centre-bottom anchor, untransformed, bands composed gradient then band.
  CObject* a = Make(2, kBandMiddle, 1, 200, 300);
  a->SetAlign(kAlignCenterH | kAlignBottom);
  a->SetPosition(250, 700);
  Paint(a, {new PaintModule(PaintModule::kBand, 0xFF0000, 2), new PaintModule(PaintModule::kGradient, 0xC0, 1)});
  // Right-top with an anchor offset, scaled and turned, half transparent.
  CObject* b = Make(3, kBandMiddle, 2, 180, 260);
  b->SetAlign(kAlignRight | kAlignTop);
  b->SetAnchorOffset(-20, 10);
  b->SetPosition(900, 120);
  b->SetScale(150, 120);
  b->SetRotation(300);
  b->SetOpacity(160);
  Paint(b, {new PaintModule(PaintModule::kGradient, 0xF0, 1), new PaintModule(PaintModule::kBand, 0x00FF00, 2)});
  // Custom origin in the front band, the band painted first and then
  // covered by the gradient (apply order decides), with a module opacity.
  CObject* c = Make(4, kBandFront, 0, 160, 160);
  c->SetAlign(kAlignCustomH | kAlignCustomV);
  c->SetOrigin(80, 40);
  c->SetPosition(640, 400);
  c->SetColor(0xC0FFFF);
  c->SetEdgeTrim(true, true);
  Paint(c, {new PaintModule(PaintModule::kGradient, 0x40, 2), new PaintModule(PaintModule::kBand, 0x0000FF, 1)});
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Render(), "advobject/scene.png", &report)) << report;
}

// A turned picture filters the texels just past its edges; another
// picture assembled in the shared texture before it must not show there.
TEST_F(SceneDraw, TurnedEdgesTakeNoColourFromEarlierPictures) {
  CObject* b = Make(3, kBandMiddle, 2, 100, 80);
  b->SetPosition(900, 300);
  b->SetRotation(250);
  b->SetScale(130, 130);
  Paint(b, {new PaintModule(PaintModule::kGradient, 0x40, 1)});
  const g::Image alone = Render();
  CObject* a = Make(2, kBandMiddle, 1, 400, 400);
  a->SetPosition(20, 20);
  a->SetScale(50, 50);
  Paint(a, {new PaintModule(PaintModule::kGradient, 0xFF, 1)});
  const g::Image after = Render();
  for (i32 y = 200; y < 560; ++y)
    for (i32 x = 760; x < 1200; ++x)
      ASSERT_EQ(after.pixels[y * after.width + x], alone.pixels[y * alone.width + x]) << x << "," << y;
}

// A scaled or turned picture reads the shared texture only beside itself,
// never at the texture's far edges, which no picture of a 1280x720 scene
// reaches and which so stay out of memory. Painted there, they change
// nothing on the screen.
TEST_F(SceneDraw, ScaledAndTurnedPicturesReadNothingAtTheSharedTexturesFarEdges) {
  CObject* a = Make(2, kBandMiddle, 1, 200, 120);
  a->SetPosition(40, 30);
  a->SetScale(250, 250);
  Paint(a, {new PaintModule(PaintModule::kGradient, 0x40, 1)});
  CObject* b = Make(3, kBandMiddle, 2, 100, 80);
  b->SetPosition(900, 300);
  b->SetRotation(250);
  b->SetScale(130, 130);
  Paint(b, {new PaintModule(PaintModule::kGradient, 0xC0, 1)});
  const g::Image clean = Render();
  g::PixelBuffer& px = composite->DeviceTexture()->Level(0)->WritePixels();
  const u32 last = composite->Size() - 1;
  for (u32 i = 0; i <= last; ++i) {
    px.Write(i, last, 0xFFFF00FFu);
    px.Write(last, i, 0xFFFF00FFu);
  }
  const g::Image painted = Render();
  ASSERT_EQ(painted.pixels.size(), clean.pixels.size());
  for (size_t i = 0; i < clean.pixels.size(); ++i)
    ASSERT_EQ(painted.pixels[i], clean.pixels[i]) << i % clean.width << "," << i / clean.width;
}

TEST_F(SceneDraw, UnsupportedBlendAndMissingImageDrawNothing) {
  CObject* a = Make(2, kBandMiddle, 1, 64, 64);
  Paint(a, {new PaintModule(PaintModule::kGradient, 0xC0, 1)});
  a->SetPosition(10, 10);
  a->SetBlendMode(5);
  lwtest::TraceCapture refusals;
  g::Image shot = Render();
  EXPECT_EQ(shot.pixels[20 * shot.width + 20], 0xFF203040u);  // blend 5 has no sprite variant
  const size_t refused = refusals.Count(u"error");
  EXPECT_GE(refused, 1u);
  Render();  // the same refusal is not traced every frame
  EXPECT_EQ(refusals.Count(u"error"), refused);
  a->SetBlendMode(4);  // another mode is asked again
  Render();
  EXPECT_GT(refusals.Count(u"error"), refused);
  a->SetBlendMode(0);
  shot = Render();
  EXPECT_NE(shot.pixels[20 * shot.width + 20], 0xFF203040u);
  manager.DeleteObject(2);
  manager.CreateObject(3, 0, 0, u"none");
  lwtest::TraceCapture trace;
  Render();
  size_t errors = trace.Count(u"error");
  EXPECT_GE(errors, 1u);
  Render();  // the missing image is not traced again while nothing changes
  EXPECT_EQ(trace.Count(u"error"), errors);
}

// The debug outline: the rectangle and diagonals dotted red, the screen
// axes through the anchor dotted yellow, the object's axes solid blue and
// green from the anchor.
TEST_F(SceneDraw, OutlineShowsWhereTheObjectLands) {
  CObject* o = Make(5, kBandMiddle, 1, 100, 50);
  o->SetAlign(kAlignCenterH | kAlignCenterV);
  o->SetPosition(200, 100);
  CDIBSurface dib;
  ASSERT_TRUE(dib.Create(400, 300));
  ASSERT_TRUE(DrawAdvObjectOutline(&dib, &manager, 5));
  const DibDescription& d = dib.Description();
  auto at = [&](i32 x, i32 y) {
    return reinterpret_cast<const u32*>(d.bits + static_cast<size_t>(y) * d.widthBytes)[x];
  };
  constexpr u32 kRed = 0x00FF0000u, kYellow = 0x00FFFF00u, kBlue = 0x000000FFu, kGreen = 0x0000FF00u;
  const struct {
    i32 x, y;
    u32 pixel;
  } cases[] = {{150, 75, kRed},   {151, 75, 0},       {152, 75, kRed},   {300, 150, 0},   {170, 85, kRed},
               {160, 100, kYellow}, {161, 100, 0},    {220, 100, kBlue}, {200, 110, kGreen}, {140, 100, 0}};
  for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.pixel) << c.x << "," << c.y;
  lwtest::TraceCapture refusals;
  EXPECT_FALSE(DrawAdvObjectOutline(&dib, &manager, 6));
  EXPECT_FALSE(DrawAdvObjectOutline(&dib, nullptr, 5));
  EXPECT_FALSE(o->DrawOutline(nullptr));
  EXPECT_EQ(refusals.Count(u"error"), 3u);
}

// A pixel module that fills a patch of its picture with one colour, marks
// the patch changed when the colour changes, and adds an opacity of its own.
class PatchModule : public TestModule {
 public:
  PatchModule(Rect patch, u32 color) : TestModule(kType), patch_(patch), color_(color) { SetApplyOrder(9); }
  void Repaint(u32 color) {
    color_ = color;
    changed_ = true;
  }
  bool Update(u32) override {
    if (changed_) owner_->MarkDirty(&patch_);
    changed_ = false;
    owner_->SetModuleOpacity(opacity);
    return true;
  }
  bool Apply(CDividedTexture* canvas, void*, const Rect*, const DirtyList*) override {
    for (u32 t = 0; t < canvas->TileCount(); ++t) {
      const CDividedTexture::Tile& tile = canvas->TileAt(t);
      auto& px = tile.system.DeviceTexture()->Level(0)->WritePixels();
      for (i32 y = std::max(patch_.top, tile.rect.top); y < std::min(patch_.bottom, tile.rect.bottom); ++y)
        for (i32 x = std::max(patch_.left, tile.rect.left); x < std::min(patch_.right, tile.rect.right); ++x)
          px.Write(static_cast<u32>(x - tile.rect.left), static_cast<u32>(y - tile.rect.top), color_);
    }
    return true;
  }
  i16 opacity = 0;

 private:
  Rect patch_;
  u32 color_;
  bool changed_ = false;
};

// A picture across tiles whose patch changes: the next frame shows the new
// patch and the rest as it was.
TEST_F(SceneDraw, ChangedPatchReachesTheScreenAndNothingElseChanges) {
  CObject* o = Make(1, kBandMiddle, 0, 600, 300);
  o->SetPosition(100, 50);
  Paint(o, {new PaintModule(PaintModule::kGradient, 0x60, 1)});
  auto* patch = new PatchModule(Rect{240, 100, 280, 140}, 0xFF102030u);  // crosses a tile edge
  ASSERT_EQ(o->AddModule(9, patch), patch);
  const g::Image first = Render();
  patch->Repaint(0xFFF0E0D0u);
  const g::Image second = Render();
  u32 changed = 0;
  for (i32 y = 0; y < 720; ++y) {
    for (i32 x = 0; x < 1280; ++x) {
      const size_t i = static_cast<size_t>(y) * 1280 + x;
      const bool inPatch = x >= 340 && x < 380 && y >= 150 && y < 190;
      if (inPatch) {
        EXPECT_EQ(second.pixels[i], 0xFFF0E0D0u) << x << "," << y;
        ++changed;
      } else if (second.pixels[i] != first.pixels[i]) {
        ADD_FAILURE() << "changed outside the patch at " << x << "," << y;
        return;
      }
    }
  }
  EXPECT_EQ(changed, 40u * 40u);
  o->DeleteModule(patch);
  delete patch;
}

// The module's opacity is added to the object's and kept within 0..255.
TEST_F(SceneDraw, ModuleOpacityAddsAndClamps) {
  CObject* o = Make(1, kBandMiddle, 0, 64, 64);
  o->SetPosition(10, 10);
  auto* patch = new PatchModule(Rect{0, 0, 64, 64}, 0xFFFFFFFFu);
  ASSERT_EQ(o->AddModule(1, patch), patch);
  o->SetOpacity(200);
  const struct {
    i16 addend;
    u32 pixel;
  } cases[] = {{100, 0xFFFFFFFFu}, {-250, 0xFF203040u}, {0, 0}};
  for (const auto& c : cases) {
    patch->opacity = c.addend;
    const g::Image shot = Render();
    const u32 at = shot.pixels[20 * shot.width + 20];
    if (c.pixel != 0) {
      EXPECT_EQ(at, c.pixel) << c.addend;
    } else {
      EXPECT_NE(at, 0xFFFFFFFFu);  // 200 of 255: a blend of white and the background
      EXPECT_NE(at, 0xFF203040u);
    }
  }
  o->DeleteModule(patch);
  delete patch;
}

CModule* MakeSavedPaint(CModule* m) {
  if (m) {
    delete m;
    return nullptr;
  }
  return new PaintModule(PaintModule::kGradient, 0x80, 1, PaintModule::kSavedType);
}

TEST_F(SceneDraw, RestoredObjectsDrawTheSameFrame) {
  ASSERT_EQ(manager.RegisterModuleFactory(PaintModule::kSavedType, &MakeSavedPaint), hr::Ok);
  CObject* bg = Make(1, kBandBackground, 0, 300, 200);
  bg->AddModule(1, manager.CreateModule(PaintModule::kSavedType));
  bg->SetPosition(30, 40);
  bg->SetScale(110, 90);
  g::Image before = Render();
  std::vector<u8> state;
  ASSERT_EQ(manager.Serialize(&state), hr::Ok);
  manager.DeleteAllObjects();
  ASSERT_EQ(manager.Deserialize(&state), hr::Ok);
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);
  g::Image after = Render();
  EXPECT_TRUE(before.pixels == after.pixels);
  EXPECT_NE(before.pixels[60 * before.width + 60], 0xFF203040u);
}

}  // namespace
}  // namespace advtest
