// The pages no row lists, each inside the settings dialog over a page list
// of its own: the option pages A, E and EA, and the controller pages. One
// table per family, one row per player's action: the page, the controls
// changed, OK or Cancel, how the page shows its controls just before, and
// the fields the record, the analog settings and the system file read back
// from disk hold afterwards (the rest unchanged).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace pagetest;

// Ties the page id given to the dialog's row to the template id by which the scripts and the page
// watcher address the same page. The two must belong together: a wrong template id would send the
// clicks to controls that are not on the page under test.
struct PageUnderTest {
  int pageId, templateId;
  // Handed on in the page's row. The two analog pages share one template and carry 1 and 2 here,
  // the same numbers as the pad types their rows open with; the other pages leave it at 0.
  intptr_t parameter = 0;
};
const PageUnderTest kOptionA{kSettingPageOptionA, kOptionA0PageTemplateId};
const PageUnderTest kOptionE{kSettingPageOptionE, kOptionE3PageTemplateId};
const PageUnderTest kOptionEA{kSettingPageOptionEA, kOptionEAPageTemplateId};
const PageUnderTest kPadType{kSettingPageVibration, kPadTypePageTemplateId};
const PageUnderTest kDiPage{kSettingPageDirectInput, kDiVibrationPageTemplateId};
const PageUnderTest kXiPage{kSettingPageXInput, kXiVibrationPageTemplateId};
const PageUnderTest kDiAnalog{kSettingPageAnalog, kAnalogPageTemplateId, 1};
const PageUnderTest kXiAnalog{kSettingPageXiAnalog, kAnalogPageTemplateId, 2};

using Script = std::function<void(HeadlessHost&, int page)>;
using RecordChange = std::function<void(CSystemInf&)>;
using AnalogChange = std::function<void(CAnalogKeySettingPack&)>;

// One player's action with its outcome. RunCases applies opening to the global record, queues
// script and button, compares shown while the dialog is still up, and applies expected and analog
// to copies of the opening state. The controls in shown may be a selection, or none at all when
// the stored values are enough.
struct UnlistedCase {
  const char* name;
  PageUnderTest page;
  // Runs on top of freshly reset settings, so it names just the fields the row depends on.
  RecordChange opening;  // the record the dialog opens on (null: the defaults)
  Script script;
  int button;                     // answer::Ok or answer::Cancel
  std::vector<Shown> shown;       // the page's controls as the button is pressed
  // Receives a copy of the opening record, not the defaults. A lambda that negates a field
  // therefore describes one flip from the value the dialog opened with.
  RecordChange expected;          // the opening record with these fields changed (null: none)
  AnalogChange analog = nullptr;  // the analog settings with these thresholds changed (null: none)
};

// "現在のページを初期化(&U)", answered Yes.
void ResetPage(HeadlessHost& h) { h.Click(kSettingsResetPageId, kDlg).Answer(box::IdYes); }

// Built on the first call and shared from then on. The reset rows take their expectations from it,
// so they keep working when a default changes, with no numbers to update here.
const CSystemInf& UnlistedPagesDefaults() {
  static const CSystemInf d = [] {
    CSystemInf r;
    ResetSystemInfDefaults(&r);
    return r;
  }();
  return d;
}

// Compares slot by slot and returns at the first difference. Thresholds are all it looks at, so
// other state in a pack does not count as a change.
bool SameAnalog(const CAnalogKeySettingPack& a, const CAnalogKeySettingPack& b) {
  for (u32 i = 0; i < kAnalogSettingCount; ++i)
    if (!a.At(i).SameThresholds(b.At(i))) return false;
  return true;
}

// Runs the tables below. Each row is independent of the one before it, because the global
// settings, the file, the queued script and the watcher are set up afresh or cleared within the
// loop.
class UnlistedPages : public PageDialog {
 protected:
  // Runs each case on its page and checks the record, the analog settings, the file and what was shown.
  void RunCases(const std::vector<UnlistedCase>& cases) {
    // A failed ASSERT leaves this function and skips the remaining rows, while a failed EXPECT
    // lets the loop go on. That is why the clean-up steps sit between the checks.
    for (const UnlistedCase& c : cases) {
      SCOPED_TRACE(c.name);
      ResetAllSystemSettings();
      // Both confirmations are off before the row's own opening runs, and are part of the snapshot
      // taken below, so they do not show up as a change.
      g_SystemInf.SetConfirmEnabled(10, false);
      g_SystemInf.SetConfirmEnabled(11, false);
      // OK writes this byte as the constant its getter answers.
      g_SystemInf.SetOptionCB(true);
      // Has to come after the fixed settings, so that a row can override them, and before the
      // save, so that memory and file start out equal.
      if (c.opening) c.opening(g_SystemInf);
      // Gives the file the opening record. Without this the Cancel rows would have nothing of
      // their own to compare the file with.
      ASSERT_EQ(SaveSystemSettings(), hr::Ok);
      // Taken after the save, so whatever saving does to the record in memory is already in the
      // snapshot.
      const CSystemInf before = g_SystemInf;
      CAnalogKeySettingPack analogBefore;
      ASSERT_EQ(analogBefore.CopyFrom(&g_AnalogKeySettingPack), hr::Ok);
      // The raw bytes are kept rather than a parsed record: after Cancel even a rewrite with the
      // same settings but different bytes would be noticed.
      const std::vector<u8> file = lwfix::ReadWholeFile(GetSystemFilePath());

      std::vector<Shown> seen;
      // The watcher and all actions are queued before the dialog exists, since RunRows returns
      // only when the dialog has closed. The button goes last and is addressed to the dialog,
      // whereas the script's clicks go to the page's template.
      WatchPage(c.page.templateId, c.shown, &seen);
      c.script(host, c.page.templateId);
      host.Click(c.button, kDlg);
      // Comes before the run so that the dialogs examined afterwards belong to this row.
      host.ClearRecords();
      // The list has a single row, so the page under test is the one opened. The result is true
      // for OK and false for Cancel.
      EXPECT_EQ(RunRows({Row(c.page.pageId, c.page.templateId, u"ページ", c.page.parameter)}), c.button == answer::Ok);
      // The watcher was given the address of seen, which dies at the end of this iteration, so the
      // hook is emptied before another dialog can run.
      observe = nullptr;
      // An action still waiting means the dialog closed before the script was through, and the
      // values below would then prove nothing.
      EXPECT_EQ(host.PendingActions(), 0u);
      // Leftovers are dropped even when the check above fails; otherwise they would be played into
      // the next row's dialog.
      host.ClearScript();
      // Stops here on an empty list, because back() on it would be undefined.
      ASSERT_FALSE(host.Dialogs().empty());
      EXPECT_FALSE(host.Dialogs().back().unattended);

      ExpectShown(c.shown, seen);

      // Starts from the snapshot, so a row with no expected change demands that the record is
      // exactly as it was opened.
      CSystemInf expected = before;
      if (c.expected) c.expected(expected);
      CSystemInf now = g_SystemInf;
      // The last page visited is the dialog's own bookkeeping and no row describes it. It is
      // levelled in a copy, leaving the global record alone.
      now.SetLastSettingsPage(expected.GetLastSettingsPage());
      // Comparing the whole object also catches a change to a field the row does not name, such as
      // a neighbour written by mistake.
      EXPECT_EQ(std::memcmp(&now, &expected, sizeof now), 0);
      // The pack is filled through CopyFrom, whose result is asserted, so a failed copy cannot
      // pass for a set of expected thresholds.
      CAnalogKeySettingPack analogExpected;
      ASSERT_EQ(analogExpected.CopyFrom(&analogBefore), hr::Ok);
      if (c.analog) c.analog(analogExpected);
      EXPECT_TRUE(SameAnalog(g_AnalogKeySettingPack, analogExpected));
      if (c.button == answer::Ok) {
        FileContents f;
        ReadBack(&f);
        f.record.SetLastSettingsPage(expected.GetLastSettingsPage());
        // The system file holds neither option ED nor EE: they read back as they were.
        CSystemInf inFile = expected;
        // Taking both values from the record just read leaves them out of the file comparison. The
        // comparison in memory above still covers them, and it is the one that checks the ED and
        // EE rows.
        inFile.SetOptionED(f.record.IsOptionED());
        inFile.SetOptionEE(f.record.GetOptionEE());
        EXPECT_EQ(std::memcmp(&f.record, &inFile, sizeof inFile), 0);
        EXPECT_TRUE(SameAnalog(f.analog, analogExpected));
      } else {
        // Cancel must leave the file byte for byte as it was saved before the dialog opened.
        EXPECT_EQ(lwfix::ReadWholeFile(GetSystemFilePath()), file);
      }
    }
  }
};

// Covers ticking, gating, cancelling and resetting on the three option pages. The reset rows open
// on values that differ from the defaults, since a reset that did nothing would otherwise pass.
TEST_F(UnlistedPages, OptionPagesKeepTheirBoxesAfterOkAndNothingAfterCancel) {
  const int ok = answer::Ok, cancel = answer::Cancel;
  // In the first row 0xF9 has bit 0 set and bits 1 and 2 clear. Clicking 1046 clears bit 0 and
  // 1043 sets bit 1, giving 0x02; the upper bits, 0xF8, are gone because the byte is rebuilt from
  // the three boxes.
  const std::vector<UnlistedCase> cases = {
      // Option bits A.
      {"A0 is built from its three boxes, the bits above them are lost",
       kOptionA,
       [](CSystemInf& r) { r.SetOptionA0(0xF9); },
       [](HeadlessHost& h, int p) { h.Click(1046, p).Click(1043, p); },
       ok,
       {{1046, false, true}, {1043, true, true}, {1045, false, true}},
       [](CSystemInf& r) { r.SetOptionA0(0x02); }},
      {"A1's box sets its bit 0 only",
       kOptionA,
       [](CSystemInf& r) {
         // The first argument is a mask and the second says whether to set or clear it. Clearing
         // 0xFF and then setting 0x06 opens on exactly 0x06, so ticking the box must give 0x07
         // with bits 1 and 2 intact.
         r.SetOptionA1(0xFF, false);
         r.SetOptionA1(0x06, true);
       },
       [](HeadlessHost& h, int p) { h.Click(1188, p); },
       ok,
       {{1188, true, true}},
       [](CSystemInf& r) { r.SetOptionA1(0x01, true); }},
      {"the popup-origin radios only show the mode",
       kOptionA,
       [](CSystemInf& r) { r.SetPopupOriginMode(2); },
       [](HeadlessHost& h, int p) { h.Click(1029, p).Click(1030, p); },
       ok,
       {{1029, false, true}, {1030, false, true}, {1031, true, true}},
       nullptr},
      {"A: Cancel",
       kOptionA,
       [](CSystemInf& r) { r.SetOptionA0(0x05); },
       [](HeadlessHost& h, int p) {
         // A value of 0x05 opens with 1046 and 1045 ticked and 1043 clear. One click on each turns
         // all three round on screen, which proves the clicks arrived before Cancel discarded
         // them.
         for (int id : {1046, 1043, 1045, 1188}) h.Click(id, p);
       },
       cancel,
       {{1046, false, true}, {1043, true, true}, {1045, false, true}},
       nullptr},
      {"A: reset page",
       kOptionA,
       [](CSystemInf& r) { r.SetOptionA0(static_cast<u8>(~UnlistedPagesDefaults().GetOptionA0() & 7)); },
       [](HeadlessHost& h, int) { ResetPage(h); },
       ok,
       {{1046, (UnlistedPagesDefaults().GetOptionA0() & 1) != 0, true}, {1043, (UnlistedPagesDefaults().GetOptionA0() & 2) != 0, true}},
       [](CSystemInf& r) { r.SetOptionA0(UnlistedPagesDefaults().GetOptionA0() & 7); }},
      // Options E3 to E9.
      {"E4 is greyed and unticked while E3 is off, and keeps its value",
       kOptionE,
       [](CSystemInf& r) {
         // The greyed box shows no tick although E4 is stored as on. The click on it is ignored,
         // and OK must not store the empty box as off.
         r.SetOptionE3(false);
         r.SetOptionE4(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1307, p); },
       ok,
       {{1302, false, true}, {1307, false, false}},
       nullptr},
      {"unticking E3 greys E4 and leaves it on",
       kOptionE,
       [](CSystemInf& r) {
         // Only E3 may change. If OK took E4 from what its greyed box displays, E4 would be lost
         // here.
         r.SetOptionE3(true);
         r.SetOptionE4(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1302, p); },
       ok,
       {{1302, false, true}, {1307, false, false}},
       [](CSystemInf& r) { r.SetOptionE3(false); }},
      {"ticking E3 again shows E4's old value, which can then be changed",
       kOptionE,
       [](CSystemInf& r) {
         // The three clicks turn E3 off, turn it on again, which brings back E4's tick, and then
         // clear E4. E3 ends where it began, so E4 is the one difference expected.
         r.SetOptionE3(true);
         r.SetOptionE4(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1302, p).Click(1302, p).Click(1307, p); },
       ok,
       {{1302, true, true}, {1307, false, true}},
       [](CSystemInf& r) { r.SetOptionE4(false); }},
      {"E7 gates E8 the same way",
       kOptionE,
       [](CSystemInf& r) {
         // The first click on 1305 falls on a greyed box and must not count. The click on 1304
         // enables it and the second click ticks it; had both counted, E8 would end off.
         r.SetOptionE7(false);
         r.SetOptionE8(false);
       },
       [](HeadlessHost& h, int p) { h.Click(1305, p).Click(1304, p).Click(1305, p); },
       ok,
       {{1304, true, true}, {1305, true, true}},
       [](CSystemInf& r) {
         r.SetOptionE7(true);
         r.SetOptionE8(true);
       }},
      {"E8 is greyed when E7 is unticked",
       kOptionE,
       [](CSystemInf& r) {
         // Same rule as for E3 and E4: the box loses its tick on screen while the stored E8 stays
         // on.
         r.SetOptionE7(true);
         r.SetOptionE8(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1304, p); },
       ok,
       {{1304, false, true}, {1305, false, false}},
       [](CSystemInf& r) { r.SetOptionE7(false); }},
      {"E5, E6 and E9 stand alone",
       kOptionE,
       [](CSystemInf& r) {
         // With both gates off, 1307 and 1305 are greyed, yet the three other boxes must still
         // take their clicks.
         r.SetOptionE3(false);
         r.SetOptionE7(false);
       },
       [](HeadlessHost& h, int p) { h.Click(1308, p).Click(1303, p).Click(1306, p); },
       ok,
       {{1307, false, false}, {1305, false, false}},
       [](CSystemInf& r) {
         // The opening leaves these three at their defaults, so negating them matches one click
         // each, whatever the defaults are.
         r.SetOptionE5(!r.IsOptionE5());
         r.SetOptionE6(!r.IsOptionE6());
         r.SetOptionE9(!r.IsOptionE9());
       }},
      {"E: Cancel",
       kOptionE,
       [](CSystemInf& r) {
         r.SetOptionE3(true);
         r.SetOptionE7(false);
       },
       [](HeadlessHost& h, int p) {
         // The order matters: 1304 turns E7 on and so enables 1305 before its click. That click
         // takes E8 from on to off, hence 1305 is shown enabled and unticked, while 1307 is greyed
         // by the first click.
         for (int id : {1302, 1308, 1303, 1304, 1305, 1306}) h.Click(id, p);
       },
       cancel,
       {{1307, false, false}, {1305, false, true}},
       nullptr},
      {"E: reset page",
       kOptionE,
       [](CSystemInf& r) {
         // Opposites of the defaults, so the reset has something to undo in each of the fields
         // checked.
         r.SetOptionE3(!UnlistedPagesDefaults().IsOptionE3());
         r.SetOptionE5(!UnlistedPagesDefaults().IsOptionE5());
         r.SetOptionE9(!UnlistedPagesDefaults().IsOptionE9());
       },
       [](HeadlessHost& h, int) { ResetPage(h); },
       ok,
       {{1302, UnlistedPagesDefaults().IsOptionE3(), true},
        {1308, UnlistedPagesDefaults().IsOptionE5(), true},
        {1306, UnlistedPagesDefaults().IsOptionE9(), true}},
       [](CSystemInf& r) {
         r.SetOptionE3(UnlistedPagesDefaults().IsOptionE3());
         r.SetOptionE5(UnlistedPagesDefaults().IsOptionE5());
         r.SetOptionE9(UnlistedPagesDefaults().IsOptionE9());
       }},
      // Options EA to EE.
      {"EA to ED",
       kOptionEA,
       nullptr,
       [](HeadlessHost& h, int p) {
         for (int id : {1306, 1307, 1308, 1309}) h.Click(id, p);
       },
       ok,
       {},
       [](CSystemInf& r) {
         // No opening is given, so these are flips of the defaults.
         r.SetOptionEA(!r.IsOptionEA());
         r.SetOptionEB(!r.IsOptionEB());
         r.SetOptionEC(!r.IsOptionEC());
         r.SetOptionED(!r.IsOptionED());
       }},
      {"EE by its radios",
       kOptionEA,
       [](CSystemInf& r) { r.SetOptionEE(0); },
       [](HeadlessHost& h, int p) { h.Click(1310, p).Click(1313, p); },
       ok,
       {{1312, false, true}, {1310, false, true}, {1313, true, true}},
       [](CSystemInf& r) { r.SetOptionEE(2); }},
      {"EE 1 opens on its radio",
       kOptionEA,
       [](CSystemInf& r) { r.SetOptionEE(1); },
       [](HeadlessHost&, int) {},
       ok,
       {{1312, false, true}, {1310, true, true}, {1313, false, true}},
       nullptr},
      {"EA: Cancel",
       kOptionEA,
       [](CSystemInf& r) { r.SetOptionEE(2); },
       [](HeadlessHost& h, int p) { h.Click(1312, p).Click(1306, p).Click(1309, p); },
       cancel,
       {{1312, true, true}},
       nullptr},
      {"EA: reset page",
       kOptionEA,
       [](CSystemInf& r) {
         r.SetOptionEB(!UnlistedPagesDefaults().IsOptionEB());
         // EE has three values and cannot simply be negated. It opens on 2, or on 0 when 2 is the
         // default, so that it differs either way.
         r.SetOptionEE(UnlistedPagesDefaults().GetOptionEE() == 2 ? 0 : 2);
       },
       [](HeadlessHost& h, int) { ResetPage(h); },
       ok,
       {{1307, UnlistedPagesDefaults().IsOptionEB(), true}, {1313, UnlistedPagesDefaults().GetOptionEE() == 2, true}},
       [](CSystemInf& r) {
         r.SetOptionEB(UnlistedPagesDefaults().IsOptionEB());
         r.SetOptionEE(UnlistedPagesDefaults().GetOptionEE());
       }},
  };
  RunCases(cases);
}

// Pad type 0 is none, 1 DirectInput and 2 XInput, shown by the radios 1318, 1319 and 1320, so the
// reset row finds its radio as 1318 plus the type. A vibration page works only with its own type
// chosen, which is why the openings set the type first.
TEST_F(UnlistedPages, ControllerPagesKeepTheirValuesAfterOkAndNothingAfterCancel) {
  const int ok = answer::Ok, cancel = answer::Cancel;
  // Present on both vibration pages. It is hidden while the pad type fits the page and visible
  // when the other type is chosen.
  constexpr int kNotice = 1394;
  const std::vector<UnlistedCase> cases = {
      // Controller type.
      {"none to XInput",
       kPadType,
       [](CSystemInf& r) { r.SetPadType(0); },
       [](HeadlessHost& h, int p) { h.Click(1320, p); },
       ok,
       {{1318, false, true}, {1319, false, true}, {1320, true, true}},
       [](CSystemInf& r) { r.SetPadType(2); }},
      {"XInput to DirectInput",
       kPadType,
       [](CSystemInf& r) { r.SetPadType(2); },
       [](HeadlessHost& h, int p) { h.Click(1319, p); },
       ok,
       {{1319, true, true}, {1320, false, true}},
       [](CSystemInf& r) { r.SetPadType(1); }},
      {"DirectInput to none",
       kPadType,
       [](CSystemInf& r) { r.SetPadType(1); },
       [](HeadlessHost& h, int p) { h.Click(1318, p); },
       ok,
       {{1318, true, true}, {1319, false, true}},
       [](CSystemInf& r) { r.SetPadType(0); }},
      {"an unknown type ticks no radio and stays",
       kPadType,
       [](CSystemInf& r) { r.SetPadType(3); },
       [](HeadlessHost&, int) {},
       ok,
       {{1318, false, true}, {1319, false, true}, {1320, false, true}},
       nullptr},
      // The template hides and disables the focus-vibration box: a click does nothing.
      {"the hidden focus-vibration box",
       kPadType,
       [](CSystemInf& r) { r.SetVibrateOnFocus(true); },
       [](HeadlessHost& h, int p) { h.Click(1188, p); },
       ok,
       {{1188, true, false, false}},
       nullptr},
      {"type: Cancel",
       kPadType,
       [](CSystemInf& r) { r.SetPadType(0); },
       [](HeadlessHost& h, int p) { h.Click(1319, p); },
       cancel,
       {{1318, false, true}, {1319, true, true}},
       nullptr},
      {"type: reset page",
       kPadType,
       [](CSystemInf& r) { r.SetPadType(UnlistedPagesDefaults().GetPadType() == 2 ? 1 : 2); },
       [](HeadlessHost& h, int) { ResetPage(h); },
       ok,
       {{1318 + UnlistedPagesDefaults().GetPadType(), true, true}},
       [](CSystemInf& r) { r.SetPadType(UnlistedPagesDefaults().GetPadType()); }},
      // DirectInput vibration.
      {"pad, force modes, strengths and the slider input",
       kDiPage,
       [](CSystemInf& r) {
         r.SetPadType(1);
         r.SetDiVibrationEffect(0);
         r.SetOptionD4(0);
         r.SetOptionD6(0);
         r.SetOptionD2(false);
       },
       [](HeadlessHost& h, int p) {
         // The pad comes first, because pad none greys both force lists, and a force mode of none
         // greys its strength slider. Selected positions are stored as they are: 3, 2 and 1.
         h.Select(1182, 3, p).Select(1180, 2, p).Select(1181, 1, p);
         // A slider step is worth ten, so 4 and 7 are stored as 40 and 70. The two sliders use
         // different scroll codes to cover a drag as well as a page step.
         h.Scroll(1337, scroll::ThumbTrack, 4, p).Scroll(1339, scroll::PageDown, 7, p).Click(1323, p);
       },
       ok,
       {{1323, true, true},
        {1337, false, true, true, 4},
        {1341, false, true},
        {1339, false, true, true, 7},
        {kNotice, false, true, false}},
       [](CSystemInf& r) {
         r.SetDiVibrationEffect(3);
         r.SetOptionD4(2);
         r.SetOptionD6(1);
         r.SetDiHighFreqStrength(40);
         r.SetDiLowFreqStrength(70);
         r.SetOptionD2(true);
       }},
      {"a strength of 55 stands at step 6, a move stores tens",
       kDiPage,
       [](CSystemInf& r) {
         r.SetPadType(1);
         r.SetDiVibrationEffect(1);
         r.SetOptionD4(1);
         r.SetOptionD6(1);
         // Both strengths display as step 6, but 55 must not become 60 just by opening the page.
         // The untouched slider keeps 55, and the one moved to step 5 stores 50.
         r.SetDiHighFreqStrength(55);
         r.SetDiLowFreqStrength(55);
       },
       [](HeadlessHost& h, int p) { h.Scroll(1339, scroll::LineUp, 5, p); },
       ok,
       {{1337, false, true, true, 6}, {1339, false, true, true, 5}},
       [](CSystemInf& r) { r.SetDiLowFreqStrength(50); }},
      {"a force mode none greys its strength row and test",
       kDiPage,
       [](CSystemInf& r) {
         // Greying the second row must not touch its strength: the force mode is the one field
         // expected to change, and the first row stays enabled.
         r.SetPadType(1);
         r.SetDiVibrationEffect(1);
         r.SetOptionD4(1);
         r.SetOptionD6(1);
       },
       [](HeadlessHost& h, int p) { h.Select(1181, 0, p); },
       ok,
       {{1337, false, true}, {1341, false, true}, {1339, false, false}, {1340, false, false}, {1298, false, false}},
       [](CSystemInf& r) { r.SetOptionD6(0); }},
      {"pad none greys both force rows",
       kDiPage,
       [](CSystemInf& r) {
         // Both force modes keep their stored values behind the greyed lists, ready for when a pad
         // is chosen again.
         r.SetPadType(1);
         r.SetDiVibrationEffect(2);
         r.SetOptionD4(1);
         r.SetOptionD6(2);
       },
       [](HeadlessHost& h, int p) { h.Select(1182, 0, p); },
       ok,
       {{1180, false, false}, {1181, false, false}, {1337, false, false}, {1339, false, false}, {1182, false, true}},
       [](CSystemInf& r) { r.SetDiVibrationEffect(0); }},
      {"with XInput chosen the page shows the notice and its list is greyed",
       kDiPage,
       [](CSystemInf& r) { r.SetPadType(2); },
       [](HeadlessHost& h, int p) { h.Select(1182, 1, p).Click(1323, p); },
       ok,
       {{1182, false, false}, {1323, false, false}, {kNotice, false, true, true}},
       nullptr},
      {"DirectInput: Cancel",
       kDiPage,
       [](CSystemInf& r) {
         r.SetPadType(1);
         r.SetDiVibrationEffect(1);
         r.SetOptionD4(1);
       },
       [](HeadlessHost& h, int p) { h.Select(1182, 4, p).Scroll(1337, scroll::ThumbTrack, 9, p).Click(1323, p); },
       cancel,
       {{1337, false, true, true, 9}},
       nullptr},
      // XInput vibration.
      {"vibration and its strength",
       kXiPage,
       [](CSystemInf& r) {
         // Vibration opens off, so the script has to tick it before the strength slider can be
         // moved. Step 7 is stored as 70.
         r.SetPadType(2);
         r.SetXiVibrationEnabled(false);
         r.SetXiVibrationStrength(0);
       },
       [](HeadlessHost& h, int p) { h.Click(1321, p).Scroll(1343, scroll::ThumbTrack, 7, p); },
       ok,
       {{1321, true, true}, {1343, false, true, true, 7}, {1289, false, true}, {kNotice, false, true, false}},
       [](CSystemInf& r) {
         r.SetXiVibrationEnabled(true);
         r.SetXiVibrationStrength(70);
       }},
      {"unticked, the strength row and the test are greyed",
       kXiPage,
       [](CSystemInf& r) {
         r.SetPadType(2);
         r.SetXiVibrationEnabled(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1321, p); },
       ok,
       {{1321, false, true}, {1336, false, false}, {1343, false, false}, {1289, false, false}},
       [](CSystemInf& r) { r.SetXiVibrationEnabled(false); }},
      {"with DirectInput chosen the page is greyed with the notice",
       kXiPage,
       [](CSystemInf& r) {
         // The greyed box still shows its tick here, unlike E4 and E8 on the option page, and the
         // click on it changes nothing.
         r.SetPadType(1);
         r.SetXiVibrationEnabled(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1321, p); },
       ok,
       {{1321, true, false}, {1343, false, false}, {kNotice, false, true, true}},
       nullptr},
      {"XInput: Cancel",
       kXiPage,
       [](CSystemInf& r) { r.SetPadType(2); },
       [](HeadlessHost& h, int p) { h.Click(1321, p).Scroll(1343, scroll::ThumbTrack, 3, p); },
       cancel,
       {{1343, false, true, true, 3}},
       nullptr},
      // Analog thresholds: the left slider runs from the centre outwards.
      {"the left X slider at its left end is the whole negative side",
       kDiAnalog,
       [](CSystemInf& r) { r.SetPadType(1); },
       [](HeadlessHost& h, int p) { h.Scroll(1345, scroll::Top, 0, p); },
       ok,
       {{1345, false, true, true, 0}},
       nullptr,
       [](CAnalogKeySettingPack& a) { a.At(0).SetThreshold(0, false, kAnalogMaxDirectInput); }},
      {"at its right end nothing",
       kDiAnalog,
       [](CSystemInf& r) { r.SetPadType(1); },
       [](HeadlessHost& h, int p) { h.Scroll(1345, scroll::Bottom, kAnalogMaxDirectInput, p); },
       ok,
       {{1345, false, true, true, kAnalogMaxDirectInput}},
       nullptr,
       [](CAnalogKeySettingPack& a) { a.At(0).SetThreshold(0, false, 0); }},
      {"the pad list moves the editing to that pad",
       kDiAnalog,
       [](CSystemInf& r) { r.SetPadType(1); },
       [](HeadlessHost& h, int p) { h.Select(1180, 2, p).Scroll(1352, scroll::ThumbTrack, 1000, p); },
       ok,
       {{1352, false, true, true, 1000}},
       nullptr,
       [](CAnalogKeySettingPack& a) { a.At(2).SetThreshold(4, true, 1000); }},
      {"reset puts the XInput sliders at 6553 and 26214",
       kXiAnalog,
       [](CSystemInf& r) { r.SetPadType(2); },
       [](HeadlessHost& h, int p) {
         // Both thresholds are moved before the reset button is pressed, and the pack must then
         // equal the opening one, which held the defaults. 1344 shows the threshold itself, 6553;
         // 1347 counts from the other end, so it shows 32767 - 6553 = 26214.
         h.Scroll(1344, scroll::ThumbTrack, 100, p).Scroll(1347, scroll::ThumbTrack, 100, p).Click(1289, p);
       },
       ok,
       {{1344, false, true, true, kAnalogDefaultXInput},
        {1347, false, true, true, kAnalogMaxXInput - kAnalogDefaultXInput},
        {1348, false, true, false}},
       nullptr},
      {"analog: Cancel",
       kXiAnalog,
       [](CSystemInf& r) { r.SetPadType(2); },
       [](HeadlessHost& h, int p) { h.Scroll(1344, scroll::ThumbTrack, 100, p); },
       cancel,
       {{1344, false, true, true, 100}},
       nullptr},
  };
  RunCases(cases);
}

}  // namespace
