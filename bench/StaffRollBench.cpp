// One frame of the staff roll (roll 0, 11 s in: the first picture fully
// shown, the title card, a heading and a name over it at fractional rows,
// and the other 270 strips, spacers or off the frame, drawn as the roll
// draws every strip) drawn by the roll on the software device, beside pixman compositing the same pictures and the same
// 273 strip rectangles out of the same sheet pixels onto a frame of the same size, each strip filtered at the same
// fractional row as ours. The two frames are compared before the timing. Prints the ratio of the two.
//   bench_staff_roll
// With --whole, roll 0 played from its start to its end instead, a frame of
// 16 ms of the clock at a time as the game's frame interval keeps it: each
// frame's time (its move and its draw, which waits for a picture that has not
// finished loading), and the frames of a picture's fade that show what the
// frame before showed.
//   bench_staff_roll --whole
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchStage.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Game/StaffRole/StaffRole.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/ThreadWorker.h"
#include "PeerPages.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/staffroll/StaffRollFixture.h"
#include "platform/gfx/Device.h"
#include "platform/posix/Clock.h"
#include "platform/posix/Thread.h"

namespace {

namespace g = plat::gfx;
using namespace StaffRole;
constexpr u32 kW = 1280, kH = 720;
constexpr u32 kAtMs = 11000;

class Stage {
 public:
  explicit Stage(u32 atMs = kAtMs) : useClock_(&clock_) {
    plat::SetMainThreadId(plat::CurrentThreadId());
    SetDataRoot(dir_.Path().c_str());
    lwfix::StaffRollDataOptions data;
    data.fontText = false;
    if (!lwfix::WriteStaffRollData(dir_.Path(), data)) return;
    if (!bench::CreateScreenDevice(TheGraphics(), &system_, kW, kH)) return;
    if (g_ThreadWorker.Start(nullptr, 0) != twr::kOk) return;
    task_ = CreateTask(nullptr, u"roll");
    if (!task_ || Failed(roll_.Start(task_, 0))) return;
    roll_.Move(16);  // shown at 0 ms
    clock_.Advance(atMs);
    roll_.Move(16);
    Draw();  // every slot it shows is loaded and uploaded
    ok_ = roll_.Elapsed() == atMs;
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
  plat::FakeClock& Clock() { return clock_; }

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

// A slot's texels premultiplied, as pixman reads them, in an image of the
// texture's size (so that a strip's filter reads the sheet's texels beside
// the strip as ours does).
struct PixmanSlot {
  PeerPixels<u32> pixels;
  pixman_image_t* image = nullptr;
};
bool CopySlot(const CSRImage& slot, PixmanSlot* out) {
  const g::Texture* texture = slot.system.DeviceTexture();
  if (!texture) return false;
  const g::PixelBuffer& px = texture->Level(0)->Pixels();
  const u32 w = px.Width(), h = px.Height();
  out->pixels.assign(static_cast<size_t>(w) * h, 0);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u32 c = px.Read(x, y), a = c >> 24;
      auto pm = [&](int sh) { return (((c >> sh) & 0xFF) * a + 127) / 255 << sh; };
      out->pixels[static_cast<size_t>(y) * w + x] = a << 24 | pm(16) | pm(8) | pm(0);
    }
  out->image = pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(w), static_cast<int>(h), out->pixels.data(),
                                        static_cast<int>(w * 4));
  return out->image != nullptr;
}

// pixman's frame: the shown pictures OVER it with their alphas, then every
// strip OVER it from its sheet, placed at the strip's own fractional row:
// the sheet is sampled bilinearly at the rows the roll's sprite samples
// (its top edge half a pixel up, as the sprites are placed), so the strip
// blends the same two texel rows per target row as ours.
class PixmanRoll {
 public:
  explicit PixmanRoll(CTWork_StaffRole& roll) : roll_(roll), frame_(static_cast<size_t>(kW) * kH) {
    for (i32 s = 0; s < kSlotCount; ++s) {
      if (roll.Image(static_cast<u32>(s)).system.DeviceTexture() &&
          !CopySlot(roll.Image(static_cast<u32>(s)), &slots_[s]))
        return;
    }
    dst_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame_.data(), kW * 4);
    for (int group = 2; group >= 0; --group) {
      const StaffRollPicture& p = roll.KeyOutput().group[group];
      if (p.slot >= kSlotCount || p.slot < 0 || p.alpha <= 0 || !slots_[p.slot].image) continue;
      const pixman_color_t a{0, 0, 0, static_cast<u16>(std::min(p.alpha, 255) * 257)};
      const CSRImage& image = roll.Image(static_cast<u32>(p.slot));
      // A picture fully shown is laid as it is.
      pictures_.push_back({slots_[p.slot].image, p.alpha >= 255 ? nullptr : pixman_image_create_solid_fill(&a),
                           static_cast<i32>(p.x), static_cast<i32>(p.y), static_cast<i32>(image.size[0]),
                           static_cast<i32>(image.size[1])});
    }
    const StaffRollDefinition* d = roll.Definition();
    for (u32 i = 0; i < d->stripCount; ++i) {
      const StripPosition& s = roll.Strips(0)[i];
      const PixmanSlot& sheet = slots_[d->strips[i].slot];
      const i32 w = s.source[2] - s.source[0], h = s.source[3] - s.source[1];
      if (!sheet.image || w <= 0 || h <= 0) continue;
      // The sprite's corners as the roll places them (x, y less half a
      // pixel, pixel centres on whole numbers); it covers the rows and
      // columns from the corner's ceiling on, and pixel centre p reads the
      // texels at p - corner (texel centres on halves), where pixman's
      // pixel centre p + 0.5 is carried by the translation.
      const double left = static_cast<double>(static_cast<float>(d->xOffset) + s.x - 0.5f);
      const double top = static_cast<double>(s.y - 0.5f);
      const i32 dx = static_cast<i32>(std::ceil(left)), dy = static_cast<i32>(std::ceil(top));
      if (dy >= static_cast<i32>(kH) || dy + h <= 0) continue;  // off the frame: pixman clips it too
      pixman_image_t* view = pixman_image_create_bits(
          PIXMAN_a8r8g8b8, pixman_image_get_width(sheet.image), pixman_image_get_height(sheet.image),
          pixman_image_get_data(sheet.image), pixman_image_get_stride(sheet.image));
      pixman_transform_t t;
      pixman_transform_init_translate(&t, pixman_double_to_fixed(dx - left - 0.5),
                                      pixman_double_to_fixed(dy - top - 0.5));
      pixman_image_set_transform(view, &t);
      pixman_image_set_filter(view, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      strips_.push_back({view, s.source[0], s.source[1], dx, dy, w, h});
      MarkMixedAlpha(sheet, s, top, dx, dy, w, h);
    }
    ok_ = true;
  }
  ~PixmanRoll() {
    for (Picture& p : pictures_)
      if (p.mask) pixman_image_unref(p.mask);
    for (Strip& s : strips_) pixman_image_unref(s.view);
    for (PixmanSlot& s : slots_)
      if (s.image) pixman_image_unref(s.image);
    if (dst_) pixman_image_unref(dst_);
  }
  bool ok() const { return ok_; }
  void Draw() {
    for (const Picture& p : pictures_)
      pixman_image_composite32(PIXMAN_OP_OVER, p.image, p.mask, dst_, 0, 0, 0, 0, p.x, p.y, p.width, p.height);
    for (const Strip& s : strips_)
      pixman_image_composite32(PIXMAN_OP_OVER, s.view, nullptr, dst_, s.sx, s.sy, 0, 0, s.dx, s.dy, s.w, s.h);
  }
  void Clear() { std::fill(frame_.begin(), frame_.end(), 0u); }
  const u32* Frame() const { return frame_.data(); }
  // Pixels where a strip blends two texels of different alpha: the device
  // filters straight colours there (as Direct3D does) and pixman
  // premultiplied ones, so the two agree only where the alphas agree.
  const std::vector<u8>& MixedAlpha() const { return mixed_; }

 private:
  struct Picture {
    pixman_image_t* image;
    pixman_image_t* mask;
    i32 x, y, width, height;
  };
  struct Strip {
    pixman_image_t* view;
    i32 sx, sy, dx, dy, w, h;
  };
  void MarkMixedAlpha(const PixmanSlot& sheet, const StripPosition& s, double top, i32 dx, i32 dy, i32 w, i32 h) {
    const i32 sw = pixman_image_get_width(sheet.image), sh = pixman_image_get_height(sheet.image);
    auto alpha = [&](i32 x, i32 y) {
      return x < 0 || y < 0 || x >= sw || y >= sh ? 0u : sheet.pixels[static_cast<size_t>(y) * sw + x] >> 24;
    };
    for (i32 y = std::max(dy, 0); y < std::min(dy + h, static_cast<i32>(kH)); ++y) {
      const i32 r0 = s.source[1] + static_cast<i32>(std::floor(y - top - 0.5));
      for (i32 x = std::max(dx, 0); x < std::min(dx + w, static_cast<i32>(kW)); ++x) {
        const i32 c = s.source[0] + x - dx;
        if (alpha(c, r0) != alpha(c, r0 + 1)) mixed_[static_cast<size_t>(y) * kW + x] = 1;
      }
    }
  }

  CTWork_StaffRole& roll_;
  PixmanSlot slots_[kSlotCount];
  PeerPixels<u32> frame_;
  pixman_image_t* dst_ = nullptr;
  std::vector<Picture> pictures_;
  std::vector<Strip> strips_;
  std::vector<u8> mixed_ = std::vector<u8>(static_cast<size_t>(kW) * kH, 0);
  bool ok_ = false;
};

bool FramesAgree(Stage& stage, PixmanRoll& peer) {
  TheGraphics().GetDevice()->Clear(0, nullptr, g::clearflag::Target, 0xFF000000u, 1.0f, 0);
  stage.Draw();
  const std::vector<u32> ours = bench::TargetPixels(TheGraphics().GetDevice());
  peer.Clear();
  peer.Draw();
  return ours.size() == static_cast<size_t>(kW) * kH &&
         bench::SameFrame("staff roll", ours.data(), kW, peer.Frame(), kW, kW, kH, 2, &peer.MixedAlpha());
}

void BM_PixmanSameLayers(benchmark::State& state) {
  Stage stage;
  if (!stage.ok()) {
    state.SkipWithError("the roll did not start");
    return;
  }
  PixmanRoll peer(stage.Roll());
  if (!peer.ok()) {
    state.SkipWithError("a slot could not be read");
    return;
  }
  // Both frames drawn from black, compared once before the timing.
  static bool agreed = false;
  if (!agreed && !(agreed = FramesAgree(stage, peer))) {
    state.SkipWithError("the two frames differ");
    return;
  }
  for (auto _ : state) peer.Draw();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PixmanSameLayers)->Unit(benchmark::kMillisecond);

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

int WholeRoll() {
  Stage stage(0);
  if (!stage.ok()) {
    std::fprintf(stderr, "the roll did not start\n");
    return 1;
  }
  CTWork_StaffRole& roll = stage.Roll();
  g::Device* device = TheGraphics().GetDevice();
  struct Frame {
    u32 elapsed;
    double ms;
  };
  std::vector<Frame> frames;
  std::vector<u32> last;
  u32 fadeFrames = 0, repeated = 0, firstRepeat = 0, lastRepeat = 0;
  while (roll.State() != 0 && frames.size() < 20000) {
    stage.Clock().Advance(16);
    const double start = NowMs();
    roll.Move(16);
    device->Clear(0, nullptr, g::clearflag::Target, 0xFF000000u, 1.0f, 0);
    stage.Draw();
    frames.push_back({roll.Elapsed(), NowMs() - start});
    bool fading = false;
    for (const StaffRollPicture& p : roll.KeyOutput().group)
      fading = fading || (p.slot < kPictureCount && p.alpha > 0 && p.alpha < 255);
    if (!fading) {
      last.clear();
      continue;
    }
    ++fadeFrames;
    std::vector<u32> now = bench::TargetPixels(device);
    if (now == last) {
      if (repeated++ == 0) firstRepeat = roll.Elapsed();
      lastRepeat = roll.Elapsed();
    }
    last = std::move(now);
  }
  std::vector<double> ms;
  for (const Frame& f : frames) ms.push_back(f.ms);
  std::sort(ms.begin(), ms.end());
  const auto worst = std::max_element(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.ms < b.ms; });
  const size_t over = static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 16.7; }));
  std::printf("roll 0 played whole: %zu frames of 16 ms, to %u ms of the roll\n", frames.size(), frames.back().elapsed);
  std::printf("frame time (move and draw): median %.2f ms, worst %.2f ms (at %u ms of the roll), %zu over 16.7 ms\n",
              ms[ms.size() / 2], worst->ms, worst->elapsed, over);
  std::printf("frames of a picture's fade: %u, of which %u showed what the frame before showed", fadeFrames, repeated);
  if (repeated) std::printf(" (from %u to %u ms of the roll)", firstRepeat, lastRepeat);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--whole") == 0) return WholeRoll();
  return bench::RunWithRatio(argc, argv, "staff roll frame");
}
