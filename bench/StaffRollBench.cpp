// One frame of the staff roll (roll 0, 20 s in: a picture fully shown and
// the screen full of credit strips) drawn by the roll on the software
// device, beside pixman compositing the same pictures and the same 273
// strip rectangles out of the same sheet pixels onto a frame of the same
// size. Prints the ratio of the two.
//   bench_staff_roll
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Game/StaffRole/StaffRole.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/staffroll/StaffRollFixture.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"

namespace {

namespace g = plat::gfx;
using namespace StaffRole;
constexpr u32 kW = 1280, kH = 720;
constexpr u32 kAtMs = 20000;

class Stage {
 public:
  Stage() : useClock_(&clock_) {
    plat::SetMainThreadId(plat::CurrentThreadId());
    SetDataRoot(dir_.Path().c_str());
    lwfix::StaffRollDataOptions data;
    data.fontText = false;
    if (!lwfix::WriteStaffRollData(dir_.Path(), data)) return;
    if (!bench::CreateScreenDevice(TheGraphics(), &system_, kW, kH)) return;
    if (g_ThreadWorker.Start(nullptr, 0) != twr::kOk) return;
    task_ = CreateTask(nullptr, u"roll");
    if (!task_ || roll_.Start(task_, 0) < 0) return;
    roll_.Move(16);  // shown at 0 ms
    clock_.Advance(kAtMs);
    roll_.Move(16);
    Draw();  // every slot it shows is loaded and uploaded
    ok_ = roll_.Elapsed() == kAtMs;
  }
  ~Stage() {
    g_ThreadWorker.Stop();
    TheGraphics().Destroy();
    delete task_;
  }
  bool ok() const { return ok_; }
  void Draw() {
    if (TheGraphics().BeginScene() < 0) return;
    roll_.Draw();
    TheGraphics().EndScene();
  }
  CTWork_StaffRole& Roll() { return roll_; }

 private:
  plat::FakeClock clock_;
  plat::ScopedClock useClock_;
  lwfix::TempDir dir_;
  g::Ref<g::System> system_;
  CTaskInfo* task_ = nullptr;
  CTWork_StaffRole roll_;
  bool ok_ = false;
};

void BM_StaffRollFrame(benchmark::State& state) {
  Stage stage;
  if (!stage.ok()) {
    state.SkipWithError("the roll did not start");
    return;
  }
  for (auto _ : state) stage.Draw();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_StaffRollFrame)->Unit(benchmark::kMillisecond);

// A copy of a slot's pixels in an image pixman reads.
struct PixmanSlot {
  std::vector<u32> pixels;
  pixman_image_t* image = nullptr;
};
bool CopySlot(const CSRImage& slot, PixmanSlot* out) {
  auto& texture = const_cast<CSTexture&>(slot.system);
  void* bits = nullptr;
  i32 pitch = 0;
  if (texture.LockRect(0, nullptr, 0, &bits, &pitch) < 0) return false;
  const u32 side = texture.Size();
  out->pixels.resize(static_cast<size_t>(side) * side);
  for (u32 y = 0; y < side; ++y)
    std::memcpy(&out->pixels[static_cast<size_t>(y) * side], static_cast<u8*>(bits) + static_cast<size_t>(y) * pitch,
                side * 4);
  texture.UnlockRect(0);
  out->image = pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(side), static_cast<int>(side),
                                        out->pixels.data(), static_cast<int>(side * 4));
  return true;
}

// pixman: the shown pictures OVER the frame with their alphas, then every
// strip's rectangle OVER it (pixman clips the ones off the frame).
void BM_PixmanSameLayers(benchmark::State& state) {
  Stage stage;
  if (!stage.ok()) {
    state.SkipWithError("the roll did not start");
    return;
  }
  CTWork_StaffRole& roll = stage.Roll();
  std::vector<PixmanSlot> slots(kSlotCount);
  for (i32 s = 0; s < kSlotCount; ++s) {
    if (roll.Image(static_cast<u32>(s)).system.DeviceTexture() && !CopySlot(roll.Image(static_cast<u32>(s)), &slots[s])) {
      state.SkipWithError("a slot could not be read");
      return;
    }
  }
  std::vector<u32> frame(kW * kH);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame.data(), kW * 4);
  struct Picture {
    pixman_image_t* image;
    pixman_image_t* mask;
    i32 width, height;
  };
  std::vector<Picture> pictures;
  for (int group = 2; group >= 0; --group) {
    const StaffRollPicture& p = roll.KeyOutput().group[group];
    if (p.slot >= kSlotCount || p.alpha <= 0 || !slots[p.slot].image) continue;
    const pixman_color_t a{0, 0, 0, static_cast<u16>(p.alpha * 257)};
    const CSRImage& image = roll.Image(static_cast<u32>(p.slot));
    pictures.push_back({slots[p.slot].image, pixman_image_create_solid_fill(&a), static_cast<i32>(image.size[0]),
                        static_cast<i32>(image.size[1])});
  }
  const StaffRollDefinition* d = roll.Definition();
  for (auto _ : state) {
    for (const Picture& p : pictures)
      pixman_image_composite32(PIXMAN_OP_OVER, p.image, p.mask, dst, 0, 0, 0, 0, 0, 0, p.width, p.height);
    for (u32 i = 0; i < d->stripCount; ++i) {
      const StripPosition& s = roll.Strips(0)[i];
      pixman_image_t* sheet = slots[d->strips[i].slot].image;
      if (!sheet) continue;
      pixman_image_composite32(PIXMAN_OP_OVER, sheet, nullptr, dst, s.source[0], s.source[1], 0, 0,
                               static_cast<i32>(s.x), static_cast<i32>(s.y), s.source[2] - s.source[0],
                               s.source[3] - s.source[1]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  for (Picture& p : pictures) pixman_image_unref(p.mask);
  for (PixmanSlot& s : slots)
    if (s.image) pixman_image_unref(s.image);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanSameLayers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatio(argc, argv, "staff roll frame"); }
