// The demo's lantern close-up, as its scene plays it (its six frames loaded
// still, the object doubled to fill the screen, then played), recorded from
// the screen the game shows at the end of every frame on the fake clock:
// every picture of the animation, the first one included, comes on screen
// whole, in its order, and stands there for its own time. A picture the
// frame archive lacks is told once, naming the entry, and the good ones
// play as they would, the missing one taking none of the time.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "e2e/GameRun.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/gfx/Image.h"
#include "platform/posix/Clock.h"

namespace e2e {
namespace anim {

// The close-up's lines of the demo's scene, between two pages.
constexpr const char *kScene = R"(@A _begin
op SetSaveTitle s:"灯籠"
op Bg i:0 i:1 i:0
op WindowShow
text number=1 "一頁目です。"
op AnimationLoad i:200 i:3 i:0x200 s:"lantern" i:1 i:6 i:100 i:0
op ObjectScale i:0 i:200 i:0 i:200 i:200
op AnimationPlay i:200
op WaitTime i:700 i:1
op AnimationWait i:200 i:1
text number=2 "二頁目です。"
op EndAdventure
)";

constexpr u32 kPictures = 6, kWidth = 640, kHeight = 360, kInterval = 100;
// A colour of its own for each picture, so that the screen tells which one
// it shows.
constexpr std::array<std::array<u8, 3>, kPictures> kColours = {
    {{220, 40, 40}, {40, 200, 40}, {40, 60, 220}, {220, 200, 40}, {200, 40, 200}, {40, 200, 210}}};

// Points of the screen the doubled picture covers, in its four corners and
// its middle, above the message window.
constexpr std::array<std::array<u32, 2>, 5> kPoints = {{{100, 80}, {1180, 80}, {640, 360}, {100, 440}, {1180, 440}}};

constexpr i32 kNone = -1;    // no picture of the animation
constexpr i32 kPartial = -2; // a picture on part of the screen only

// Which picture covers the screen: the one whose colour every point shows.
i32 PictureOnScreen(const plat::gfx::Image &screen) {
  i32 found = kNone;
  u32 hits = 0;
  for (i32 p = 0; p < static_cast<i32>(kPictures); ++p) {
    u32 n = 0;
    for (const auto &pt : kPoints) {
      const u32 c = screen.At(pt[0], pt[1]);
      const int d[3] = {static_cast<int>((c >> 16) & 0xFF) - kColours[p][0],
                        static_cast<int>((c >> 8) & 0xFF) - kColours[p][1], static_cast<int>(c & 0xFF) - kColours[p][2]};
      n += std::abs(d[0]) <= 12 && std::abs(d[1]) <= 12 && std::abs(d[2]) <= 12;
    }
    if (n > hits)
      hits = n, found = p;
  }
  if (hits == 0)
    return kNone;
  return hits == kPoints.size() ? found : kPartial;
}

u32 PageNumber() {
  const CAdvTextInfoPack *pack = GetCurrentTextInfoPack();
  return pack ? pack->textNumber : 0;
}

struct Shown {
  u32 frame;
  u32 ms; // the fake clock
  i32 picture;
};

// The record's verdict: the pictures on screen in the order `order`, each
// but the last standing its interval (at least, and less than a frame
// more), never one on part of the screen. Empty when it holds.
std::string CheckRecord(const std::vector<Shown> &record, const std::vector<i32> &order) {
  std::string said;
  for (const Shown &r : record)
    said += std::to_string(r.ms) + ":" + (r.picture == kNone      ? std::string("-")
                                          : r.picture == kPartial ? std::string("part")
                                                                  : std::to_string(r.picture + 1)) + " ";
  said = "(by the clock, the picture on screen at the end of each frame) " + said;
  // The pictures in the order they came on screen, each with its time there.
  std::vector<std::pair<i32, u32>> runs;
  for (size_t i = 0; i < record.size(); ++i) {
    const Shown &r = record[i];
    if (r.picture == kPartial)
      return "frame " + std::to_string(r.frame) + " shows a picture on part of the screen " + said;
    if (runs.empty() || runs.back().first != r.picture)
      runs.push_back({r.picture, 0});
    if (i + 1 < record.size())
      runs.back().second += record[i + 1].ms - r.ms;
  }
  std::vector<i32> came;
  for (const auto &run : runs)
    if (run.first != kNone)
      came.push_back(run.first);
  if (came != order)
    return "the pictures came on screen out of their order " + said;
  const u32 frameMs = g_SystemInf.GetFrameInterval();
  for (const auto &run : runs) {
    if (run.first == kNone || (!order.empty() && run.first == order.back()))
      continue;
    if (run.second < kInterval || run.second >= kInterval + frameMs)
      return "picture " + std::to_string(run.first + 1) + " stood " + std::to_string(run.second) + " ms on screen, not its " +
             std::to_string(kInterval) + " ms " + said;
  }
  return {};
}

struct Case {
  const char *name;
  i32 missing;        // the picture not packed, or kNone
  bool otherArchive;  // another archive of the demo in the frame archive's place
};

class AnimationFrames : public ::testing::TestWithParam<Case> {};

TEST_P(AnimationFrames, EveryPictureOfTheCloseUpIsOnScreenWholeForItsTime) {
  const Case &c = GetParam();
  Install install;
  const std::u16string arc = install.Data() + u"/ef.arc";
  std::vector<i32> order;
  if (c.otherArchive) {
    std::filesystem::copy_file(plat::Utf16ToUtf8(install.Data() + u"/o3d.arc"), plat::Utf16ToUtf8(arc),
                               std::filesystem::copy_options::overwrite_existing);
  } else {
    std::vector<lwfix::ArcEntry> entries;
    for (u32 i = 0; i < kPictures; ++i) {
      if (static_cast<i32>(i) == c.missing)
        continue;
      std::vector<u8> rgb(size_t{kWidth} * kHeight * 3);
      for (size_t p = 0; p < size_t{kWidth} * kHeight; ++p)
        for (int k = 0; k < 3; ++k)
          rgb[p * 3 + k] = kColours[i][k];
      entries.push_back(
          {plat::FormatString(u"lantern%03u.jpg", i + 1), lwfix::EncodeJpeg8(kWidth, kHeight, 3, rgb.data())});
      order.push_back(static_cast<i32>(i));
    }
    ASSERT_TRUE(lwfix::WriteSingleArchive(arc, entries));
  }
  std::string error;
  ASSERT_TRUE(install.UseScene(kScene, &error)) << error;
  static std::vector<Shown> record; // in the game's process
  std::vector<Step> s = IntoTheScene(false);
  s.push_back({"the first page", [] { return AtPageEnd(); },
               [] {
                 OnFrameEnd([] {
                   plat::gfx::Image screen;
                   plat::gfx::ReadBackBuffer(TheGraphics().GetDevice(), &screen);
                   record.push_back({Frame(), plat::TickMs(), screen.width ? PictureOnScreen(screen) : kNone});
                 });
                 Click(640, 360);
               }});
  s.push_back({"the second page", [] { return AtPageEnd() && PageNumber() == 2; },
               [order] {
                 OnFrameEnd({});
                 if (const std::string fault = CheckRecord(record, order); !fault.empty())
                   FailRun(fault);
                 Click(640, 360);
               }});
  s.push_back(WaitFrames(2, &SendTerminate));
  const Outcome o = install.Play(s, kFrames);
  EXPECT_EQ(o.failure, "") << o.TraceTail();
  const size_t boxes = o.Count(u"box : ");
  if (c.missing == kNone && !c.otherArchive) {
    EXPECT_EQ(boxes, 0u) << o.TraceTail();
  } else {
    // Told once, naming the first picture the archive lacks.
    const std::u16string entry = plat::FormatString(u"lantern%03u.jpg", c.otherArchive ? 1 : c.missing + 1);
    EXPECT_EQ(boxes, 1u) << o.TraceTail();
    EXPECT_EQ(o.Count(u"box : アニメーション画像ファイルを読み込めませんでした。\n\n" + arc + u" (" + entry +
                      u")\nファイルが見つかりません。\n\n読み込めなかった画像を飛ばしてアニメーションを続けます。"),
              1u)
        << o.TraceTail();
  }
}

INSTANTIATE_TEST_SUITE_P(FrameArchives, AnimationFrames,
                         ::testing::Values(Case{"Whole", kNone, false}, Case{"WithoutItsFirstPicture", 0, false},
                                           Case{"WithoutItsThirdPicture", 2, false},
                                           Case{"AnotherArchiveInItsPlace", kNone, true}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace anim
} // namespace e2e
