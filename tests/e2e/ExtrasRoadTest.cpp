// The extras as a player reaches them after playing the demo scene: what the
// scene unlocked is there to see, and what was seen there is kept in the
// global save when the game ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "Common/DirectGraphics/Graphics.h"
#include "e2e/ExtrasScripts.h"
#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"

namespace e2e {
namespace {

// The most the device's pixels took along this road was 188 MB, in the staff
// roll (its pictures in textures fitted to them); with power-of-two textures
// it was 334 MB. A texture of 2048 pixels left behind takes 16 MB.
constexpr u64 kMostPixelBytes = u64{200} << 20;

// A new game plays the demo scene through (it marks two pictures seen, one
// of them taller than the screen, and unlocks a replay scene and a piece of
// music); back at the title the CG gallery shows both pictures in the
// viewer, the tall one scrolled down and back, the scene replay plays the
// unlocked scene, the opening, as the new game showed it up to its question
// (the same texts with their names and voices, pictures, characters, faces,
// effects and sounds) and returns to its grid, and the game quits from the
// title. The global save then holds both pictures seen and viewed, the
// replay scene unlocked and viewed and the music unlocked.
//
// Along the way the device's pixels stay within a bound: their most comes in
// the staff roll, which keeps all its pictures at once. Pictures held again
// in textures of a power-of-two side, or kept after their screen has gone,
// pass it. The bytes the device holds are counted, not the resident memory,
// which depends on the build and the kernel.
TEST(ExtrasRoad, TheScenesUnlocksShowInTheExtrasAndAreKept) {
  Install install;
  std::vector<Step> script = ToNewGame();
  Append(script, road::OnToTheSceneEnd({}));
  Append(script, DemoExtras());
  auto most = std::make_shared<u64>(0);
  // What the new game shows up to its question, and what the replay shows.
  auto opening = std::make_shared<ShownScene>(), replayed = std::make_shared<ShownScene>();
  auto asked = std::make_shared<bool>(false);
  script = SampledEachFrame(std::move(script), [=](const std::string &) {
    if (plat::gfx::Device *d = TheGraphics().GetDevice())
      *most = std::max(*most, d->Testing().PixelBytesHeld());
    if (CTWork_AppendixRm *r = Replay()) {
      if (r->AdventureTask())
        replayed->Sample();
    } else if (Adventure() && !*asked) {
      *asked = Question() != nullptr;
      if (!*asked)
        opening->Sample();
    }
  });
  script.push_back(WaitFrames(1, [=] {
    const auto count = [](const std::vector<std::string> &list, const std::string &part) {
      return std::count_if(list.begin(), list.end(),
                           [&](const std::string &l) { return l.find(part) != std::string::npos; });
    };
    // The opening as the new game showed it: the greeting spoken with its
    // two voices under the speaker's name, both backgrounds, both
    // characters, two faces, the voice said on its own and the effects.
    const ShownScene &o = *opening;
    if (!ShownScene::Holds(o.texts, "こんにちは。灯籠祭りへようこそ。 [voice 300003] [voice 300001]") ||
        !ShownScene::Holds(o.texts, "アカリ [voice 300003] [voice 300001]") || o.texts.size() < 4 ||
        count(o.pictures, "\"bg-") < 2 || count(o.pictures, "\"bustup-") < 2 || o.faces.size() != 2 ||
        count(o.sounds, "voice ") != 3 || o.effects.empty())
      FailRun("the new game's opening up to its question is not the one the replay is checked against:\n" +
              o.Text());
    if (!(*replayed == o))
      FailRun("the scene replay does not show the opening as the new game did.\nthe new game, up to its "
              "question:\n" +
              o.Text() + "the replay:\n" + replayed->Text());
  }));
  script.push_back(WaitFrames(1, [most] {
    if (*most > kMostPixelBytes) {
      char why[160];
      std::snprintf(why, sizeof why, "the device held %" PRIu64 " bytes of pixels at the most, above %" PRIu64,
                    *most, kMostPixelBytes);
      FailRun(why);
    }
  }));
  Append(script, QuitFromTheTitle());
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_EQ(o.Errors(), 0u) << o.TraceTail(400);

  const GlobalSaveContents saved = ReadGlobalSave(install);
  ASSERT_EQ(saved.result, hr::Ok);
  // The scene's backgrounds count as seen pictures too (the street, the
  // room and the lighthouse's, the place the road picks on the map); only
  // the viewer marks pictures viewed.
  for (u32 n = 0; n < kCgBits; ++n) {
    const bool extras = n == kDemoSeenCgs[0] || n == kDemoSeenCgs[1];
    const bool background =
        n == lwfix::demo::kBgStreet || n == lwfix::demo::kBgInterior || n == lwfix::demo::kBgLighthouse;
    EXPECT_EQ(CgBit(saved.record.cgSeen, n), extras || background) << n;
    EXPECT_EQ(CgBit(saved.record.cgViewed, n), extras) << n;
  }
  EXPECT_EQ(saved.record.replayUnlocked, 1u << kDemoReplayScene);
  EXPECT_EQ(saved.record.replayViewed, 1u << kDemoReplayScene);
  EXPECT_EQ(saved.record.musicUnlocked, 1u << kDemoMusic);
}

} // namespace
} // namespace e2e
