#pragma once
// What the whole road listens to, and what it must have heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "e2e/SoundMeasures.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoSounds.h"

namespace e2e::road {

// How long the road listens at the title, and from the adventure's start
// over its first pages (the voiced text, and the effect with a voice).
inline constexpr u32 kTitleMs = 1500, kFirstPagesMs = 8000;

// The title's music heard once its menu shows, then a new game, heard
// from its start on.
inline std::vector<Step> HearTheTitleThenTheFirstPages() {
  return {
      {"the title's menu", &AtTitleMenu, [] { RecordSound("title", kTitleMs); }},
      {"the title heard", [] { return !RecordingSound(); }, [] { ClickTitleButton(kTitleNewGame); }},
      {"the adventure", [] { return Adventure() != nullptr; }, [] { RecordSound("first pages", kFirstPagesMs); }},
  };
}

// What the road heard: the title's own music (the first tune, not the
// others); on the first pages the scene's music, the voiced text's voice
// with the music ducked under it and back at its level afterwards, and the
// effect (the chime) played with the voice of the next page. The music is
// told from everything else by its exact shape: once it is fitted and
// taken away block by block, what is left is the other sounds.
inline void ExpectTheRoadHeard(const Outcome &o) {
  using namespace sound;
  namespace demo = lwfix::demo;
  ASSERT_TRUE(o.sounds.count("title") && o.sounds.count("first pages"));
  const Signal title = Mono(o.sounds.at("title"));
  ASSERT_GE(title.size(), Frames(kTitleMs));
  // Its first tune, not the scene's (the others are as far from it).
  for (u32 track : {0u, 1u}) {
    const Laid music = LayUnder(title, AsPlayed(demo::MakeMusic(track), title.size() + Frames(10000)), 0);
    if (track == 0) {
      EXPECT_GT(music.correlation, 0.95) << "the title's music";
      EXPECT_GT(GainOver(title, music.under, 0, 0, title.size()), 0.1) << "the title's music";
    } else {
      EXPECT_LT(music.correlation, 0.6) << "music " << track + 1 << " at the title";
    }
  }

  const Signal heard = Mono(o.sounds.at("first pages"));
  ASSERT_GE(heard.size(), Frames(kFirstPagesMs));
  // The scene changes to music 2 at once; by a second in it plays alone.
  const Laid music = LayUnder(heard, AsPlayed(demo::MakeMusic(1), heard.size() + Frames(5000)), Frames(1000));
  EXPECT_GT(music.correlation, 0.8) << "the scene's music";
  const Signal rest = Without(heard, music.under, 0);
  const auto musicGain = [&](size_t from, size_t to) { return GainOver(heard, music.under, 0, from, to); };

  const Signal voice = AsPlayed(demo::MakeVoice(0, 2));
  const Placement spoken = Place(rest, voice);
  EXPECT_GT(spoken.correlation, 0.4) << "the first page's voice";
  EXPECT_GT(GainOver(rest, voice, spoken.offset, 0, rest.size()), 0.1) << "the first page's voice";
  // The music's own level: the last second, after the voices. The scene
  // may reach the voice while music 2 is still fading in, so the duck is
  // measured against that level over the voice's later part, by when the
  // lowering has gone on for a while (it takes a second to its depth).
  const double level = musicGain(heard.size() - Frames(1000), heard.size());
  double lowest = level;
  for (size_t at = spoken.offset + Frames(300); at + Frames(100) <= spoken.offset + voice.size(); at += Frames(100))
    lowest = std::min(lowest, musicGain(at, at + Frames(100)));
  double highest = 0;
  for (size_t at = Frames(1000); at + Frames(1100) <= heard.size(); at += Frames(100))
    highest = std::max(highest, musicGain(at, at + Frames(100)));
  EXPECT_GT(level, 0.1) << "the music heard";
  EXPECT_GT(level, highest * 0.9) << "the music back at its level after the voices";
  EXPECT_LT(lowest, level * 0.75) << "the music ducked under the voice";

  const Signal chime = AsPlayed(demo::MakeSceneEffect(0));
  const Placement effect = Place(rest, chime);
  EXPECT_GT(effect.correlation, 0.6) << "the effect";
  EXPECT_GT(GainOver(rest, chime, effect.offset, 0, rest.size()), 0.1) << "the effect";
  EXPECT_GT(effect.offset, spoken.offset) << "the effect after the first voice";
}

}  // namespace e2e::road
