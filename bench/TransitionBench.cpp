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
// one zooming out. Each ratio reads the median of the per-run times (with
// --benchmark_repetitions, not the aggregate rows). The pairs that draw the
// same picture (cross-fade and the two layers, each zoom and its layers)
// check that both outputs match within 2 per channel before they time.
//   bench_transitions --benchmark_filter=... --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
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
#include "platform/posix/LargePages.h"
#include "platform/posix/Thread.h"

namespace {

namespace g = plat::gfx;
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

// A reference's frame, for the pairs that draw the same picture.
using Reference = std::vector<u32, plat::LargePageAllocator<u32>> (*)();

// The largest difference of a colour channel between our screen and a
// reference frame (x8r8g8b8: alpha is not compared).
u32 LargestDifference(const g::Image& ours, const std::vector<u32, plat::LargePageAllocator<u32>>& theirs) {
  u32 most = 0;
  for (size_t i = 0; i < theirs.size(); ++i)
    for (int sh = 0; sh < 24; sh += 8) {
      const i32 a = static_cast<i32>((ours.pixels[i] >> sh) & 0xFF), b = static_cast<i32>((theirs[i] >> sh) & 0xFF);
      most = std::max(most, static_cast<u32>(std::abs(a - b)));
    }
  return most;
}

void RunTransition(benchmark::State& state, const std::function<HRESULT(CTaskInfo**)>& create, u32 at = 500,
                   bool plain = false, Reference same = nullptr) {
  SetMaskFadeShaderUnavailable(plain);
  Stage stage;
  if (!stage.ok() || !stage.Start(create, at)) {
    state.SkipWithError("the transition did not start");
    return;
  }
  if (same) {
    stage.Draw();
    const g::Image screen = g::ReadBackBuffer(TheGraphics().GetDevice());
    const auto theirs = same();
    if (screen.width != kW || screen.height != kH || LargestDifference(screen, theirs) > 2) {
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
std::vector<u32, plat::LargePageAllocator<u32>> PixmanTwoLayersFrame();
std::vector<u32, plat::LargePageAllocator<u32>> PixmanTwoZoomedLayersFrame();
std::vector<u32, plat::LargePageAllocator<u32>> PixmanZoomedNewLayerFrame();
std::vector<u32, plat::LargePageAllocator<u32>> PixmanZoomedOldLayerFrame();

TRANSITION_BENCH(CrossFade, [](CTaskInfo** c) { return CreateTransCrossFadeTask(c, nullptr, 1000, P); }, 500, false,
                 &PixmanTwoLayersFrame);
TRANSITION_BENCH(DissolveFirstHalf, [](CTaskInfo** c) { return CreateTransDissolveTask(c, nullptr, 1000, P); }, 250);
TRANSITION_BENCH(DissolveSecondHalf, [](CTaskInfo** c) { return CreateTransDissolveTask(c, nullptr, 1000, P); }, 750);
TRANSITION_BENCH(MaskFade, [](CTaskInfo** c) { return CreateTransMaskFadeTask(c, nullptr, 1000, 1, P); });
TRANSITION_BENCH(MaskFadePlain, [](CTaskInfo** c) { return CreateTransMaskFadeTask(c, nullptr, 1000, 1, P); }, 500,
                 true);
TRANSITION_BENCH(MosaicFine, [](CTaskInfo** c) { return CreateTransMosaicTask(c, nullptr, 1000, P); }, 250);
TRANSITION_BENCH(MosaicCoarse, [](CTaskInfo** c) { return CreateTransMosaicTask(c, nullptr, 1000, P); }, 500);
TRANSITION_BENCH(RollFlipIn, [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 0, P); });
TRANSITION_BENCH(RollFlipInLate, [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 0, P); }, 900);
TRANSITION_BENCH(RollFlipAwayEarly, [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 3, P); }, 100);
TRANSITION_BENCH(RollFlipAway, [](CTaskInfo** c) { return CreateTransRollFlipTask(c, nullptr, 1000, 3, P); });
TRANSITION_BENCH(Scroll, [](CTaskInfo** c) { return CreateTransScrollTask(c, nullptr, 1000, 1, 0xFFFFFFFFu, P); });
TRANSITION_BENCH(SlideIn, [](CTaskInfo** c) { return CreateTransSlideInTask(c, nullptr, 1000, 3, P); });
TRANSITION_BENCH(SlideOut, [](CTaskInfo** c) { return CreateTransSlideOutTask(c, nullptr, 1000, 6, P); });
TRANSITION_BENCH(Wipe, [](CTaskInfo** c) { return CreateTransWipeTask(c, nullptr, 1000, 0.6f, 200, P); });
TRANSITION_BENCH(ZoomNewIn, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, 3.0f, P); }, 500,
                 false, &PixmanZoomedNewLayerFrame);
TRANSITION_BENCH(ZoomOldOut, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 1, 3.0f, P); }, 500,
                 false, &PixmanZoomedOldLayerFrame);
TRANSITION_BENCH(ZoomThrough, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 2, 3.0f, P); });
TRANSITION_BENCH(ZoomCross, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 3, 3.0f, P); }, 500,
                 false, &PixmanTwoZoomedLayersFrame);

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
  using Pixels = std::vector<u32, plat::LargePageAllocator<u32>>;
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

PixmanLayers::Pixels PixmanFrame(const LayerPair& pair) {
  PixmanLayers layers(pair);
  layers.Draw();
  return layers.Frame();
}
PixmanLayers::Pixels PixmanTwoLayersFrame() { return PixmanFrame(kTwoLayers); }
PixmanLayers::Pixels PixmanTwoZoomedLayersFrame() { return PixmanFrame(kTwoZoomedLayers); }
PixmanLayers::Pixels PixmanZoomedNewLayerFrame() { return PixmanFrame(kZoomedNewLayer); }
PixmanLayers::Pixels PixmanZoomedOldLayerFrame() { return PixmanFrame(kZoomedOldLayer); }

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

void PrintRatios(const bench::RatioReporter& reporter) {
  double two[2];
  if (!reporter.Median("BM_PixmanTwoLayers", two)) return;
  // The zoom kinds' own references: the layers as each draws them.
  const std::map<std::string, std::string> own = {{"BM_ZoomCross", "BM_PixmanTwoZoomedLayers"},
                                                  {"BM_ZoomNewIn", "BM_PixmanZoomedNewLayer"},
                                                  {"BM_ZoomOldOut", "BM_PixmanZoomedOldLayer"}};
  std::printf("\n%-24s %10s %10s  %s\n", "kind / reference", "real", "cpu", "reference");
  for (const std::string& name : reporter.Names()) {
    if (name.find("Pixman") != std::string::npos) continue;
    double ours[2];
    if (!reporter.Median(name, ours)) continue;
    std::printf("%-24s %9.2fx %9.2fx  two layers\n", name.c_str() + 3, ours[0] / two[0], ours[1] / two[1]);
    double ref[2];
    if (auto it = own.find(name); it != own.end() && reporter.Median(it->second, ref))
      std::printf("%-24s %9.2fx %9.2fx  %s\n", name.c_str() + 3, ours[0] / ref[0], ours[1] / ref[1],
                  it->second.c_str() + 3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
