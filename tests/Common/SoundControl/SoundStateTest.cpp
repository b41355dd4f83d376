// The saved sound state: byte-exact states and "AdvM" / "ASSk" blocks
// against the fixture writer, restores into the live manager, the sound
// state stack, and the errors of broken states.
#include <functional>

#include "Common/SoundControl/Module/SndModuleFxFade.h"
#include "SoundRig.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/sound/SndStateWriter.h"

using namespace sndtest;
using lwfix::SndModuleParams;
using lwfix::SndObjectParams;
using lwfix::SndStateImage;

namespace {

// Runs fn on a file opened for reading and writing (created anew when asked).
template <class Fn>
HRESULT OnFile(const std::u16string& path, bool create, Fn fn) {
  // The handle starts out invalid and is passed to fn only after a successful open, so a failed
  // open returns hr::Fail without running fn.
  plat::FileHandle f = plat::kInvalidFile;
  if (!plat::OpenFile(path, plat::kAccessReadWrite, 0,
                      create ? plat::FileDisposition::CreateAlways : plat::FileDisposition::OpenExisting, &f)) {
    return hr::Fail;
  }
  // The result is held until the file is closed. The tests read the same path back or overwrite it
  // right after this call returns.
  const HRESULT h = fn(f);
  plat::CloseFile(f);
  return h;
}

// EXPECT is used here because a gtest ASSERT needs a function that returns void. After a failure
// the test goes on and compares whatever bytes are in out.
std::vector<u8> Serialized(CSndManager& m) {
  std::vector<u8> out;
  EXPECT_EQ(m.Serialize(&out), hr::Ok);
  return out;
}

// Adds a scene to the sound rig in two forms: played into the live manager by MakeScene, and
// written by the fixture writer in SceneImage. The two must be changed together, since the tests
// compare them byte for byte.
class SoundStateTest : public SoundGameRig {
 protected:
  // Looping music at 200, looping music fading to 128 with a null module
  // beside the fade, a preset set with a null module, and three sounds a
  // save leaves out: a one-shot effect, a voice and music fading to a stop.
  void MakeScene() {
    // The commands count music from 1 and the saved state from 0, so music 1 is saved as id 0,
    // sound 0, name BGM-0.
    ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 200), hr::Ok);
    ASSERT_EQ(BgmCommand(kSoundOpPlay, 3, true, 0, 256), hr::Ok);
    // A second play of music that is already playing adds a fade from its present volume. The
    // saved volume stays at 256, and the 128 appears only in the fade module.
    ASSERT_EQ(BgmCommand(kSoundOpPlay, 3, true, 1000, 128), hr::Ok);
    // Key 4 leaves a gap after the fade's key 1, so the saved state has to carry the keys
    // themselves and not just the order of the modules.
    ASSERT_NE(Bgm(3)->AddModule(4, g_SndManager.CreateModule(kSndModuleNull)), nullptr);
    CPresetModuleSet* set = g_SndManager.CreatePresetModuleSet(7);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->AddModule(2, g_SndManager.CreateModule(kSndModuleNull)), nullptr);
    ASSERT_EQ(SeCommand(kSoundOpPlay, 1, false, 0, 256), hr::Ok);
    ASSERT_EQ(VoiceCommand(kSoundOpPlay, 1, 0, false, 0), hr::Ok);
    ASSERT_EQ(PlaySoundObject(&g_SndManager, MakeSoundSlotId(2, 0), 1, 0, 0, 256, true, false), hr::Ok);
    // The stop takes 500 ms, and the tests using this scene save it before running a frame. The
    // music is therefore still present, fading, when the state is written, and has to be left out
    // because of that fade.
    ASSERT_EQ(BgmCommand(kSoundOpStop, 2, false, 500, 0), hr::False);
  }
  // The same scene as the fixture writes it.
  static SndStateImage SceneImage() {
    // The preset set matches the one MakeScene creates: id 7, with one null module under key 2.
    SndObjectParams preset;
    preset.id = 7;
    preset.name = u"PresetModuleSet";
    preset.modules = {SndModuleParams::Null(2)};
    SndObjectParams first;
    first.id = 0;
    first.flags = 5;  // loop, playing
    first.soundId = 0;
    first.volume = 200;
    first.name = u"BGM-0";
    SndObjectParams third;
    third.id = 2;
    third.flags = 5;
    third.soundId = 2;
    // The volume is the one the fade begins at, not its target of 128. The restore test relies on
    // this when it expects 256 after the reload.
    third.volume = 256;
    third.name = u"BGM-2";
    // The fade runs from 256 to 128 over 1000 and comes before the null module, in the order of
    // the keys 1 and 4.
    third.modules = {SndModuleParams::Fade(1, 256, 128, 1000, 0), SndModuleParams::Null(4)};
    // Presets go in the first list and sounds in the second. Music 2, the effect and the voice are
    // missing on purpose.
    return SndStateImage::Of({preset}, {first, third});
  }
  // gtest builds a new fixture object for each test, so the tests do not share a directory and can
  // reuse file names.
  lwfix::TempDir files_;
};

TEST_F(SoundStateTest, StatesAndBlocksAreByteExact) {
  EXPECT_EQ(Serialized(g_SndManager), SndStateImage::Of({}, {}).Bytes()) << "the empty state: 20 bytes";
  EXPECT_EQ(Serialized(g_SndManager).size(), kSndEmptyStateBytes);
  MakeScene();
  const SndStateImage scene = SceneImage();
  const std::vector<u8> state = Serialized(g_SndManager);
  EXPECT_EQ(state, scene.Bytes());
  // The sum is 401. Each list starts with 10 bytes and each record takes 98. A module adds 7 plus
  // its own data, 14 for a null module and 30 for a fade. So the preset takes 119, music 1 takes
  // 98 and music 3 takes 156, and the eight spare bytes follow.
  EXPECT_EQ(state.size(), 10 + (98 + 7 + 14) + 10 + 98 + (98 + 7 + 30 + 7 + 14) + 8)
      << "two null modules leave eight spare zero bytes at the end";

  // The block in a file, and back into the live manager.
  const std::u16string path = files_ / u"state.bin";
  ASSERT_EQ(OnFile(path, true, [](plat::FileHandle f) { return g_SndManager.WriteState(f); }), hr::Ok);
  EXPECT_EQ(lwfix::ReadWholeFile(path), scene.Block().Bytes());
  // The null argument means that no merge function is given, so the stored state replaces what is
  // there instead of being mixed into it.
  ASSERT_EQ(OnFile(path, false, [](plat::FileHandle f) { return g_SndManager.ReadState(f, nullptr, 0); }), hr::Ok);
  // The objects are still frozen at this point and make no sound, yet they must save the same
  // flags, 5 for loop and playing. Being frozen must not leak into the state.
  EXPECT_EQ(Serialized(g_SndManager), state) << "a restored state saves the same bytes";
  EXPECT_EQ(Se(1), nullptr) << "a load replaces every sound";
  ASSERT_NE(Bgm(3), nullptr);
  EXPECT_TRUE(Bgm(3)->GetTask()->IsFrozen()) << "restored objects wait for the reload";
  EXPECT_FALSE(Bgm(3)->IsSounding());
  // ReadState only builds the objects. This second call unfreezes them and starts them, so the two
  // belong together in this order.
  ASSERT_EQ(g_SndManager.ReloadAllObjects(), hr::Ok);
  EXPECT_FALSE(Bgm(3)->GetTask()->IsFrozen());
  EXPECT_TRUE(Bgm(1)->IsSounding());
  EXPECT_TRUE(Bgm(3)->IsSounding());
  EXPECT_EQ(Bgm(3)->GetVolume(), 256) << "the fade starts again from its begin";
  // Three frames are run and their audio dropped before the ten that are measured.
  Frames(3);
  const std::vector<i16> heard = Frames(10, 6);
  // kBgmHz counts from 0, so index 0 is the tone of music 1 and index 2 that of music 3. Measuring
  // each tone separately shows that both are in the mix.
  EXPECT_GT(ToneLevel(heard, kBgmHz[0]), 1000);
  EXPECT_GT(ToneLevel(heard, kBgmHz[2]), 1000);

  // An unbound manager (a save's) keeps the bytes and writes the same block.
  CSndManager save;
  // A null controller is accepted only together with false; the same call with true gives
  // hr::InvalidArg in the next test.
  ASSERT_EQ(save.Initialize(nullptr, false), hr::Ok);
  // The stored state begins as the 20 bytes of an empty state, not as an empty vector.
  EXPECT_EQ(save.StoredState(), SndStateImage::Of({}, {}).Bytes());
  ASSERT_EQ(OnFile(path, false, [&](plat::FileHandle f) { return save.ReadState(f, nullptr, 0); }), hr::Ok);
  // The bytes are kept as read, including the eight spare zeros at the end.
  EXPECT_EQ(save.StoredState(), state);
  const std::u16string again = files_ / u"again.bin";
  ASSERT_EQ(OnFile(again, true, [&](plat::FileHandle f) { return save.WriteState(f); }), hr::Ok);
  EXPECT_EQ(lwfix::ReadWholeFile(again), scene.Block().Bytes());
}

TEST_F(SoundStateTest, SaveAndLoadThroughAnUnboundManager) {
  // What a save and a load do: copy the live state out, and later back in.
  MakeScene();
  CSndManager save;
  ASSERT_EQ(save.Initialize(nullptr, false), hr::Ok);
  // One side is live and the other holds bytes: this direction turns the playing sounds into a
  // state, and the copy further down builds sounds from it.
  ASSERT_EQ(save.CopyStateFrom(&g_SndManager, nullptr, 0), hr::Ok);
  EXPECT_EQ(save.StoredState(), SceneImage().Bytes());
  // Sounds and presets are deleted by separate calls. Both must go, or leftovers of the scene
  // could pass for restored ones in the comparison below.
  g_SndManager.DeleteAllObjects();
  g_SndManager.DeletePresetObjects();
  ASSERT_EQ(g_SndManager.CopyStateFrom(&save, nullptr, 0), hr::Ok);
  ASSERT_EQ(g_SndManager.ReloadAllObjects(), hr::Ok);
  EXPECT_EQ(Serialized(g_SndManager), SceneImage().Bytes());
  EXPECT_EQ(g_SndManager.FindPreset(7)->GetName(), u"PresetModuleSet");

  CSndManager other;
  // This manager gets the rig's controller, so it is bound like the global one, and neither side
  // of the next copy holds stored bytes.
  ASSERT_EQ(other.Initialize(&controller_, true), hr::Ok);
  EXPECT_EQ(g_SndManager.CopyStateFrom(&other, nullptr, 0), hr::Fail) << "two bound managers";
  // Copying a manager onto itself is told apart from copying between two bound managers: it gives
  // hr::InvalidArg, not hr::Fail.
  EXPECT_EQ(g_SndManager.CopyStateFrom(&g_SndManager, nullptr, 0), hr::InvalidArg);
  EXPECT_EQ(save.CopyStateFrom(&g_SndManager, &MergeStackedSound, 0), hr::Fail) << "no merge into bytes";
  // The live manager refuses this call with the code that an unbound sound stack gives for Push.
  EXPECT_EQ(g_SndManager.ClearStoredState(), kHrSndNotBound);
  EXPECT_EQ(g_SndManager.Deserialize(nullptr, nullptr, 0), hr::InvalidArg);
  EXPECT_EQ(g_SndManager.Initialize(nullptr, true), hr::InvalidArg);
}

TEST_F(SoundStateTest, BrokenStatesGiveTheirErrors) {
  using Patch = std::function<void(SndStateImage&)>;
  // A valid looping sound with one fade module, so that the patches below can reach the list, the
  // record and the module in turn.
  SndObjectParams music;
  music.id = 0;
  music.flags = 5;
  music.soundId = 0;
  music.volume = 256;
  music.modules = {SndModuleParams::Fade(1, 0, 256, 500, 0)};
  // Identical apart from its id, so the state is valid until a patch gives both records the same
  // id.
  SndObjectParams more = music;
  more.id = 1;
  // Each case names the sounds of a valid state, the patch that breaks it and the one error that
  // must come back.
  struct Case {
    const char* what;
    std::vector<SndObjectParams> objects;
    Patch patch;
    HRESULT error;
  };
  // A patch that changes a value recomputes the checksum of its block afterwards. Without that the
  // checksum test would refuse the state first, and the check on the value itself would not be
  // reached. The cases about checksums flip a byte and leave the old sum in place.
  const Case cases[] = {
      {"9 bytes", {music}, [](SndStateImage& s) { s.Image().Cut(9); }, kHrSndInvalidData},
      {"another list tag",
       {music},
       [](SndStateImage& s) {
         s.Image().SetU8(1, 'x');
         s.Image().RecomputeCrc("AdPr");
       },
       kHrBrokenData},
      {"list CRC", {music}, [](SndStateImage& s) { s.Image().FlipByte(5); }, kHrBrokenData},
      {"object list tag cut short", {}, [](SndStateImage& s) { s.Image().Cut(12); }, hr::Fail},
      {"more objects promised than follow",
       {music},
       [](SndStateImage& s) {
         // The object count lies 4 bytes into the list. It now promises two records while one
         // follows.
         s.Image().SetU32(s.Image().Block("AdvO")->offset + 4, 2);
         s.Image().RecomputeCrc("AdvO");
       },
       kHrSndInvalidData},
      {"record CRC", {music}, [](SndStateImage& s) { s.Image().FlipByte(s.RecordOffset(0) + 30); }, kHrBrokenData},
      {"record tag",
       {music},
       [](SndStateImage& s) {
         s.Image().SetU8(s.RecordOffset(0), 'o');
         s.Image().RecomputeCrc("OBJC0");
       },
       kHrBrokenData},
      {"module type 101",
       {music},
       [](SndStateImage& s) {
         s.Image().SetU8(s.Image().Block("OMod0.0")->offset + 4, 101);
         s.Image().RecomputeCrc("OMod0.0");
       },
       kHrBrokenData},
      {"module type 1 has no factory",
       {music},
       [](SndStateImage& s) {
         // Type 1 gives another error than type 101: 101 is refused as broken data, while 1 fails
         // later, when the module is to be created.
         s.Image().SetU8(s.Image().Block("OMod0.0")->offset + 4, 1);
         s.Image().RecomputeCrc("OMod0.0");
       },
       hr::Fail},
      {"module record CRC", {music}, [](SndStateImage& s) { s.Image().FlipByte(s.Image().Block("Modl0.0")->offset + 13); },
       kHrBrokenData},
      {"a volume past full (multiplied in 32 bits when played)",
       {music},
       [](SndStateImage& s) {
         // The volume lies 20 bytes into the record. The largest positive value and, in the next
         // case, minus one test both ends of the range check.
         s.Image().SetU32(s.RecordOffset(0) + 20, 0x7FFFFFFFu);
         s.Image().RecomputeCrc("OBJC0");
       },
       kHrBrokenData},
      {"a negative volume",
       {music},
       [](SndStateImage& s) {
         s.Image().SetU32(s.RecordOffset(0) + 20, 0xFFFFFFFFu);
         s.Image().RecomputeCrc("OBJC0");
       },
       kHrBrokenData},
      {"an id twice",
       {music, more},
       [](SndStateImage& s) {
         // The second record's id, 4 bytes in, changes from 1 to 0, which the first record already
         // uses.
         s.Image().SetU32(s.RecordOffset(1) + 4, 0);
         s.Image().RecomputeCrc("OBJC1");
       },
       kHrSndInvalidData},
  };
  lwtest::TraceCapture trace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a newly written image, so patches do not add up from one case to the
    // next.
    SndStateImage image = SndStateImage::Of({}, c.objects);
    c.patch(image);
    const std::vector<u8> bytes = image.Bytes();
    EXPECT_EQ(g_SndManager.Deserialize(&bytes, nullptr, 0), c.error);
    // Clears whatever the failed call may have built, so the next case starts without sounds from
    // this one.
    g_SndManager.DeleteAllObjects();
  }

  // The block around a good state.
  SndStateImage good = SndStateImage::Of({}, {music});
  // These cases build a whole file image and go through ReadState, because they test the head
  // around the state and not the state itself.
  struct BlockCase {
    const char* what;
    std::function<lwfix::FixtureImage()> make;
    HRESULT error;
  };
  const BlockCase blocks[] = {
      {"block tag",
       [&] {
         // The tag is changed first and the head's checksum recomputed after it, so only the tag
         // can be the reason for the error.
         lwfix::FixtureImage b = good.Block();
         b.SetU8(3, 'X');
         b.RecomputeCrc("AdvMHead");
         return b;
       },
       kHrBrokenData},
      {"head CRC",
       [&] {
         lwfix::FixtureImage b = good.Block();
         b.FlipByte(8);
         return b;
       },
       kHrBrokenData},
      {"state CRC (seeded by the tag)", [&] { return good.Block(true); }, kHrBrokenData},
      {"head cut",
       [&] {
         // Six bytes are too few for the head. This gives 0x80070026, while a complete head
         // followed by too short a state gives kHrBrokenData in the next case.
         lwfix::FixtureImage b = good.Block();
         b.Cut(6);
         return b;
       },
       static_cast<HRESULT>(0x80070026u)},
      {"state cut: the length runs past the file",
       [&] {
         // The head is untouched and still announces the full length, but the last three bytes of
         // the state are gone.
         lwfix::FixtureImage b = good.Block();
         b.Cut(b.Size() - 3);
         return b;
       },
       kHrBrokenData},
  };
  const std::u16string path = files_ / u"broken.bin";
  for (const BlockCase& c : blocks) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make().Save(path));
    EXPECT_EQ(OnFile(path, false, [](plat::FileHandle f) { return g_SndManager.ReadState(f, nullptr, 0); }), c.error);
  }
  // The unbroken block takes the same way through the file and must load. This shows that the
  // cases above failed because of their patches, and that the failures left the manager usable.
  ASSERT_TRUE(good.Block().Save(path));
  EXPECT_EQ(OnFile(path, false, [](plat::FileHandle f) { return g_SndManager.ReadState(f, nullptr, 0); }), hr::Ok);
  EXPECT_EQ(Serialized(g_SndManager), good.Bytes());
}

TEST_F(SoundStateTest, StackBlocks) {
  MakeScene();
  // The first push stores the scene and the second an empty manager, so the two levels differ and
  // a mix-up of their order would show.
  ASSERT_EQ(g_SoundStack.Push(), hr::Ok);
  g_SndManager.DeleteAllObjects();
  g_SndManager.DeletePresetObjects();
  ASSERT_EQ(g_SoundStack.Push(), hr::Ok);
  const std::u16string path = files_ / u"stack.bin";
  ASSERT_EQ(OnFile(path, true, [](plat::FileHandle f) { return g_SoundStack.Write(f); }), hr::Ok);
  // The depth comes first and the levels follow from the oldest to the newest, each as the same
  // kind of block that WriteState produces.
  const lwfix::FixtureImage expected =
      lwfix::SoundStackImage(2, {SceneImage().Block().Bytes(), SndStateImage::Of({}, {}).Block().Bytes()});
  EXPECT_EQ(lwfix::ReadWholeFile(path), expected.Bytes());

  // A save's stack reads the levels as bytes; copied back it pops as pushed.
  CSoundStack saved;
  ASSERT_EQ(saved.Initialize(nullptr), hr::Ok);
  ASSERT_EQ(OnFile(path, false, [&](plat::FileHandle f) { return saved.Read(f); }), hr::Ok);
  EXPECT_EQ(saved.Depth(), 2u);
  EXPECT_EQ(saved.Level(0).StoredState(), SceneImage().Bytes());
  EXPECT_EQ(saved.Push(), kHrSndNotBound) << "a save's stack serves no live manager";
  // The live stack is emptied first, so the depth of 2 found after the copy can only come from the
  // saved stack.
  g_SoundStack.Clear();
  ASSERT_EQ(g_SoundStack.CopyFrom(&saved), hr::Ok);
  EXPECT_EQ(g_SoundStack.Depth(), 2u);
  // The last level pushed is popped first. It holds the empty state, so no object may remain; the
  // scene returns with the second pop.
  ASSERT_EQ(g_SoundStack.Pop(kSoundPopBoth, 0), hr::Ok);
  EXPECT_TRUE(g_SndManager.Objects().empty());
  ASSERT_EQ(g_SoundStack.Pop(kSoundPopBoth, 0), hr::Ok);
  ASSERT_NE(Bgm(1), nullptr);
  ASSERT_NE(Bgm(3), nullptr);
  // Level 0 stored a volume of 200, but this pop has no fade time. In PopMergeFlags a pop over 500
  // ms brings an effect back at its saved 100.
  EXPECT_EQ(Bgm(1)->GetVolume(), 256) << "a popped sound comes back at full volume";
  EXPECT_TRUE(Bgm(1)->IsSounding());

  // The depth field says whether level 0 is expected to have been filled, not what Depth()
  // returns: that stays 0 in each case.
  struct Case {
    const char* what;
    lwfix::FixtureImage image;
    HRESULT error;
    u32 depth;
  };
  // The byte is flipped without recomputing the checksum, which makes the checksum the only thing
  // wrong with an otherwise valid empty stack.
  lwfix::FixtureImage badCrc = lwfix::SoundStackImage(0, {});
  badCrc.FlipByte(9);
  // The fixture writes the depth it is given without matching it to the blocks, which lets the
  // cases announce more or fewer levels than the file holds.
  const Case cases[] = {
      {"depth 11", lwfix::SoundStackImage(11, {}), kHrBrokenData, 0},
      {"CRC", badCrc, kHrBrokenData, 0},
      {"depth 0 reads no block", lwfix::SoundStackImage(0, {SceneImage().Block().Bytes()}), hr::Ok, 0},
      {"fewer blocks than the depth", lwfix::SoundStackImage(2, {SceneImage().Block().Bytes()}),
       static_cast<HRESULT>(0x80070026u), 1},
  };
  lwtest::TraceCapture trace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundStack stack;
    ASSERT_EQ(stack.Initialize(nullptr), hr::Ok);
    // Level 0 is emptied before the read, so a scene found there afterwards must have come from
    // the file.
    stack.Level(0).ClearContents();
    ASSERT_TRUE(c.image.Save(path));
    EXPECT_EQ(OnFile(path, false, [&](plat::FileHandle f) { return stack.Read(f); }), c.error);
    // With two levels announced and one block present, level 0 is read and level 1 fails. The
    // depth must still be 0, so the level already read does not count as pushed.
    EXPECT_EQ(stack.Depth(), 0u) << "a failed read keeps the depth";
    if (c.depth) {
      EXPECT_EQ(stack.Level(0).StoredState(), SceneImage().Bytes());
    }
  }
}

TEST_F(SoundStateTest, StackLimits) {
  // Fills the stack exactly to its limit. One push more must fail and leave the depth as it was.
  for (u32 i = 0; i < kSoundStackLevels; ++i) ASSERT_EQ(g_SoundStack.Push(), hr::Ok);
  lwtest::TraceCapture trace;
  EXPECT_EQ(g_SoundStack.Push(), hr::Fail);
  EXPECT_EQ(g_SoundStack.Depth(), kSoundStackLevels);
  // As many pops as pushes drain the stack, and the next one meets an empty stack.
  for (u32 i = 0; i < kSoundStackLevels; ++i) ASSERT_EQ(g_SoundStack.Pop(kSoundPopBoth, 0), hr::Ok);
  EXPECT_EQ(g_SoundStack.Pop(kSoundPopBoth, 0), kHrSoundStackEmpty);
  // This stack is never initialized. Its Pop answers kHrSndNotBound although it is empty too, so
  // the check for a manager comes before the check for levels.
  CSoundStack alone;
  EXPECT_EQ(alone.Push(), kHrSndNotBound);
  EXPECT_EQ(alone.Pop(0, 0), kHrSndNotBound);
  EXPECT_EQ(alone.CopyFrom(nullptr), hr::InvalidArg);
}

// A state pushed, changed and popped plays what was pushed.
TEST_F(SoundStateTest, PushChangePopPlaysWhatWasPushed) {
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  Frames(4);
  ASSERT_EQ(g_SoundStack.Push(), hr::Ok);
  // A scene of its own: other music, an effect, a voice.
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 2, true, 0, 256), hr::Ok);
  // Stops the music other than number 2 at once, so the pushed music is really silent before the
  // pop.
  ASSERT_TRUE(StopOtherBgm(2, 0));
  ASSERT_EQ(SeCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  // Eight frames pass unmeasured after the change, so the capture that follows no longer contains
  // the stopped music.
  Frames(8);
  std::vector<i16> heard = Frames(6, 4);
  EXPECT_LT(ToneLevel(heard, kBgmHz[0]), 100);
  EXPECT_GT(ToneLevel(heard, kBgmHz[1]), 6000);
  EXPECT_GT(ToneLevel(heard, kSeHz), 3000);

  // Pop the music back over one second: the scene's music fades out, the
  // pushed music fades in from its saved volume, the effect goes at once.
  ASSERT_EQ(g_SoundStack.Pop(kSoundPopBgm, 1000), hr::Ok);
  EXPECT_EQ(Se(1), nullptr);
  ASSERT_NE(Bgm(1), nullptr);
  ASSERT_NE(Bgm(2), nullptr);
  // The music being dropped has a fade that ends in a stop, while the returning music has a fade
  // that leaves it playing.
  EXPECT_TRUE(IsStopFade(&g_SndManager, Bgm(2)));
  EXPECT_TRUE(HasSoundFade(&g_SndManager, Bgm(1)));
  // Seventy frames outlast the 1000 ms of the fade, so both fades have ended when the tones are
  // measured.
  Frames(70);
  EXPECT_EQ(Bgm(2), nullptr) << "faded out and stopped";
  heard = Frames(6, 4);
  EXPECT_GT(ToneLevel(heard, kBgmHz[0]), 6000);
  EXPECT_LT(ToneLevel(heard, kBgmHz[1]), 100);
  EXPECT_LT(ToneLevel(heard, kSeHz), 100);
  // The whole exchange must pass without a message box.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundStateTest, PopMergeFlags) {
  // Keep flags: the scene's music stays without a fade; effects follow 0x02.
  ASSERT_EQ(SeCommand(kSoundOpPlay, 1, true, 0, 100), hr::Ok);
  ASSERT_EQ(g_SoundStack.Push(), hr::Ok);
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 2, true, 0, 256), hr::Ok);
  ASSERT_EQ(SeCommand(kSoundOpPlay, 2, true, 0, 256), hr::Ok);
  // The voice loops, so it cannot have ended by itself: if it is missing below, the pop removed
  // it.
  ASSERT_EQ(VoiceCommand(kSoundOpPlay, 1, 0, true, 0), hr::Ok);
  // The stored state holds no music, so without the keep flag music 2 would have nothing to match.
  ASSERT_EQ(g_SoundStack.Pop(kSoundPopBgm | kSoundPopKeepBgm | kSoundPopSe, 500), hr::Ok);
  ASSERT_NE(Bgm(2), nullptr);
  EXPECT_FALSE(HasSoundFade(&g_SndManager, Bgm(2))) << "kept music plays on";
  ASSERT_NE(Se(2), nullptr);
  EXPECT_TRUE(IsStopFade(&g_SndManager, Se(2))) << "effects the stored state lacks fade out";
  ASSERT_NE(Se(1), nullptr) << "the stored effect comes back";
  EXPECT_EQ(Se(1)->GetVolume(), 100) << "from its saved volume";
  EXPECT_EQ(Voice(1), nullptr) << "voices never survive a pop";
}

// The pair a game save uses: a broken save changes nothing that plays.
TEST_F(SoundStateTest, SaveAndLoadOfTheGame) {
  MakeScene();
  const std::u16string path = files_ / u"game.bin";
  ASSERT_EQ(OnFile(path, true, [](plat::FileHandle f) { return g_SndManager.Save(f); }), hr::Ok);
  EXPECT_EQ(lwfix::ReadWholeFile(path), SceneImage().Block().Bytes());

  // Another scene plays when a broken save is loaded: it goes on.
  g_SndManager.DeleteAllObjects();
  g_SndManager.DeletePresetObjects();
  // Music 2 is not part of the saved scene. Its presence therefore tells whether a load has
  // replaced the sounds or left them alone.
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 2, true, 0, 256), hr::Ok);
  // The damage sits in a module of the last sound. The preset and the first music before it are
  // valid, so this catches a load that replaces sounds while it is still reading.
  SndStateImage broken = SceneImage();
  broken.Image().SetU8(broken.Image().Block("OMod2.0")->offset + 4, 101);
  broken.Image().RecomputeCrc("OMod2.0");
  ASSERT_TRUE(broken.Block().Save(path));
  lwtest::TraceCapture trace;
  EXPECT_EQ(OnFile(path, false, [](plat::FileHandle f) { return g_SndManager.Load(f); }), kHrBrokenData);
  ASSERT_NE(Bgm(2), nullptr);
  EXPECT_TRUE(Bgm(2)->IsSounding());
  // A count of one also rules out sounds that were built from the valid part of the save and left
  // behind.
  EXPECT_EQ(g_SndManager.Objects().size(), 1u);
  // Here the state is intact and the block's checksum is wrong, so the refusal comes from the
  // layer around the state.
  ASSERT_TRUE(SceneImage().Block(true).Save(path));
  EXPECT_EQ(OnFile(path, false, [](plat::FileHandle f) { return g_SndManager.Load(f); }), kHrBrokenData);
  EXPECT_NE(Bgm(2), nullptr);

  // A good save replaces the sounds and starts them at once.
  ASSERT_TRUE(SceneImage().Block().Save(path));
  ASSERT_EQ(OnFile(path, false, [](plat::FileHandle f) { return g_SndManager.Load(f); }), hr::Ok);
  EXPECT_EQ(Bgm(2), nullptr);
  ASSERT_NE(Bgm(1), nullptr);
  // Load starts the sounds itself, whereas after ReadState they stay frozen until
  // ReloadAllObjects.
  EXPECT_FALSE(Bgm(1)->GetTask()->IsFrozen());
  EXPECT_TRUE(Bgm(1)->IsSounding());
  EXPECT_EQ(Serialized(g_SndManager), SceneImage().Bytes());
  EXPECT_GT(ToneLevel(Frames(6, 4), kBgmHz[0]), 1000);

  // A save's own manager keeps the bytes.
  CSndManager save;
  // This manager was not initialized at all, and Load still stores the bytes instead of building
  // sounds.
  ASSERT_EQ(OnFile(path, false, [&](plat::FileHandle f) { return save.Load(f); }), hr::Ok);
  EXPECT_EQ(save.StoredState(), SceneImage().Bytes());
}

}  // namespace
