// 200 scene objects updated, composed and drawn for one 1280x720 frame on
// the software device, beside pixman compositing the same layers: each
// layer has a 32x32 patch repainted every frame (the dirty rectangle the
// object composes and uploads) and is then laid OVER the frame at its
// place with its opacity. The two frames are compared before the timing.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "BenchStage.h"
#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "PeerPages.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Thread.h"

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

constexpr u32 kBackground = 0xFF203040u;
i32 ObjectX(int i) { return (i * 97) % (1280 - kSide); }
i32 ObjectY(int i) { return (i * 53) % (720 - kSide); }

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
      o->SetPosition(ObjectX(i), ObjectY(i));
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

// One frame: every object updated (its patch repainted) and drawn.
void DrawFrame(Scene& scene) {
  CGraphics* graphics = &TheGraphics();
  for (CObject* o : scene.manager.Objects()) o->Update(16);
  graphics->BeginScene();
  for (CObject* o : scene.manager.Objects()) o->Draw(graphics);
  graphics->EndScene();
}

void BM_AdvObjects(benchmark::State& state) {
  Scene scene;
  if (!scene.ok) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) DrawFrame(scene);
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_AdvObjects)->Unit(benchmark::kMillisecond);

// pixman's layers: each a picture of the object's size, its patch
// repainted each frame, laid OVER an opaque frame with the object's opacity.
class PixmanLayers {
 public:
  PixmanLayers() : frame_(1280 * 720, kBackground), pixels_(kObjects, PeerPixels<u32>(kSide * kSide, 0)) {
    dst_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 720, frame_.data(), 1280 * 4);
    for (int i = 0; i < kObjects; ++i) {
      layers_.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pixels_[i].data(), kSide * 4));
      pixman_color_t c{0, 0, 0, static_cast<u16>((128 + i % 128) * 257)};
      masks_.push_back(pixman_image_create_solid_fill(&c));
    }
  }
  ~PixmanLayers() {
    for (int i = 0; i < kObjects; ++i) {
      pixman_image_unref(layers_[i]);
      pixman_image_unref(masks_[i]);
    }
    pixman_image_unref(dst_);
  }
  // Frame number `f` of the patches.
  void Draw(int f) {
    for (int i = 0; i < kObjects; ++i) {
      pixman_color_t pc{};
      u32 v = PatchColor(f, i);
      pc.red = static_cast<u16>(((v >> 16) & 0xFF) * 257);
      pc.green = static_cast<u16>(((v >> 8) & 0xFF) * 257);
      pc.blue = static_cast<u16>((v & 0xFF) * 257);
      pc.alpha = 0xFFFF;
      pixman_box32_t box{0, 0, kPatch, kPatch};
      pixman_image_fill_boxes(PIXMAN_OP_SRC, layers_[i], &pc, 1, &box);
      pixman_image_composite32(PIXMAN_OP_OVER, layers_[i], masks_[i], dst_, 0, 0, 0, 0, ObjectX(i), ObjectY(i), kSide,
                               kSide);
    }
  }
  const u32* Frame() const { return frame_.data(); }

 private:
  PeerPixels<u32> frame_;
  std::vector<PeerPixels<u32>> pixels_;
  pixman_image_t* dst_;
  std::vector<pixman_image_t*> layers_, masks_;
};

// One frame of each over the same background, from the same patch frame.
bool FramesAgree() {
  Scene scene;
  if (!scene.ok) return false;
  TheGraphics().GetDevice()->Clear(0, nullptr, g::clearflag::Target, kBackground, 1.0f, 0);
  DrawFrame(scene);  // the patches' second frame: the scene painted the first
  const std::vector<u32> ours = bench::TargetPixels(TheGraphics().GetDevice());
  PixmanLayers peer;
  peer.Draw(2);
  return ours.size() == 1280u * 720u &&
         bench::SameFrame("scene objects", ours.data(), 1280, peer.Frame(), 1280, 1280, 720);
}

void BM_PixmanLayers(benchmark::State& state) {
  static bool agreed = false;
  if (!agreed && !(agreed = FramesAgree())) {
    state.SkipWithError("the two frames differ");
    return;
  }
  PixmanLayers peer;
  int f = 0;
  for (auto _ : state) peer.Draw(++f);
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PixmanLayers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatio(argc, argv, "200 scene objects"); }
