// The bands of a query dialog shown over the game, one frame of them at
// 1280x720 on the software device: the screen copied at half size, the
// band's body drawn with that copy seen through its shape (the copy
// magnified back, bilinear) and the band's frame over it, at the dialog's
// own layouts and picture. Beside pixman doing the same work on the same
// pictures: the frame scaled to half size (bilinear, 2:1), then per body
// quad the copy scaled back OVER the frame through the band picture's alpha,
// then per quad the band picture OVER the frame at the band's opacity. The
// two frames are compared before the timing. Prints the ratio of the two.
//   bench_query_dialog
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/PolyWindow.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Lib/app/DataRoot.h"
#include "PeerPages.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Thread.h"

namespace {

namespace g = plat::gfx;
constexpr i32 kW = 1280, kH = 720;
// A two-line question: the band is the screen's width and this tall.
constexpr i32 kBandHeight = 236;
constexpr i32 kBandTop = (kH - kBandHeight) / 2;
constexpr u8 kAlpha = 255, kBodyAlpha = 200;

u32 ScenePixel(u32 x, u32 y) { return 0xFF000000u | ((x + y) & 0xFF) << 16 | (x * 7 & 0xFF) << 8 | (y * 255 / kH); }

class Stage {
 public:
  Stage() {
    plat::SetMainThreadId(plat::CurrentThreadId());
    SetDataRoot(dir_.Path().c_str());
    if (!lwfix::WriteSkinData(dir_.Path(), false)) return;
    if (!bench::CreateScreenDevice(TheGraphics(), &system_, kW, kH)) return;
    if (Failed(InitMessageDialogResources()) || Failed(InitQueryDialogResources()) ||
        Failed(UploadMessageDialogResources()))
      return;
    TheGraphics().CreateVideoTexture(&shared_, 2048, 1, kFormatBackBuffer, true, u"shared");
    SetSharedScreenTexture(shared_);
    if (!shared_ || Failed(body_.Setup(&QueryDialogLayout[0])) || Failed(frame_.Setup(&QueryDialogLayout[1]))) return;
    // The game's picture under the dialog.
    g::Device* d = TheGraphics().GetDevice();
    g::Ref<g::Surface> back;
    if (d->GetRenderTarget(0, back.Out()) < 0) return;
    back_ = back;
    PaintScene();
    ok_ = true;
  }
  // The game's picture under the dialog, back in the back buffer.
  void PaintScene() {
    g::PixelBuffer& px = back_->WritePixels();
    for (i32 y = 0; y < kH; ++y)
      for (i32 x = 0; x < kW; ++x) px.Write(static_cast<u32>(x), static_cast<u32>(y), ScenePixel(x, y));
  }
  ~Stage() {
    back_ = nullptr;
    body_.Release();
    frame_.Release();
    SetSharedScreenTexture(nullptr);
    if (shared_) TheGraphics().ReleaseVideoTexture(shared_);
    ReleaseMessageDialogResources();
    TheGraphics().Destroy();
  }
  bool ok() const { return ok_; }

  // What the dialog's draw does for its bands.
  bool Draw() {
    CGraphics& gr = TheGraphics();
    if (gr.BeginScene() < 0) return false;
    gr.RestoreDefaultStates();
    gr.SetFullViewport();
    Rect copy;
    if (Succeeded(CaptureScreenHalfSize(shared_, &copy))) body_.SetMaskTexture(shared_, &copy, kAlpha);
    bool ok = true;
    for (CPolyWindow* w : {&body_, &frame_}) {
      w->SetSize(kW, kBandHeight);
      w->SetAlpha(w == &body_ ? kBodyAlpha : kAlpha);
      w->SetScale(1, 1);
      w->SetPosition(kW / 2, kBandTop + kBandHeight / 2);
      w->SetOrigin(kW * 0.5f, kBandHeight * 0.5f);
      ok = ok && Succeeded(w->Draw(&gr, nullptr));
    }
    gr.EndScene();
    return ok;
  }
  CPolyWindow& Body() { return body_; }
  CPolyWindow& Frame() { return frame_; }
  const PolyWindowLayout& Layout() const { return QueryDialogLayout[0]; }

 private:
  lwfix::TempDir dir_;
  g::Ref<g::System> system_;
  g::Ref<g::Surface> back_;
  CVTexture* shared_ = nullptr;
  CPolyWindow body_, frame_;
  bool ok_ = false;
};

void BM_QueryDialogBands(benchmark::State& state) {
  Stage stage;
  if (!stage.ok() || !stage.Draw()) {
    state.SkipWithError("the dialog's bands did not draw");
    return;
  }
  for (auto _ : state)
    if (!stage.Draw()) return state.SkipWithError("a draw failed");
  state.SetItemsProcessed(state.iterations() * kW * kBandHeight);
}
BENCHMARK(BM_QueryDialogBands)->Unit(benchmark::kMillisecond);

// One quad of a poly window as pixman takes it: where it lands and which
// texels of the band picture it shows (the windows here are unscaled, so
// every quad is texel for texel).
struct PeerQuad {
  i32 x, y, w, h, sx, sy;
};
std::vector<PeerQuad> QuadsOf(const CPolyWindow& w, u32 edge) {
  std::vector<PeerQuad> out;
  const SpriteVertex* v = w.Vertices();
  for (u32 q = 0; q < w.VertexCount() / 4; ++q) {
    const SpriteVertex& tl = v[4 * q];
    const SpriteVertex& br = v[4 * q + 3];
    const i32 x = static_cast<i32>(tl.x + 0.5f), y = static_cast<i32>(tl.y + 0.5f);
    out.push_back({x, y, static_cast<i32>(br.x + 0.5f) - x, static_cast<i32>(br.y + 0.5f) - y,
                   static_cast<i32>(tl.u * static_cast<float>(edge) + 0.5f),
                   static_cast<i32>(tl.v * static_cast<float>(edge) + 0.5f)});
  }
  return out;
}

void BM_PixmanBands(benchmark::State& state) {
  Stage stage;
  if (!stage.ok() || !stage.Draw()) {
    state.SkipWithError("the dialog's bands did not draw");
    return;
  }
  // The band picture's pixels as the windows read them.
  CVTexture* picture = stage.Layout().texture;
  const g::PixelBuffer& texels = picture->DeviceTexture()->Level(0)->Pixels();
  const u32 edge = picture->Size();
  PeerPixels<u32> band(static_cast<size_t>(edge) * edge);
  for (u32 y = 0; y < edge; ++y)
    for (u32 x = 0; x < edge; ++x) {
      // Premultiplied, as pixman reads its colours.
      const u32 c = texels.Read(x, y), a = c >> 24;
      auto pm = [&](int sh) { return (((c >> sh) & 0xFF) * a + 127) / 255 << sh; };
      band[static_cast<size_t>(y) * edge + x] = a << 24 | pm(16) | pm(8) | pm(0);
    }
  PeerPixels<u32> frame(static_cast<size_t>(kW) * kH), half(static_cast<size_t>(kW / 2) * (kH / 2));
  for (i32 y = 0; y < kH; ++y)
    for (i32 x = 0; x < kW; ++x) frame[static_cast<size_t>(y) * kW + x] = ScenePixel(x, y);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame.data(), kW * 4);
  pixman_image_t* copy = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW / 2, kH / 2, half.data(), kW * 2);
  pixman_image_t* bandImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(edge), static_cast<int>(edge),
                                                       band.data(), static_cast<int>(edge * 4));
  // The frame read at half size, and the copy read back at full size.
  pixman_image_t* frameSource = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame.data(), kW * 4);
  pixman_transform_t down, up;
  pixman_transform_init_scale(&down, pixman_double_to_fixed(2.0), pixman_double_to_fixed(2.0));
  pixman_transform_init_scale(&up, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(frameSource, &down);
  pixman_image_set_filter(frameSource, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_transform(copy, &up);
  pixman_image_set_filter(copy, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(copy, PIXMAN_REPEAT_PAD);
  const pixman_color_t bodyAlpha{0, 0, 0, static_cast<u16>(kBodyAlpha * 257)};
  const pixman_color_t frameAlpha{0, 0, 0, static_cast<u16>(kAlpha * 257)};
  pixman_image_t* bodyMask = pixman_image_create_solid_fill(&bodyAlpha);
  pixman_image_t* frameMask = pixman_image_create_solid_fill(&frameAlpha);
  const std::vector<PeerQuad> body = QuadsOf(stage.Body(), edge), frameQuads = QuadsOf(stage.Frame(), edge);
  struct Images {
    std::vector<pixman_image_t*> all;
    ~Images() {
      for (pixman_image_t* i : all) pixman_image_unref(i);
    }
  } images{{dst, copy, bandImage, frameSource, bodyMask, frameMask}};
  auto draw = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, frameSource, nullptr, copy, 0, 0, 0, 0, 0, 0, kW / 2, kH / 2);
    for (const PeerQuad& q : body)
      pixman_image_composite32(PIXMAN_OP_OVER, copy, bandImage, dst, q.x, q.y, q.sx, q.sy, q.x, q.y, q.w, q.h);
    for (const PeerQuad& q : body)
      pixman_image_composite32(PIXMAN_OP_OVER, bandImage, bodyMask, dst, q.sx, q.sy, 0, 0, q.x, q.y, q.w, q.h);
    for (const PeerQuad& q : frameQuads)
      pixman_image_composite32(PIXMAN_OP_OVER, bandImage, frameMask, dst, q.sx, q.sy, 0, 0, q.x, q.y, q.w, q.h);
  };
  // One pass of each over the game's picture, compared once before the timing.
  static bool agreed = false;
  if (!agreed) {
    stage.PaintScene();
    stage.Draw();
    const std::vector<u32> ours = bench::TargetPixels(TheGraphics().GetDevice());
    draw();
    if (ours.size() != frame.size() || !bench::SameFrame("query dialog", ours.data(), kW, frame.data(), kW, kW, kH)) {
      state.SkipWithError("the two frames differ");
      return;
    }
    agreed = true;
  }
  for (auto _ : state) draw();
  state.SetItemsProcessed(state.iterations() * kW * kBandHeight);
}
BENCHMARK(BM_PixmanBands)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatio(argc, argv, "query dialog bands"); }
