#pragma once
// What the player sees of each screen transition of a run: the picture of
// the frame the transition starts in (the old screen it captures), one near
// the middle of its time and the one after it has ended (the new scene). A
// transition that starts over the new scene shows the player a cut and then
// a still picture: its middle is its first picture again. A cross-fade out
// of black brightens through its middle.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "e2e/FieldMapScripts.h"
#include "e2e/GameRun.h"
#include "platform/base/Text.h"
#include "platform/gfx/Image.h"

namespace e2e {

// A frame taken down to blocks of 8 x 8 pixels, the mean of each channel.
struct SmallPicture {
  static constexpr u32 kBlock = 8;
  u32 width = 0, height = 0;
  std::vector<float> rgb;

  static SmallPicture Of(const plat::gfx::Image &image) {
    SmallPicture p;
    p.width = image.width / kBlock;
    p.height = image.height / kBlock;
    p.rgb.assign(static_cast<size_t>(p.width) * p.height * 3, 0.0f);
    for (u32 y = 0; y < p.height * kBlock; ++y)
      for (u32 x = 0; x < p.width * kBlock; ++x) {
        const u32 c = image.At(x, y);
        float *to = &p.rgb[(static_cast<size_t>(y / kBlock) * p.width + x / kBlock) * 3];
        to[0] += static_cast<float>((c >> 16) & 0xFF);
        to[1] += static_cast<float>((c >> 8) & 0xFF);
        to[2] += static_cast<float>(c & 0xFF);
      }
    for (float &v : p.rgb)
      v /= kBlock * kBlock;
    return p;
  }
  float Brightness() const {
    double sum = 0;
    for (float v : rgb)
      sum += v;
    return rgb.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(rgb.size()));
  }
  // The mean difference of the channels, 0 to 255.
  float DifferenceFrom(const SmallPicture &o) const {
    if (o.rgb.size() != rgb.size() || rgb.empty())
      return 255.0f;
    double sum = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
      sum += std::fabs(rgb[i] - o.rgb[i]);
    return static_cast<float>(sum / static_cast<double>(rgb.size()));
  }
};

// One transition as shown.
struct SeenTransition {
  std::string name;
  u32 startFrame = 0;
  SmallPicture first;
  std::vector<SmallPicture> between; // the frames while it ran
  SmallPicture last;
  bool afterMap = false; // a field map was shown since the transition before
};

// A middle picture that differs from the first and the last by less than
// this (a mean over the channels, of 255) is the same picture.
inline constexpr float kSamePicture = 1.0f;
// A first picture this dark is black (but for the button row).
inline constexpr float kBlackPicture = 8.0f;

// What is wrong with one transition as the player saw it; empty when nothing.
inline std::string JudgeTransition(const SeenTransition &t) {
  const std::string which = t.name + " started at frame " + std::to_string(t.startFrame);
  if (t.between.empty())
    return which + " showed no frame of its own";
  const SmallPicture &middle = t.between[t.between.size() / 2];
  // Between black screens (the extras open over the title's fade to black
  // and fade in by themselves) there is nothing to show either way.
  if (t.first.Brightness() < kBlackPicture && middle.Brightness() < kBlackPicture &&
      t.last.Brightness() < kBlackPicture)
    return {};
  const float fromFirst = middle.DifferenceFrom(t.first), fromLast = middle.DifferenceFrom(t.last);
  if (fromFirst < kSamePicture || fromLast < kSamePicture)
    return which + ": its middle is the same picture as its " + (fromFirst < kSamePicture ? "first" : "last") +
           " (mean differences " + std::to_string(fromFirst) + " and " + std::to_string(fromLast) +
           "), a cut and a still picture to the player";
  const float dark = t.first.Brightness(), mid = middle.Brightness(), bright = t.last.Brightness();
  if (t.name == "CrossFade" && dark < kBlackPicture) {
    // Out of black: strictly between, a tenth of the way in from either end.
    const float margin = (bright - dark) / 10;
    if (!(mid > dark + margin && mid < bright - margin))
      return which + ": a cross-fade out of black whose middle has the brightness " + std::to_string(mid) +
             ", not between its first's " + std::to_string(dark) + " and its last's " + std::to_string(bright);
  }
  return {};
}

// Watches every transition of the run from the frame of its step on (steps
// run at a frame's end): each one is judged as it ends, and the first that
// shows the player a cut fails the run.
class TransitionWatch {
public:
  Step Start() {
    return {"the transitions watched", [] { return true; }, [this] { OnFrameEnd([this] { Observe(); }); }};
  }
  // A step that fails the run unless it has shown a cross-fade out of black
  // (the new game's), a mask fade, and a transition into the scene of an
  // event chosen on the field map.
  Step Expect() {
    return {"the transitions seen", [] { return true; }, [this] {
              bool fromBlack = false, mask = false, afterMap = false;
              for (const SeenTransition &t : seen_) {
                fromBlack = fromBlack || (t.name == "CrossFade" && t.first.Brightness() < kBlackPicture);
                mask = mask || t.name == "MaskFade";
                afterMap = afterMap || t.afterMap;
              }
              if (!fromBlack || !mask || !afterMap)
                FailRun(std::string("the run showed no ") +
                        (!fromBlack ? "cross-fade out of black" : !mask ? "mask fade" : "transition after the field map"));
            }};
  }

private:
  void Observe() {
    mapSeen_ = mapSeen_ || FieldMap() != nullptr;
    // The transition of an active task whose first frame has been drawn.
    CTWork_TransitionBase *running =
        FindWorkOf<CTWork_TransitionBase>([](CTWork_TransitionBase *w) { return !w->IsCapturePending(); });
    if (current_ && running != work_) {
      current_->last = Now();
      seen_.push_back(*current_);
      current_.reset();
      Describe(seen_.back());
      if (std::string why = JudgeTransition(seen_.back()); !why.empty())
        FailRun(why);
    }
    if (!running)
      return;
    if (!current_) {
      current_ = std::make_unique<SeenTransition>();
      current_->name = plat::Utf16ToUtf8(running->Name());
      current_->startFrame = Frame();
      current_->first = Now();
      current_->afterMap = mapSeen_;
      mapSeen_ = false;
      work_ = running;
      return;
    }
    current_->between.push_back(Now());
  }
  // One line a transition in the run's output, for a failure's report.
  static void Describe(const SeenTransition &t) {
    const SmallPicture *middle = t.between.empty() ? nullptr : &t.between[t.between.size() / 2];
    std::printf("transition %s at frame %u, %zu frames: brightness %.1f / %.1f / %.1f, middle differs by %.1f and "
                "%.1f\n",
                t.name.c_str(), t.startFrame, t.between.size(), t.first.Brightness(),
                middle ? middle->Brightness() : -1.0f, t.last.Brightness(),
                middle ? middle->DifferenceFrom(t.first) : -1.0f, middle ? middle->DifferenceFrom(t.last) : -1.0f);
    // A failing run ends without flushing.
    std::fflush(stdout);
  }
  static SmallPicture Now() { return SmallPicture::Of(plat::gfx::ReadBackBuffer(TheGraphics().GetDevice())); }

  std::unique_ptr<SeenTransition> current_;
  const CTWork_TransitionBase *work_ = nullptr;
  std::vector<SeenTransition> seen_;
  bool mapSeen_ = false; // since the last transition began
};

} // namespace e2e
