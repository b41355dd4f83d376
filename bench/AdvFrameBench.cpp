// One adventure frame at 1280x720 on the software device: a full-screen
// background and two bust-ups as scene objects, the message window's frame
// (the demo skin's nine parts at the player's window opacity) and a full
// page of text with ruby in it, as the adventure draws them. Beside pixman
// compositing the same layers from the same pixels: the background SRC, the
// bust-ups OVER, the frame's quads OVER at the window's opacity, and every
// character's shadow, outline and glyph as an a8 mask of its colour OVER.
// Prints the ratio of the two.
//   bench_adv_frame
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/WindowControl/PolyWindow.h"
#include "BenchStage.h"
#include "GlyphMasks.h"
#include "PeerPages.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Thread.h"

namespace {

using namespace AdvObject;
namespace g = plat::gfx;

constexpr i32 kW = 1280, kH = 720;
constexpr i32 kCharaW = 520, kCharaH = 720;
constexpr i32 kCharaX[2] = {110, 650};
constexpr i32 kWinX = 40, kWinY = 490, kWinW = 1200, kWinH = 220;
constexpr u8 kWinOpacity = 200;  // the player's message window opacity

// The pictures: an opaque background; bust-ups whose figure fades out at its
// edges and leaves the corners clear.
u32 BackgroundPixel(i32 x, i32 y) {
  return 0xFF000000u | static_cast<u32>((x + y) & 0xFF) << 16 | static_cast<u32>(x * 7 & 0xFF) << 8 |
         static_cast<u32>(y * 255 / kH);
}
u32 CharaPixel(int which, i32 x, i32 y) {
  const i32 dx = x - kCharaW / 2, dy = y - kCharaH / 3;
  const i64 d = static_cast<i64>(dx) * dx * 4 + static_cast<i64>(dy) * dy;  // a tall oval
  const i64 r = static_cast<i64>(kCharaW) * kCharaW;
  const u32 a = d >= r ? 0u : d <= r * 3 / 4 ? 255u : static_cast<u32>((r - d) * 255 * 4 / r);
  return a << 24 | static_cast<u32>((x * 3 + which * 90) & 0xFF) << 16 | static_cast<u32>((y + which * 40) & 0xFF) << 8 |
         static_cast<u32>((x ^ y) & 0xFF);
}


// Paints the object's picture into its canvas once, as a loaded picture
// stands in an object: whole on the first frame, unchanged after.
class PictureModule : public bench::StandInModule {
 public:
  explicit PictureModule(std::function<u32(i32, i32)> pixel) : StandInModule(u"Picture"), pixel_(std::move(pixel)) {}
  int GetDirtyRect(Rect*) override { return painted_ ? kDirtyRectNone : kDirtyRectWhole; }
  bool Update(u32) override {
    if (!painted_) GetOwner()->MarkDirty(nullptr);
    return true;
  }
  bool Apply(CDividedTexture* canvas, void*, const Rect*, const DirtyList*) override {
    for (u32 i = 0; i < canvas->TileCount(); ++i) {
      const CDividedTexture::Tile& tile = canvas->TileAt(i);
      g::PixelBuffer& px = const_cast<g::PixelBuffer&>(tile.system.DeviceTexture()->Level(0)->Pixels());
      for (i32 y = tile.rect.top; y < tile.rect.bottom; ++y)
        for (i32 x = tile.rect.left; x < tile.rect.right; ++x)
          px.Write(static_cast<u32>(x - tile.rect.left), static_cast<u32>(y - tile.rect.top), pixel_(x, y));
    }
    painted_ = true;
    return true;
  }

 private:
  std::function<u32(i32, i32)> pixel_;
  bool painted_ = false;
};

// The demo skin's message frame: 16-pixel corners and edges, the edges
// stretched, the centre's 32 x 32 cell repeated.
PolyWindowLayout FrameLayout(CVTexture* texture) {
  PolyWindowLayout l;
  l.leftWidth = l.rightWidth = l.topHeight = l.bottomHeight = 16;
  l.centerWidth = l.centerHeight = 32;
  l.minWidth = l.minHeight = 48;
  l.maxWidth = kW;
  l.maxHeight = kH;
  using namespace polymode;
  l.parts[polypart::TopLeft] = {0, 0, Fixed | VFixed};
  l.parts[polypart::TopRight] = {48, 0, Fixed | VFixed};
  l.parts[polypart::BottomLeft] = {0, 48, Fixed | VFixed};
  l.parts[polypart::BottomRight] = {48, 48, Fixed | VFixed};
  l.parts[polypart::Top] = {16, 0, Stretch | VFixed};
  l.parts[polypart::Bottom] = {16, 48, Stretch | VFixed};
  l.parts[polypart::Left] = {0, 16, Fixed | VStretch};
  l.parts[polypart::Right] = {48, 16, Fixed | VStretch};
  l.parts[polypart::Center] = {16, 16, Wrap | VWrap};
  l.texture = texture;
  return l;
}

struct Scene {
  g::Ref<g::System> system;
  CVTexture* composite = nullptr;
  bench::NoTaskGraphics taskGraphics;
  bench::NoInput input;
  CTaskController controller;
  CManager manager;
  std::vector<std::unique_ptr<PictureModule>> modules;
  CSTexture skinSystem;
  CVTexture* skin = nullptr;
  std::vector<u32> skinPixels;  // the skin picture in its texture's layout
  u32 skinEdge = 0;
  CPolyWindow frame;
  CTextFieldCharTextureBuffer atlas;
  CTextField field;
  std::u16string text = bench::PageText(225);
  bool ok = false;

  Scene() {
    if (!bench::CreateScreenDevice(TheGraphics(), &system, kW, kH, true)) return;
    TheGraphics().CreateVideoTexture(&composite, 2048, 1, g::fmt::A8R8G8B8, true, u"composite");
    controller.Initialize(&input, &taskGraphics);
    SetTaskController(&controller);
    if (manager.Initialize(kW, kH, &controller, &TheGraphics(), 10) < 0) return;
    manager.SetCompositeTexture(composite);
    AddObject(0, kW, kH, 0, [](i32 x, i32 y) { return BackgroundPixel(x, y); });
    for (int i = 0; i < 2; ++i)
      AddObject(static_cast<u32>(i + 1), kCharaW, kCharaH, kCharaX[i], [i](i32 x, i32 y) { return CharaPixel(i, x, y); });
    if (!MakeSkin() || Failed(frame.Setup(&layout_))) return;
    frame.SetPosition(kWinX, kWinY);
    frame.SetSize(kWinW, kWinH);
    frame.SetAlpha(kWinOpacity);
    if (RegisterFontTable(u"") < 0) return;
    const u32 sizes[] = {1024, 1024};
    if (atlas.Create(&TheGraphics(), 2, sizes) < 0 || field.Initialize(&TheGraphics(), nullptr, nullptr, 0) < 0) return;
    atlas.Attach(&field);
    field.SetSize(kWinW - 48, kWinH - 36);
    field.SetPosition(kWinX + 24, kWinY + 20);
    field.SetLineSpacing(6);
    if (!Fill() || !Draw()) return;
    ok = true;
  }
  ~Scene() {
    field.Finalize();
    atlas.DestroyTextures();
    frame.Release();
    manager.Clear();
    SetTaskController(nullptr);
    if (skin) TheGraphics().ReleaseVideoTexture(skin);
    skinSystem.Release();
    if (composite) TheGraphics().ReleaseVideoTexture(composite);
    TheGraphics().Destroy();
  }

  void AddObject(u32 id, i32 w, i32 h, i32 x, std::function<u32(i32, i32)> pixel) {
    CObject* o = manager.CreateObject(id, id, 0x10, nullptr);
    o->SetSize(w, h);
    o->SetImage(6 * kImageBankUnit, false);
    o->SetPosition(x, 0);
    o->SetOpacity(255);
    modules.emplace_back(new PictureModule(std::move(pixel)));
    o->AddModule(1, modules.back().get());
  }
  bool MakeSkin() {
    u32 w = 0, h = 0;
    const std::vector<u8> rgba = lwfix::SkinWindowPixels(&w, &h);
    if (CTexture::CreateSystemTexture(&skinSystem, &TheGraphics(), 2048, g::fmt::A8R8G8B8) < 0) return false;
    skinEdge = skinSystem.Size();
    skinPixels.assign(static_cast<size_t>(skinEdge) * skinEdge, 0);
    void* bits = nullptr;
    i32 pitch = 0;
    if (skinSystem.LockRect(0, nullptr, 0, &bits, &pitch) < 0) return false;
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) {
        const u8* s = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        const u32 argb = static_cast<u32>(s[3]) << 24 | static_cast<u32>(s[0]) << 16 | static_cast<u32>(s[1]) << 8 | s[2];
        reinterpret_cast<u32*>(static_cast<u8*>(bits) + static_cast<size_t>(y) * pitch)[x] = argb;
        skinPixels[static_cast<size_t>(y) * skinEdge + x] = argb;
      }
    skinSystem.UnlockRect(0);
    if (TheGraphics().CreateVideoTextureFor(&skin, &skinSystem, 1, false, u"skin", true) < 0) return false;
    layout_ = FrameLayout(skin);
    return true;
  }
  // A full page: every 20th character gets a two-character reading.
  bool Fill() { return bench::SetPage(field, text, 26, 12); }
  // The frame: the scene objects in their order, the window's frame, its text.
  bool Draw() {
    CGraphics& gr = TheGraphics();
    for (CObject* o : manager.Objects()) o->Update(16);
    if (gr.BeginScene() < 0) return false;
    gr.RestoreDefaultStates();
    gr.SetFullViewport();
    bool drawn = true;
    for (CObject* o : manager.Objects()) drawn = o->Draw(&gr) && drawn;
    drawn = Succeeded(frame.Draw(&gr, nullptr)) && drawn;
    drawn = field.Draw(255) >= 0 && drawn;
    gr.EndScene();
    return drawn;
  }

 private:
  PolyWindowLayout layout_;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_AdventureFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("the scene did not draw");
  for (auto _ : state)
    if (!s.Draw()) return state.SkipWithError("a draw failed");
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_AdventureFrame)->Unit(benchmark::kMillisecond);

void BM_PixmanAdventureFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("the scene did not draw");
  PeerPixels<u32> frame(static_cast<size_t>(kW) * kH), bg(static_cast<size_t>(kW) * kH);
  std::vector<PeerPixels<u32>> chara(2, PeerPixels<u32>(static_cast<size_t>(kCharaW) * kCharaH));
  for (i32 y = 0; y < kH; ++y)
    for (i32 x = 0; x < kW; ++x) bg[static_cast<size_t>(y) * kW + x] = BackgroundPixel(x, y);
  for (int i = 0; i < 2; ++i)
    for (i32 y = 0; y < kCharaH; ++y)
      for (i32 x = 0; x < kCharaW; ++x) chara[i][static_cast<size_t>(y) * kCharaW + x] = CharaPixel(i, x, y);
  PeerPixels<u32> skin(s.skinPixels.begin(), s.skinPixels.end());
  const int edge = static_cast<int>(s.skinEdge);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame.data(), kW * 4);
  pixman_image_t* bgImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, bg.data(), kW * 4);
  pixman_image_t* charaImage[2];
  for (int i = 0; i < 2; ++i)
    charaImage[i] = pixman_image_create_bits(PIXMAN_a8r8g8b8, kCharaW, kCharaH, chara[i].data(), kCharaW * 4);
  pixman_image_t* skinImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, edge, edge, skin.data(), edge * 4);
  const pixman_color_t opacity{0, 0, 0, static_cast<u16>(kWinOpacity * 257)};
  pixman_image_t* opacityMask = pixman_image_create_solid_fill(&opacity);
  // The frame's quads as the window laid them out; a stretched edge is
  // scaled by its own transform, as the window's quads sample it.
  struct Quad {
    pixman_image_t* source;  // the skin, or a scaled view of it
    i32 x, y, w, h, sx, sy;
  };
  std::vector<Quad> quads;
  std::vector<pixman_image_t*> views;
  const SpriteVertex* v = s.frame.Vertices();
  for (u32 q = 0; q < s.frame.VertexCount() / 4; ++q) {
    const SpriteVertex& tl = v[4 * q];
    const SpriteVertex& br = v[4 * q + 3];
    const i32 x = static_cast<i32>(tl.x + 0.5f), y = static_cast<i32>(tl.y + 0.5f);
    const i32 w = static_cast<i32>(br.x + 0.5f) - x, h = static_cast<i32>(br.y + 0.5f) - y;
    const double su = (br.u - tl.u) * edge, sv = (br.v - tl.v) * edge;
    const i32 sx = static_cast<i32>(tl.u * static_cast<float>(edge) + 0.5f);
    const i32 sy = static_cast<i32>(tl.v * static_cast<float>(edge) + 0.5f);
    if (static_cast<i32>(su + 0.5) == w && static_cast<i32>(sv + 0.5) == h) {
      quads.push_back({skinImage, x, y, w, h, sx, sy});
      continue;
    }
    pixman_image_t* view = pixman_image_create_bits(PIXMAN_a8r8g8b8, edge, edge, skin.data(), edge * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(su / w), pixman_double_to_fixed(sv / h));
    pixman_image_set_transform(view, &t);
    views.push_back(view);
    quads.push_back({view, x, y, w, h, static_cast<i32>(sx * w / su), static_cast<i32>(sy * h / sv)});
  }
  const GlyphMasks glyphs(s.field);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, bgImage, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    for (int i = 0; i < 2; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, charaImage[i], nullptr, dst, 0, 0, 0, 0, kCharaX[i], 0, kCharaW,
                               kCharaH);
    for (const Quad& q : quads)
      pixman_image_composite32(PIXMAN_OP_OVER, q.source, opacityMask, dst, q.sx, q.sy, 0, 0, q.x, q.y, q.w, q.h);
    glyphs.Composite(dst);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  for (pixman_image_t* i : views) pixman_image_unref(i);
  for (pixman_image_t* i : {dst, bgImage, charaImage[0], charaImage[1], skinImage, opacityMask}) pixman_image_unref(i);
}
BENCHMARK(BM_PixmanAdventureFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatio(argc, argv, "adventure frame"); }
