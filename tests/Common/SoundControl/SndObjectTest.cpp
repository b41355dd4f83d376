/*
 * Tests sound objects, their modules and the manager's registries without opening a real sound.
 * The shared fixture registers the default module factories and one type at full volume, then
 * binds an object to that manager, because module creation and type volumes both go through it.
 * The tests drive time by calling RunModules with milliseconds. Records are written and read
 * through cursors that a header call and a module call share in that order, so the header must
 * come first.
 */
#include "Common/SoundControl/SndObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/SoundControl/Module/SndModuleFxFade.h"
#include "Common/SoundControl/Module/SndModulePreset.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"

using namespace AdvSound;

namespace {

// Answers 255 to the volume query and 0 to every other operation, so the object's own volume alone
// decides the result.
int FullVolume(u32 operation, u32) { return operation == kSndTypeVolume ? 255 : 0; }

// A manager with the default factories and type 0 at full volume.
struct Rig {
  Rig() {
    manager.RegisterDefaultModuleFactories();
    manager.RegisterType(0, u"BGM", &FullVolume);
    object.SetManager(&manager);
  }
  // Follows the order a fade needs: parameters first, then the owner, then Start, which answers
  // hr::NotReady while the module has no owner. Start already sets the object's volume to the
  // begin value.
  CSndModule* AddFade(const SndFadeParameters& p, u32 key = 1) {
    CSndModule* m = manager.CreateModule(kSndModuleFade);
    EXPECT_EQ(LoadFadeParameters(m, p), hr::Ok);
    EXPECT_EQ(object.AddModule(key, m), m);
    EXPECT_EQ(m->Start(), hr::Ok);
    return m;
  }
  // Declared before the object so that it is destroyed after it; the object holds a pointer to
  // this manager.
  CSndManager manager;
  CSndObject object;
};

// GetRecordSize may be above what gets written, so the buffer is trimmed by what the cursor has
// left. With a fade and a null module it reserves 160 bytes and keeps 156.
std::vector<u8> WriteObject(CSndObject& o) {
  std::vector<u8> bytes(o.GetRecordSize());
  SndWriteCursor c{bytes.data(), static_cast<u32>(bytes.size())};
  EXPECT_EQ(o.WriteHeader(c), hr::Ok);
  EXPECT_EQ(o.WriteModules(c), hr::Ok);
  bytes.resize(bytes.size() - c.remaining);
  return bytes;
}

}  // namespace

TEST(SndModuleTest, FadeSteps) {
  struct Case {
    const char* name;
    SndFadeParameters p;
    std::vector<u32> frames;
    i32 volume;
    bool finished;
  };
  // The volume is interpolated on elapsed time and the fraction is dropped: 256 x 48 / 1000 =
  // 12.288 gives 12. A fade of time 0 ends on its first update even when 0 ms have passed.
  const Case cases[] = {
      {"0 to 256 over 1000 ms, three frames of 16", {0, 256, 1000, 0}, {16, 16, 16}, 12, false},
      {"200 to 0 over 500 ms after 250", {200, 0, 500, 0}, {250}, 100, false},
      {"arrives on the frame that reaches the time", {0, 256, 100, 0}, {60, 40}, 256, true},
      {"time 0 completes on the first update", {10, 90, 0, 0}, {0}, 90, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    CSndModule* fade = rig.AddFade(c.p);
    EXPECT_EQ(rig.object.GetVolume(), c.p.begin) << c.name;
    for (u32 ms : c.frames) rig.object.RunModules(ms);
    EXPECT_EQ(rig.object.GetVolume(), c.volume) << c.name;
    // A finished module leaves the object right after its update.
    EXPECT_EQ(rig.object.FindModule(1) == nullptr, c.finished) << c.name;
    if (!c.finished) {
      EXPECT_EQ(rig.object.FindModule(1), fade) << c.name;
    }
  }
}

// A fade that will stop the sound keeps even a looping object out of the save. Once the fade has
// run and left the object, the object counts as saved again.
TEST(SndModuleTest, FadeWithStopEndsTheSoundAndIsNotSaved) {
  Rig rig;
  rig.object.SetLoop(true);
  EXPECT_TRUE(rig.object.IsSaved());
  rig.AddFade({256, 0, 0, kSndFadeStopAtEnd});
  EXPECT_FALSE(rig.object.IsSaved());
  rig.object.RunModules(16);
  EXPECT_FALSE(rig.object.IsPlaying());
  EXPECT_EQ(rig.object.GetVolume(), 0);
  EXPECT_EQ(rig.object.ModuleCount(), 0u);
  EXPECT_TRUE(rig.object.IsSaved());
}

TEST(SndModuleTest, RecordSizesAndDescriptions) {
  Rig rig;
  struct Case {
    u8 type;
    int estimate;
    u32 record;
  };
  // The estimate may exceed the record but must not fall below it, since buffers are sized from
  // it.
  for (const Case& c : {Case{kSndModuleNull, 18, 14}, Case{kSndModuleFade, 30, 30}}) {
    CSndModule* m = rig.manager.CreateModule(c.type);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetRecordSize(), c.estimate);
    u8 bytes[64] = {};
    SndWriteCursor w{bytes, sizeof bytes};
    EXPECT_EQ(m->WriteState(w), hr::Ok);
    EXPECT_EQ(sizeof bytes - w.remaining, c.record);
    u16 crc = 0;
    // The record carries its own CRC, so running the CRC over all of it, stored value included,
    // gives 0.
    EXPECT_EQ(Crc16(bytes, c.record, &crc), 0) << "the record's CRC cancels";
    // This module was never added to an object, so the test has to destroy it.
    CSndModule::Destroy(m);
  }
  // No factory for the preset module in the table.
  EXPECT_EQ(rig.manager.CreateModule(kSndModulePreset), nullptr);

  // Without an object a fade still accepts and describes parameters, but it can neither start nor
  // update.
  CSndModule_FX_Fade fade;
  SndFadeParameters p{-3, 7, 40, 1};
  EXPECT_TRUE(fade.SetParameters(&p));
  EXPECT_FALSE(fade.SetParameters(nullptr));
  char16_t text[256];
  EXPECT_TRUE(fade.Describe(text));
  EXPECT_EQ(std::u16string(text), u"Begin=-3, End=7, Time=40, Progress=0");
  EXPECT_EQ(fade.Start(), hr::NotReady) << "no owner";
  EXPECT_FALSE(fade.Update(1));

  // The set is looked up through the owner's manager, so with no owner key 9 is described as not
  // found.
  CSndModule_Preset preset;
  u32 key = 9;
  EXPECT_TRUE(preset.SetPresetKey(&key));
  EXPECT_EQ(preset.Start(), hr::NotReady);
  EXPECT_TRUE(preset.Describe(text));
  EXPECT_EQ(std::u16string(text), u"Preset=9(not found)");
}

TEST(SndModuleTest, PresetFindsItsSetThroughTheOwnersManager) {
  Rig rig;
  EXPECT_EQ(rig.manager.CreatePresetModuleSet(9), nullptr) << "an unbound manager makes no preset set";
  CTaskController controller;
  ASSERT_EQ(rig.manager.Initialize(&controller, true), hr::Ok);
  CPresetModuleSet* set = rig.manager.CreatePresetModuleSet(9);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetName(), u"PresetModuleSet");
  EXPECT_EQ(rig.manager.CreatePresetModuleSet(9), nullptr) << "a key once";
  auto* preset = static_cast<CSndModule_Preset*>(CSndModule_Preset::Factory(nullptr));
  // CreateModule has no factory for this type, so the module is made by calling its factory
  // directly and the factory is recorded by hand.
  preset->SetFactory(&CSndModule_Preset::Factory);
  u32 key = 9;
  preset->SetPresetKey(&key);
  rig.object.AddModule(3, preset);
  EXPECT_EQ(preset->Start(), hr::Ok);
  EXPECT_EQ(preset->Preset(), set);
  // Deleting the set does not end the module: its next update still succeeds and drops the pointer
  // to the deleted set.
  EXPECT_TRUE(rig.manager.DeletePreset(9));
  EXPECT_TRUE(preset->Update(16));
  EXPECT_EQ(preset->Preset(), nullptr);
}

TEST(SndObjectTest, VolumeIsClampedAndFollowsTheType) {
  Rig rig;
  const struct {
    i32 in, stored;
  } cases[] = {{300, 256}, {-5, 0}, {-1, 0}, {128, 128}, {256, 256}};
  for (auto c : cases) {
    EXPECT_TRUE(rig.object.SetVolume(c.in));
    EXPECT_EQ(rig.object.GetVolume(), c.stored) << c.in;
  }
  rig.object.SetVolume(256);
  // Type volume and object volume multiply: (255 x 256) >> 8 = 255, which is no attenuation.
  EXPECT_EQ(rig.object.GetMillibels(), 0);
  rig.object.SetVolume(128);
  EXPECT_EQ(rig.object.GetMillibels(), -1210) << "(255 x 128) >> 8 = 127";
  // Without a manager the value is still stored; the false result only tells that no type volume
  // could be applied.
  CSndObject alone;
  EXPECT_FALSE(alone.SetVolume(100)) << "no manager";
  EXPECT_EQ(alone.GetVolume(), 100);
}

// Modules are listed by ascending key, not in the order they were added: a under 5, then b under
// 2, gives b, a. A refused or detached module stays with the caller, which is why b and c are
// destroyed at the end while a went with its key.
TEST(SndObjectTest, ModuleListsKeepKeyAndUpdateOrder) {
  Rig rig;
  CSndModule* a = rig.manager.CreateModule(kSndModuleNull);
  CSndModule* b = rig.manager.CreateModule(kSndModuleNull);
  CSndModule* c = rig.manager.CreateModule(kSndModuleNull);
  EXPECT_EQ(rig.object.AddModule(5, a), a);
  EXPECT_EQ(rig.object.AddModule(2, b), b);
  EXPECT_EQ(rig.object.AddModule(2, c), nullptr) << "a key once";
  EXPECT_EQ(rig.object.AddModule(7, a), nullptr) << "a module once";
  EXPECT_EQ(rig.object.AddModule(1, nullptr), nullptr);
  EXPECT_EQ(rig.object.AddEffectModule(7, c), nullptr) << "types below 100 are no effects";
  EXPECT_EQ(rig.object.ModulesByKey(), (std::vector<CSndModule*>{b, a}));
  EXPECT_TRUE(rig.object.DetachModule(b));
  EXPECT_EQ(b->Owner(), nullptr);
  EXPECT_FALSE(rig.object.DetachModule(b));
  EXPECT_TRUE(rig.object.DestroyModuleByKey(5));
  EXPECT_FALSE(rig.object.DestroyModuleByKey(5));
  CSndModule::Destroy(b);
  CSndModule::Destroy(c);
}

// Detaching hands the fade back alive, so the same pointer can be added under key 3 again.
// Destroying needs a module that is still attached.
TEST(SndObjectTest, EffectModuleFormsForwardToTheModuleLists) {
  Rig rig;
  CSndModule* fade = rig.manager.CreateModule(kSndModuleFade);
  CSndModule* other = rig.manager.CreateModule(kSndModuleFade);
  EXPECT_EQ(rig.object.AddEffectModule(3, fade), fade);
  EXPECT_EQ(rig.object.AddEffectModule(4, other), other);
  EXPECT_EQ(rig.object.FindEffectModule(3), fade);
  EXPECT_EQ(rig.object.FindEffectModule(9), nullptr);
  EXPECT_TRUE(rig.object.DetachEffectModule(fade));
  EXPECT_EQ(fade->Owner(), nullptr);
  EXPECT_EQ(rig.object.FindEffectModule(3), nullptr);
  EXPECT_FALSE(rig.object.DestroyEffectModule(fade)) << "no longer attached";
  EXPECT_EQ(rig.object.AddEffectModule(3, fade), fade);
  EXPECT_TRUE(rig.object.DestroyEffectModule(fade));
  EXPECT_TRUE(rig.object.DestroyEffectModuleByKey(4));
  EXPECT_FALSE(rig.object.DestroyEffectModuleByKey(4));
  rig.object.AddEffectModule(5, rig.manager.CreateModule(kSndModuleFade));
  rig.object.AddEffectModule(6, rig.manager.CreateModule(kSndModuleFade));
  rig.object.DestroyAllEffectModules();
  EXPECT_EQ(rig.object.ModuleCount(), 0u);
}

TEST(SndObjectTest, RecordRoundTrip) {
  Rig rig;
  rig.object.SetId(0x00000003);
  rig.object.SetSoundId(0x00000003);
  rig.object.SetLoop(true);
  rig.object.SetVolumeClass(4);
  rig.object.SetPan(-1200);
  rig.object.SetName(u"a name of forty characters, cut to 32..");
  rig.AddFade({10, 200, 1000, 0}, 1);
  rig.object.AddModule(4, rig.manager.CreateModule(kSndModuleNull));
  // Set after AddFade, because starting the fade put the volume at its begin value of 10.
  rig.object.SetVolume(77);
  const std::vector<u8> bytes = WriteObject(rig.object);
  // A fixed header of 98 bytes, then for each module a 7-byte header and its state: 30 for the
  // fade, 14 for the null module, 156 in all.
  EXPECT_EQ(bytes.size(), 98u + 7 + 30 + 7 + 14);
  EXPECT_EQ(rig.object.GetRecordSize(), bytes.size() + 4) << "a null module's estimate is 4 above its record";

  CSndObject back;
  // Reading modules creates them through the manager's factories, so it has to be bound first.
  back.SetManager(&rig.manager);
  SndReadCursor r{bytes.data(), static_cast<u32>(bytes.size())};
  u32 modules = 0;
  // A good header answers hr::False here, not hr::Ok, and yields the module count that ReadModules
  // needs.
  EXPECT_EQ(back.ReadHeader(r, &modules), hr::False);
  EXPECT_EQ(modules, 2u);
  EXPECT_EQ(back.ReadModules(r, modules), hr::Ok);
  EXPECT_EQ(r.remaining, 0u);
  EXPECT_EQ(back.GetName(), u"a name of forty characters, cut ");
  EXPECT_EQ(back.GetId(), 3u);
  EXPECT_EQ(back.GetSoundId(), 3u);
  EXPECT_EQ(back.GetFlags(), kSndFlagLoop);
  EXPECT_EQ(back.GetVolumeClass(), 4u);
  EXPECT_EQ(back.GetVolume(), 77);
  EXPECT_EQ(back.GetPan(), -1200);
  ASSERT_EQ(back.ModuleCount(), 2u);
  SndFadeParameters p;
  ASSERT_TRUE(static_cast<CSndModule_FX_Fade*>(back.FindModule(1))->GetParameters(&p));
  EXPECT_EQ(p.begin, 10);
  EXPECT_EQ(p.end, 200);
  EXPECT_EQ(p.timeMs, 1000u);
  // Writing the copy again covers the stored fields that are not compared one by one.
  EXPECT_EQ(WriteObject(back), bytes);
}

TEST(SndObjectTest, BrokenRecords) {
  Rig rig;
  rig.object.SetId(1);
  rig.AddFade({0, 256, 100, 0});
  const std::vector<u8> good = WriteObject(rig.object);
  lwtest::TraceCapture trace;
  auto header = [&](std::vector<u8> bytes, u32 size) {
    CSndObject o;
    SndReadCursor r{bytes.data(), size};
    u32 n = 0;
    return o.ReadHeader(r, &n);
  };
  EXPECT_EQ(header(good, 97), kHrSndInvalidData);
  std::vector<u8> bad = good;
  bad[0] = 'X';  // the CRC no longer cancels: refused before the tag is looked at
  EXPECT_EQ(header(bad, 98), kHrBrokenData);

  // Module records: patch the type byte and re-seal its CRC.
  auto modules = [&](u8 type, bool reseal, u32 cut) {
    // Reads only the module part, starting behind the 98-byte header. In a module's 7-byte header
    // the type sits at offset 4, and the CRC over the first 5 bytes follows, high byte first. The
    // cut shortens what the cursor offers, not the buffer.
    std::vector<u8> bytes = good;
    bytes[98 + 4] = type;
    if (reseal) {
      u16 crc = 0;
      Crc16(&bytes[98], 5, &crc);
      bytes[98 + 5] = static_cast<u8>(crc >> 8);
      bytes[98 + 6] = static_cast<u8>(crc);
    }
    CSndObject o;
    o.SetManager(&rig.manager);
    SndReadCursor r{bytes.data() + 98, static_cast<u32>(bytes.size() - 98 - cut)};
    return o.ReadModules(r, 1);
  };
  // Writing the type that is already there leaves the CRC valid, so this row is the control. The
  // resealed rows pass the CRC and fail on the type itself; of the 37 bytes, a cut of 30 leaves
  // just the module header.
  EXPECT_EQ(modules(kSndModuleFade, false, 0), hr::Ok);
  EXPECT_EQ(modules(101, true, 0), kHrBrokenData);
  EXPECT_EQ(modules(kSndModulePreset, true, 0), hr::Fail) << "no factory for the preset module";
  EXPECT_EQ(modules(kSndModuleNull, false, 0), kHrBrokenData) << "CRC";
  EXPECT_EQ(modules(kSndModuleFade, false, 1), hr::Fail) << "short";
  EXPECT_EQ(modules(kSndModuleFade, false, 30), hr::Fail) << "no module record";

  std::vector<u8> small(90);
  SndWriteCursor w{small.data(), static_cast<u32>(small.size())};
  EXPECT_EQ(rig.object.WriteHeader(w), kHrSndInvalidData);
}

// Ids run to 255 and names to 15 characters. A null name is replaced by one built from the id, and
// a second registration of an id is refused, so the order of the rows matters.
TEST(SndManagerTest, Registries) {
  CSndManager m;
  const struct {
    u32 id;
    const char16_t* name;
    bool ok;
  } cases[] = {
      {1, u"fifteen chars..", true}, {2, u"sixteen chars...", false}, {255, nullptr, true},
      {256, u"x", false},            {1, u"again", false},
  };
  for (auto c : cases) {
    EXPECT_EQ(m.RegisterType(c.id, c.name, &FullVolume), c.ok) << c.id;
    EXPECT_EQ(m.RegisterBank(c.id, c.name, [](u32, CLumoraAudioPlayer*, char16_t*, SndOpenFault*) { return hr::Ok; }), c.ok);
  }
  EXPECT_FALSE(m.RegisterType(3, u"x", nullptr));
  EXPECT_EQ(std::u16string(m.GetTypeName(255)), u"Type255");
  EXPECT_EQ(std::u16string(m.GetBankName(255)), u"Bank255");
  EXPECT_EQ(std::u16string(m.GetTypeName(7)), u"not registered");
  // An unregistered type has volume 0 yet does not count as silenced.
  EXPECT_EQ(m.GetTypeVolume(7, 0), 0);
  EXPECT_FALSE(m.IsTypeSilenced(7));
  EXPECT_FALSE(m.RegisterModuleFactory(1, nullptr));
  EXPECT_TRUE(m.RegisterModuleFactory(1, &CSndModule_Preset::Factory));
  EXPECT_FALSE(m.RegisterModuleFactory(1, &CSndModule_Preset::Factory));
  CLumoraAudioPlayer player;
  char16_t name[kSndDescribingChars];
  // The top byte of a sound id picks the bank: 7 was never registered, while 1 was, so the second
  // call gets as far as the null player.
  EXPECT_EQ(m.OpenSound(0x07000001, &player, name), kHrSndNoBank);
  EXPECT_EQ(std::u16string(name), u"???");
  EXPECT_EQ(m.OpenSound(0x01000001, nullptr, name), hr::InvalidArg);
}
