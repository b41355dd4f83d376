// One frame of each screen transition at 1280x720 on the software device,
// half way through its time, beside pixman compositing two full-screen
// layers (the new scene, then the old screen OVER it at half opacity). Our
// frame is what the task controller draws: the clear, the new scene as a
// full-screen sprite, and the transition's own drawing over it.
//
// After the run each kind's time is printed as a ratio to its reference:
// the two layers for every kind, and for the zooms also the two layers as
// they draw them half way: both magnified (bilinear) for the zoom cross,
// the new scene magnified under the flat old screen for the new scene
// zooming in, the old screen magnified over the flat new scene for the old
// one zooming out; for the roll-flip also pixman turning the same card
// (the flat picture, then the card's through the same projective map with
// bilinear filtering). Each ratio reads the median of the per-run times
// (with --benchmark_repetitions, not the aggregate rows). The pairs that
// draw the same picture (cross-fade and the two layers, each zoom and its
// layers, each roll-flip frame and pixman's card) check that both outputs
// match within 2 per channel before they time (the roll-flip off the
// card's edge, which the two draw differently).
//   bench_transitions --benchmark_filter=... --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "RatioReporter.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/GraphicsTaskDevice.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/EffectControl/Transition/MaskFade.h"
#include "Common/EffectControl/Transition/Mosaic.h"
#include "Common/EffectControl/Transition/RollFlip.h"
#include "Common/EffectControl/Transition/Scroll.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Common/EffectControl/Transition/Wipe.h"
#include "Common/EffectControl/Transition/Zoom.h"
#include "Common/TaskSystem/TaskController.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/XMath.h"
#include "platform/posix/LargePages.h"
#include "platform/posix/Thread.h"

namespace {

namespace g = plat::gfx;
namespace xm = plat::gfx::xmath;
constexpr u32 kW = 1280, kH = 720;

// The pictures: gradients with a little texture, opaque.
u32 OldPixel(u32 x, u32 y) { return 0xFF000000u | (x * 255 / kW) << 16 | (y * 255 / kH) << 8 | ((x ^ y) & 0x3F); }
u32 NewPixel(u32 x, u32 y) { return 0xFF000000u | ((x + y) & 0xFF) << 16 | (x * 7 & 0xFF) << 8 | (y * 255 / kH); }

struct Background : ITaskWork {
  CVTexture* picture = nullptr;
};
TaskResult DrawBackground(CTaskInfo* task) {
  auto* w = static_cast<Background*>(task->Work());
  if (Succeeded(TheGraphics().BeginScene())) {
    DrawScreenSprite(w->picture, 0, 0, 255);
    TheGraphics().EndScene();
  }
  return TASK_CONTINUE;
}

class Stage {
 public:
  Stage() {
    plat::SetMainThreadId(plat::CurrentThreadId());
    SetDataRoot(dir_.Path().c_str());
    std::vector<u8> rule(640 * 360);
    for (u32 y = 0; y < 360; ++y)
      for (u32 x = 0; x < 640; ++x) rule[y * 640 + x] = static_cast<u8>((x + y) * 255 / 998);
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(640, 360, 0, rule.data())));
    lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mask.wag", lwfix::BuildWag(set)}});
    if (!bench::CreateScreenDevice(TheGraphics(), &system_, kW, kH, true)) return;
    controller_.Initialize(&input_, &device_);
    SetTaskController(&controller_);
    controller_.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    TheGraphics().CreateVideoTexture(&shared_, 2048, 1, kFormatBackBuffer, true, u"shared");
    SetSharedScreenTexture(shared_);
    InitTransitionManager();
    Picture(&oldSys_, &old_, &OldPixel);
    Picture(&newSys_, &new_, &NewPixel);
    CTaskInfo* bg = CreateTask(&bgCell_, u"background");
    CTaskWorkAlloc<Background> alloc;
    bg_ = static_cast<Background*>(TaskAllocWork(bg, &TaskReleaseWorkProc, alloc));
    bg_->picture = old_;
    bg->SetMainProc(&TaskProcContinue, nullptr);
    bg->SetDrawProc(&DrawBackground, nullptr);
    TaskAttach(nullptr, bg);
    TaskShow(bg);
    ok_ = true;
  }
  ~Stage() {
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    ReleaseTransitionCapture();
    SetSharedScreenTexture(nullptr);
    for (CVTexture* t : {shared_, old_, new_})
      if (t) TheGraphics().ReleaseVideoTexture(t);
    oldSys_.Release();
    newSys_.Release();
    TheGraphics().Destroy();
    SetMaskFadeShaderUnavailable(false);
  }
  bool ok() const { return ok_; }
  CTaskInfo* Transition() const { return cell_; }

  // Starts the transition over the old picture and runs it to `ms`.
  bool Start(const std::function<HRESULT(CTaskInfo**)>& create, u32 ms) {
    bg_->picture = old_;
    Frame(16);
    if (create(&cell_) < 0) return false;
    Frame(16);
    bg_->picture = new_;
    Frame(16);
    Frame(0);
    Frame(ms);
    return IsTaskActive(cell_);
  }
  // One frame's drawing. A transition's frames all differ in the game, and
  // each is drawn; the bench draws one frame over and over, which the
  // device's frame record would leave out as unchanged: the back buffer is
  // marked written first, so that the frame is drawn as a changed one is
  // (kept, its clear left out where the first draw covers the screen, then
  // drawn).
  void Draw() {
    g::Ref<g::Surface> back;
    if (Succeeded(TheGraphics().GetDevice()->GetBackBuffer(0, 0, 0, back.Out()))) back->Touch();
    controller_.RenderFrame(kRenderPassScreen, nullptr, nullptr);
  }

 private:
  void Frame(u32 ms) {
    g_FrameTimer.cappedElapsed = g_FrameTimer.resetRequest ? 0 : ms;
    g_FrameTimer.resetRequest = 0;
    controller_.RunFrame();
  }
  void Picture(CSTexture* sys, CVTexture** video, u32 (*pixel)(u32, u32)) {
    CTexture::CreateSystemTexture(sys, &TheGraphics(), 2048, g::fmt::A8R8G8B8);
    void* bits = nullptr;
    i32 pitch = 0;
    sys->LockRect(0, nullptr, 0, &bits, &pitch);
    for (u32 y = 0; y < kH; ++y) {
      auto* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + static_cast<size_t>(y) * pitch);
      for (u32 x = 0; x < kW; ++x) row[x] = pixel(x, y);
    }
    sys->UnlockRect(0);
    TheGraphics().CreateVideoTextureFor(video, sys, 1, false, u"picture", true);
  }

  lwfix::TempDir dir_;
  g::Ref<g::System> system_;
  CGraphicsTaskDevice device_;
  bench::NoInput input_;
  CTaskController controller_;
  CVTexture* shared_ = nullptr;
  CSTexture oldSys_, newSys_;
  CVTexture *old_ = nullptr, *new_ = nullptr;
  CTaskInfo* bgCell_ = nullptr;
  Background* bg_ = nullptr;
  CTaskInfo* cell_ = nullptr;
  bool ok_ = false;
};

constexpr u32 P = 100;

using Pixels = std::vector<u32, plat::LargePageAllocator<u32>>;
// What a pair that draws the same picture checks before it times: whether
// our screen is the reference's frame.
using Check = bool (*)(Stage& stage, const g::Image& ours);

// The largest difference of a colour channel between our screen and a
// reference frame (x8r8g8b8: alpha is not compared).
u32 LargestDifference(const g::Image& ours, const Pixels& theirs) {
  u32 most = 0;
  for (size_t i = 0; i < theirs.size(); ++i)
    for (int sh = 0; sh < 24; sh += 8) {
      const i32 a = static_cast<i32>((ours.pixels[i] >> sh) & 0xFF), b = static_cast<i32>((theirs[i] >> sh) & 0xFF);
      most = std::max(most, static_cast<u32>(std::abs(a - b)));
    }
  return most;
}

void RunTransition(benchmark::State& state, const std::function<HRESULT(CTaskInfo**)>& create, u32 at = 500,
                   bool plain = false, Check same = nullptr) {
  SetMaskFadeShaderUnavailable(plain);
  Stage stage;
  if (!stage.ok() || !stage.Start(create, at)) {
    state.SkipWithError("the transition did not start");
    return;
  }
  if (same) {
    stage.Draw();
    const g::Image screen = g::ReadBackBuffer(TheGraphics().GetDevice());
    if (screen.width != kW || screen.height != kH || !same(stage, screen)) {
      state.SkipWithError("the frame is not the reference's picture");
      return;
    }
  }
  for (auto _ : state) stage.Draw();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

#define TRANSITION_BENCH(name, ...)                                                \
  void BM_##name(benchmark::State& state) { RunTransition(state, __VA_ARGS__); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)

TRANSITION_BENCH(ColourFade, [](CTaskInfo** c) { return CreateFadeTask(c, nullptr, 1000, 0x102030, false, 0, 0, P); });
template <Pixels (*Frame)()>
bool SameAs(Stage&, const g::Image& ours) {
  return LargestDifference(ours, Frame()) <= 2;
}
Pixels PixmanTwoLayersFrame();
Pixels PixmanTwoZoomedLayersFrame();
Pixels PixmanZoomedNewLayerFrame();
Pixels PixmanZoomedOldLayerFrame();
bool SameAsPixmanCard(Stage& stage, const g::Image& ours);

TRANSITION_BENCH(CrossFade, [](CTaskInfo** c) { return CreateTransCrossFadeTask(c, nullptr, 1000, P); }, 500, false,
                 &SameAs<&PixmanTwoLayersFrame>);
TRANSITION_BENCH(DissolveFirstHalf, [](CTaskInfo** c) { return CreateTransDissolveTask(c, nullptr, 1000, P); }, 250);
TRANSITION_BENCH(DissolveSecondHalf, [](CTaskInfo** c) { return CreateTransDissolveTask(c, nullptr, 1000, P); }, 750);
TRANSITION_BENCH(MaskFade, [](CTaskInfo** c) { return CreateTransMaskFadeTask(c, nullptr, 1000, 1, P); });
TRANSITION_BENCH(MaskFadePlain, [](CTaskInfo** c) { return CreateTransMaskFadeTask(c, nullptr, 1000, 1, P); }, 500,
                 true);
TRANSITION_BENCH(MosaicFine, [](CTaskInfo** c) { return CreateTransMosaicTask(c, nullptr, 1000, P); }, 250);
TRANSITION_BENCH(MosaicCoarse, [](CTaskInfo** c) { return CreateTransMosaicTask(c, nullptr, 1000, P); }, 500);
// The roll-flip's frames: the kind and the time into its second.
struct RollFlipFrame {
  u32 kind, at;
};
constexpr RollFlipFrame kRollFlipIn{0, 500}, kRollFlipInLate{0, 900}, kRollFlipAwayEarly{3, 100}, kRollFlipAway{3, 500};
#define ROLL_FLIP_BENCH(name)                                                                                   \
  TRANSITION_BENCH(                                                                                             \
      name, [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, k##name.kind, P); }, k##name.at, \
      false, &SameAsPixmanCard)
ROLL_FLIP_BENCH(RollFlipIn);
ROLL_FLIP_BENCH(RollFlipInLate);
ROLL_FLIP_BENCH(RollFlipAwayEarly);
ROLL_FLIP_BENCH(RollFlipAway);
TRANSITION_BENCH(Scroll, [](CTaskInfo** c) { return CreateTransScrollTask(c, nullptr, 1000, 1, 0xFFFFFFFFu, P); });
TRANSITION_BENCH(SlideIn, [](CTaskInfo** c) { return CreateTransSlideInTask(c, nullptr, 1000, 3, P); });
TRANSITION_BENCH(SlideOut, [](CTaskInfo** c) { return CreateTransSlideOutTask(c, nullptr, 1000, 6, P); });
TRANSITION_BENCH(Wipe, [](CTaskInfo** c) { return CreateTransWipeTask(c, nullptr, 1000, 0.6f, 200, P); });
TRANSITION_BENCH(ZoomNewIn, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, 3.0f, P); }, 500,
                 false, &SameAs<&PixmanZoomedNewLayerFrame>);
TRANSITION_BENCH(ZoomOldOut, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 1, 3.0f, P); }, 500,
                 false, &SameAs<&PixmanZoomedOldLayerFrame>);
TRANSITION_BENCH(ZoomThrough, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 2, 3.0f, P); });
TRANSITION_BENCH(ZoomCross, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 3, 3.0f, P); }, 500,
                 false, &SameAs<&PixmanTwoZoomedLayersFrame>);

// pixman's two full-screen layers: the new scene copied, the old screen laid
// OVER it at half opacity (the cross-fade's picture). Both pictures are
// opaque and pixman is told so (x8r8g8b8), which spares it the alpha work
// opaque pixels do not need. A layer's zoom above 1 magnifies it about the
// screen centre with bilinear filtering, as the zoom kinds draw their
// pictures half way (factor 3: 2.5 times); the old screen's opacity is then
// the zoom's, 127/255 where the old screen fades in the first half and
// 128/255 where it fades out.
struct LayerPair {
  double newZoom, oldZoom;
  u16 oldAlpha;  // 16 bits
};
constexpr double kZoomHalfWay = 2.5;
constexpr LayerPair kTwoLayers{1, 1, 0x8080}, kTwoZoomedLayers{kZoomHalfWay, kZoomHalfWay, 127 * 257},
    kZoomedNewLayer{kZoomHalfWay, 1, 127 * 257}, kZoomedOldLayer{1, kZoomHalfWay, 128 * 257};

class PixmanLayers {
 public:
  explicit PixmanLayers(const LayerPair& pair) : frame_(kW * kH), old_(kW * kH), new_(kW * kH) {
    // The same large-page memory our pixel buffers live in.
    for (u32 y = 0; y < kH; ++y)
      for (u32 x = 0; x < kW; ++x) {
        old_[y * kW + x] = OldPixel(x, y);
        new_[y * kW + x] = NewPixel(x, y);
      }
    dst_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, w_, h_, frame_.data(), w_ * 4);
    oldImg_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, w_, h_, old_.data(), w_ * 4);
    newImg_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, w_, h_, new_.data(), w_ * 4);
    const pixman_color_t alpha{0, 0, 0, pair.oldAlpha};
    mask_ = pixman_image_create_solid_fill(&alpha);
    Magnify(newImg_, pair.newZoom);
    Magnify(oldImg_, pair.oldZoom);
  }
  ~PixmanLayers() {
    for (pixman_image_t* img : {mask_, newImg_, oldImg_, dst_}) pixman_image_unref(img);
  }
  void Draw() {
    pixman_image_composite32(PIXMAN_OP_SRC, newImg_, nullptr, dst_, 0, 0, 0, 0, 0, 0, w_, h_);
    pixman_image_composite32(PIXMAN_OP_OVER, oldImg_, mask_, dst_, 0, 0, 0, 0, 0, 0, w_, h_);
  }
  const Pixels& Frame() const { return frame_; }

 private:
  // Screen point p reads the picture at centre + (p - centre) / zoom.
  static void Magnify(pixman_image_t* img, double zoom) {
    if (zoom <= 1) return;
    pixman_transform_t t;
    const double cx = kW / 2.0, cy = kH / 2.0;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / zoom), pixman_double_to_fixed(1 / zoom));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(cx - cx / zoom),
                               pixman_double_to_fixed(cy - cy / zoom));
    pixman_image_set_transform(img, &t);
    pixman_image_set_filter(img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }

  const int w_ = static_cast<int>(kW), h_ = static_cast<int>(kH);
  Pixels frame_, old_, new_;
  pixman_image_t *dst_ = nullptr, *oldImg_ = nullptr, *newImg_ = nullptr, *mask_ = nullptr;
};

Pixels PixmanFrame(const LayerPair& pair) {
  PixmanLayers layers(pair);
  layers.Draw();
  return layers.Frame();
}
Pixels PixmanTwoLayersFrame() { return PixmanFrame(kTwoLayers); }
Pixels PixmanTwoZoomedLayersFrame() { return PixmanFrame(kTwoZoomedLayers); }
Pixels PixmanZoomedNewLayerFrame() { return PixmanFrame(kZoomedNewLayer); }
Pixels PixmanZoomedOldLayerFrame() { return PixmanFrame(kZoomedOldLayer); }

void RunPixman(benchmark::State& state, const LayerPair& pair) {
  PixmanLayers layers(pair);
  for (auto _ : state) layers.Draw();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
void BM_PixmanTwoLayers(benchmark::State& state) { RunPixman(state, kTwoLayers); }
BENCHMARK(BM_PixmanTwoLayers)->Unit(benchmark::kMillisecond);
void BM_PixmanTwoZoomedLayers(benchmark::State& state) { RunPixman(state, kTwoZoomedLayers); }
BENCHMARK(BM_PixmanTwoZoomedLayers)->Unit(benchmark::kMillisecond);
void BM_PixmanZoomedNewLayer(benchmark::State& state) { RunPixman(state, kZoomedNewLayer); }
BENCHMARK(BM_PixmanZoomedNewLayer)->Unit(benchmark::kMillisecond);
void BM_PixmanZoomedOldLayer(benchmark::State& state) { RunPixman(state, kZoomedOldLayer); }
BENCHMARK(BM_PixmanZoomedOldLayer)->Unit(benchmark::kMillisecond);

// pixman turning the same card: the flat picture copied, then the card's
// picture laid OVER it through the projective transform (the 3x3 map from
// screen to picture the card's perspective makes) with bilinear filtering,
// over the card's bounding box only. Both pictures are opaque and have
// the rows of our textures (2048 texels apart, in the same large-page
// memory); the flat one is declared without alpha. Outside its picture
// pixman reads nothing (transparent), which leaves the flat picture where
// the card is not.
struct CardTurn {
  bool verticalAxis = true, turnIn = true;
  float angle = 0;  // the card's own turn from flat, radians
};

// The turn the running roll-flip draws.
bool ReadCardTurn(Stage& stage, CardTurn* out) {
  auto* work = TransitionWorkAs<CTWork_Trans_RollFlip>(stage.Transition());
  if (!work) return false;
  out->verticalAxis = work->verticalAxis != 0;
  out->turnIn = work->turnIn != 0;
  // The new scene turns in from edge-on, the old screen away from flat.
  out->angle =
      out->turnIn ? static_cast<float>(3.141592653589793 * 0.5 - static_cast<double>(work->angle)) : work->angle;
  return true;
}
bool CardTurnOf(const RollFlipFrame& frame, CardTurn* out) {
  Stage stage;
  return stage.ok() &&
         stage.Start([&](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, frame.kind, P); },
                     frame.at) &&
         ReadCardTurn(stage, out);
}

using Matrix3 = std::array<std::array<double, 3>, 3>;
Matrix3 Product(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}
Matrix3 Inverse(const Matrix3& m) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
      r[i][j] = m[a][c] * m[b][d] - m[a][d] * m[b][c];
    }
  const double det = m[0][0] * r[0][0] + m[0][1] * r[1][0] + m[0][2] * r[2][0];
  for (auto& row : r)
    for (double& v : row) v /= det;
  return r;
}

// The card's map from a screen point (pixel centres at half-integers, as
// pixman has them) to its picture's texel space (texel centres likewise),
// for column vectors: the card placed as the transition places it (its
// transforms, the full-screen viewport, the picture's corners on the
// card's corners).
Matrix3 CardMap(const CardTurn& turn) {
  const float w = static_cast<float>(kW), h = static_cast<float>(kH);
  const xm::Matrix4 spin = turn.verticalAxis ? xm::RotationY(turn.angle) : xm::RotationX(turn.angle);
  const xm::Matrix4 world = xm::Multiply(spin, xm::Translation(0.5f, -0.5f, 0));
  const xm::Matrix4 wvp = xm::Multiply(xm::Multiply(world, xm::LookAtLH({0, 0, -1000.0f}, {0, 0, 0}, {0, 1.0f, 0})),
                                       xm::PerspectiveLH(-w / 2, -h / 2, 500.0f, 1500.0f));
  // Clip space from a point (x, y) of the card's plane (z = 0).
  const Matrix3 clip{{{wvp.m[0][0], wvp.m[1][0], wvp.m[3][0]},
                      {wvp.m[0][1], wvp.m[1][1], wvp.m[3][1]},
                      {wvp.m[0][3], wvp.m[1][3], wvp.m[3][3]}}};
  // The screen (pixel centres at integers) from clip space.
  const Matrix3 viewport{{{kW / 2.0, 0, kW / 2.0}, {0, -(kH / 2.0), kH / 2.0}, {0, 0, 1}}};
  // The picture's texels from the card's plane: corner (w/2, h/2) is texel (0, h).
  const Matrix3 texels{{{-1, 0, kW / 2.0}, {0, 1, kH / 2.0}, {0, 0, 1}}};
  const Matrix3 halfPixel{{{1, 0, -0.5}, {0, 1, -0.5}, {0, 0, 1}}};
  return Product(Product(texels, Inverse(Product(viewport, clip))), halfPixel);
}
// Where the map `m` takes point (x, y).
std::array<double, 2> MapPoint(const Matrix3& m, double x, double y) {
  const double q = m[2][0] * x + m[2][1] * y + m[2][2];
  return {(m[0][0] * x + m[0][1] * y + m[0][2]) / q, (m[1][0] * x + m[1][1] * y + m[1][2]) / q};
}

class PixmanCard {
 public:
  static constexpr u32 kSide = 2048;  // our textures' row length
  explicit PixmanCard(const CardTurn& turn)
      : frame_(kW * kH), flat_(kSide * kH), card_(kSide * (kH + 2 * kMargin)), map_(CardMap(turn)) {
    u32 (*const cardPixel)(u32, u32) = turn.turnIn ? &NewPixel : &OldPixel;
    u32 (*const flatPixel)(u32, u32) = turn.turnIn ? &OldPixel : &NewPixel;
    for (u32 y = 0; y < kH; ++y)
      for (u32 x = 0; x < kW; ++x) {
        card_[(y + kMargin) * kSide + kMargin + x] = cardPixel(x, y);
        flat_[y * kSide + x] = flatPixel(x, y);
      }
    dst_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, w_, h_, frame_.data(), w_ * 4);
    flatImg_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, w_, h_, flat_.data(), kSide * 4);
    // The box of the screen the card's corners bound.
    const Matrix3 back = Inverse(map_);
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const auto& c : {std::array<double, 2>{0, 0}, {kW, 0.0}, {0.0, kH}, {kW, kH}}) {
      const auto p = MapPoint(back, c[0], c[1]);
      for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    const int x0 = std::clamp(static_cast<int>(std::floor(lo[0])) - 1, 0, w_);
    const int y0 = std::clamp(static_cast<int>(std::floor(lo[1])) - 1, 0, h_);
    const int x1 = std::clamp(static_cast<int>(std::ceil(hi[0])) + 1, 0, w_);
    const int y1 = std::clamp(static_cast<int>(std::ceil(hi[1])) + 1, 0, h_);
    for (int y = y0; y < y1; y += kTile)
      for (int x = x0; x < x1; x += kTile) ok_ &= AddTile(x, y, std::min(kTile, x1 - x), std::min(kTile, y1 - y));
  }
  // False when a tile would read further above or left of the picture than
  // its margin.
  bool ok() const { return ok_; }
  ~PixmanCard() {
    for (const Tile& t : tiles_) pixman_image_unref(t.view);
    for (pixman_image_t* img : {flatImg_, dst_}) pixman_image_unref(img);
  }
  PixmanCard(const PixmanCard&) = delete;
  PixmanCard& operator=(const PixmanCard&) = delete;
  void Draw() {
    pixman_image_composite32(PIXMAN_OP_SRC, flatImg_, nullptr, dst_, 0, 0, 0, 0, 0, 0, w_, h_);
    for (const Tile& t : tiles_)
      pixman_image_composite32(PIXMAN_OP_OVER, t.view, nullptr, dst_, 0, 0, 0, 0, t.x, t.y, t.w, t.h);
  }
  const Pixels& Frame() const { return frame_; }
  const Matrix3& Map() const { return map_; }

 private:
  // pixman keeps its matrix and the point it maps in 16.16 fixed point
  // (below 32768) and steps along a row by adding the matrix's column: one
  // map over the whole card reads up to 0.4 texel off. The card is laid in
  // tiles instead, each with the map from its own corner to a view of the
  // picture that starts just before the texels the tile reads, scaled up to
  // the largest values that fit: within 1/500 texel. pixman's projective
  // path also reads a point left of or above its picture's origin from
  // somewhere inside it, so the picture lies in a transparent margin
  // (a8r8g8b8, its own texels opaque) and a view starts in the margin where
  // a tile reads beyond the picture's top or left edge: no point a tile
  // maps lies before its view's origin, and the margin reads transparent,
  // as pixman reads outside a picture.
  static constexpr int kTile = 128;
  static constexpr int kMargin = 256;  // texels around the picture
  struct Tile {
    pixman_image_t* view;
    int x, y, w, h;
  };
  bool AddTile(int x, int y, int w, int h) {
    Matrix3 m = Product(map_, Matrix3{{{1, 0, static_cast<double>(x)}, {0, 1, static_cast<double>(y)}, {0, 0, 1}}});
    const std::array<double, 2> corners[4] = {{0.5, 0.5}, {w - 0.5, 0.5}, {0.5, h - 0.5}, {w - 0.5, h - 0.5}};
    double lo[2] = {1e30, 1e30};
    for (const auto& c : corners) {
      const auto p = MapPoint(m, c[0], c[1]);
      lo[0] = std::min(lo[0], p[0]), lo[1] = std::min(lo[1], p[1]);
    }
    if (lo[0] < 2 - kMargin || lo[1] < 2 - kMargin) return false;
    // The view's origin in the picture's texels.
    const int ox = std::min(static_cast<int>(std::floor(lo[0])) - 2, w_ - 1);
    const int oy = std::min(static_cast<int>(std::floor(lo[1])) - 2, h_ - 1);
    for (int j = 0; j < 3; ++j) m[0][j] -= ox * m[2][j], m[1][j] -= oy * m[2][j];
    double most = 0;
    for (const auto& c : corners)
      for (int i = 0; i < 3; ++i) most = std::max(most, std::fabs(m[i][0] * c[0] + m[i][1] * c[1] + m[i][2]));
    for (const auto& row : m)
      for (double v : row) most = std::max(most, std::fabs(v));
    pixman_transform_t t;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t.matrix[i][j] = pixman_double_to_fixed(m[i][j] * 30000.0 / most);
    pixman_image_t* view =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, w_ + kMargin - ox, h_ + kMargin - oy,
                                 card_.data() + static_cast<size_t>(oy + kMargin) * kSide + (ox + kMargin), kSide * 4);
    pixman_image_set_transform(view, &t);
    pixman_image_set_filter(view, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    tiles_.push_back({view, x, y, w, h});
    return true;
  }

  const int w_ = static_cast<int>(kW), h_ = static_cast<int>(kH);
  Pixels frame_, flat_, card_;
  Matrix3 map_;
  std::vector<Tile> tiles_;
  bool ok_ = true;
  pixman_image_t *dst_ = nullptr, *flatImg_ = nullptr;
};

// Our roll-flip frame against pixman's. The card's edge is drawn
// differently by design: we cover the pixels whose centre the card covers
// and read clamped texels there, pixman blends the picture's border with
// transparency over the half texel around it. A pixel is an edge pixel
// when its centre, or that of one of its eight neighbours, reads the
// picture within one texel of its border (inside or out); the edge pixels
// are left out and how many of them match is printed. Every other pixel,
// on the card or clear of it, must match within 2 per channel, and 1 more
// per 128 its four texels differ by in that channel: pixman weighs them in
// 1/128ths, we in 1/256ths, which on the pictures' steps from 255 to 0 is
// worth 3.
bool SameAsPixmanCard(Stage& stage, const g::Image& ours) {
  CardTurn turn;
  if (!ReadCardTurn(stage, &turn)) return false;
  PixmanCard card(turn);
  if (!card.ok()) return false;
  card.Draw();
  const Pixels& theirs = card.Frame();
  u32 (*const cardPixel)(u32, u32) = turn.turnIn ? &NewPixel : &OldPixel;
  // 0 inside the picture by a texel, 2 outside it by a texel, 1 between.
  std::vector<u8> where(static_cast<size_t>(kW) * kH);
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) {
      const auto p = MapPoint(card.Map(), x + 0.5, y + 0.5);
      const bool in = p[0] >= 1 && p[0] <= kW - 1.0 && p[1] >= 1 && p[1] <= kH - 1.0;
      const bool out = p[0] < -1 || p[0] > kW + 1.0 || p[1] < -1 || p[1] > kH + 1.0;
      where[y * kW + x] = in ? 0 : out ? 2 : 1;
    }
  size_t inner = 0, within2 = 0, steps = 0, bad = 0, edge = 0, edgeSame = 0;
  u32 worst = 0;
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) {
      const u8 here = where[y * kW + x];
      bool isEdge = here == 1;
      for (u32 ny = y ? y - 1 : 0; ny <= std::min(y + 1, kH - 1) && !isEdge; ++ny)
        for (u32 nx = x ? x - 1 : 0; nx <= std::min(x + 1, kW - 1); ++nx) isEdge |= where[ny * kW + nx] != here;
      // The card's four texels here, where it is on the card.
      u32 taps[4] = {};
      if (here == 0) {
        const auto p = MapPoint(card.Map(), x + 0.5, y + 0.5);
        const u32 tx = static_cast<u32>(p[0] - 0.5), ty = static_cast<u32>(p[1] - 0.5);
        for (u32 k = 0; k < 4; ++k) taps[k] = cardPixel(tx + (k & 1), ty + (k >> 1));
      }
      u32 d = 0;
      bool ok = true;
      for (int sh = 0; sh < 24; sh += 8) {
        const u32 c = static_cast<u32>(std::abs(static_cast<i32>((ours.pixels[y * kW + x] >> sh) & 0xFF) -
                                                static_cast<i32>((theirs[y * kW + x] >> sh) & 0xFF)));
        u32 lo = 255, hi = 0;
        for (u32 t : taps) lo = std::min(lo, (t >> sh) & 0xFF), hi = std::max(hi, (t >> sh) & 0xFF);
        ok &= c <= 2 + (here == 0 ? (hi - lo) / 128 : 0);
        d = std::max(d, c);
      }
      if (isEdge) {
        ++edge;
        edgeSame += d <= 2;
        continue;
      }
      ++inner;
      worst = std::max(worst, d);
      if (d <= 2) ++within2;
      else if (ok) ++steps;
      else ++bad;
    }
  std::fprintf(stderr,
               "roll-flip against pixman: %zu pixels off the card's edge, %zu within 2, %zu more on steps of the "
               "picture within 2 + steps/128, %zu beyond (at most %u); %zu edge pixels left out, %zu (%.1f %%) "
               "within 2\n",
               inner, within2, steps, bad, worst, edge, edgeSame, edge ? 100.0 * edgeSame / edge : 100.0);
  return bad == 0;
}

void RunPixmanCard(benchmark::State& state, const RollFlipFrame& frame) {
  CardTurn turn;
  if (!CardTurnOf(frame, &turn)) {
    state.SkipWithError("the transition did not start");
    return;
  }
  PixmanCard card(turn);
  if (!card.ok()) {
    state.SkipWithError("the card reads beyond its picture's margin");
    return;
  }
  for (auto _ : state) card.Draw();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
#define PIXMAN_CARD_BENCH(name)                                                   \
  void BM_Pixman##name(benchmark::State& state) { RunPixmanCard(state, k##name); } \
  BENCHMARK(BM_Pixman##name)->Unit(benchmark::kMillisecond)
PIXMAN_CARD_BENCH(RollFlipIn);
PIXMAN_CARD_BENCH(RollFlipInLate);
PIXMAN_CARD_BENCH(RollFlipAwayEarly);
PIXMAN_CARD_BENCH(RollFlipAway);

// The reference every kind is set against: pixman compositing two full-screen layers.
const std::string kTwoLayersReference = "BM_PixmanTwoLayers";

// The kinds with references of their own besides it.
const std::map<std::string, std::string>& OwnReferences() {
  // The zoom kinds': the layers as each draws them.
  static const std::map<std::string, std::string> own = {{"BM_ZoomCross", "BM_PixmanTwoZoomedLayers"},
                                                         {"BM_ZoomNewIn", "BM_PixmanZoomedNewLayer"},
                                                         {"BM_ZoomOldOut", "BM_PixmanZoomedOldLayer"},
                                                         // The roll-flip's: pixman turning the same card.
                                                         {"BM_RollFlipIn", "BM_PixmanRollFlipIn"},
                                                         {"BM_RollFlipInLate", "BM_PixmanRollFlipInLate"},
                                                         {"BM_RollFlipAwayEarly", "BM_PixmanRollFlipAwayEarly"},
                                                         {"BM_RollFlipAway", "BM_PixmanRollFlipAway"}};
  return own;
}

std::vector<std::string> ReferencesOf(const std::string& name, const std::vector<std::string>&) {
  if (name.find("Pixman") != std::string::npos) return {};
  std::vector<std::string> refs = {kTwoLayersReference};
  if (auto it = OwnReferences().find(name); it != OwnReferences().end()) refs.push_back(it->second);
  return refs;
}

void PrintRatios(const bench::PassTimes& times, std::FILE* to) {
  double two[2];
  if (!times.Median(kTwoLayersReference, two)) return;
  std::fprintf(to, "\n%-24s %10s %10s  %s\n", "kind / reference", "real", "cpu", "reference");
  for (const std::string& name : times.Names()) {
    if (name.find("Pixman") != std::string::npos) continue;
    double ours[2];
    if (!times.Median(name, ours)) continue;
    std::fprintf(to, "%-24s %9.2fx %9.2fx  two layers\n", name.c_str() + 3, ours[0] / two[0], ours[1] / two[1]);
    double ref[2];
    if (auto it = OwnReferences().find(name); it != OwnReferences().end() && times.Median(it->second, ref))
      std::fprintf(to, "%-24s %9.2fx %9.2fx  %s\n", name.c_str() + 3, ours[0] / ref[0], ours[1] / ref[1],
                   it->second.c_str() + 3);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunPaired(argc, argv, &ReferencesOf, &PrintRatios); }
