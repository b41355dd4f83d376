// One frame of each screen transition at 1280x720 on the software device,
// half way through its time, beside pixman compositing two full-screen
// layers (the new scene, then the old screen OVER it at half opacity). Our
// frame is what the task controller draws: the clear, the new scene as a
// full-screen sprite, and the transition's own drawing over it.
//   bench_transitions --benchmark_filter=...
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <functional>
#include <vector>

#include "BenchStage.h"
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
  // One frame's drawing.
  void Draw() { controller_.RenderFrame(kRenderPassScreen, nullptr, nullptr); }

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

void RunTransition(benchmark::State& state, const std::function<HRESULT(CTaskInfo**)>& create, u32 at = 500,
                   bool plain = false) {
  SetMaskFadeShaderUnavailable(plain);
  Stage stage;
  if (!stage.ok() || !stage.Start(create, at)) {
    state.SkipWithError("the transition did not start");
    return;
  }
  for (auto _ : state) stage.Draw();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

#define TRANSITION_BENCH(name, ...)                                                \
  void BM_##name(benchmark::State& state) { RunTransition(state, __VA_ARGS__); } \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)

TRANSITION_BENCH(ColourFade, [](CTaskInfo** c) { return CreateFadeTask(c, nullptr, 1000, 0x102030, false, 0, 0, P); });
TRANSITION_BENCH(CrossFade, [](CTaskInfo** c) { return CreateTransCrossFadeTask(c, nullptr, 1000, P); });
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
TRANSITION_BENCH(ZoomNewIn, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 0, 3.0f, P); });
TRANSITION_BENCH(ZoomOldOut, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 1, 3.0f, P); });
TRANSITION_BENCH(ZoomThrough, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 2, 3.0f, P); });
TRANSITION_BENCH(ZoomCross, [](CTaskInfo** c) { return CreateTransZoomTask(c, nullptr, 1000, 3, 3.0f, P); });

// pixman's two full-screen layers: the new scene copied, the old screen laid
// OVER it at half opacity (the cross-fade's picture). Both pictures are
// opaque and pixman is told so (x8r8g8b8), which spares it the alpha work
// opaque pixels do not need.
void BM_PixmanTwoLayers(benchmark::State& state) {
  // The same large-page memory our pixel buffers live in.
  std::vector<u32, plat::LargePageAllocator<u32>> frame(kW * kH), oldPix(kW * kH), newPix(kW * kH);
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) {
      oldPix[y * kW + x] = OldPixel(x, y);
      newPix[y * kW + x] = NewPixel(x, y);
    }
  const int w = static_cast<int>(kW), h = static_cast<int>(kH);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, frame.data(), w * 4);
  pixman_image_t* oldImg = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, oldPix.data(), w * 4);
  pixman_image_t* newImg = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, newPix.data(), w * 4);
  const pixman_color_t half{0, 0, 0, 0x8080};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, newImg, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_composite32(PIXMAN_OP_OVER, oldImg, mask, dst, 0, 0, 0, 0, 0, 0, w, h);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  pixman_image_unref(mask);
  pixman_image_unref(newImg);
  pixman_image_unref(oldImg);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanTwoLayers)->Unit(benchmark::kMillisecond);

}  // namespace
