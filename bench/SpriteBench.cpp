// Sprite drawing on the software device, and the same layers composited by
// pixman (OVER) as a yardstick. Pixels per second are reported as items.
//   bench_sprites --benchmark_filter=...
// Pairs read the same memory: our textures are power-of-two with a wide row
// pitch, and pixman's images here read their texels with that pitch too
// ("Pitched"); the "Tight" pairs use a texture exactly the picture's size on
// both sides.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "FrameCheck.h"
#include "PeerPages.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/fast/BlendSpans.h"

namespace {

using namespace plat::gfx;

struct Vtx {
  float x, y, z, rhw;
  u32 color;
  float u, v;
};
constexpr u32 kFvf = fvf::XyzRhw | fvf::Diffuse | fvf::Tex1;

enum class Alpha { Opaque, SoftEdges, Translucent };

// A picture: opaque, with soft alpha edges and opaque inside (like a
// character), or translucent everywhere (every pixel blends).
std::vector<u32> Picture(u32 w, u32 h, u32 seed, Alpha kind) {
  std::mt19937 rng(seed);
  std::vector<u32> p(static_cast<size_t>(w) * h);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u32 edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      const u32 rgb = static_cast<u32>(rng()) & 0xFFFFFFu;
      u32 a = 255;
      if (kind == Alpha::SoftEdges) a = edge > 40 ? 255 : edge * 6;
      if (kind == Alpha::Translucent) a = 1 + (rgb >> 8) % 254;
      p[static_cast<size_t>(y) * w + x] = a << 24 | rgb;
    }
  return p;
}

// A glyph sheet: 16 x 16 cells of 32 pixels, each a ring with soft edges,
// transparent around it, as rendered text is.
constexpr u32 kSheet = 512, kCell = 32, kGlyph = 28;
std::vector<u32> GlyphSheet(u32 seed) {
  std::mt19937 rng(seed);
  std::vector<u32> p(static_cast<size_t>(kSheet) * kSheet, 0);
  for (u32 cy = 0; cy < kSheet / kCell; ++cy)
    for (u32 cx = 0; cx < kSheet / kCell; ++cx) {
      const float r = 6.0f + static_cast<float>(rng() % 6), thick = 2.0f + static_cast<float>(rng() % 3);
      for (u32 y = 0; y < kGlyph; ++y)
        for (u32 x = 0; x < kGlyph; ++x) {
          const float dx = static_cast<float>(x) - 13.5f, dy = static_cast<float>(y) - 13.5f;
          const float d = std::fabs(std::sqrt(dx * dx + dy * dy) - r);
          const float cover = std::clamp(thick - d, 0.0f, 1.0f);
          const u32 a = static_cast<u32>(cover * 255.0f + 0.5f);
          p[static_cast<size_t>(cy * kCell + y) * kSheet + cx * kCell + x] = a << 24 | 0xFFFFFFu;
        }
    }
  return p;
}

struct Rig {
  Ref<Device> device;
  std::vector<Ref<Texture>> textures;

  Rig() {
    Ref<System> sys = CreateSoftSystem();
    PresentParams p;
    p.backBufferWidth = 1280;
    p.backBufferHeight = 720;
    p.backBufferFormat = fmt::X8R8G8B8;
    p.backBufferCount = 1;
    p.windowed = true;
    p.presentationInterval = present::IntervalImmediate;
    sys->CreateDevice(0, DeviceType::Hal, nullptr, createflag::SoftwareVertexProcessing, &p, device.Out());
    device->BeginScene();
  }
  ~Rig() { device->EndScene(); }

  // A default-pool texture of tw x th texels whose top-left w x h holds the
  // picture (square power-of-two sizes as the game makes them, or tight).
  Texture* Add(u32 size, u32 w, u32 h, const std::vector<u32>& pic) { return Add(size, size, w, h, pic); }
  Texture* Add(u32 tw, u32 th, u32 w, u32 h, const std::vector<u32>& pic, Format format = fmt::A8R8G8B8) {
    Ref<Texture> sys, vid;
    device->CreateTexture(tw, th, 1, 0, format, pool::SystemMem, sys.Out());
    device->CreateTexture(tw, th, 1, 0, format, pool::Default, vid.Out());
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) sys->Level(0)->WritePixels().Write(x, y, pic[static_cast<size_t>(y) * w + x]);
    sys->AddDirtyRect(nullptr);
    device->UpdateTexture(sys.Get(), vid.Get());
    textures.push_back(vid);
    return vid.Get();
  }

  // The states of the "Normal" slot as the sprite drawing sets them.
  void NormalStates(bool linear) {
    Device* d = device.Get();
    d->SetVertexShader(nullptr);
    d->SetFVF(kFvf);
    d->SetRenderState(RS::AlphaBlendEnable, 1);
    d->SetRenderState(RS::SrcBlend, blend::SrcAlpha);
    d->SetRenderState(RS::DestBlend, blend::InvSrcAlpha);
    d->SetRenderState(RS::BlendOp, blendop::Add);
    d->SetRenderState(RS::AlphaTestEnable, 1);
    d->SetRenderState(RS::AlphaRef, 1);
    d->SetRenderState(RS::AlphaFunc, cmp::GreaterEqual);
    d->SetTextureStageState(0, TSS::ColorOp, top::Modulate);
    d->SetTextureStageState(0, TSS::ColorArg1, ta::Texture);
    d->SetTextureStageState(0, TSS::ColorArg2, ta::Diffuse);
    d->SetTextureStageState(0, TSS::AlphaOp, top::Modulate);
    d->SetTextureStageState(0, TSS::AlphaArg1, ta::Texture);
    d->SetTextureStageState(0, TSS::AlphaArg2, ta::Diffuse);
    d->SetRenderState(RS::Clipping, 1);
    d->SetRenderState(RS::Lighting, 0);
    d->SetRenderState(RS::ZEnable, 0);
    d->SetRenderState(RS::ZWriteEnable, 0);
    d->SetRenderState(RS::CullMode, cull::None);
    d->SetSamplerState(0, SS::MagFilter, linear ? filter::Linear : filter::Point);
    d->SetSamplerState(0, SS::MinFilter, linear ? filter::Linear : filter::Point);
  }

  // The six vertices of a sprite: screen rectangle from the texture
  // rectangle (texels) of a tw x th texture.
  static void Quad(Vtx* q, float tw, float th, float x, float y, float w, float h, float sx, float sy, float sw,
                   float sh, u32 color) {
    const float u0 = sx / tw, v0 = sy / th, u1 = (sx + sw) / tw, v1 = (sy + sh) / th;
    const Vtx tl{x - 0.5f, y - 0.5f, 0, 1, color, u0, v0}, tr{x + w - 0.5f, y - 0.5f, 0, 1, color, u1, v0};
    const Vtx bl{x - 0.5f, y + h - 0.5f, 0, 1, color, u0, v1}, br{x + w - 0.5f, y + h - 0.5f, 0, 1, color, u1, v1};
    q[0] = tl, q[1] = tr, q[2] = bl, q[3] = tr, q[4] = br, q[5] = bl;
  }

  // One sprite.
  void Sprite(Texture* t, u32 size, float x, float y, float w, float h, float sx, float sy, float sw, float sh,
              u32 color = 0xFFFFFFFFu) {
    SpriteIn(t, size, size, x, y, w, h, sx, sy, sw, sh, color);
  }
  void SpriteIn(Texture* t, u32 tw, u32 th, float x, float y, float w, float h, float sx, float sy, float sw, float sh,
                u32 color = 0xFFFFFFFFu) {
    Vtx q[6];
    Quad(q, static_cast<float>(tw), static_cast<float>(th), x, y, w, h, sx, sy, sw, sh, color);
    device->SetTexture(0, t);
    device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, q, sizeof(Vtx));
  }
};

void SetLevel(benchmark::State& state, int arg) {
  const int64_t level = state.range(arg);
  fast::SetSimdLevel(static_cast<fast::SimdLevel>(level));
  state.SetLabel(level == 0 ? "scalar" : level == 1 ? "sse2" : "avx2");
}

constexpr u32 kScreenW = 1280, kScreenH = 720;
constexpr int64_t kScreenPixels = int64_t{kScreenW} * kScreenH;

// ---- pixman's side: premultiplied copies of the same pictures ----

struct PixImage {
  PeerPixels<u32> bits;
  pixman_image_t* image = nullptr;
  // A w x h image whose rows are `pitch` pixels apart (0: tight).
  PixImage(u32 w, u32 h, pixman_format_code_t f, const std::vector<u32>* pic, u32 pitch = 0) {
    if (pitch == 0) pitch = w;
    bits.assign(static_cast<size_t>(pitch) * h, 0);
    if (pic) {
      for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
          const u32 p = (*pic)[static_cast<size_t>(y) * w + x], a = p >> 24;
          auto pm = [&](int sh) { return (((p >> sh) & 0xFF) * a + 127) / 255 << sh; };
          bits[static_cast<size_t>(y) * pitch + x] = a << 24 | pm(16) | pm(8) | pm(0);
        }
    }
    image =
        pixman_image_create_bits(f, static_cast<int>(w), static_cast<int>(h), bits.data(), static_cast<int>(pitch * 4));
  }
  ~PixImage() { pixman_image_unref(image); }
};

// Whether a pair draws the same frame: ours (`ours` drawing one pass on a
// fresh rig, its back buffer black) against pixman's (`peer` drawing one
// pass on a black x8r8g8b8 frame), within `tolerance` per channel, pixels
// marked in `skip` left out. Checked once per `pair`; a pair that disagrees is
// skipped with an error.
template <typename Ours, typename Peer>
bool Agrees(benchmark::State& state, const std::string& pair, Ours&& ours, Peer&& peer,
            const std::vector<u8>* skip = nullptr, u32 tolerance = 2) {
  static std::vector<std::string> agreed;
  if (std::find(agreed.begin(), agreed.end(), pair) != agreed.end()) return true;
  const fast::SimdLevel level = fast::ActiveSimdLevel();
  std::vector<u32> mine;
  {
    Rig rig;
    rig.device->Clear(0, nullptr, clearflag::Target, 0xFF000000u, 1.0f, 0);
    ours(rig);
    mine = bench::TargetPixels(rig.device.Get());
  }
  fast::SetSimdLevel(level);
  PixImage dst(kScreenW, kScreenH, PIXMAN_x8r8g8b8, nullptr);
  peer(dst.image);
  if (mine.size() != dst.bits.size() || !bench::SameFrame(pair.c_str(), mine.data(), kScreenW, dst.bits.data(),
                                                          kScreenW, kScreenW, kScreenH, tolerance, skip)) {
    state.SkipWithError("the two frames differ");
    return false;
  }
  agreed.push_back(pair);
  return true;
}

// ---- a full-screen sprite: arguments layout (0 pitched, 1 tight), alpha
// (0 soft edges, 1 translucent) and, for ours, the vector level ----

Alpha AlphaArg(benchmark::State& state) { return state.range(1) == 0 ? Alpha::SoftEdges : Alpha::Translucent; }

struct FullScreenOurs {
  Rig& rig;
  u32 tw, th;
  Texture* bg;
  FullScreenOurs(Rig& r, bool tight, Alpha alpha)
      : rig(r),
        tw(tight ? kScreenW : 2048),
        th(tight ? kScreenH : 2048),
        bg(r.Add(tw, th, kScreenW, kScreenH, Picture(kScreenW, kScreenH, 1, alpha))) {
    rig.NormalStates(false);
  }
  void Draw() { rig.SpriteIn(bg, tw, th, 0, 0, kScreenW, kScreenH, 0, 0, kScreenW, kScreenH); }
};
struct FullScreenPeer {
  std::vector<u32> pic;
  PixImage src;
  FullScreenPeer(bool tight, Alpha alpha)
      : pic(Picture(kScreenW, kScreenH, 1, alpha)), src(kScreenW, kScreenH, PIXMAN_a8r8g8b8, &pic, tight ? 0 : 2048) {}
  void Draw(pixman_image_t* dst) {
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst, 0, 0, 0, 0, 0, 0, kScreenW, kScreenH);
  }
};

void BM_NormalSpriteFullScreen(benchmark::State& state) {
  SetLevel(state, 2);
  Rig rig;
  FullScreenOurs ours(rig, state.range(0) == 1, AlphaArg(state));
  for (auto _ : state) ours.Draw();
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
}
BENCHMARK(BM_NormalSpriteFullScreen)
    ->ArgsProduct({{0, 1}, {0, 1}, {2}})
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PixmanOverFullScreen(benchmark::State& state) {
  const bool tight = state.range(0) == 1;
  const Alpha alpha = AlphaArg(state);
  FullScreenPeer peer(tight, alpha);
  const std::string pair = std::string("full screen ") + (tight ? "tight " : "pitched ") +
                           (alpha == Alpha::SoftEdges ? "soft edges" : "translucent");
  if (!Agrees(
          state, pair, [&](Rig& r) { FullScreenOurs(r, tight, alpha).Draw(); },
          [&](pixman_image_t* d) { peer.Draw(d); }))
    return;
  PixImage dst(kScreenW, kScreenH, PIXMAN_x8r8g8b8, nullptr);
  for (auto _ : state) peer.Draw(dst.image);
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
}
BENCHMARK(BM_PixmanOverFullScreen)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_NormalSpriteFullScreenTinted(benchmark::State& state) {
  SetLevel(state, 0);
  Rig rig;
  Texture* bg = rig.Add(2048, kScreenW, kScreenH, Picture(kScreenW, kScreenH, 1, Alpha::SoftEdges));
  rig.NormalStates(false);
  for (auto _ : state) rig.Sprite(bg, 2048, 0, 0, kScreenW, kScreenH, 0, 0, kScreenW, kScreenH, 0xC0FFE0C0u);
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
}
BENCHMARK(BM_NormalSpriteFullScreenTinted)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- a 2x bilinear upscale of a 640 x 360 picture to the screen ----

constexpr u32 kHalfW = kScreenW / 2, kHalfH = kScreenH / 2;

void DrawScaled(Rig& rig, Texture* t) { rig.Sprite(t, 1024, 0, 0, kScreenW, kScreenH, 0, 0, kHalfW, kHalfH); }

void BM_ScaledSprite(benchmark::State& state) {
  SetLevel(state, 0);
  Rig rig;
  Texture* t = rig.Add(1024, kHalfW, kHalfH, Picture(kHalfW, kHalfH, 2, Alpha::SoftEdges));
  rig.NormalStates(true);
  for (auto _ : state) DrawScaled(rig, t);
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
}
BENCHMARK(BM_ScaledSprite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The screen pixels of the 2x upscale whose four texels differ in alpha:
// the device filters straight colours (as Direct3D does), pixman
// premultiplied ones, so the two agree where the alphas agree.
std::vector<u8> MixedAlphaOfScaled(const std::vector<u32>& pic) {
  auto alpha = [&](i64 x, i64 y) {
    return x < 0 || y < 0 || x >= kHalfW || y >= kHalfH ? 0u : pic[static_cast<size_t>(y) * kHalfW + x] >> 24;
  };
  std::vector<u8> mixed(static_cast<size_t>(kScreenW) * kScreenH, 0);
  for (u32 y = 0; y < kScreenH; ++y)
    for (u32 x = 0; x < kScreenW; ++x) {
      // Pixel centre p reads texel coordinate (p + 0.5) / 2 - 0.5.
      const i64 tx = (static_cast<i64>(x) * 2 + 1 - 2) >> 2, ty = (static_cast<i64>(y) * 2 + 1 - 2) >> 2;
      const u32 a = alpha(tx, ty);
      mixed[static_cast<size_t>(y) * kScreenW + x] =
          alpha(tx + 1, ty) != a || alpha(tx, ty + 1) != a || alpha(tx + 1, ty + 1) != a;
    }
  return mixed;
}

void BM_PixmanOverScaled(benchmark::State& state) {
  const std::vector<u32> pic = Picture(kHalfW, kHalfH, 2, Alpha::SoftEdges);
  PixImage src(kHalfW, kHalfH, PIXMAN_a8r8g8b8, &pic, 1024);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(src.image, &t);
  pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  auto draw = [&](pixman_image_t* d) {
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, d, 0, 0, 0, 0, 0, 0, kScreenW, kScreenH);
  };
  const std::vector<u8> mixed = MixedAlphaOfScaled(pic);
  auto ours = [&](Rig& r) {
    Texture* tex = r.Add(1024, kHalfW, kHalfH, pic);
    r.NormalStates(true);
    DrawScaled(r, tex);
  };
  if (!Agrees(state, "scaled", ours, draw, &mixed)) return;
  PixImage dst(kScreenW, kScreenH, PIXMAN_x8r8g8b8, nullptr);
  for (auto _ : state) draw(dst.image);
  state.SetItemsProcessed(state.iterations() * kScreenPixels);
}
BENCHMARK(BM_PixmanOverScaled)->Unit(benchmark::kMillisecond);

// ---- a composed frame: background, three character-sized sprites, a
// translucent message window and forty glyph quads ----

constexpr u32 kCharW = 480, kCharH = 700, kWinW = 1200, kWinH = 220;
constexpr int64_t kFramePixels =
    kScreenPixels + 3 * int64_t{kCharW} * kCharH + int64_t{kWinW} * kWinH + 40 * int64_t{kGlyph} * kGlyph;

// The glyph cell of glyph i on the sheet.
u32 CellX(int i) { return static_cast<u32>((i * 7) % 16) * kCell; }
u32 CellY(int i) { return static_cast<u32>((i * 5) % 16) * kCell; }

struct ComposedOurs {
  Rig& rig;
  Texture *bg, *chara, *win, *glyphs;
  explicit ComposedOurs(Rig& r)
      : rig(r),
        bg(r.Add(2048, kScreenW, kScreenH, Picture(kScreenW, kScreenH, 1, Alpha::Opaque))),
        chara(r.Add(1024, kCharW, kCharH, Picture(kCharW, kCharH, 3, Alpha::SoftEdges))),
        win(r.Add(2048, kWinW, kWinH, Picture(kWinW, kWinH, 4, Alpha::SoftEdges))),
        glyphs(r.Add(kSheet, kSheet, kSheet, GlyphSheet(5))) {
    rig.NormalStates(false);
  }
  void Draw() {
    rig.Sprite(bg, 2048, 0, 0, kScreenW, kScreenH, 0, 0, kScreenW, kScreenH);
    for (int i = 0; i < 3; ++i)
      rig.Sprite(chara, 1024, 40.0f + 400.0f * static_cast<float>(i), 20, kCharW, kCharH, 0, 0, kCharW, kCharH);
    rig.Sprite(win, 2048, 40, 480, kWinW, kWinH, 0, 0, kWinW, kWinH, 0xD8FFFFFFu);
    for (int i = 0; i < 40; ++i) {
      const float gx = 80.0f + 28.0f * static_cast<float>(i % 20), gy = 520.0f + 36.0f * static_cast<float>(i / 20);
      rig.Sprite(glyphs, kSheet, gx, gy, kGlyph, kGlyph, static_cast<float>(CellX(i)), static_cast<float>(CellY(i)),
                 kGlyph, kGlyph);
    }
  }
};

void BM_ComposedFrame(benchmark::State& state) {
  SetLevel(state, 0);
  Rig rig;
  ComposedOurs ours(rig);
  for (auto _ : state) ours.Draw();
  state.SetItemsProcessed(state.iterations() * kFramePixels);
}
BENCHMARK(BM_ComposedFrame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PixmanComposedFrame(benchmark::State& state) {
  const std::vector<u32> bgPic = Picture(kScreenW, kScreenH, 1, Alpha::Opaque);
  const std::vector<u32> charaPic = Picture(kCharW, kCharH, 3, Alpha::SoftEdges);
  const std::vector<u32> winPic = Picture(kWinW, kWinH, 4, Alpha::SoftEdges), sheetPic = GlyphSheet(5);
  // The background is opaque: pixman gets it without alpha.
  PixImage bg(kScreenW, kScreenH, PIXMAN_x8r8g8b8, &bgPic, 2048),
      chara(kCharW, kCharH, PIXMAN_a8r8g8b8, &charaPic, 1024);
  PixImage win(kWinW, kWinH, PIXMAN_a8r8g8b8, &winPic, 2048), glyphs(kSheet, kSheet, PIXMAN_a8r8g8b8, &sheetPic);
  // The window's translucency as a solid mask, as a tinted sprite would be.
  const pixman_color_t shade{0xD8D8, 0xD8D8, 0xD8D8, 0xD8D8};
  pixman_image_t* mask = pixman_image_create_solid_fill(&shade);
  auto draw = [&](pixman_image_t* d) {
    pixman_image_composite32(PIXMAN_OP_OVER, bg.image, nullptr, d, 0, 0, 0, 0, 0, 0, kScreenW, kScreenH);
    for (int i = 0; i < 3; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, chara.image, nullptr, d, 0, 0, 0, 0, 40 + 400 * i, 20, kCharW, kCharH);
    pixman_image_composite32(PIXMAN_OP_OVER, win.image, mask, d, 0, 0, 0, 0, 40, 480, kWinW, kWinH);
    for (int i = 0; i < 40; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, glyphs.image, nullptr, d, static_cast<int>(CellX(i)),
                               static_cast<int>(CellY(i)), 0, 0, 80 + 28 * (i % 20), 520 + 36 * (i / 20), kGlyph,
                               kGlyph);
  };
  // Three layers lie over each other under the window, which pixman blends
  // through its mask in two roundings: 3 per channel.
  if (Agrees(
          state, "composed frame", [](Rig& r) { ComposedOurs(r).Draw(); }, draw, nullptr, 3)) {
    PixImage dst(kScreenW, kScreenH, PIXMAN_x8r8g8b8, nullptr);
    for (auto _ : state) draw(dst.image);
  }
  pixman_image_unref(mask);
  state.SetItemsProcessed(state.iterations() * kFramePixels);
}
BENCHMARK(BM_PixmanComposedFrame)->Unit(benchmark::kMillisecond);

// ---- a page of text: 400 glyph quads of 28 x 28 from one sheet, drawn as
// one batch (as the text renderer hands them over) ----

constexpr int kPageGlyphs = 400;
constexpr int64_t kPagePixels = int64_t{kPageGlyphs} * kGlyph * kGlyph;
float PageX(int i) { return 40.0f + 30.0f * static_cast<float>(i % 40); }
float PageY(int i) { return 60.0f + 36.0f * static_cast<float>(i / 40); }

// `count` quads of `size` pixels from the glyph sheet, glyph i at page place i.
std::vector<Vtx> SheetQuads(int count, float size) {
  std::vector<Vtx> quads(static_cast<size_t>(count) * 6);
  for (int i = 0; i < count; ++i)
    Rig::Quad(&quads[static_cast<size_t>(i) * 6], kSheet, kSheet, PageX(i), PageY(i), size, size,
              static_cast<float>(CellX(i)), static_cast<float>(CellY(i)), size, size, 0xFFFFFFFFu);
  return quads;
}

// Our side of the sheet pairs: the sheet bound, the quads drawn in draws of
// `perDraw` quads.
struct SheetOurs {
  Rig& rig;
  std::vector<Vtx> quads;
  int perDraw;
  SheetOurs(Rig& r, int count, float size, int perDraw) : rig(r), quads(SheetQuads(count, size)), perDraw(perDraw) {
    Texture* sheet = rig.Add(kSheet, kSheet, kSheet, GlyphSheet(5));
    rig.NormalStates(false);
    rig.device->SetTexture(0, sheet);
  }
  void Draw() {
    const int count = static_cast<int>(quads.size() / 6);
    for (int i = 0; i < count; i += perDraw)
      rig.device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2 * static_cast<u32>(std::min(perDraw, count - i)),
                                  &quads[static_cast<size_t>(i) * 6], sizeof(Vtx));
  }
};
// pixman's: each glyph OVER the frame.
struct SheetPeer {
  std::vector<u32> pic = GlyphSheet(5);
  PixImage sheet{kSheet, kSheet, PIXMAN_a8r8g8b8, &pic};
  int count, size;
  void Draw(pixman_image_t* dst) const {
    for (int i = 0; i < count; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, sheet.image, nullptr, dst, static_cast<int>(CellX(i)),
                               static_cast<int>(CellY(i)), 0, 0, static_cast<int>(PageX(i)), static_cast<int>(PageY(i)),
                               size, size);
  }
};

void BM_GlyphPage(benchmark::State& state) {
  SetLevel(state, 0);
  Rig rig;
  SheetOurs ours(rig, kPageGlyphs, kGlyph, kPageGlyphs);
  for (auto _ : state) ours.Draw();
  state.SetItemsProcessed(state.iterations() * kPagePixels);
}
BENCHMARK(BM_GlyphPage)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PixmanGlyphPage(benchmark::State& state) {
  SheetPeer peer{.count = kPageGlyphs, .size = static_cast<int>(kGlyph)};
  if (!Agrees(
          state, "glyph page", [](Rig& r) { SheetOurs(r, kPageGlyphs, kGlyph, kPageGlyphs).Draw(); },
          [&](pixman_image_t* d) { peer.Draw(d); }))
    return;
  PixImage dst(kScreenW, kScreenH, PIXMAN_x8r8g8b8, nullptr);
  for (auto _ : state) peer.Draw(dst.image);
  state.SetItemsProcessed(state.iterations() * kPagePixels);
}
BENCHMARK(BM_PixmanGlyphPage)->Unit(benchmark::kMicrosecond);

// ---- the cost of one draw: 256 separate draws of a small quad (argument:
// its size in pixels); items are draws ----

constexpr int kDraws = 256;

void BM_SmallQuadDraw(benchmark::State& state) {
  fast::SetSimdLevel(fast::DetectSimdLevel());
  Rig rig;
  SheetOurs ours(rig, kDraws, static_cast<float>(state.range(0)), 1);
  for (auto _ : state) ours.Draw();
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_SmallQuadDraw)->Arg(1)->Arg(28)->Unit(benchmark::kMicrosecond);

// The same quads as one batch: the set-up of a quad without the draw call's.
void BM_SmallQuadBatch(benchmark::State& state) {
  fast::SetSimdLevel(fast::DetectSimdLevel());
  Rig rig;
  SheetOurs ours(rig, kDraws, static_cast<float>(state.range(0)), kDraws);
  for (auto _ : state) ours.Draw();
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_SmallQuadBatch)->Arg(1)->Arg(28)->Unit(benchmark::kMicrosecond);

void BM_PixmanSmallQuad(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  SheetPeer peer{.count = kDraws, .size = size};
  if (!Agrees(
          state, "small quad " + std::to_string(size),
          [&](Rig& r) { SheetOurs(r, kDraws, static_cast<float>(size), 1).Draw(); },
          [&](pixman_image_t* d) { peer.Draw(d); }))
    return;
  PixImage dst(kScreenW, kScreenH, PIXMAN_x8r8g8b8, nullptr);
  for (auto _ : state) peer.Draw(dst.image);
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_PixmanSmallQuad)->Arg(1)->Arg(28)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- one pass of the screen blur: ten copies of the opaque screen shifted
// by 1..5 pixels either way (horizontally, argument 1 vertically), in one
// draw, each with its own alpha (the demo's level 5, full strength);
// argument 0 the level ----

void BM_BlurPass(benchmark::State& state) {
  fast::SetSimdLevel(static_cast<fast::SimdLevel>(state.range(0)));
  state.SetLabel(state.range(0) == 3 ? "avx512" : state.range(0) == 2 ? "avx2" : "other");
  Rig rig;
  // The screen's capture, without alpha as the back buffer.
  Texture* screen = rig.Add(2048, 1024, 1280, 720, Picture(1280, 720, 8, Alpha::Opaque), fmt::X8R8G8B8);
  rig.NormalStates(false);
  rig.device->SetTexture(0, screen);
  // The copies' alphas as the blur gives them at level 5 and alpha 255.
  const u32 alphas[10] = {115, 96, 84, 75, 67, 60, 53, 47, 41, 36};
  std::vector<Vtx> quads(60);
  for (int i = 0; i < 10; ++i) {
    const float n = static_cast<float>((i / 2 + 1) * (i % 2 ? -1 : 1));
    const bool vertical = state.range(1) != 0;
    Rig::Quad(&quads[static_cast<size_t>(i) * 6], 2048, 1024, vertical ? 0 : n, vertical ? n : 0, 1280, 720, 0, 0, 1280,
              720, alphas[i] << 24 | 0xFFFFFFu);
  }
  for (auto _ : state) rig.device->DrawPrimitiveUP(PrimitiveType::TriangleList, 20, quads.data(), sizeof(Vtx));
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
  fast::SetSimdLevel(fast::DetectSimdLevel());
}
BENCHMARK(BM_BlurPass)->ArgsProduct({{2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
