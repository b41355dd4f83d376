/*
 * Drives the sound commands that scripts use, inside a running game fixture, and checks the
 * resulting objects in the global manager. A script slot counts from 1 and becomes an object id
 * with the type in the top byte and slot minus 1 below it; slot 0 addresses every slot of a type
 * in stops and queries. Commands act on objects at once, while fades progress and stopped objects
 * disappear only as frames run. Where the outcome must be audible, the tests measure tones in the
 * mixed output.
 */
#include "Common/SoundControl/SoundCommand.h"

#include <climits>
#include <functional>
#include <sstream>

#include "Common/SoundControl/Module/SndModuleFxFade.h"
#include "Lib/app/DataFault.h"
#include "SoundRig.h"
#include "platform/base/Text.h"

using namespace sndtest;

namespace {

// One object as the table shows it: name, sound id, volume class, volume,
// flags and the fade (target, and whether it stops the sound).
std::string Describe(CSndObject* o) {
  std::ostringstream s;
  // The sound id is printed in hex to show its type byte; the stream goes back to decimal for the
  // numbers that follow.
  s << plat::Utf16ToUtf8(o->GetName()) << " snd=" << std::hex << o->GetSoundId() << std::dec
    << " cls=" << o->GetVolumeClass() << " vol=" << o->GetVolume();
  if (o->IsLoop()) s << " loop";
  if (o->IsPlaying()) s << " play";
  // The cast relies on the fade key holding nothing but a fade module.
  if (auto* fade = static_cast<CSndModule_FX_Fade*>(o->FindModule(kSndFadeKey))) {
    SndFadeParameters p;
    fade->GetParameters(&p);
    s << " fade>" << p.end << "/" << p.timeMs << (p.flags & kSndFadeStopAtEnd ? " stop" : "");
  }
  return s.str();
}

// Lists all objects, so a row also proves that a command left the other sounds alone.
std::vector<std::string> Listing() {
  std::vector<std::string> out;
  for (CSndObject* o : g_SndManager.Objects()) out.push_back(Describe(o));
  return out;
}

using Listed = std::vector<std::string>;

}  // namespace

// Each script-side operation with its arguments, in one running game: the
// result and the sound objects afterwards (in the order they were made).
TEST_F(SoundGameRig, ScriptSideOperations) {
  struct Row {
    const char* call;
    std::function<HRESULT()> run;
    HRESULT result;
    Listed objects;
  };
  // The rows build on each other: each listing is the previous one plus the row's own change, so a
  // new row affects all rows after it. No frame runs between them, which is why fading sounds keep
  // their starting volume, 256 for the music and 0 for the voice. Slot 258 becomes index 257,
  // which is 0x101: file 1, entry 1.
  const Row rows[] = {
      {"BgmCommand(play, 3, loop, 0, 256)", [] { return BgmCommand(kSoundOpPlay, 3, true, 0, 256); }, hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play"}},
      {"the same again changes nothing", [] { return BgmCommand(kSoundOpPlay, 3, true, 0, 256); }, hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play"}},
      {"BgmCommand(play, 3, loop, 1000, 128): a fade without a restart",
       [] { return BgmCommand(kSoundOpPlay, 3, true, 1000, 128); }, hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000"}},
      {"SeCommand(play, 258, once, 0, 300): file 1, entry 1, volume clamped",
       [] { return SeCommand(kSoundOpPlay, 258, false, 0, 300); }, hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=256 play"}},
      {"SeCommand(play, 0, ...) is refused", [] { return SeCommand(kSoundOpPlay, 0, false, 0, 256); },
       hr::InvalidArg,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=256 play"}},
      {"SeCommand(play, 1, once, 0, -1): a negative volume is silence",
       [] { return SeCommand(kSoundOpPlay, 1, false, 0, -1); }, hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=256 play",
        "SE-0 snd=1000000 cls=0 vol=0 play"}},
      {"VoiceCommand(play, 1, character 3, once, 200): fades in from 0",
       [] { return VoiceCommand(kSoundOpPlay, 1, 3, false, 200); }, hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=256 play",
        "SE-0 snd=1000000 cls=0 vol=0 play", "Voice-0 snd=2000000 cls=3 vol=0 play fade>256/200"}},
      {"SoundCommand(volume, SE 258, 0 ms, 64)", [] { return SoundCommand(kSoundOpVolume, 258, 0, false, 0, 64, 1); },
       hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=64 play",
        "SE-0 snd=1000000 cls=0 vol=0 play", "Voice-0 snd=2000000 cls=3 vol=0 play fade>256/200"}},
      {"SoundCommand(volume) of an empty slot", [] { return SoundCommand(kSoundOpVolume, 9, 0, false, 0, 64, 1); },
       hr::False,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=64 play",
        "SE-0 snd=1000000 cls=0 vol=0 play", "Voice-0 snd=2000000 cls=3 vol=0 play fade>256/200"}},
      {"SoundCommand(operation 3) is refused", [] { return SoundCommand(3, 1, 0, false, 0, 64, 1); }, hr::InvalidArg,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=64 play",
        "SE-0 snd=1000000 cls=0 vol=0 play", "Voice-0 snd=2000000 cls=3 vol=0 play fade>256/200"}},
      {"SeCommand(stop, 1, 0 ms)", [] { return SeCommand(kSoundOpStop, 1, false, 0, 0); }, hr::False,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>128/1000", "SE-257 snd=1000101 cls=0 vol=64 play",
        "SE-0 snd=1000000 cls=0 vol=0", "Voice-0 snd=2000000 cls=3 vol=0 play fade>256/200"}},
      {"BgmCommand(stop, 0 = every slot, 500 ms)", [] { return BgmCommand(kSoundOpStop, 0, false, 500, 0); }, hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>0/500 stop", "SE-257 snd=1000101 cls=0 vol=64 play",
        "SE-0 snd=1000000 cls=0 vol=0", "Voice-0 snd=2000000 cls=3 vol=0 play fade>256/200"}},
      {"VoiceCommand(stop, 0 = every slot, 300 ms)", [] { return VoiceCommand(kSoundOpStop, 0, 0, false, 300); },
       hr::Ok,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>0/500 stop", "SE-257 snd=1000101 cls=0 vol=64 play",
        "SE-0 snd=1000000 cls=0 vol=0", "Voice-0 snd=2000000 cls=3 vol=0 play fade>0/300 stop"}},
      {"BgmCommand(stop, 7) of an empty slot", [] { return BgmCommand(kSoundOpStop, 7, false, 0, 0); }, hr::False,
       {"BGM-2 snd=2 cls=0 vol=256 loop play fade>0/500 stop", "SE-257 snd=1000101 cls=0 vol=64 play",
        "SE-0 snd=1000000 cls=0 vol=0", "Voice-0 snd=2000000 cls=3 vol=0 play fade>0/300 stop"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    // hr::False does not by itself mean that nothing changed. The stop of effect 1 at 0 ms answers
    // it and clears the play flag, while a command to an empty slot answers it and leaves the
    // listing as it was.
    EXPECT_EQ(r.run(), r.result);
    EXPECT_EQ(Listing(), r.objects);
  }
  // Refused commands and empty slots are reported by the result alone, without a message box.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Se(258)->GetDescribingName(), SoundData::Get().Root() + u"se0001.bin(1)");
  EXPECT_EQ(Voice(1)->GetDescribingName(), SoundData::Get().VoiceFolder() + u"v0000(0)");

  // Fading out to a stop: counted as fading, or already as stopped.
  EXPECT_EQ(GetSoundState(3, kSndTypeBgm, true), kSoundStateFading);
  EXPECT_EQ(GetSoundState(3, kSndTypeBgm, false), kSoundStateStopped);
  // Slot 0 asks about the whole type; its one object is fading to a stop, so the type counts as
  // stopped.
  EXPECT_EQ(GetSoundState(0, kSndTypeBgm, false), kSoundStateStopped);
  EXPECT_TRUE(IsBgmPlaying(0)) << "counts fades";
  EXPECT_TRUE(IsBgmFading(3));
  EXPECT_EQ(GetSoundState(258, kSndTypeSe, false), kSoundStatePlaying);
  // A stopped object that still exists reads as stopped. A slot without an object, or a negative
  // slot, reads as none.
  EXPECT_EQ(GetSoundState(1, kSndTypeSe, false), kSoundStateStopped);
  EXPECT_EQ(GetSoundState(5, kSndTypeSe, false), kSoundStateNone);
  EXPECT_EQ(GetSoundState(-1, kSndTypeSe, false), kSoundStateNone);

  // The stopped effect ends in its task's first frame (tasks attached in a
  // frame run from the next one); the others when their sound is over.
  Frames(2);
  EXPECT_EQ(Se(1), nullptr);
  EXPECT_NE(Se(258), nullptr);
  // Enough frames to outlast the longest fade, the 500 ms of the music.
  Frames(40);
  EXPECT_EQ(Listing(), Listed{}) << "the effect played out, the fades stopped music and voice";
  EXPECT_FALSE(IsBgmPlaying(0));
  // With the object gone there is nothing left to fade, so even the query that counts fades
  // answers none.
  EXPECT_EQ(GetSoundState(3, kSndTypeBgm, true), kSoundStateNone);
}

TEST_F(SoundGameRig, TypeVolumesFollowTheSettings) {
  g_SystemInf.SetVolume(kVolumeVoice, 200);
  g_SystemInf.SetCharacterVolume(3, 128);
  ASSERT_EQ(VoiceCommand(kSoundOpPlay, 1, 3, false, 0), hr::Ok);
  // Voice volume and character volume are scaled together in integers: 200 x 128 / 255 = 100. The
  // object's full volume of 256 then leaves it unchanged, as (100 x 256) >> 8 = 100.
  EXPECT_EQ(g_SndManager.GetTypeVolume(kSndTypeVoice, 3), 200 * 128 / 255);
  EXPECT_EQ(Voice(1)->GetMillibels(), VolumeToMillibel((200 * 128 / 255 * 256) >> 8));
  g_SystemInf.SetCharacterVoiceOn(3, false);
  // A type volume is read from the settings on each query, but a sound that is already playing
  // takes the change over through this call.
  ASSERT_TRUE(g_SndManager.ApplyVolumes());
  EXPECT_EQ(Voice(1)->GetMillibels(), -10000) << "character 3's voice switched off plays silently";
  // Switching a character off makes the voice inaudible without stopping it.
  EXPECT_TRUE(Voice(1)->IsSounding());
  g_SystemInf.SetVolume(kVolumeSe, 77);
  EXPECT_EQ(g_SndManager.GetTypeVolume(kSndTypeSe, 0), 77);
  g_SystemInf.SetVolume(kVolumeVoice, 99);
  EXPECT_EQ(g_SndManager.GetTypeVolume(kSndTypeCgVoice, 5), 99) << "gallery voices: the voice volume alone";
  EXPECT_EQ(g_SndManager.GetTypeVolume(kSndTypeBgm, 0), 255);
  // Gallery voices are played here by direct ids: type 3 in the top byte and index 0 below it, for
  // both the object and the sound.
  ASSERT_EQ(PlaySoundObject(&g_SndManager, 0x03000000, 0x03000000, 0, 0, 256, false, false), hr::Ok);
  EXPECT_EQ(g_SndManager.FindObject(0x03000000)->GetName(), u"CgVoice-0");
  EXPECT_EQ(g_SndManager.FindObject(0x03000000)->GetDescribingName(), SoundData::Get().Root() + u"cgv.bin(0)");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundGameRig, AMissingEntryMutesItsTypeForTheSessionOnly) {
  lwtest::TraceCapture trace;
  // Clears the faults remembered so far, so that the single box expected below does not depend on
  // earlier tests.
  ForgetDataFaults();
  EXPECT_EQ(BgmCommand(kSoundOpPlay, 9, true, 0, 256), hr::False) << "bgm0000.bin has 3 entries";
  ASSERT_EQ(Boxes().size(), 1u) << "one box, naming the pack, the entry and the fault";
  EXPECT_EQ(Boxes()[0], u"ファイルの再生を開始できませんでした。\n\n" + SoundData::Get().Root() +
                            u"bgm0000.bin (8)\nファイルが見つかりません。\n\nBGM をミュートにします。");
  // The mute is held apart from the saved settings: the type is silenced for this session while
  // the stored switch stays on.
  EXPECT_TRUE(IsSoundSwitchMutedForSession(kSoundSwitchBgm));
  EXPECT_TRUE(g_SystemInf.IsBgmEnabled()) << "the saved settings keep the switch";
  EXPECT_TRUE(g_SndManager.IsTypeSilenced(kSndTypeBgm));
  // Later music stays silent without further boxes; its object waits, looping.
  Boxes().clear();
  EXPECT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  EXPECT_TRUE(Boxes().empty());
  // The command answered hr::Ok although the type is muted, so success does not mean that anything
  // is heard.
  EXPECT_FALSE(Bgm(1)->IsSounding());
  Frames(3);
  ASSERT_NE(Bgm(1), nullptr) << "a looping object outlives its silent player";
  // The player switches the music on again: what should play, plays.
  ClearSoundSessionMute(kSoundSwitchBgm);
  // Slot 9 refers to the missing entry 8. Its object is removed before ResumeAll so that only the
  // playable slot 1 is left to resume.
  g_SndManager.DeleteObject(MakeSoundSlotId(9, kSndTypeBgm));
  EXPECT_TRUE(g_SndManager.ResumeAll());
  EXPECT_TRUE(Bgm(1)->IsSounding());
  // Measures the output itself, since IsSounding alone would not show that the right entry is
  // heard.
  EXPECT_GT(ToneLevel(Frames(10, 5), kBgmHz[0]), 3000);
  // Other types were never touched.
  EXPECT_EQ(SeCommand(kSoundOpPlay, 1, false, 0, 256), hr::Ok);
  EXPECT_TRUE(Se(1)->IsSounding());
}

TEST_F(SoundGameRig, SmallerOperations) {
  // One looping and one single-shot object, so that HasLoopFlag below can be checked for both
  // values.
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 2, false, 0, 256), hr::Ok);
  CSndObject* a = Bgm(1);
  EXPECT_FALSE(AnySoundFadeRunning(&g_SndManager));
  EXPECT_TRUE(FadeSoundType(&g_SndManager, kSndTypeBgm, 300, 50, false));
  EXPECT_TRUE(AnySoundFadeRunning(&g_SndManager));
  // A fade to another volume, here 50, is a fade but not a stop fade.
  EXPECT_FALSE(IsStopFade(&g_SndManager, a));
  EXPECT_FALSE(FadeSoundType(&g_SndManager, kSndTypeBgm, 0, 50, false)) << "time 0";
  EXPECT_FALSE(FadeSoundType(nullptr, kSndTypeBgm, 10, 50, false));
  // An object has one fade at a time: the fade-out replaces the volume fade, and the fade-in after
  // it takes the pending stop away again.
  EXPECT_EQ(FadeOutSoundObject(&g_SndManager, a, 100), hr::Ok);
  EXPECT_TRUE(IsStopFade(&g_SndManager, a));
  EXPECT_EQ(FadeInSoundObject(&g_SndManager, a, 100), hr::Ok);
  EXPECT_FALSE(IsStopFade(&g_SndManager, a));
  EXPECT_FALSE(HasSoundFade(nullptr, a));
  EXPECT_FALSE(HasSoundFade(&g_SndManager, nullptr));
  EXPECT_EQ(FadeSoundObject(&g_SndManager, nullptr, 10, 0, false), hr::InvalidArg);
  EXPECT_TRUE(HasLoopFlag(&g_SndManager, MakeSoundSlotId(1, 0), true));
  EXPECT_TRUE(HasLoopFlag(&g_SndManager, MakeSoundSlotId(2, 0), false));
  // A missing object fails for either expected value, so false does not imply that the opposite
  // flag is set.
  EXPECT_FALSE(HasLoopFlag(&g_SndManager, MakeSoundSlotId(3, 0), false)) << "no object";
  // Type ids 0 to 3 are valid, and only when the first argument is true.
  EXPECT_TRUE(IsSoundTypeIdValid(true, 3));
  EXPECT_FALSE(IsSoundTypeIdValid(true, 4));
  EXPECT_FALSE(IsSoundTypeIdValid(false, 0));
  // A null manager is no error for playing or stopping a single object, whereas stopping a whole
  // type refuses it. Callers cannot take hr::Ok here as proof that a sound started.
  EXPECT_EQ(PlaySoundObject(nullptr, 1, 1, 0, 0, 256, false, false), hr::Ok) << "traced, answers 0";
  EXPECT_EQ(StopSoundObject(nullptr, 1, 0), hr::Ok);
  EXPECT_EQ(StopSoundObjectsOfType(nullptr, 0, 0), hr::InvalidArg);
  // Restart: a playing object is stopped and started again from the start.
  EXPECT_EQ(PlaySoundObject(&g_SndManager, a->GetId(), a->GetSoundId(), 0, 0, 256, true, true), hr::Ok);
  EXPECT_TRUE(a->IsSounding());
  // A different sound id stops the object first, then plays the new entry.
  EXPECT_EQ(PlaySoundObject(&g_SndManager, a->GetId(), 2, 0, 0, 256, true, false), hr::Ok);
  // The object keeps its own id and only its sound changes, so slot 1 now plays entry 2; the tone
  // check below confirms it by ear.
  EXPECT_EQ(a->GetSoundId(), 2u);
  EXPECT_GT(ToneLevel(Frames(12, 6), kBgmHz[2]), 3000);
}

TEST_F(SoundGameRig, StopOtherVoicesKeepsOneSlot) {
  for (int slot : {1, 2, 3}) ASSERT_EQ(VoiceCommand(kSoundOpPlay, slot, 0, false, 0), hr::Ok);
  // The kept slot gets no fade at all, while the others fade over 400 ms and then stop.
  ASSERT_TRUE(StopOtherVoices(2, 400));
  EXPECT_TRUE(IsStopFade(&g_SndManager, Voice(1)));
  EXPECT_FALSE(HasSoundFade(&g_SndManager, Voice(2)));
  EXPECT_TRUE(IsStopFade(&g_SndManager, Voice(3)));
  EXPECT_TRUE(IsVoicePlaying(1, true)) << "fading counts as playing";
  EXPECT_FALSE(IsVoicePlaying(1, false)) << "fading out to a stop counts as stopped";
  EXPECT_TRUE(IsVoiceFading(1));
  // Slot 0 asks whether any voice plays; slot 2 alone is enough, even with fades to a stop counted
  // as stopped.
  EXPECT_TRUE(IsVoicePlaying(0, false)) << "slot 2 plays on";
  // A voiced text while a voice plays: every voice goes, slot 0 keeps none.
  ASSERT_TRUE(StopOtherVoices(0, 0));
  // A time of 0 stops without a fade, so nothing plays even when fades are counted.
  EXPECT_FALSE(IsVoicePlaying(0, true));
  // The stopped objects are still there until their tasks run, hence the frames before the slots
  // are checked for being empty.
  Frames(2);
  EXPECT_EQ(Voice(1), nullptr);
  EXPECT_EQ(Voice(2), nullptr);
  EXPECT_EQ(Voice(3), nullptr);
}

// Every slot a script can give makes an id: the ends of the integer range
// wrap into the id's 24 bits instead of overflowing.
TEST(SoundSlotId, TheEndsOfTheRangeMakeIds) {
  using AdvSound::MakeSoundSlotId;
  // The index is slot minus 1, cut to 24 bits, under the type byte. Slot 0 gives -1 and so FFFFFF;
  // INT_MIN wraps to 7FFFFFFF and is cut to the same FFFFFF, so these two share an id. INT_MAX
  // gives 7FFFFFFE and ends in FFFFFE.
  EXPECT_EQ(MakeSoundSlotId(1, 2), 0x02000000u);
  EXPECT_EQ(MakeSoundSlotId(0, 2), 0x02FFFFFFu);
  EXPECT_EQ(MakeSoundSlotId(INT_MIN, 2), 0x02FFFFFFu);
  EXPECT_EQ(MakeSoundSlotId(INT_MAX, 2), 0x02FFFFFEu);
}
