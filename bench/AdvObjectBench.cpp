// 200 scene objects updated, composed and drawn for one 1280x720 frame on
// the software device, beside pixman compositing the same layers: each
// layer has a 32x32 patch repainted every frame (the dirty rectangle the
// object composes and uploads) and is then laid OVER the frame at its
// place with its opacity.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <vector>

#include "BenchStage.h"
#include "Common/AdvObject/Manager.h"
#include "PeerPages.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "platform/posix/Thread.h"
#include "platform/gfx/Device.h"

namespace {

using namespace AdvObject;
namespace g = plat::gfx;

constexpr int kObjects = 200;
constexpr int kSide = 128;
constexpr int kPatch = 32;


u32 PatchColor(int frame, int i) { return 0xFF000000u | static_cast<u32>((frame * 37 + i * 11) & 0xFFFFFF); }

// Repaints one patch a frame and reports it as the changed rectangle.
class PatchModule : public bench::StandInModule {
 public:
  explicit PatchModule(int index) : StandInModule(u"Patch"), index_(index) {}
  int GetDirtyRect(Rect* out) override {
    *out = {0, 0, kPatch, kPatch};
    return kDirtyRectChanged;
  }
  bool Update(u32) override {
    ++frame_;
    // The repainted patch is this frame's changed part of the picture.
    const Rect patch{0, 0, kPatch, kPatch};
    GetOwner()->MarkDirty(&patch);
    return true;
  }
  bool Apply(CDividedTexture* canvas, void*, const Rect*, const DirtyList*) override {
    const CDividedTexture::Tile& tile = canvas->TileAt(0);
    g::PixelBuffer& px = const_cast<g::PixelBuffer&>(tile.system.DeviceTexture()->Level(0)->Pixels());
    px.FillRect(Rect{0, 0, kPatch, kPatch}, PatchColor(frame_, index_));
    return true;
  }

 private:
  int index_;
  int frame_ = 0;
};

struct Scene {
  g::Ref<g::System> system;
  CVTexture* composite = nullptr;
  bench::NoTaskGraphics taskGraphics;
  bench::NoInput input;
  CTaskController controller;
  CManager manager;
  std::vector<std::unique_ptr<PatchModule>> modules;
  bool ok = false;

  Scene() {
    if (!bench::CreateScreenDevice(TheGraphics(), &system, 1280, 720, true)) return;
    TheGraphics().CreateVideoTexture(&composite, 2048, 1, g::fmt::A8R8G8B8, true, u"composite");
    controller.Initialize(&input, &taskGraphics);
    SetTaskController(&controller);
    if (manager.Initialize(1280, 720, &controller, &TheGraphics(), 10) < 0) return;
    manager.SetCompositeTexture(composite);
    for (int i = 0; i < kObjects; ++i) {
      CObject* o = manager.CreateObject(static_cast<u32>(i), static_cast<u32>(i), 0x10, nullptr);
      o->SetSize(kSide, kSide);
      o->SetImage(6 * kImageBankUnit, false);
      o->SetPosition((i * 97) % (1280 - kSide), (i * 53) % (720 - kSide));
      o->SetOpacity(static_cast<i16>(128 + i % 128));
      modules.emplace_back(new PatchModule(i));
      o->AddModule(1, modules.back().get());
      o->Update(16);
      o->Draw(&TheGraphics());
    }
    ok = true;
  }
  ~Scene() {
    manager.Clear();
    SetTaskController(nullptr);
    if (composite) TheGraphics().ReleaseVideoTexture(composite);
    TheGraphics().Destroy();
  }
};

void BM_AdvObjects(benchmark::State& state) {
  Scene scene;
  if (!scene.ok) {
    state.SkipWithError("no device");
    return;
  }
  CGraphics* graphics = &TheGraphics();
  for (auto _ : state) {
    for (CObject* o : scene.manager.Objects()) o->Update(16);
    graphics->BeginScene();
    for (CObject* o : scene.manager.Objects()) o->Draw(graphics);
    graphics->EndScene();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_AdvObjects)->Unit(benchmark::kMillisecond);

void BM_PixmanLayers(benchmark::State& state) {
  PeerPixels<u32> frame(1280 * 720, 0xFF203040u);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1280, 720, frame.data(), 1280 * 4);
  std::vector<PeerPixels<u32>> pixels(kObjects, PeerPixels<u32>(kSide * kSide, 0));
  std::vector<pixman_image_t*> layers, masks;
  for (int i = 0; i < kObjects; ++i) {
    layers.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pixels[i].data(), kSide * 4));
    pixman_color_t c{0, 0, 0, static_cast<u16>((128 + i % 128) * 257)};
    masks.push_back(pixman_image_create_solid_fill(&c));
  }
  int f = 0;
  for (auto _ : state) {
    ++f;
    for (int i = 0; i < kObjects; ++i) {
      pixman_color_t pc{};
      u32 v = PatchColor(f, i);
      pc.red = static_cast<u16>(((v >> 16) & 0xFF) * 257);
      pc.green = static_cast<u16>(((v >> 8) & 0xFF) * 257);
      pc.blue = static_cast<u16>((v & 0xFF) * 257);
      pc.alpha = 0xFFFF;
      pixman_box32_t box{0, 0, kPatch, kPatch};
      pixman_image_fill_boxes(PIXMAN_OP_SRC, layers[i], &pc, 1, &box);
      pixman_image_composite32(PIXMAN_OP_OVER, layers[i], masks[i], dst, 0, 0, 0, 0, (i * 97) % (1280 - kSide),
                               (i * 53) % (720 - kSide), kSide, kSide);
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  for (int i = 0; i < kObjects; ++i) {
    pixman_image_unref(layers[i]);
    pixman_image_unref(masks[i]);
  }
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanLayers)->Unit(benchmark::kMillisecond);

}  // namespace
