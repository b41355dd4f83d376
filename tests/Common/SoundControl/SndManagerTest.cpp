// The sound manager's objects and their tasks.
#include "Common/SoundControl/SndManager.h"

#include "SoundRig.h"

using namespace sndtest;

TEST_F(SoundGameRig, ObjectsLiveAsTasks) {
  CSndObject* o = g_SndManager.CreateObject(0x01000005, 0, u"hit");
  ASSERT_NE(o, nullptr);
  CTaskInfo* task = o->GetTask();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(std::u16string(task->GetName()), u"AdvSound-16777221[\"hit\"]");
  EXPECT_TRUE(task->IsActive());
  EXPECT_FALSE(task->IsVisible()) << "sounds draw nothing";
  EXPECT_TRUE(task->IsPersistent()) << "sounds stay when scenes are pushed";
  EXPECT_EQ(task->MovePriority(), kSndObjectMovePriority);
  EXPECT_EQ(task->DrawProc(), nullptr);
  EXPECT_EQ(task->Work(), o);
  EXPECT_EQ(g_SndManager.CreateObject(0x01000006, 0, nullptr)->GetName(), u"unknown");

  // An id once: without 0x200 the existing object is refused and untouched.
  o->SetVolume(77);
  EXPECT_EQ(g_SndManager.CreateObject(0x01000005, 0, u"other"), nullptr);
  EXPECT_EQ(o->GetVolume(), 77);
  o->SetName(u"renamed");
  EXPECT_EQ(g_SndManager.CreateObject(0x01000005, kSndCreateReuse, u"other"), o);
  EXPECT_EQ(std::u16string(task->GetName()), u"AdvSound-16777221[\"renamed\"]");

  // A walk over the objects ends early when the list changes.
  CSndObject* first = g_SndManager.GetFirstObject();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(g_SndManager.CreateObject(0x01000007, 0, u"third"), nullptr);
  EXPECT_EQ(g_SndManager.GetNextObject(), nullptr);
  u32 walked = 0;
  for (CSndObject* x = g_SndManager.GetFirstObject(); x; x = g_SndManager.GetNextObject()) ++walked;
  EXPECT_EQ(walked, 3u);
  g_SndManager.GetFirstObject();
  EXPECT_TRUE(g_SndManager.DeleteObject(0x01000007));
  EXPECT_EQ(g_SndManager.GetNextObject(), nullptr);
  EXPECT_FALSE(g_SndManager.DeleteObject(0x01000007));

  // An object that never played ends in its task's first frame and is
  // deleted by the task's release.
  Frames(2);
  EXPECT_EQ(g_SndManager.Objects().size(), 0u);

  // A deleted object's task goes without touching it.
  o = g_SndManager.CreateObject(0x00000001, 0, u"music");
  o->SetLoop(true);
  o->SetSoundId(0);
  ASSERT_EQ(o->Play(), hr::Ok);
  EXPECT_TRUE(DestroySoundObject(o));
  EXPECT_FALSE(DestroySoundObject(nullptr));
  Frames(2);
  EXPECT_TRUE(g_SndManager.Objects().empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundGameRig, AnUnboundManagerHoldsOnlyBytes) {
  CSndManager save;
  lwtest::TraceCapture trace;
  EXPECT_EQ(save.CreateObject(1, 0, u"x"), nullptr);
  EXPECT_EQ(save.CreatePresetModuleSet(1), nullptr);
  ASSERT_EQ(save.Initialize(nullptr, false), hr::Ok);
  EXPECT_EQ(save.StoredState().size(), kSndEmptyStateBytes);
  EXPECT_FALSE(save.IsBound());
  // Rebinding the live manager keeps its registrations.
  ASSERT_EQ(g_SndManager.Initialize(&controller_, true), hr::Ok);
  EXPECT_EQ(std::u16string(g_SndManager.GetTypeName(kSndTypeVoice)), u"Voice");
  CSndModule* fade = g_SndManager.CreateModule(kSndModuleFade);
  EXPECT_NE(fade, nullptr);
  CSndModule::Destroy(fade);
}

TEST_F(SoundGameRig, ResumeAndReload) {
  ASSERT_EQ(BgmCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  ASSERT_EQ(SeCommand(kSoundOpPlay, 1, true, 0, 256), hr::Ok);
  // Muting the effects silences them; switching them on resumes what plays.
  g_SndManager.SetTypeMute(kSndTypeSe, true);
  Se(1)->Stop(false);
  ASSERT_EQ(Se(1)->Play(), hr::Ok);
  EXPECT_FALSE(Se(1)->IsSounding());
  EXPECT_TRUE(Se(1)->IsPlaying());
  g_SndManager.SetTypeMute(kSndTypeSe, false);
  EXPECT_FALSE(IsSoundSwitchMutedForSession(kSoundSwitchSe));
  EXPECT_TRUE(g_SndManager.ResumeAll());
  EXPECT_TRUE(Se(1)->IsSounding());
  // A frozen task does not step; the reload restarts modules and thaws it.
  ASSERT_EQ(FadeSoundObject(&g_SndManager, Bgm(1), 160, 0, false), hr::Ok);
  TaskSetFrozen(Bgm(1)->GetTask(), true);
  Frames(5);
  EXPECT_EQ(Bgm(1)->GetVolume(), 256);
  ASSERT_EQ(g_SndManager.ReloadAllObjects(), hr::Ok);
  EXPECT_FALSE(Bgm(1)->GetTask()->IsFrozen());
  Frames(12);
  EXPECT_EQ(Bgm(1)->GetVolume(), 0);
  EXPECT_FALSE(HasSoundFade(&g_SndManager, Bgm(1)));
  EXPECT_TRUE(Bgm(1)->IsPlaying()) << "a fade without stop keeps the music";
}
