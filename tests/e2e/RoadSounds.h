#pragma once
// What the whole road listens to, and what it must have heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "e2e/SoundMeasures.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "lwfixture/lib/demo/DemoSounds.h"

namespace e2e::road {

// How long the road listens at the title, and from the adventure's start
// over its first pages (the voiced text, and the effect with a voice).
inline constexpr u32 kTitleMs = 1500, kFirstPagesMs = 9000;

// The title's music heard once its menu shows, then a new game, heard
// from its start on.
inline std::vector<Step> HearTheTitleThenTheFirstPages() {
  return {
      {"the title's menu", &AtTitleMenu, [] { RecordSound("title", kTitleMs); }},
      {"the title heard", [] { return !RecordingSound(); }, [] { ClickTitleButton(kTitleNewGame); }},
      {"the adventure", [] { return Adventure() != nullptr; }, [] { RecordSound("first pages", kFirstPagesMs); }},
  };
}

// The voices of the first pages, as the scene names them: the greeting's
// own voice and the one added to it, spoken together, and the voice played
// on its own with the effect (all of character 3, Akari).
inline constexpr u32 kGreetingVoice = 300001, kAddedVoice = 300003, kVoiceWithTheEffect = 300002;

// A voice as the game plays it from its id: voice n of any character is
// entry n - 1 of the demo's voice file.
inline sound::Signal VoiceOf(u32 id) { return sound::AsPlayed(lwfix::demo::MakeSceneVoice(id % 100000 - 1)); }

// What the road heard: the title's own music (the first tune, not the
// others); on the first pages the scene's music, the greeting's two voices
// with the music ducked under them and back at its level afterwards, and
// the effect (the chime) with the voice played beside it. The music is told
// from everything else by its exact shape: once it is fitted and taken away
// block by block, what is left is the other sounds, each found with the
// others taken away too (they overlap: the greeting's voices start
// together, the chime and its voice in one frame).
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

  const u32 ids[] = {kGreetingVoice, kAddedVoice, kVoiceWithTheEffect};
  std::vector<Signal> parts;
  for (u32 id : ids)
    parts.push_back(VoiceOf(id));
  parts.push_back(AsPlayed(demo::MakeSceneEffect(0)));
  const std::vector<Found> found = FindTogether(rest, parts);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string what = i < std::size(ids) ? "voice " + std::to_string(ids[i]) : std::string("the effect");
    EXPECT_GT(found[i].correlation, 0.9) << what;
    EXPECT_GT(found[i].gain, 0.1) << what;
  }
  const Found &greeting = found[0], &added = found[1], &withEffect = found[2], &effect = found[3];
  std::printf("the road heard: music %.4f;", music.correlation);
  for (const Found &f : found)
    std::printf(" %zu (%.4f, gain %.4f)", f.offset, f.correlation, f.gain);
  std::printf("\n");
  // Played in one frame: apart by less than a frame's sound.
  const auto together = [](const Found &a, const Found &b) {
    return (a.offset > b.offset ? a.offset - b.offset : b.offset - a.offset) < Frames(17);
  };
  EXPECT_TRUE(together(greeting, added)) << greeting.offset << " " << added.offset;
  EXPECT_TRUE(together(effect, withEffect)) << effect.offset << " " << withEffect.offset;
  EXPECT_GT(effect.offset, greeting.offset) << "the effect after the greeting";

  // The music's own level: the last second, after the voices. The scene
  // may reach the greeting while music 2 is still fading in, so each duck
  // is measured against that level over the later part of the voices, by
  // when the lowering has gone on for a while (it takes a second to its
  // depth).
  const double level = musicGain(heard.size() - Frames(1000), heard.size());
  double highest = 0;
  for (size_t at = Frames(1000); at + Frames(1100) <= heard.size(); at += Frames(100))
    highest = std::max(highest, musicGain(at, at + Frames(100)));
  EXPECT_GT(level, 0.1) << "the music heard";
  EXPECT_GT(level, highest * 0.9) << "the music back at its level after the voices";
  const struct {
    const char *what;
    size_t from, to;
  } spoken[] = {
      {"the greeting", greeting.offset, std::max(greeting.offset + parts[0].size(), added.offset + parts[1].size())},
      {"the voice with the effect", withEffect.offset, withEffect.offset + parts[2].size()},
  };
  for (const auto &voice : spoken) {
    double lowest = level;
    for (size_t at = voice.from + Frames(300); at + Frames(100) <= voice.to; at += Frames(100))
      lowest = std::min(lowest, musicGain(at, at + Frames(100)));
    EXPECT_LT(lowest, level * 0.75) << "the music ducked under " << voice.what;
    std::printf("the road heard the music at %.4f of its level under %s\n", lowest / level, voice.what);
  }
}

}  // namespace e2e::road
