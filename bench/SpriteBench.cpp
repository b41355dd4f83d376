// Sprite drawing on the software device, and the same layers composited by
// pixman (OVER) as a yardstick. Pixels per second are reported as items.
//   bench_sprites --benchmark_filter=...
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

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

// A picture with soft alpha edges and opaque inside, like a character.
std::vector<u32> Picture(u32 w, u32 h, u32 seed, bool opaque) {
  std::mt19937 rng(seed);
  std::vector<u32> p(static_cast<size_t>(w) * h);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u32 edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      const u32 a = opaque ? 255 : (edge > 40 ? 255 : edge * 6);
      p[static_cast<size_t>(y) * w + x] = a << 24 | (static_cast<u32>(rng()) & 0xFFFFFFu);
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

  // A square default-pool texture whose top-left w x h holds the picture.
  Texture* Add(u32 size, u32 w, u32 h, const std::vector<u32>& pic) {
    Ref<Texture> sys, vid;
    device->CreateTexture(size, size, 1, 0, fmt::A8R8G8B8, pool::SystemMem, sys.Out());
    device->CreateTexture(size, size, 1, 0, fmt::A8R8G8B8, pool::Default, vid.Out());
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) sys->Level(0)->Pixels().Write(x, y, pic[static_cast<size_t>(y) * w + x]);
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

  // One sprite: screen rectangle from the texture rectangle (texels).
  void Sprite(Texture* t, u32 size, float x, float y, float w, float h, float sx, float sy, float sw, float sh,
              u32 color = 0xFFFFFFFFu) {
    const float s = static_cast<float>(size);
    const float u0 = sx / s, v0 = sy / s, u1 = (sx + sw) / s, v1 = (sy + sh) / s;
    const Vtx tl{x - 0.5f, y - 0.5f, 0, 1, color, u0, v0}, tr{x + w - 0.5f, y - 0.5f, 0, 1, color, u1, v0};
    const Vtx bl{x - 0.5f, y + h - 0.5f, 0, 1, color, u0, v1}, br{x + w - 0.5f, y + h - 0.5f, 0, 1, color, u1, v1};
    const Vtx q[6] = {tl, tr, bl, tr, br, bl};
    device->SetTexture(0, t);
    device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, q, sizeof(Vtx));
  }
};

void SetLevel(benchmark::State& state) {
  fast::SetSimdLevel(static_cast<fast::SimdLevel>(state.range(0)));
  state.SetLabel(state.range(0) == 0 ? "scalar" : state.range(0) == 1 ? "sse2" : "avx2");
}

void BM_NormalSpriteFullScreen(benchmark::State& state) {
  SetLevel(state);
  Rig rig;
  Texture* bg = rig.Add(2048, 1280, 720, Picture(1280, 720, 1, false));
  rig.NormalStates(false);
  for (auto _ : state) rig.Sprite(bg, 2048, 0, 0, 1280, 720, 0, 0, 1280, 720);
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_NormalSpriteFullScreen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_NormalSpriteFullScreenTinted(benchmark::State& state) {
  SetLevel(state);
  Rig rig;
  Texture* bg = rig.Add(2048, 1280, 720, Picture(1280, 720, 1, false));
  rig.NormalStates(false);
  for (auto _ : state) rig.Sprite(bg, 2048, 0, 0, 1280, 720, 0, 0, 1280, 720, 0xC0FFE0C0u);
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_NormalSpriteFullScreenTinted)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ScaledSprite(benchmark::State& state) {
  SetLevel(state);
  Rig rig;
  Texture* t = rig.Add(1024, 640, 360, Picture(640, 360, 2, false));
  rig.NormalStates(true);
  for (auto _ : state) rig.Sprite(t, 1024, 0, 0, 1280, 720, 0, 0, 640, 360);
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_ScaledSprite)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Background, three character-sized sprites, a message window and forty
// glyph quads.
constexpr u32 kCharW = 480, kCharH = 700, kWinW = 1200, kWinH = 220, kGlyph = 28;

void BM_ComposedFrame(benchmark::State& state) {
  SetLevel(state);
  Rig rig;
  Texture* bg = rig.Add(2048, 1280, 720, Picture(1280, 720, 1, true));
  Texture* chara = rig.Add(1024, kCharW, kCharH, Picture(kCharW, kCharH, 3, false));
  Texture* win = rig.Add(2048, kWinW, kWinH, Picture(kWinW, kWinH, 4, false));
  Texture* glyphs = rig.Add(512, 512, 512, Picture(512, 512, 5, false));
  rig.NormalStates(false);
  u64 pixels = 0;
  for (auto _ : state) {
    rig.Sprite(bg, 2048, 0, 0, 1280, 720, 0, 0, 1280, 720);
    for (int i = 0; i < 3; ++i)
      rig.Sprite(chara, 1024, 40.0f + 400.0f * static_cast<float>(i), 20, kCharW, kCharH, 0, 0, kCharW, kCharH);
    rig.Sprite(win, 2048, 40, 480, kWinW, kWinH, 0, 0, kWinW, kWinH, 0xD8FFFFFFu);
    for (int i = 0; i < 40; ++i) {
      const float gx = 80.0f + 28.0f * static_cast<float>(i % 20), gy = 520.0f + 36.0f * static_cast<float>(i / 20);
      rig.Sprite(glyphs, 512, gx, gy, kGlyph, kGlyph, static_cast<float>((i * 28) % 448), 0, kGlyph, kGlyph);
    }
  }
  pixels = 1280 * 720 + 3 * kCharW * kCharH + kWinW * kWinH + 40 * kGlyph * kGlyph;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
}
BENCHMARK(BM_ComposedFrame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- pixman, the same layers with OVER (premultiplied) ----

struct PixImage {
  std::vector<u32> bits;
  pixman_image_t* image = nullptr;
  PixImage(u32 w, u32 h, pixman_format_code_t f, const std::vector<u32>* pic) : bits(static_cast<size_t>(w) * h) {
    if (pic) {
      for (size_t i = 0; i < bits.size(); ++i) {
        const u32 p = (*pic)[i], a = p >> 24;
        auto pm = [&](int sh) { return (((p >> sh) & 0xFF) * a + 127) / 255 << sh; };
        bits[i] = a << 24 | pm(16) | pm(8) | pm(0);
      }
    }
    image = pixman_image_create_bits(f, static_cast<int>(w), static_cast<int>(h), bits.data(), static_cast<int>(w * 4));
  }
  ~PixImage() { pixman_image_unref(image); }
};

void BM_PixmanOverFullScreen(benchmark::State& state) {
  const std::vector<u32> pic = Picture(1280, 720, 1, false);
  PixImage src(1280, 720, PIXMAN_a8r8g8b8, &pic), dst(1280, 720, PIXMAN_x8r8g8b8, nullptr);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, 1280, 720);
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_PixmanOverFullScreen)->Unit(benchmark::kMillisecond);

void BM_PixmanOverScaled(benchmark::State& state) {
  const std::vector<u32> pic = Picture(640, 360, 2, false);
  PixImage src(640, 360, PIXMAN_a8r8g8b8, &pic), dst(1280, 720, PIXMAN_x8r8g8b8, nullptr);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(src.image, &t);
  pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, 1280, 720);
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_PixmanOverScaled)->Unit(benchmark::kMillisecond);

void BM_PixmanComposedFrame(benchmark::State& state) {
  const std::vector<u32> bgPic = Picture(1280, 720, 1, true), charaPic = Picture(kCharW, kCharH, 3, false);
  const std::vector<u32> winPic = Picture(kWinW, kWinH, 4, false), glyphPic = Picture(512, 512, 5, false);
  PixImage bg(1280, 720, PIXMAN_a8r8g8b8, &bgPic), chara(kCharW, kCharH, PIXMAN_a8r8g8b8, &charaPic);
  PixImage win(kWinW, kWinH, PIXMAN_a8r8g8b8, &winPic), glyphs(512, 512, PIXMAN_a8r8g8b8, &glyphPic);
  PixImage dst(1280, 720, PIXMAN_x8r8g8b8, nullptr);
  // The window's translucency as a solid mask, as a tinted sprite would be.
  const pixman_color_t half{0xD8D8, 0xD8D8, 0xD8D8, 0xD8D8};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, bg.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, 1280, 720);
    for (int i = 0; i < 3; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, chara.image, nullptr, dst.image, 0, 0, 0, 0, 40 + 400 * i, 20, kCharW,
                               kCharH);
    pixman_image_composite32(PIXMAN_OP_OVER, win.image, mask, dst.image, 0, 0, 0, 0, 40, 480, kWinW, kWinH);
    for (int i = 0; i < 40; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, glyphs.image, nullptr, dst.image, (i * 28) % 448, 0, 0, 0,
                               80 + 28 * (i % 20), 520 + 36 * (i / 20), kGlyph, kGlyph);
  }
  pixman_image_unref(mask);
  state.SetItemsProcessed(static_cast<int64_t>(
      state.iterations() * (1280 * 720 + 3 * kCharW * kCharH + kWinW * kWinH + 40 * kGlyph * kGlyph)));
}
BENCHMARK(BM_PixmanComposedFrame)->Unit(benchmark::kMillisecond);

}  // namespace
