// One adventure frame at 1280x720 on the software device as the game draws
// it: the frame's clear, a full-screen background and two bust-ups as scene
// objects, the message window's frame (the demo skin's nine parts at the
// player's window opacity) and a full page of text with ruby in it, the name
// plate and the speaker's name, the page-end wait icon and the system
// button row (nine buttons in one batch). Beside pixman compositing the same
// layers from the same pixels: the clear, the background SRC, the bust-ups
// OVER, the frame's quads, the name plate and the icon OVER at the window's
// opacity, every character's shadow, outline and glyph as an a8 mask of its
// colour OVER, and the buttons OVER. The two frames are compared before the
// timing. Prints the ratio of the two.
//   bench_adv_frame
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/WindowControl/PolyWindow.h"
#include "Common/WindowControl/SystemTrayImage.h"
#include "GlyphMasks.h"
#include "PeerPages.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/tray/TrayFixture.h"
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
// The demo skin's name plate (its picture at 432, 0 in the skin, 16 pixels
// right of the window's left and 44 above its top, the name inset 12, 8)
// and its page-end icon (the first of its cells at 0, 96, 40 pixels in from
// the window's right and bottom).
constexpr Rect kPlateSource{432, 0, 672, 40};
constexpr i32 kPlateX = kWinX + 16, kPlateY = kWinY - 44;
constexpr Rect kIconSource{0, 96, 32, 32 + 96};
constexpr i32 kIconX = kWinX + kWinW - 40, kIconY = kWinY + kWinH - 40;
// The system button row: nine buttons 72 pixels apart from x 542, their
// top at y 691, each its normal look.
constexpr i32 kTrayX = 542;

// A picture's pixels, 0xAARRGGBB, in a texture of edge `edge` (rows `edge`
// apart), from RGBA bytes.
std::vector<u32> ArgbPixels(const std::vector<u8>& rgba, u32 w, u32 h, u32 edge) {
  std::vector<u32> out(static_cast<size_t>(edge) * edge, 0);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u8* s = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      out[static_cast<size_t>(y) * edge + x] =
          static_cast<u32>(s[3]) << 24 | static_cast<u32>(s[0]) << 16 | static_cast<u32>(s[1]) << 8 | s[2];
    }
  return out;
}

// The same, premultiplied, as pixman reads its colours.
PeerPixels<u32> Premultiplied(const std::vector<u32>& argb) {
  PeerPixels<u32> out(argb.size());
  for (size_t i = 0; i < argb.size(); ++i) {
    const u32 c = argb[i], a = c >> 24;
    auto pm = [&](int sh) { return (((c >> sh) & 0xFF) * a + 127) / 255 << sh; };
    out[i] = a << 24 | pm(16) | pm(8) | pm(0);
  }
  return out;
}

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
  return a << 24 | static_cast<u32>((x * 3 + which * 90) & 0xFF) << 16 |
         static_cast<u32>((y + which * 40) & 0xFF) << 8 | static_cast<u32>((x ^ y) & 0xFF);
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
  CSTexture skinSystem, traySystem;
  CVTexture* skin = nullptr;
  CVTexture* tray = nullptr;
  std::vector<u32> skinPixels, trayPixels;  // the pictures in their textures' layout
  u32 skinEdge = 0, trayEdge = 0;
  CPolyWindow frame;
  CTextFieldCharTextureBuffer atlas;
  CTextField field, name;
  CGsSprite buttons;
  std::u16string text = bench::PageText(225);
  std::u16string speaker = u"語り手";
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
      AddObject(static_cast<u32>(i + 1), kCharaW, kCharaH, kCharaX[i],
                [i](i32 x, i32 y) { return CharaPixel(i, x, y); });
    if (!MakeSkin() || !MakeTray() || Failed(frame.Setup(&layout_)) || Failed(buttons.Create(100))) return;
    frame.SetPosition(kWinX, kWinY);
    frame.SetSize(kWinW, kWinH);
    frame.SetAlpha(kWinOpacity);
    if (RegisterFontTable(u"") < 0) return;
    const u32 sizes[] = {1024, 1024};
    if (atlas.Create(&TheGraphics(), 2, sizes) < 0 || field.Initialize(&TheGraphics(), nullptr, nullptr, 0) < 0 ||
        name.Initialize(&TheGraphics(), nullptr, nullptr, 0) < 0)
      return;
    atlas.Attach(&field);
    atlas.Attach(&name);
    field.SetSize(kWinW - 48, kWinH - 36);
    field.SetPosition(kWinX + 24, kWinY + 20);
    field.SetLineSpacing(6);
    name.SetSize(kPlateSource.right - kPlateSource.left - 24, 40 - 16);
    name.SetPosition(kPlateX + 12, kPlateY + 8);
    if (!Fill() || !Draw()) return;
    ok = true;
  }
  ~Scene() {
    buttons.Release();
    name.Finalize();
    field.Finalize();
    atlas.DestroyTextures();
    frame.Release();
    manager.Clear();
    SetTaskController(nullptr);
    if (skin) TheGraphics().ReleaseVideoTexture(skin);
    if (tray) TheGraphics().ReleaseVideoTexture(tray);
    skinSystem.Release();
    traySystem.Release();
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
  // A picture in a system texture and its video texture; `pixels` gets the
  // texels as the texture holds them.
  bool MakePicture(const std::vector<u8>& rgba, u32 w, u32 h, CSTexture* system, CVTexture** video,
                   std::vector<u32>* pixels, u32* edge) {
    if (CTexture::CreateSystemTexture(system, &TheGraphics(), NextPowerOfTwo(w, h), g::fmt::A8R8G8B8) < 0) return false;
    *edge = system->Size();
    *pixels = ArgbPixels(rgba, w, h, *edge);
    void* bits = nullptr;
    i32 pitch = 0;
    if (system->LockRect(0, nullptr, 0, &bits, &pitch) < 0) return false;
    for (u32 y = 0; y < h; ++y)
      std::memcpy(static_cast<u8*>(bits) + static_cast<size_t>(y) * pitch, &(*pixels)[static_cast<size_t>(y) * *edge],
                  w * 4u);
    system->UnlockRect(0);
    return TheGraphics().CreateVideoTextureFor(video, system, 1, false, u"", true) >= 0;
  }
  bool MakeSkin() {
    u32 w = 0, h = 0;
    const std::vector<u8> rgba = lwfix::SkinWindowPixels(&w, &h);
    if (!MakePicture(rgba, w, h, &skinSystem, &skin, &skinPixels, &skinEdge)) return false;
    layout_ = FrameLayout(skin);
    return true;
  }
  bool MakeTray() {
    u32 w = 0, h = 0;
    const std::vector<u8> rgba = lwfix::SystemTrayPixels(&w, &h);
    return MakePicture(rgba, w, h, &traySystem, &tray, &trayPixels, &trayEdge);
  }
  // A full page: every 20th character gets a two-character reading.
  bool Fill() {
    TextFieldText t;
    InitTextFieldStyle(&t, 0);
    t.text = speaker.c_str();
    t.size = 22;
    return bench::SetPage(field, text, 26, 12) && name.SetText(&t) >= 0;
  }
  // The frame: the clear, the scene objects in their order, the window's
  // frame, its text, the name plate and the name, the wait icon, and the
  // button row as its batch is filled each frame.
  bool Draw() {
    CGraphics& gr = TheGraphics();
    for (CObject* o : manager.Objects()) o->Update(16);
    gr.SetFullViewport();
    if (gr.BeginScene() < 0) return false;
    bool drawn = Succeeded(gr.Clear());
    gr.RestoreDefaultStates();
    gr.SetFullViewport();
    for (CObject* o : manager.Objects()) drawn = o->Draw(&gr) && drawn;
    drawn = Succeeded(frame.Draw(&gr, nullptr)) && drawn;
    drawn = field.Draw(255) >= 0 && drawn;
    drawn = Succeeded(DrawTextureSprite(&gr, nullptr, kPlateX, kPlateY, skin, &kPlateSource, 0, 0, 1, 1, 0, 0xFFFFFF,
                                        kWinOpacity, blendslot::Normal, 0)) &&
            drawn;
    drawn = name.Draw(255) >= 0 && drawn;
    drawn = Succeeded(DrawTextureSprite(&gr, nullptr, kIconX, kIconY, skin, &kIconSource, 0, 0, 1, 1, 0, 0xFFFFFF,
                                        kWinOpacity, blendslot::Normal, 0)) &&
            drawn;
    buttons.Clear();
    buttons.SetBlendMode(blendslot::Normal);
    buttons.SetTexture(tray);
    for (u32 b = 0; b < trayimage::kButtonCount; ++b) {
      const i32 sx = trayimage::kNormalX, sy = trayimage::kButtonSourceY[b];
      const Rect src{sx, sy, sx + trayimage::kButtonWidth, sy + trayimage::kButtonHeight};
      drawn = Succeeded(buttons.Add(kTrayX + trayimage::kButtonWidth * static_cast<i32>(b), trayimage::kButtonTop, &src,
                                    0, 0, 1, 1, 0, 0xFFFFFF, 255)) &&
              drawn;
    }
    drawn = Succeeded(buttons.Draw(&gr, nullptr)) && drawn;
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

// pixman's frame, from the same pixels as the scene's.
class PixmanFrame {
 public:
  explicit PixmanFrame(Scene& s)
      : frame_(static_cast<size_t>(kW) * kH),
        bg_(static_cast<size_t>(kW) * kH),
        skin_(Premultiplied(s.skinPixels)),
        tray_(Premultiplied(s.trayPixels)),
        glyphs_(s.field),
        nameGlyphs_(s.name) {
    for (i32 y = 0; y < kH; ++y)
      for (i32 x = 0; x < kW; ++x) bg_[static_cast<size_t>(y) * kW + x] = BackgroundPixel(x, y);
    for (int i = 0; i < 2; ++i) {
      std::vector<u32> c(static_cast<size_t>(kCharaW) * kCharaH);
      for (i32 y = 0; y < kCharaH; ++y)
        for (i32 x = 0; x < kCharaW; ++x) c[static_cast<size_t>(y) * kCharaW + x] = CharaPixel(i, x, y);
      chara_[i] = Premultiplied(c);
    }
    const int edge = static_cast<int>(s.skinEdge), trayEdge = static_cast<int>(s.trayEdge);
    dst_ = Keep(pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame_.data(), kW * 4));
    bgImage_ = Keep(pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, bg_.data(), kW * 4));
    for (int i = 0; i < 2; ++i)
      charaImage_[i] = Keep(pixman_image_create_bits(PIXMAN_a8r8g8b8, kCharaW, kCharaH, chara_[i].data(), kCharaW * 4));
    skinImage_ = Keep(pixman_image_create_bits(PIXMAN_a8r8g8b8, edge, edge, skin_.data(), edge * 4));
    trayImage_ = Keep(pixman_image_create_bits(PIXMAN_a8r8g8b8, trayEdge, trayEdge, tray_.data(), trayEdge * 4));
    const pixman_color_t opacity{0, 0, 0, static_cast<u16>(kWinOpacity * 257)};
    opacityMask_ = Keep(pixman_image_create_solid_fill(&opacity));
    // The frame's quads as the window laid them out; a stretched edge is
    // scaled by its own transform, as the window's quads sample it.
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
        quads_.push_back({skinImage_, x, y, w, h, sx, sy});
        continue;
      }
      pixman_image_t* view = Keep(pixman_image_create_bits(PIXMAN_a8r8g8b8, edge, edge, skin_.data(), edge * 4));
      pixman_transform_t t;
      pixman_transform_init_scale(&t, pixman_double_to_fixed(su / w), pixman_double_to_fixed(sv / h));
      pixman_image_set_transform(view, &t);
      quads_.push_back({view, x, y, w, h, static_cast<i32>(sx * w / su), static_cast<i32>(sy * h / sv)});
    }
  }
  ~PixmanFrame() {
    for (pixman_image_t* i : images_) pixman_image_unref(i);
  }
  PixmanFrame(const PixmanFrame&) = delete;
  PixmanFrame& operator=(const PixmanFrame&) = delete;

  void Draw() {
    const pixman_box32_t all{0, 0, kW, kH};
    const pixman_color_t black{0, 0, 0, 0xFFFF};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst_, &black, 1, &all);
    pixman_image_composite32(PIXMAN_OP_SRC, bgImage_, nullptr, dst_, 0, 0, 0, 0, 0, 0, kW, kH);
    for (int i = 0; i < 2; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, charaImage_[i], nullptr, dst_, 0, 0, 0, 0, kCharaX[i], 0, kCharaW,
                               kCharaH);
    for (const Quad& q : quads_)
      pixman_image_composite32(PIXMAN_OP_OVER, q.source, opacityMask_, dst_, q.sx, q.sy, 0, 0, q.x, q.y, q.w, q.h);
    glyphs_.Composite(dst_);
    pixman_image_composite32(PIXMAN_OP_OVER, skinImage_, opacityMask_, dst_, kPlateSource.left, kPlateSource.top, 0, 0,
                             kPlateX, kPlateY, kPlateSource.right - kPlateSource.left,
                             kPlateSource.bottom - kPlateSource.top);
    nameGlyphs_.Composite(dst_);
    pixman_image_composite32(PIXMAN_OP_OVER, skinImage_, opacityMask_, dst_, kIconSource.left, kIconSource.top, 0, 0,
                             kIconX, kIconY, kIconSource.right - kIconSource.left,
                             kIconSource.bottom - kIconSource.top);
    for (u32 b = 0; b < trayimage::kButtonCount; ++b)
      pixman_image_composite32(PIXMAN_OP_OVER, trayImage_, nullptr, dst_, trayimage::kNormalX,
                               trayimage::kButtonSourceY[b], 0, 0,
                               kTrayX + trayimage::kButtonWidth * static_cast<i32>(b), trayimage::kButtonTop,
                               trayimage::kButtonWidth, trayimage::kButtonHeight);
  }
  const u32* Frame() const { return frame_.data(); }

 private:
  struct Quad {
    pixman_image_t* source;  // the skin, or a scaled view of it
    i32 x, y, w, h, sx, sy;
  };
  pixman_image_t* Keep(pixman_image_t* i) {
    images_.push_back(i);
    return i;
  }
  PeerPixels<u32> frame_, bg_, chara_[2], skin_, tray_;
  std::vector<pixman_image_t*> images_;
  pixman_image_t *dst_, *bgImage_, *charaImage_[2], *skinImage_, *trayImage_, *opacityMask_;
  std::vector<Quad> quads_;
  const GlyphMasks glyphs_, nameGlyphs_;
};

void BM_PixmanAdventureFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("the scene did not draw");
  PixmanFrame peer(s);
  // One frame of each, compared once before the timing.
  static bool agreed = false;
  if (!agreed) {
    if (!s.Draw()) return state.SkipWithError("a draw failed");
    const std::vector<u32> ours = bench::TargetPixels(TheGraphics().GetDevice());
    peer.Draw();
    if (ours.size() != static_cast<size_t>(kW) * kH ||
        !bench::SameFrame("adventure frame", ours.data(), kW, peer.Frame(), kW, kW, kH))
      return state.SkipWithError("the two frames differ");
    agreed = true;
  }
  for (auto _ : state) peer.Draw();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PixmanAdventureFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatio(argc, argv, "adventure frame"); }
