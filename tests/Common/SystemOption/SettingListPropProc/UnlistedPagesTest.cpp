// The pages no row lists, each inside the settings dialog over a page list
// of its own: the option pages A, E and EA, and the controller-type page.
// One row per player's action: the controls changed, OK or Cancel, how the
// page shows its boxes just before, and the fields the record and the
// system file read back from disk hold afterwards (the rest unchanged).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

namespace {

using namespace pagetest;

// How a control of the page looks.
struct Shown {
  int id;
  bool checked, enabled;
};

struct UnlistedCase {
  const char* name;
  std::function<void(CSystemInf&)> opening;  // the record the dialog opens on (null: the defaults)
  std::function<void(HeadlessHost&, int page)> script;
  int button;                                 // answer::Ok or answer::Cancel
  std::vector<Shown> shown;                   // the page's controls as the button is pressed
  std::function<void(CSystemInf&)> expected;  // the opening record with these fields changed (null: none)
};

struct PageUnderTest {
  int pageId, templateId;
};

class UnlistedPages : public PageDialog {
 protected:
  // Runs each case on the page and checks the record, the file and what was shown.
  void RunCases(const PageUnderTest& p, const std::vector<UnlistedCase>& cases) {
    for (const UnlistedCase& c : cases) {
      SCOPED_TRACE(c.name);
      ResetAllSystemSettings();
      g_SystemInf.SetConfirmEnabled(10, false);
      g_SystemInf.SetConfirmEnabled(11, false);
      // OK writes this byte as the constant its getter answers.
      g_SystemInf.SetOptionCB(true);
      if (c.opening) c.opening(g_SystemInf);
      ASSERT_EQ(SaveSystemSettings(), hr::Ok);
      const CSystemInf before = g_SystemInf;
      const std::vector<u8> file = lwfix::ReadWholeFile(GetSystemFilePath());

      // The page's boxes at the last turn before the button, as the player presses it.
      std::vector<Shown> seen;
      observe = [&](Dialog& top) {
        Dialog* page = PageIn(top, p.templateId);
        if (!page) return;
        seen.clear();
        for (const Shown& s : c.shown) seen.push_back({s.id, page->Item(s.id).Checked(), page->Item(s.id).Enabled()});
      };
      c.script(host, p.templateId);
      host.Click(c.button, kDlg);
      host.ClearRecords();
      EXPECT_EQ(RunRows({Row(p.pageId, p.templateId, u"ページ")}), c.button == answer::Ok);
      observe = nullptr;
      EXPECT_EQ(host.PendingActions(), 0u);
      host.ClearScript();
      ASSERT_FALSE(host.Dialogs().empty());
      EXPECT_FALSE(host.Dialogs().back().unattended);

      ASSERT_EQ(seen.size(), c.shown.size());
      for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].checked, c.shown[i].checked) << c.shown[i].id;
        EXPECT_EQ(seen[i].enabled, c.shown[i].enabled) << c.shown[i].id;
      }

      CSystemInf expected = before;
      if (c.expected) c.expected(expected);
      CSystemInf now = g_SystemInf;
      now.SetLastSettingsPage(expected.GetLastSettingsPage());
      EXPECT_EQ(std::memcmp(&now, &expected, sizeof now), 0);
      if (c.button == answer::Ok) {
        FileContents f;
        ReadBack(&f);
        f.record.SetLastSettingsPage(expected.GetLastSettingsPage());
        // The system file holds neither option ED nor EE: they read back as they were.
        CSystemInf inFile = expected;
        inFile.SetOptionED(f.record.IsOptionED());
        inFile.SetOptionEE(f.record.GetOptionEE());
        EXPECT_EQ(std::memcmp(&f.record, &inFile, sizeof inFile), 0);
      } else {
        EXPECT_EQ(lwfix::ReadWholeFile(GetSystemFilePath()), file);
      }
    }
  }
};

TEST_F(UnlistedPages, OptionPagesKeepTheirBoxesAfterOkAndNothingAfterCancel) {
  const int ok = answer::Ok, cancel = answer::Cancel;
  const std::vector<UnlistedCase> optionA = {
      {"A0 is built from its three boxes, the bits above them are lost",
       [](CSystemInf& r) { r.SetOptionA0(0xF9); },
       [](HeadlessHost& h, int p) { h.Click(1046, p).Click(1043, p); },
       ok,
       {{1046, false, true}, {1043, true, true}, {1045, false, true}},
       [](CSystemInf& r) { r.SetOptionA0(0x02); }},
      {"A1's box sets its bit 0 only",
       [](CSystemInf& r) {
         r.SetOptionA1(0xFF, false);
         r.SetOptionA1(0x06, true);
       },
       [](HeadlessHost& h, int p) { h.Click(1188, p); },
       ok,
       {{1188, true, true}},
       [](CSystemInf& r) { r.SetOptionA1(0x01, true); }},
      {"the popup-origin radios only show the mode",
       [](CSystemInf& r) { r.SetPopupOriginMode(2); },
       [](HeadlessHost& h, int p) { h.Click(1029, p).Click(1030, p); },
       ok,
       {{1029, false, true}, {1030, false, true}, {1031, true, true}},
       nullptr},
      {"Cancel",
       [](CSystemInf& r) { r.SetOptionA0(0x05); },
       [](HeadlessHost& h, int p) {
         for (int id : {1046, 1043, 1045, 1188}) h.Click(id, p);
       },
       cancel,
       {{1046, false, true}, {1043, true, true}, {1045, false, true}},
       nullptr},
  };
  const std::vector<UnlistedCase> optionE = {
      {"E4 is greyed and unticked while E3 is off, and keeps its value",
       [](CSystemInf& r) {
         r.SetOptionE3(false);
         r.SetOptionE4(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1307, p); },
       ok,
       {{1302, false, true}, {1307, false, false}},
       nullptr},
      {"unticking E3 greys E4 and leaves it on",
       [](CSystemInf& r) {
         r.SetOptionE3(true);
         r.SetOptionE4(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1302, p); },
       ok,
       {{1302, false, true}, {1307, false, false}},
       [](CSystemInf& r) { r.SetOptionE3(false); }},
      {"ticking E3 again shows E4's old value, which can then be changed",
       [](CSystemInf& r) {
         r.SetOptionE3(true);
         r.SetOptionE4(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1302, p).Click(1302, p).Click(1307, p); },
       ok,
       {{1302, true, true}, {1307, false, true}},
       [](CSystemInf& r) { r.SetOptionE4(false); }},
      {"E7 gates E8 the same way",
       [](CSystemInf& r) {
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
       [](CSystemInf& r) {
         r.SetOptionE7(true);
         r.SetOptionE8(true);
       },
       [](HeadlessHost& h, int p) { h.Click(1304, p); },
       ok,
       {{1304, false, true}, {1305, false, false}},
       [](CSystemInf& r) { r.SetOptionE7(false); }},
      {"E5, E6 and E9 stand alone",
       [](CSystemInf& r) {
         r.SetOptionE3(false);
         r.SetOptionE7(false);
       },
       [](HeadlessHost& h, int p) { h.Click(1308, p).Click(1303, p).Click(1306, p); },
       ok,
       {{1307, false, false}, {1305, false, false}},
       [](CSystemInf& r) {
         r.SetOptionE5(!r.IsOptionE5());
         r.SetOptionE6(!r.IsOptionE6());
         r.SetOptionE9(!r.IsOptionE9());
       }},
      {"Cancel",
       [](CSystemInf& r) {
         r.SetOptionE3(true);
         r.SetOptionE7(false);
       },
       [](HeadlessHost& h, int p) {
         for (int id : {1302, 1308, 1303, 1304, 1305, 1306}) h.Click(id, p);
       },
       cancel,
       {{1307, false, false}, {1305, false, true}},
       nullptr},
  };
  const std::vector<UnlistedCase> optionEA = {
      {"EA to ED",
       nullptr,
       [](HeadlessHost& h, int p) {
         for (int id : {1306, 1307, 1308, 1309}) h.Click(id, p);
       },
       ok,
       {},
       [](CSystemInf& r) {
         r.SetOptionEA(!r.IsOptionEA());
         r.SetOptionEB(!r.IsOptionEB());
         r.SetOptionEC(!r.IsOptionEC());
         r.SetOptionED(!r.IsOptionED());
       }},
      {"EE by its radios",
       [](CSystemInf& r) { r.SetOptionEE(0); },
       [](HeadlessHost& h, int p) { h.Click(1310, p).Click(1313, p); },
       ok,
       {{1312, false, true}, {1310, false, true}, {1313, true, true}},
       [](CSystemInf& r) { r.SetOptionEE(2); }},
      {"EE 1 opens on its radio",
       [](CSystemInf& r) { r.SetOptionEE(1); },
       [](HeadlessHost&, int) {},
       ok,
       {{1312, false, true}, {1310, true, true}, {1313, false, true}},
       nullptr},
      {"Cancel",
       [](CSystemInf& r) { r.SetOptionEE(2); },
       [](HeadlessHost& h, int p) { h.Click(1312, p).Click(1306, p).Click(1309, p); },
       cancel,
       {{1312, true, true}},
       nullptr},
  };
  RunCases({kSettingPageOptionA, kOptionA0PageTemplateId}, optionA);
  RunCases({kSettingPageOptionE, kOptionE3PageTemplateId}, optionE);
  RunCases({kSettingPageOptionEA, kOptionEAPageTemplateId}, optionEA);
}

TEST_F(UnlistedPages, ControllerTypePageKeepsItsChoiceAfterOkAndNothingAfterCancel) {
  const int ok = answer::Ok, cancel = answer::Cancel;
  const std::vector<UnlistedCase> cases = {
      {"none to XInput",
       [](CSystemInf& r) { r.SetPadType(0); },
       [](HeadlessHost& h, int p) { h.Click(1320, p); },
       ok,
       {{1318, false, true}, {1319, false, true}, {1320, true, true}},
       [](CSystemInf& r) { r.SetPadType(2); }},
      {"XInput to DirectInput",
       [](CSystemInf& r) { r.SetPadType(2); },
       [](HeadlessHost& h, int p) { h.Click(1319, p); },
       ok,
       {{1319, true, true}, {1320, false, true}},
       [](CSystemInf& r) { r.SetPadType(1); }},
      {"DirectInput to none",
       [](CSystemInf& r) { r.SetPadType(1); },
       [](HeadlessHost& h, int p) { h.Click(1318, p); },
       ok,
       {{1318, true, true}, {1319, false, true}},
       [](CSystemInf& r) { r.SetPadType(0); }},
      {"an unknown type ticks no radio and stays",
       [](CSystemInf& r) { r.SetPadType(3); },
       [](HeadlessHost&, int) {},
       ok,
       {{1318, false, true}, {1319, false, true}, {1320, false, true}},
       nullptr},
      // The template hides and disables the focus-vibration box: a click does nothing.
      {"the hidden focus-vibration box",
       [](CSystemInf& r) { r.SetVibrateOnFocus(true); },
       [](HeadlessHost& h, int p) { h.Click(1188, p); },
       ok,
       {{1188, true, false}},
       nullptr},
      {"Cancel",
       [](CSystemInf& r) { r.SetPadType(0); },
       [](HeadlessHost& h, int p) { h.Click(1319, p); },
       cancel,
       {{1318, false, true}, {1319, true, true}},
       nullptr},
  };
  RunCases({kSettingPageVibration, kPadTypePageTemplateId}, cases);
}

}  // namespace
