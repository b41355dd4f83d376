/*
 * Checks a settings record's defaults, how its setters treat out-of-range input, and the questions
 * that combine several of its fields. The tests mostly build a private record from Defaults(),
 * change it through a setter or a direct field write, and read the result back. Refused input is
 * seen through a TraceCapture, which has to exist before the call whose error it counts. A few
 * tests also touch state shared by the whole process, such as the global record, the skip and auto
 * modes and the cursor hold count, so they put it back or undo their changes before ending.
 */
#include "Common/SaveControl/SystemInf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TraceCapture.h"

namespace {

// Returns the record by value, so a test can change its copy without touching g_SystemInf or
// another test's record.
CSystemInf Defaults() {
  CSystemInf r;
  ResetSystemInfDefaults(&r);
  return r;
}

TEST(SystemInf, FreshRecordHoldsTheDefaults) {
  const CSystemInf r = Defaults();
  EXPECT_TRUE(r.IsWindowed());
  EXPECT_EQ(r.GetFrameRateIndex(), 2);
  // Index 2 is the 60 per second rate; 1000 / 60 is 16.67 ms, held as the whole number 16.
  EXPECT_EQ(r.GetFrameInterval(), 16u);
  EXPECT_EQ(r.GetWindowOpacity(), 128);
  const i32 volumes[] = {127, 153, 153, 76, 153};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(r.GetVolume(i), volumes[i]) << i;
  // 0x1F is the five low bits, so all five sound switches start on.
  EXPECT_EQ(r.soundSwitches, 0x1Fu);
  EXPECT_EQ(r.GetTextSpeed(), 20);
  EXPECT_EQ(r.GetAutoWaitBase(), 2000);
  EXPECT_EQ(r.GetAutoWaitPerChar(), 80);
  EXPECT_EQ(r.GetVolumeFadeTime(), 1000u);
  EXPECT_TRUE(r.IsShowBootDialog());
  EXPECT_TRUE(r.IsPauseWhenInactive());
  EXPECT_FALSE(r.IsAutoHideCursorEnabled());
  EXPECT_EQ(r.GetAutoHideCursorTime(true), 5000u);
  // While hiding is off, the plain query answers 0xFFFFFFFF instead of a time; passing true reads
  // the stored 5000 whatever the switch says.
  EXPECT_EQ(r.GetAutoHideCursorTime(false), 0xFFFFFFFFu);
  EXPECT_EQ(r.GetCursorMoveTime(), 300);
  EXPECT_EQ(r.textureFormat, 21u);
  EXPECT_EQ(r.deviceType, 1u);
  EXPECT_EQ(r.GetLastSettingsPage(), -1);
  EXPECT_EQ(r.GetSaveWindowCursorSlot(), -1);
  EXPECT_EQ(r.GetOptionA0(), 7);
  EXPECT_EQ(r.GetOptionC9(), 1);
  EXPECT_EQ(r.GetOptionD6(), 2);
  for (u32 c = 0; c < 6; ++c) {
    EXPECT_TRUE(r.IsCharacterVoiceOn(c));
    EXPECT_EQ(r.GetCharacterVolume(c), 255);
  }
  // Characters 0-2 use the default colour, 3 and 4 their own.
  EXPECT_EQ(r.GetCharacterColor(0, false), 0xFFFFFFFFu);
  // Passing true reads the stored colour even when the custom colour is off. The stored white
  // 0xFFFFFF therefore differs from 0xFFFFFFFF, the answer that means the default colour is in
  // use.
  EXPECT_EQ(r.GetCharacterColor(0, true), 0xFFFFFFu);
  EXPECT_EQ(r.GetCharacterColor(3, false), 0xABCCFAu);
  EXPECT_EQ(r.GetCharacterColor(4, false), 0xFEDDE0u);
  // The seven spare switches and four spare bytes.
  const bool spares[] = {r.IsOptionE2(), r.IsOptionE3(), r.IsOptionE4(), r.IsOptionE5(), r.IsOptionE6(),
                         r.IsOptionE7(), r.IsOptionE8(), r.IsOptionE9(), r.IsOptionEA(), r.IsOptionEB(),
                         r.IsOptionEC()};
  // Listed in the same order as the calls above. A failure prints only the position, so both lists
  // have to change together.
  const bool want[] = {false, true, false, false, true, true, true, false, true, true, true};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(spares[i], want[i]) << i;
}

TEST(SystemInf, ResetClearsEverythingElse) {
  CSystemInf r;
  // Filling every byte, padding included, with a non-zero pattern makes anything the reset leaves
  // alone show up as 0xAB in the comparison below.
  std::memset(static_cast<void*>(&r), 0xAB, sizeof(r));
  ResetSystemInfDefaults(&r);
  const CSystemInf d = Defaults();
  EXPECT_EQ(std::memcmp(&r, &d, sizeof(r)), 0) << "padding and unset fields must be zero";
  EXPECT_EQ(r.optionED, 0);
  EXPECT_EQ(r.GetOptionEE(), 0);
  // The capture starts after the two valid resets, so the single error counted belongs to the null
  // call, which must return without writing.
  lwtest::TraceCapture trace;
  ResetSystemInfDefaults(nullptr);
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 1u);
}

TEST(SystemInf, ConstantAnswersIgnoreTheirFields) {
  CSystemInf r = Defaults();
  // Each field gets a value that disagrees with the answer expected below, so a getter that began
  // to read its field would fail. The mouse step, for example, holds 7 while the getter still says
  // 1.
  r.optionCB = 0;
  r.commentPrefill = 0;
  r.mouseStep = 7;
  r.antialiasLevel = 2;
  r.optionCF = 1;
  EXPECT_TRUE(r.IsAlwaysTrue());
  EXPECT_TRUE(r.IsCommentPrefill());
  EXPECT_EQ(r.GetMouseStep(), 1);
  EXPECT_EQ(r.GetAntialiasLevel(), 6);
  EXPECT_FALSE(r.IsAlwaysFalse());
}

// Each setter's rule: the value stored (read back through `read`) and whether
// the refusal was traced.
struct SetterCase {
  const char* name;
  // May make several calls, for cases where a setter's effect depends on an earlier one.
  std::function<void(CSystemInf&)> set;
  std::function<i64(const CSystemInf&)> read;
  // 64 bits wide so that signed results and full 32-bit masks share one column: 0xFFFFFFFC stays
  // positive here and would not fit an i32.
  i64 expected;
  bool traced;
};

TEST(SystemInf, SettersClampOrRefuseAsTheirFieldSays) {
  // Out-of-range input is handled per field. Times and strengths are clamped silently, as with
  // fade time 100 becoming 500; a bad cursor shape or frame rate is refused with a trace; option
  // EE silently falls to 0, even after holding 2. Some setters take a bit index and others a mask:
  // voice bit 2 clears the value 4, giving 0xFFFFFFFB, while option A0 with 2 clears the value 2,
  // turning 7 into 5. Mouse step cases read the field itself because its getter ignores it.
  const SetterCase cases[] = {
      {"fade time below", [](CSystemInf& r) { r.SetVolumeFadeTime(100); }, [](const CSystemInf& r) { return r.GetVolumeFadeTime(); }, 500, false},
      {"fade time above", [](CSystemInf& r) { r.SetVolumeFadeTime(9000); }, [](const CSystemInf& r) { return r.GetVolumeFadeTime(); }, 5000, false},
      {"volume 7 is volume 2", [](CSystemInf& r) { r.SetVolume(7, 300); }, [](const CSystemInf& r) { return r.GetVolume(2); }, 255, false},
      {"volume negative", [](CSystemInf& r) { r.SetVolume(1, -5); }, [](const CSystemInf& r) { return r.GetVolume(1); }, 0, false},
      {"opacity", [](CSystemInf& r) { r.SetWindowOpacity(300); }, [](const CSystemInf& r) { return r.GetWindowOpacity(); }, 255, false},
      {"cursor move 0", [](CSystemInf& r) { r.SetCursorMoveTime(0); }, [](const CSystemInf& r) { return r.GetCursorMoveTime(); }, 1, false},
      {"cursor move above", [](CSystemInf& r) { r.SetCursorMoveTime(40000); }, [](const CSystemInf& r) { return r.GetCursorMoveTime(); }, 30000, false},
      {"cursor shape 5", [](CSystemInf& r) { r.SetCursorShape(5); }, [](const CSystemInf& r) { return r.GetCursorShape(); }, 5, false},
      {"cursor shape 6", [](CSystemInf& r) { r.SetCursorShape(6); }, [](const CSystemInf& r) { return r.GetCursorShape(); }, 0, true},
      {"frame rate 4", [](CSystemInf& r) { r.SetFrameRateIndex(4); }, [](const CSystemInf& r) { return r.GetFrameInterval(); }, 1, false},
      {"frame rate 5", [](CSystemInf& r) { r.SetFrameRateIndex(5); }, [](const CSystemInf& r) { return r.GetFrameRateIndex(); }, 2, true},
      {"character volume", [](CSystemInf& r) { r.SetCharacterVolume(1, 200); }, [](const CSystemInf& r) { return r.GetCharacterVolume(1); }, 200, false},
      {"character volume 256", [](CSystemInf& r) { r.SetCharacterVolume(1, 256); }, [](const CSystemInf& r) { return r.GetCharacterVolume(1); }, 255, true},
      {"character 6 volume", [](CSystemInf& r) { r.SetCharacterVolume(6, 10); }, [](const CSystemInf& r) { return r.GetCharacterVolume(6); }, 0, false},
      {"auto-hide time", [](CSystemInf& r) { r.SetAutoHideCursor(true); r.SetAutoHideCursorTime(500); }, [](const CSystemInf& r) { return r.GetAutoHideCursorTime(false); }, 1000, false},
      {"auto-hide keeps on bit", [](CSystemInf& r) { r.SetAutoHideCursor(true); r.SetAutoHideCursorTime(20000); }, [](const CSystemInf& r) { return r.autoHideCursor; }, kAutoHideCursorOnBit | 10000, false},
      {"right click 2", [](CSystemInf& r) { r.SetOptionC8(2); }, [](const CSystemInf& r) { return r.GetOptionC8(); }, 0, true},
      {"middle click 0", [](CSystemInf& r) { r.SetOptionC9(0); }, [](const CSystemInf& r) { return r.GetOptionC9(); }, 0, false},
      {"spare choice 4", [](CSystemInf& r) { r.SetOptionDE(4); }, [](const CSystemInf& r) { return r.GetOptionDE(); }, 0, true},
      {"spare choice 3", [](CSystemInf& r) { r.SetOptionDE(3); }, [](const CSystemInf& r) { return r.GetOptionDE(); }, 3, false},
      {"option EE 5", [](CSystemInf& r) { r.SetOptionEE(2); r.SetOptionEE(5); }, [](const CSystemInf& r) { return r.GetOptionEE(); }, 0, false},
      {"drive 3 ignored", [](CSystemInf& r) { r.SetOptionD4(3); }, [](const CSystemInf& r) { return r.GetOptionD4(); }, 1, false},
      {"drive 0", [](CSystemInf& r) { r.SetOptionD6(0); }, [](const CSystemInf& r) { return r.GetOptionD6(); }, 0, false},
      {"high strength", [](CSystemInf& r) { r.SetDiHighFreqStrength(150); }, [](const CSystemInf& r) { return r.GetDiHighFreqStrength(); }, 100, false},
      {"low strength", [](CSystemInf& r) { r.SetDiLowFreqStrength(101); }, [](const CSystemInf& r) { return r.GetDiLowFreqStrength(); }, 100, false},
      {"xinput strength", [](CSystemInf& r) { r.SetXiVibrationStrength(255); }, [](const CSystemInf& r) { return r.GetXiVibrationStrength(); }, 100, false},
      {"vibration pad", [](CSystemInf& r) { r.SetDiVibrationEffect(20); }, [](const CSystemInf& r) { return r.GetDiVibrationEffect(); }, 16, false},
      {"mouse step stored", [](CSystemInf& r) { r.SetMouseStep(0); }, [](const CSystemInf& r) { return r.mouseStep; }, 1, false},
      {"mouse step above", [](CSystemInf& r) { r.SetMouseStep(11); }, [](const CSystemInf& r) { return r.mouseStep; }, 10, false},
      {"spare time", [](CSystemInf& r) { r.SetOptionB8(20000); }, [](const CSystemInf& r) { return r.GetOptionB8(); }, 10000, false},
      {"confirm 21", [](CSystemInf& r) { r.SetConfirmEnabled(21, false); }, [](const CSystemInf& r) { return r.confirmBits; }, 0xFFFFFFFF, true},
      {"effect bit 4", [](CSystemInf& r) { r.SetEffectOption(4, false); }, [](const CSystemInf& r) { return r.effectOptions; }, 0xFFFFFFFF, true},
      {"window motion off", [](CSystemInf& r) { r.SetWindowMotion(false); }, [](const CSystemInf& r) { return r.effectOptions; }, 0xFFFFFFFC, false},
      {"boolean normalised", [](CSystemInf& r) { r.SetSkipUnread(true); }, [](const CSystemInf& r) { return r.skipUnread; }, 1, false},
      {"sound bit 3 off", [](CSystemInf& r) { r.SetSystemSoundEnabled(false); }, [](const CSystemInf& r) { return r.soundSwitches; }, 0x17, false},
      {"voice bit 2 off", [](CSystemInf& r) { r.ClearCharacterVoiceBit(2); }, [](const CSystemInf& r) { return r.characterVoiceBits; }, 0xFFFFFFFB, false},
      {"option bits A", [](CSystemInf& r) { r.SetOptionA0(2, false); }, [](const CSystemInf& r) { return r.GetOptionA0(); }, 5, false},
      {"option bits B", [](CSystemInf& r) { r.SetOptionA1(6, true); }, [](const CSystemInf& r) { return r.GetOptionA1(); }, 7, false},
  };
  for (const SetterCase& c : cases) {
    // A fresh record for each case keeps the table's order from mattering.
    CSystemInf r = Defaults();
    lwtest::TraceCapture trace;
    c.set(r);
    EXPECT_EQ(c.read(r), c.expected) << c.name;
    // The read above also ran under this capture, so a getter that traced would fail a case marked
    // untraced.
    EXPECT_EQ(trace.Count(kTraceError, u"error") > 0, c.traced) << c.name;
  }
}

TEST(SystemInf, ConfirmationQuestions) {
  CSystemInf r = Defaults();
  // With every bit clear, a true answer can't come from the stored bits, which shows that
  // kConfirmAlwaysAsked bypasses them.
  r.confirmBits = 0;
  EXPECT_FALSE(r.IsConfirmEnabled(kConfirmNeverAsked));
  EXPECT_TRUE(r.IsConfirmEnabled(kConfirmAlwaysAsked));
  {
    // The inner scope ends this capture before the later calls, so each bad index is counted on
    // its own.
    lwtest::TraceCapture trace;
    EXPECT_FALSE(r.IsConfirmEnabled(21));
    EXPECT_EQ(trace.Count(kTraceError, u"error"), 1u);
  }
  r.confirmBits = 0xFFFFFFFF;
  // A ticked "do not ask again" clears the bit; an unticked one keeps it.
  EXPECT_TRUE(r.ClearConfirmIfAsked(3, false));
  EXPECT_TRUE(r.IsConfirmEnabled(3));
  // The result says that the question number was accepted, not that a bit changed: the unticked
  // call above also returned true.
  EXPECT_TRUE(r.ClearConfirmIfAsked(3, true));
  EXPECT_FALSE(r.IsConfirmEnabled(3));
  // The tick is accepted for this question but has no effect on its answer.
  EXPECT_TRUE(r.ClearConfirmIfAsked(kConfirmAlwaysAsked, true));
  EXPECT_TRUE(r.IsConfirmEnabled(kConfirmAlwaysAsked));
  lwtest::TraceCapture trace;
  EXPECT_FALSE(r.ClearConfirmIfAsked(21, true));
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 1u);
}

TEST(SystemInf, TransitionSwitchGatesEffectOptions) {
  CSystemInf r = Defaults();
  r.SetTransitionFlags(0x6);  // bit 0 clear
  EXPECT_FALSE(r.IsEffectOptionEnabled(2, false));
  // Option 2's own bit is still set from the defaults. Passing true skips the transition switch,
  // so that bit alone decides.
  EXPECT_TRUE(r.IsEffectOptionEnabled(2, true));
  EXPECT_EQ(r.GetTransitionFlags(false), 0u);
  EXPECT_EQ(r.GetTransitionFlags(true), 0x6u);
  // 0x2 leaves bit 0 clear as well: the plain read gives 0, while passing true gives the stored
  // flags.
  r.SetScreenEffectFlags(0x2);
  EXPECT_EQ(r.GetScreenEffectFlags(false), 0u);
  EXPECT_EQ(r.GetScreenEffectFlags(true), 0x2u);
  r.SetTransitionFlags(1);
  // With the switch now on, each option's own bit decides, so turning 2 off leaves 3 enabled.
  r.SetEffectOption(2, false);
  EXPECT_FALSE(r.IsEffectOptionEnabled(2, false));
  EXPECT_TRUE(r.IsEffectOptionEnabled(3, false));
  // A working copy answers from its own switch, not the global record's.
  CSystemInf copy = r;
  copy.SetTransitionFlags(0);
  // Has to be built before the assignment below, since it saves the global record as it stands at
  // construction and restores it when the test ends.
  lwtest::SystemInfGuard settings;
  // The global record has the switch on and the copy has it off, so an answer taken from the
  // global would be true and fail the next check.
  g_SystemInf = r;
  EXPECT_FALSE(copy.IsEffectOptionEnabled(3, false));
}

TEST(SystemInf, ChoiceStopsReleaseTheModesTheSettingsName) {
  CSystemInf r = Defaults();
  r.SetAutoStopAtChoice(false);
  // Both modes are switched on first, so the checks can tell a mode that was released from one
  // that was never running.
  SetScenarioSkipMode(true);
  SetScenarioAutoMode(true);
  r.ApplyChoiceStops();
  EXPECT_FALSE(GetScenarioSkipMode());
  // Auto mode survives because its stop is off, while skip mode was released under the default
  // settings.
  EXPECT_TRUE(GetScenarioAutoMode());
  r.SetAutoStopAtChoice(true);
  r.ApplyChoiceStops();
  EXPECT_FALSE(GetScenarioAutoMode());
  // The modes live outside the record and no settings guard covers them, so they are cleared here
  // for the tests that follow.
  ResetAutoSkipModes();
}

TEST(SystemInf, CharacterColours) {
  CSystemInf r = Defaults();
  EXPECT_TRUE(r.SetCharacterColorRgb(0, 0x123456));
  EXPECT_EQ(r.GetCharacterColor(0, false), 0xFFFFFFFFu) << "custom colour still off";
  EXPECT_EQ(r.GetCharacterColor(0, true), 0x123456u);
  EXPECT_TRUE(r.SetCharacterColorCustom(0, true));
  EXPECT_TRUE(r.IsCharacterColorCustom(0));
  EXPECT_EQ(r.GetCharacterColor(0, false), 0x123456u);
  // Turning the custom colour off hides the stored colour without erasing it: the plain read gives
  // the default marker, and the read with true still gives 0xABCCFA.
  EXPECT_TRUE(r.SetCharacterColorCustom(3, false));
  EXPECT_EQ(r.GetCharacterColor(3, false), 0xFFFFFFFFu);
  EXPECT_EQ(r.GetCharacterColor(3, true), 0xABCCFAu);
  // Characters run from 0 to 5. For 6 the setters return false, and the getter gives the default
  // marker even when asked for the stored colour.
  EXPECT_FALSE(r.SetCharacterColorRgb(6, 1));
  EXPECT_FALSE(r.SetCharacterColorCustom(6, true));
  EXPECT_FALSE(r.IsCharacterColorCustom(6));
  EXPECT_EQ(r.GetCharacterColor(6, true), 0xFFFFFFFFu);
}

TEST(SystemInf, VibrationFollowsThePadKind) {
  CSystemInf r = Defaults();
  EXPECT_FALSE(r.IsVibrationEnabled());
  r.SetPadType(1);
  // Pad kind 1 looks at the Di effect, which is still unset in a default record.
  EXPECT_FALSE(r.IsVibrationEnabled());
  r.SetDiVibrationEffect(3);
  EXPECT_TRUE(r.IsVibrationEnabled());
  r.SetPadType(2);
  // The Di effect is still 3, but kind 2 looks at the Xi switch instead, so each kind keeps its
  // own setting.
  EXPECT_FALSE(r.IsVibrationEnabled());
  r.SetXiVibrationEnabled(true);
  EXPECT_TRUE(r.IsVibrationEnabled());
  EXPECT_STREQ(reinterpret_cast<const char*>(CSystemInf::GetPadTypeName(2)), reinterpret_cast<const char*>(u"XInput"));
}

TEST(SystemInf, FrameRateNames) {
  CSystemInf r = Defaults();
  const std::u16string names[] = {u"15", u"30", u"60", u"unlimited", u"unknown"};
  // The first three are 1000 divided by the rate with the fraction dropped, as in 1000 / 15 = 66;
  // the two indices without a numeric rate use 1 ms.
  const u32 intervals[] = {66, 33, 16, 1, 1};
  for (u32 i = 0; i < 5; ++i) {
    // Stops the test on a refusal, because the checks below would otherwise be reading the rate
    // set in the previous round.
    ASSERT_TRUE(r.SetFrameRateIndex(i));
    EXPECT_EQ(std::u16string(r.GetFrameRateName()), names[i]);
    EXPECT_EQ(r.GetFrameInterval(), intervals[i]);
  }
}

TEST(SystemInf, BootBlockCopy) {
  CSystemInf a = Defaults(), b = Defaults();
  b.adapter = 2;
  b.screenFormat = 22;
  b.mipmap = 1;
  b.windowX = 77;  // outside the boot block
  EXPECT_TRUE(a.CopyBootBlock(&b));
  EXPECT_EQ(a.adapter, 2u);
  EXPECT_EQ(a.screenFormat, 22u);
  EXPECT_EQ(a.mipmap, 1);
  // Still the default 0 and not 77, which shows that the copy stops at the boot block and leaves
  // the window position alone.
  EXPECT_EQ(a.windowX, 0);
  EXPECT_EQ(a.Self(), &a);
  lwtest::TraceCapture trace;
  EXPECT_FALSE(a.CopyBootBlock(nullptr));
  // Copying a record onto itself is refused like a null source, and each refusal leaves one error,
  // making the two counted below.
  EXPECT_FALSE(a.CopyBootBlock(&a));
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 2u);
}

TEST(SystemInf, ProcessWideSwitches) {
  EXPECT_FALSE(IsConfigMode());
  // These switches belong to the process, not to a record, so the test clears them itself.
  SetConfigMode();
  EXPECT_TRUE(IsConfigMode());
  ClearConfigMode();
  EXPECT_FALSE(IsConfigMode());
  EXPECT_TRUE(SetMultiUser(true));
  EXPECT_TRUE(IsMultiUser());
  SetMultiUser(false);
  // A release with nothing held leaves the count at 0. Had it gone to -1, the two holds that
  // follow would reach only 1.
  AdjustCursorHoldCount(false);
  EXPECT_EQ(GetCursorHoldCount(), 0) << "never below zero";
  AdjustCursorHoldCount(true);
  AdjustCursorHoldCount(true);
  EXPECT_EQ(GetCursorHoldCount(), 2);
  AdjustCursorHoldCount(false);
  AdjustCursorHoldCount(false);
  EXPECT_EQ(GetCursorHoldCount(), 0);
  // This value and the run mode are read without being set here, so the checks rely on nothing
  // earlier in the process having changed them.
  EXPECT_EQ(GetActivatedFlag(), 1);
  EXPECT_EQ(GetRunMode(), 0u);
  lwtest::TraceCapture trace;
  // 0 to 2 are accepted without a trace; the values just outside, 3 and -1, are each refused with
  // one error.
  for (i32 v : {0, 1, 2}) EXPECT_TRUE(SetSpareChoice(v)) << v;
  EXPECT_FALSE(SetSpareChoice(3));
  EXPECT_FALSE(SetSpareChoice(-1));
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 2u);
  EXPECT_TRUE(SpareQueryTrueA() && SpareQueryTrueB() && SpareQueryTrueC());
  EXPECT_FALSE(SpareQueryFalseA() || SpareQueryFalseB());
  EXPECT_EQ(std::u16string(SpareQueryText()), u"");
}

}  // namespace
