/*
 * Drives the modal settings dialog on a headless host and checks what it shows, asks, applies and
 * saves. A test queues selections, clicks, hovers and box answers, may set an edit, and then runs
 * the dialog; the queue must be complete by then, because the call returns only once the dialog
 * has closed. On each turn the fixture's observer records a snapshot, and on the first it applies
 * the edit to the dialog's working copy. Afterwards the test looks at the global settings, the
 * saved file and the recorded boxes. Two derived fixtures add a fake mixer and a fake pad.
 */
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/SettingListPropProc/SettingCallbacks.h"
#include "Common/SoundControl/SoundSessionMute.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SystemOption/SettingTestValues.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Lib/dx/TestSoundDevice.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/pads/Joystick.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace plat::ui;
using namespace settingtest;

constexpr int kSettingsDialogDlg = kSettingsDialogTemplate;
// Tree items in insertion order: the rows of the page list.
constexpr int kItemSound = 1, kItemKeyConfig = 5, kItemKeyboard = 6;

// The dialog's user data holds its property list, whose options carry the working copy as an
// untyped context. Neither cast is checked, so this may be called only with the settings dialog
// itself, which is why the observer compares the resource id first.
CSettingWork& WorkOf(Dialog& d) {
  auto* prop = reinterpret_cast<CSettingListProp*>(d.UserData());
  return *static_cast<CSettingWork*>(prop->Options().context);
}

bool EndsWith(const std::u16string& s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the dialog showed before each turn of its loop.
struct SettingsDialogSnapshot {
  std::u16string caption;
  bool resetPageEnabled = false;
  std::u16string description;
  u32 clock = 0;
};

class SettingsDialog : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    SetCurrentHost(&host);
    RegisterSettingsDialogTemplates();
    ResetAllSystemSettings();
    SetSystemFileFolder(dir.Path());
    ASSERT_EQ(SaveSystemSettings(), hr::Ok);
    // Both baselines are taken after the reset and the save, so they describe default settings and
    // the file written from them; the cancel test compares against exactly these.
    opening = g_SystemInf;
    fileAtOpening = lwfix::ReadWholeFile(GetSystemFilePath());
    host.SetStepObserver([this](Dialog& top) {
      if (top.ResourceId() != kSettingsDialogDlg) return;
      if (!edited && edit) edit(WorkOf(top));
      edited = true;
      snapshots.push_back({top.Caption(), top.Item(kSettingsResetPageId).Enabled(),
                           top.Item(kSettingsDescriptionId).Text(), host.Now()});
    });
  }
  void TearDown() override {
    SetCurrentHost(nullptr);
    SetSystemFileFolder(u"");
    TaskSystemTest::TearDown();
  }

  // The dialog as the "setting" command line runs it.
  bool Run() {
    // Cleared so that an edit left in place is applied again in the next run. A script with no
    // closing click is expected to end as if OK had been pressed, with true returned; Cancel gives
    // false.
    edited = false;
    snapshots.clear();
    return RunSettingsDialogModal(nullptr, nullptr, nullptr, nullptr, true, true);
  }
  std::u16string LastCaption() const { return host.Dialogs().empty() ? u"" : host.Dialogs().back().caption; }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> out;
    for (const auto& b : host.Boxes()) out.push_back(b.text);
    return out;
  }
  static void ChangeTextSpeed(CSettingWork& w) {
    w.values.text.textSpeed = 40;
    w.SetChanged();
  }

  lwtest::SystemSettingsGuard guard;
  lwfix::TempDir dir;
  HeadlessHost host;
  CSystemInf opening;
  std::vector<u8> fileAtOpening;
  std::function<void(CSettingWork&)> edit;  // applied when the dialog first comes up
  bool edited = false;
  std::vector<SettingsDialogSnapshot> snapshots;
};

TEST_F(SettingsDialog, ShowsTheSoundPageFirstAndTheLastPageAgain) {
  ASSERT_TRUE(Run());
  EXPECT_TRUE(EndsWith(LastCaption(), u"- [ サウンド ]")) << plat::Utf16ToUtf8(LastCaption());
  EXPECT_EQ(g_SystemInf.GetLastSettingsPage(), kSettingPageSound);

  host.Select(kSettingsTreeId, kItemKeyboard, kSettingsDialogDlg).Click(answer::Cancel, kSettingsDialogDlg);
  EXPECT_FALSE(Run());
  EXPECT_TRUE(EndsWith(LastCaption(), u"[ キーコンフィグ > キーボード ]"));
  EXPECT_EQ(g_SystemInf.GetLastSettingsPage(), kSettingPageKeyboard);

  // Reopened after Cancel: the keyboard page again.
  ASSERT_TRUE(Run());
  EXPECT_TRUE(EndsWith(LastCaption(), u"[ キーコンフィグ > キーボード ]"));

  // A remembered page the list no longer has: the first row.
  g_SystemInf.SetLastSettingsPage(4);
  ASSERT_TRUE(Run());
  EXPECT_TRUE(EndsWith(LastCaption(), u"- [ サウンド ]"));
  EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(SettingsDialog, ResetPageIsOffOnTheKeyConfigParent) {
  host.Select(kSettingsTreeId, kItemKeyConfig, kSettingsDialogDlg).Select(kSettingsTreeId, kItemKeyboard, kSettingsDialogDlg);
  host.Select(kSettingsTreeId, kItemSound, kSettingsDialogDlg);
  ASSERT_TRUE(Run());
  ASSERT_GE(snapshots.size(), 4u);
  EXPECT_TRUE(snapshots[0].resetPageEnabled);  // the sound page
  EXPECT_TRUE(EndsWith(snapshots[1].caption, u"- [ キーコンフィグ ]"));
  EXPECT_FALSE(snapshots[1].resetPageEnabled);
  EXPECT_TRUE(snapshots[2].resetPageEnabled);
  EXPECT_TRUE(snapshots[3].resetPageEnabled);
}

TEST_F(SettingsDialog, HoverTextClearsHalfASecondAfterThePointerLeaves) {
  // Six queued steps give snapshots 1 to 6, after snapshot 0 of the untouched dialog. The waits of
  // 499 and 1 ms add up to 500 and pin the moment of clearing to the millisecond; the last wait of
  // 600 ms is longer than that delay and shows that text stays while the pointer rests on a
  // control.
  host.Hover(kSettingsTreeId, kSettingsDialogDlg).Hover(0, kSettingsDialogDlg).Wait(499).Wait(1).Hover(answer::Ok, kSettingsDialogDlg).Wait(600);
  ASSERT_TRUE(Run());
  ASSERT_GE(snapshots.size(), 7u);
  const std::u16string tree = u"設定を行うぺージ（分類）をここから選択してください。";
  EXPECT_EQ(snapshots[1].description, tree);  // over the tree
  EXPECT_EQ(snapshots[2].description, tree);  // left it
  EXPECT_EQ(snapshots[3].description, tree);  // 499 ms later
  EXPECT_EQ(snapshots[4].description, u"");   // 500 ms
  EXPECT_EQ(snapshots[5].description, u"変更した設定を保存してダイアログを閉じます。");
  EXPECT_EQ(snapshots[6].description, u"変更した設定を保存してダイアログを閉じます。");  // still over OK
}

TEST_F(SettingsDialog, OkAndCancelAskOnlyAfterAChange) {
  ASSERT_TRUE(Run());
  EXPECT_TRUE(host.Boxes().empty());

  edit = &ChangeTextSpeed;
  host.Click(answer::Ok, kSettingsDialogDlg).Answer(box::IdNo).Click(answer::Ok, kSettingsDialogDlg).Answer(box::IdYes);
  ASSERT_TRUE(Run());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{kAskCommit, kAskCommit}));
  EXPECT_EQ(g_SystemInf.GetTextSpeed(), 40);

  host.ClearRecords();
  // The record already holds 40 from the run before and the edit writes 40 again, yet Cancel still
  // asks: the question follows the changed mark, not a comparison of values.
  host.Click(answer::Cancel, kSettingsDialogDlg).Answer(box::IdNo).Click(answer::Cancel, kSettingsDialogDlg).Answer(box::IdYes);
  EXPECT_FALSE(Run());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{kAskDiscard, kAskDiscard}));
  EXPECT_EQ(g_SystemInf.GetTextSpeed(), 40);
}

TEST_F(SettingsDialog, ResetsAskAndNoChangesNothing) {
  struct Case {
    int button;
    int answer;
    i32 speedAfterOk;
    const char16_t* question;
  };
  const i32 defaultSpeed = opening.GetTextSpeed();
  // Each row is one run: press the reset button, answer its question, then press OK and confirm.
  // The edit has set 40 beforehand, so after a confirmed full reset the default speed is stored,
  // while a refused one stores 40.
  const Case cases[] = {
      {kSettingsResetAllId, box::IdNo, 40, kAskResetAll},
      {kSettingsResetAllId, box::IdYes, defaultSpeed, kAskResetAll},
      // On the sound page a page reset leaves the text values alone.
      {kSettingsResetPageId, box::IdYes, 40, kAskResetPage},
      {kSettingsResetPageId, box::IdNo, 40, kAskResetPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button * 10 + c.answer);
    ResetAllSystemSettings();
    host.ClearRecords();
    edit = &ChangeTextSpeed;
    host.Click(c.button, kSettingsDialogDlg).Answer(c.answer).Click(answer::Ok, kSettingsDialogDlg).Answer(box::IdYes);
    ASSERT_TRUE(Run());
    ASSERT_GE(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[0].text, c.question);
    EXPECT_EQ(g_SystemInf.GetTextSpeed(), c.speedAfterOk);
  }
}

TEST_F(SettingsDialog, KeyboardPageResetKeepsThePadKeys) {
  const KeyAssignKey f24{MakeKeyCode(kKeyDeviceKeyboard, 0x87), 0, 0, 0};
  const KeyAssignKey pad{MakeKeyCode(2, 9), 0, 0, 0};
  edit = [&](CSettingWork& w) {
    // Map 0 holds keyboard keys and map 2 those of device 2, so both keys answer to command 0x80
    // but sit in different maps. Resetting the keyboard page touches only the first; FindCommand
    // then gives 0 for the lost key.
    w.keyMaps[0].Add(0x80, &f24);
    w.keyMaps[2].Add(0x80, &pad);
    w.SetChanged();
  };
  host.Select(kSettingsTreeId, kItemKeyboard, kSettingsDialogDlg).Click(kSettingsResetPageId, kSettingsDialogDlg).Answer(box::IdYes);
  host.Click(answer::Ok, kSettingsDialogDlg).Answer(box::IdYes);
  ASSERT_TRUE(Run());
  EXPECT_EQ(g_KeyAssignInfo.FindCommand(&f24), 0u);
  EXPECT_EQ(g_KeyAssignInfo.FindCommand(&pad), 0x80u);
}

TEST_F(SettingsDialog, OkAppliesEveryGroupSavesAndTellsEveryTask) {
  Make("probe", nullptr, 0, 0);
  const KeyAssignKey f24{MakeKeyCode(kKeyDeviceKeyboard, 0x87), 0, 0, 0};
  const CSystemInf changed = ChangedRecord();
  edit = [&](CSettingWork& w) {
    LoadSettingGroups(&w.values, &changed, kSettingGroupAll, false);
    w.keyMaps[0].Add(0x80, &f24);
    w.analog.At(3).SetThreshold(1, true, 1234);
    w.SetChanged();
  };
  host.Click(answer::Ok, kSettingsDialogDlg).Answer(box::IdYes);
  ASSERT_TRUE(Run());

  SettingValues values;
  LoadSettingGroups(&values, &changed, kSettingGroupAll, true);
  // Built from the opening record, so fields that belong to no settings group must come through OK
  // unchanged, except for the last page, which closing the dialog writes.
  CSystemInf expected = opening;
  StoreSettingGroups(&values, &expected);
  expected.SetLastSettingsPage(kSettingPageSound);
  EXPECT_TRUE(SameBytes(g_SystemInf, expected));
  EXPECT_EQ(g_KeyAssignInfo.FindCommand(&f24), 0x80u);
  EXPECT_EQ(g_AnalogKeySettingPack.At(3).GetThreshold(1, true), 1234);

  CSystemInf fileRecord = Defaults();
  CKeyAssignInfo fileKeys;
  CAnalogKeySettingPack fileAnalog;
  ASSERT_EQ(ReadSystemFileAtPath(GetSystemFilePath().c_str(), &fileRecord, &fileKeys, &fileAnalog, nullptr), hr::Ok);
  // Two options live only for the run; the file holds the rest.
  fileRecord.optionED = expected.optionED;
  fileRecord.optionEE = expected.optionEE;
  SettingValues fromFile, fromProgram;
  LoadSettingGroups(&fromFile, &fileRecord, kSettingGroupAll, true);
  LoadSettingGroups(&fromProgram, &g_SystemInf, kSettingGroupAll, true);
  // Both records are passed through load and store onto fresh defaults, so the comparison covers
  // just the fields of the settings groups and ignores whatever else the record holds.
  CSystemInf a = Defaults(), b = Defaults();
  StoreSettingGroups(&fromFile, &a);
  StoreSettingGroups(&fromProgram, &b);
  EXPECT_TRUE(SameBytes(a, b));
  EXPECT_EQ(fileKeys.FindCommand(&f24), 0x80u);
  EXPECT_EQ(fileAnalog.At(3).GetThreshold(1, true), 1234);

  bool probed = false;
  // Events read name, message number and argument; searching backwards from position 0 is a
  // starts-with test, so a message 10 to the probe counts whatever its argument.
  for (const std::string& e : lwtest::EventsOf("msg")) probed |= e.rfind("probe:10:", 0) == 0;
  EXPECT_TRUE(probed);
}

TEST_F(SettingsDialog, CancelPutsTheRecordBackAndLeavesTheFile) {
  edit = [](CSettingWork& w) {
    w.values.text.textSpeed = 40;
    // The sound page previews in the program's record as the slider moves.
    g_SystemInf.SetVolume(kVolumeBgm, 17);
    // Toggled rather than set, so the live record differs from the opening one whatever the
    // default is.
    g_SystemInf.SetBgmEnabled(!g_SystemInf.IsBgmEnabled());
    w.SetChanged();
  };
  host.Select(kSettingsTreeId, kItemKeyConfig, kSettingsDialogDlg).Click(answer::Cancel, kSettingsDialogDlg).Answer(box::IdYes);
  EXPECT_FALSE(Run());
  CSystemInf expected = opening;
  // The page is the one field Cancel does not restore. The key config row was selected before the
  // click, so the restored record must still receive the new page.
  expected.SetLastSettingsPage(kSettingPageKeyConfig);
  EXPECT_TRUE(SameBytes(g_SystemInf, expected));
  EXPECT_EQ(lwfix::ReadWholeFile(GetSystemFilePath()), fileAtOpening);
}

// A mixer of a speaker line and two wave-out lines whose volumes the test
// sets; every call is noted as "<type>:<index> <call>".
struct FakeMixerLines {
  std::map<std::pair<u32, u32>, u32> volumes;
  std::vector<std::string> calls;
  int alive = 0;
};
FakeMixerLines gMixer;

class FakeMixer : public ISettingMixer {
 public:
  FakeMixer() { ++gMixer.alive; }
  ~FakeMixer() override { --gMixer.alive; }
  bool Init(u32 type, u32 index) override {
    line_ = {type, index};
    Note("init");
    return true;
  }
  // A line of type 0 has no volume, which is why the opening calls hold 0:0 init without a get
  // after it.
  bool HasVolume() const override { return line_.first != 0; }
  bool GetVolume(u32* value) override {
    Note("get");
    *value = gMixer.volumes[line_];
    return true;
  }
  bool SetVolume(u32 value) override {
    Note("set " + std::to_string(value));
    gMixer.volumes[line_] = value;
    return true;
  }
  u32 CountLines(u32 type) override { return type == kMixerWaveOut ? 2 : 1; }

 private:
  void Note(const std::string& what) {
    gMixer.calls.push_back(std::to_string(line_.first) + ":" + std::to_string(line_.second) + " " + what);
  }
  std::pair<u32, u32> line_{0, 0};
};
std::unique_ptr<ISettingMixer> MakeFakeMixer() { return std::make_unique<FakeMixer>(); }

// The dialog of a running game with a mixer bound: the opening keeps the
// wave-out volumes, Cancel gives them back, the sound page's reset opens
// the lines again and reads them anew, and the close releases every line.
class SettingsDialogWithMixer : public SettingsDialog {
 protected:
  void SetUp() override {
    SettingsDialog::SetUp();
    ASSERT_TRUE(SoundStartup(nullptr));
    gMixer = {};
    gMixer.volumes = {{{kMixerSpeakers, 0}, 40}, {{kMixerWaveOut, 0}, 100}, {{kMixerWaveOut, 1}, 200}};
    SetSettingMixerFactory(&MakeFakeMixer);
  }
  void TearDown() override {
    SetSettingMixerFactory(nullptr);
    SoundShutdown();
    SettingsDialog::TearDown();
  }
  lwtest::TestSoundDevice device_{{}, false};
};

TEST_F(SettingsDialogWithMixer, TheOpeningKeepsTheVolumesCancelGivesThemBackAndTheCloseReleasesTheLines) {
  // The expected opening: the line of type 0, then the speakers (4) and the two wave-out lines
  // (4104), each of these three opened and read once.
  const std::vector<std::string> openLines = {"0:0 init",    "4:0 init",    "4:0 get",    "4104:0 init",
                                              "4104:0 get",  "4104:1 init", "4104:1 get"};
  std::vector<u32> kept;
  std::vector<std::string> opening;
  edit = [&](CSettingWork& w) {
    kept = w.waveOutVolumes;
    kept.push_back(w.speakerVolume);
    EXPECT_EQ(w.waveOutCount, 2);
    opening = gMixer.calls;
    gMixer.calls.clear();
    // Another program turns the lines down while the dialog is open.
    gMixer.volumes[{kMixerWaveOut, 0}] = 5;
    gMixer.volumes[{kMixerWaveOut, 1}] = 6;
    w.SetChanged();
  };
  host.Click(answer::Cancel, kSettingsDialogDlg).Answer(box::IdYes);
  // The dialog is run directly, with the fifth argument false instead of Run's true, so the edit
  // flag has to be cleared by hand.
  edited = false;
  EXPECT_FALSE(RunSettingsDialogModal(nullptr, nullptr, nullptr, nullptr, false, true));
  EXPECT_EQ(kept, (std::vector<u32>{100, 200, 40}));
  EXPECT_EQ(opening, openLines);
  // The lines stood at 5 and 6, so 100 and 200 can only come from the volumes kept at the opening.
  // The speaker volume is kept as well but is not written back.
  EXPECT_EQ(gMixer.calls, (std::vector<std::string>{"4104:0 set 100", "4104:1 set 200"})) << "Cancel";
  EXPECT_EQ(gMixer.alive, 0) << "the close released every line";

  // The sound page's reset opens the lines again and keeps them as they
  // are then: Cancel gives back those.
  gMixer.calls.clear();
  host.ClearRecords();
  edited = false;
  // The edit runs again first: it clears the notes and puts the lines at 5 and 6. The reset then
  // repeats the whole opening sequence and keeps 5 and 6, so Cancel writes those rather than the
  // 100 and 200 of this run's opening.
  host.Click(kSettingsResetPageId, kSettingsDialogDlg).Answer(box::IdYes).Click(answer::Cancel, kSettingsDialogDlg).Answer(box::IdYes);
  EXPECT_FALSE(RunSettingsDialogModal(nullptr, nullptr, nullptr, nullptr, false, true));
  std::vector<std::string> afterReset = openLines;
  afterReset.insert(afterReset.end(), {"4104:0 set 5", "4104:1 set 6"});
  EXPECT_EQ(gMixer.calls, afterReset);
  EXPECT_EQ(gMixer.alive, 0);
}

// The program's pads and wheel as start-up binds them.
class SettingsDialogWithPads : public SettingsDialog {
 protected:
  void SetUp() override {
    SettingsDialog::SetUp();
    provider.Add(pad);
    plat::pads::SetJoyProvider(&provider);
    ASSERT_EQ(directInput.Init(false), hr::Ok);
    ASSERT_EQ(directInput.GetDeviceCount(), 1u);
    ASSERT_TRUE(programPads[0].Attach(directInput.GetDevice(0), false, false));
    SettingsProgramBinding b;
    b.directInput = &directInput;
    b.pads = programPads;
    b.wheelUnit = &wheelUnit;
    SetSettingsProgramBinding(b);
  }
  void TearDown() override {
    // Torn down against the order of SetUp: the binding points at members of this fixture, so it
    // goes first, then the pads, the input object they were attached through, and the provider.
    SetSettingsProgramBinding({});
    for (CJoyStick& p : programPads) p.Close();
    directInput.Term();
    plat::pads::SetJoyProvider(nullptr);
    SettingsDialog::TearDown();
  }
  std::shared_ptr<plat::pads::FakeJoystick> pad = std::make_shared<plat::pads::FakeJoystick>();
  plat::pads::FakeJoyProvider provider;
  CDI directInput;
  CJoyStick programPads[kSettingPadSlots];
  u32 wheelUnit = 0;
};

TEST_F(SettingsDialogWithPads, APadThatStaysLostIsGivenUpAtClose) {
  u32 acquiresAtOpening = 0;
  edit = [&](CSettingWork&) {
    // Acquires made while opening are subtracted later, so the limit applies just to the retries
    // after the loss. There is no SetChanged here, so the close asks nothing.
    acquiresAtOpening = pad->Acquires();
    pad->LoseFor(1000);  // pulled out while the dialog is open
  };
  ASSERT_TRUE(Run());
  EXPECT_LE(pad->Acquires() - acquiresAtOpening, kMaxReacquires);
  EXPECT_EQ(trace.Count(kTraceError, u"error : hr=0x8007001e"), 1u);
}

TEST_F(SettingsDialogWithPads, OkSetsTheWheelUnitAndLetsMutedSoundPlayAgain) {
  MuteSoundSwitchForSession(kSoundSwitchBgm);
  MuteSoundSwitchForSession(kSoundSwitchVoice);
  edit = [](CSettingWork& w) {
    // One switch on and one off: OK lifts the session mute of the first alone. The wheel unit
    // starts at 0 in the fixture, so 120 must come from the run.
    w.values.sound.switches[kSoundSwitchBgm] = true;
    w.values.sound.switches[kSoundSwitchVoice] = false;
    w.SetChanged();
  };
  host.Click(answer::Ok, kSettingsDialogDlg).Answer(box::IdYes);
  ASSERT_TRUE(Run());
  EXPECT_EQ(wheelUnit, 120u);
  EXPECT_FALSE(IsSoundSwitchMutedForSession(kSoundSwitchBgm));
  EXPECT_TRUE(IsSoundSwitchMutedForSession(kSoundSwitchVoice));  // still off: stays muted
  // The voice mute is still set and belongs to no fixture member, so it would reach later tests.
  ClearAllSoundSessionMutes();
}

}  // namespace
