// Every listed page through the real settings dialog: each control changed
// as a player changes it (click, scroll with its code, selection); after OK
// the value is in the program's record and in the system file read back
// from disk, after Cancel neither changed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "platform/base/Text.h"

namespace {

using namespace pagetest;

// A separate record filled with the program's defaults, so the expectations can be written as "the
// opposite of the default" and still hold when a default changes. It never touches g_SystemInf,
// which the dialog works on.
CSystemInf Defaults() {
  CSystemInf r;
  ResetSystemInfDefaults(&r);
  return r;
}

// One change made by a player and the record it must lead to. Both the OK and the Cancel test run
// each case, but `check` and `shown` are used by the OK test alone; Cancel compares whole records
// instead, so a case must work with either button.
struct PageCase {
  const char* name;
  int item;      // tree item of the page
  int page;      // its template
  // Queues the actions on the host; they are played later, inside Run(). The page's template goes
  // with each action because control ids repeat between pages: 1059 is a switch on the sound,
  // mouse and confirmation pages, and 1061 is a switch on the sound page but a track bar on the
  // text page.
  std::function<void(HeadlessHost&, int page)> script;
  std::function<void(const CSystemInf&)> check;  // the values after OK
  // Switched on in the working copy, confirmations 10 and 11 make OK and
  // Cancel ask first: a player who ticked them answers Yes.
  bool asks = false;
  // Applied after the reset to defaults and after confirmations 10 and 11 are switched off, so it
  // may override either.
  std::function<void(CSystemInf&)> opening = nullptr;  // the record the dialog opens on (null: the defaults)
  std::vector<Shown> shown = {};                       // the page's controls as OK is pressed
};

// Built once, at the first call, and shared by the tests. `d` is static as well, which lets the
// lambdas use it without a capture, and it stands before the table because the entries depend on
// it when they run.
const std::vector<PageCase>& Cases() {
  static const CSystemInf d = Defaults();
  // Expected values follow each bar's scale. The sound page's volumes run downwards, volume = 255
  // - position: 127 gives 128, 51 gives 204, 255 gives 0. The fade time is 500 ms plus 100 ms per
  // position: 0 gives 500 and 45 gives 5000.
  static const std::vector<PageCase> cases = {
      // Sound.
      {"BGM switch", kItemSound, 138, [](HeadlessHost& h, int p) { h.Click(1059, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.IsBgmEnabled(), !d.IsBgmEnabled()); }},
      {"effect switch", kItemSound, 138, [](HeadlessHost& h, int p) { h.Click(1060, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.IsSeEnabled(), !d.IsSeEnabled()); }},
      {"BGM volume dragged", kItemSound, 138, [](HeadlessHost& h, int p) { h.Scroll(1026, scroll::ThumbTrack, 127, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolume(kVolumeBgm), 128); }},
      {"effect volume by page", kItemSound, 138, [](HeadlessHost& h, int p) { h.Scroll(1027, scroll::PageDown, 51, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolume(kVolumeSe), 204); }},
      {"thumb position alone changes nothing", kItemSound, 138,
       [](HeadlessHost& h, int p) { h.Scroll(1028, scroll::ThumbPosition, 0, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolume(kVolumeVoice), d.GetVolume(kVolumeVoice)); }},
      {"system volume to the bottom", kItemSound, 138, [](HeadlessHost& h, int p) { h.Scroll(1029, scroll::Bottom, 255, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolume(kVolumeSystemSound), 0); }},
      {"BGM under voice", kItemSound, 138, [](HeadlessHost& h, int p) { h.Scroll(1030, scroll::LineDown, 102, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolume(kVolumeBgmWhileVoice), 153); }},
      {"voice and system switches", kItemSound, 138, [](HeadlessHost& h, int p) { h.Click(1061, p).Click(1063, p); },
       [](const CSystemInf& r) {
         EXPECT_EQ(r.IsVoiceEnabled(), !d.IsVoiceEnabled());
         EXPECT_EQ(r.IsSystemSoundEnabled(), !d.IsSystemSoundEnabled());
       }},
      {"fade time at its end", kItemSound, 138, [](HeadlessHost& h, int p) { h.Scroll(1031, scroll::ThumbPosition, 45, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolumeFadeTime(), 5000u); }, false,
       [](CSystemInf& r) { r.SetBgmDuckingEnabled(true); },
       {{1031, false, true, true, 45}, {1170, false, true, true, -1, u"5.0 秒"}}},
      {"fade time at its start", kItemSound, 138, [](HeadlessHost& h, int p) { h.Scroll(1031, scroll::Top, 0, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolumeFadeTime(), 500u); }, false,
       [](CSystemInf& r) { r.SetBgmDuckingEnabled(true); }, {{1170, false, true, true, -1, u"0.5 秒"}}},
      {"volumes 128 and 153 in percent", kItemSound, 138, [](HeadlessHost&, int) {},
       [](const CSystemInf& r) { EXPECT_EQ(r.GetVolume(kVolumeBgm), 128); }, false,
       [](CSystemInf& r) {
         // The script is empty, so this tests how stored values are shown: BGM volume 128 puts its
         // bar at 255 - 128 = 127 and reads as 50 percent, and 153 of 255 reads as 60.0%. OK must
         // then leave the 128 as it was.
         r.SetBgmDuckingEnabled(true);
         r.SetVolume(kVolumeBgm, 128);
         r.SetVolume(kVolumeBgmWhileVoice, 153);
       },
       {{1026, false, true, true, 127},
        {1164, false, true, true, -1, u"50"},
        {1163, false, true, true, -1, u"60.0%"}}},
      {"ducking, waiting, voice stop", kItemSound, 138,
       [](HeadlessHost& h, int p) {
         // Ducking is switched on first if the default has it off, so 1161 and 1273 are clicked
         // while it is on and the last click on 1160 ends with it off. Without this step a default
         // of "off" would end up on and fail the check.
         if (!d.IsBgmDuckingEnabled()) h.Click(1160, p);
         h.Click(1161, p).Click(1273, p).Click(1160, p);
       },
       [](const CSystemInf& r) {
         EXPECT_FALSE(r.IsBgmDuckingEnabled());
         EXPECT_EQ(r.IsWaitForVolumeFade(), !d.IsWaitForVolumeFade());
         // The mode is compared only as "1 or not 1": a default of 1 must have become something
         // else, and any other default must have become 1.
         EXPECT_EQ(r.GetVoiceStopMode() != 1, d.GetVoiceStopMode() == 1);
       }},
      // Text.
      {"opacity 256", kItemText, 141, [](HeadlessHost& h, int p) { h.Scroll(1032, scroll::Bottom, 256, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetWindowOpacity(), 255); }},
      {"text speed 0", kItemText, 141, [](HeadlessHost& h, int p) { h.Scroll(1034, scroll::Top, 0, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetTextSpeed(), 0); }},
      {"auto waits at their ends", kItemText, 141,
       [](HeadlessHost& h, int p) { h.Scroll(1061, scroll::ThumbTrack, 10, p).Scroll(1060, scroll::ThumbTrack, 10, p); },
       [](const CSystemInf& r) {
         // Both bars were dragged to position 10, yet one value is 5000 and the other 200: each
         // bar has a scale of its own.
         EXPECT_EQ(r.GetAutoWaitBase(), 5000);
         EXPECT_EQ(r.GetAutoWaitPerChar(), 200);
       }},
      {"text switches", kItemText, 141,
       [](HeadlessHost& h, int p) {
         for (int id : {1045, 1050, 1046, 1048, 1047, 1049, 1095, 1051}) h.Click(id, p);
       },
       [](const CSystemInf& r) {
         EXPECT_EQ(r.IsTextDecorated(), !d.IsTextDecorated());
         EXPECT_EQ(r.IsCharacterColorEnabled(), !d.IsCharacterColorEnabled());
         EXPECT_EQ(r.IsSkipStopAtChoice(), !d.IsSkipStopAtChoice());
         EXPECT_EQ(r.IsSkipStopOnClick(), !d.IsSkipStopOnClick());
         EXPECT_EQ(r.IsAutoStopAtChoice(), !d.IsAutoStopAtChoice());
         EXPECT_EQ(r.IsAutoStopOnClick(), !d.IsAutoStopOnClick());
         EXPECT_EQ(r.IsSkipUnread(), !d.IsSkipUnread());
         EXPECT_EQ(r.IsSimpleTextWhileSkipping(), !d.IsSimpleTextWhileSkipping());
       }},
      // Others.
      {"start-up dialog, comment, pause", kItemOthers, 151,
       [](HeadlessHost& h, int p) { h.Click(1117, p).Click(1123, p).Click(1122, p); },
       [](const CSystemInf& r) {
         EXPECT_EQ(r.IsShowBootDialog(), !d.IsShowBootDialog());
         EXPECT_EQ(r.IsSaveCommentEnabled(), !d.IsSaveCommentEnabled());
         EXPECT_EQ(r.IsPauseWhenInactive(), !d.IsPauseWhenInactive());
       }},
      // Confirmations (10 and 11 are off in the fixture: ticked here they are on).
      {"confirmations", kItemConfirm, 172,
       [](HeadlessHost& h, int p) {
         for (int id : {1145, 1146, 1050, 1051, 1052, 1054, 1056, 1057, 1058, 1059}) h.Click(id, p);
       },
       [](const CSystemInf& r) {
         // These eight were clicked once from their defaults, so each must be reversed. For 10 and
         // 11 the check is a plain true instead, because the tests switch them off before the
         // dialog opens, whatever their defaults are.
         for (u32 n : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u}) EXPECT_EQ(r.IsConfirmEnabled(n), !d.IsConfirmEnabled(n)) << n;
         EXPECT_TRUE(r.IsConfirmEnabled(10));
         EXPECT_TRUE(r.IsConfirmEnabled(11));
         // Without a control, a confirmation keeps its value.
         EXPECT_EQ(r.IsConfirmEnabled(7), d.IsConfirmEnabled(7));
       },
       true},
      // Mouse.
      {"wheel and cursor switches", kItemMouse, 174,
       [](HeadlessHost& h, int p) {
         for (int id : {1099, 1056, 1053, 1059, 1060, 1058}) h.Click(id, p);
       },
       [](const CSystemInf& r) {
         EXPECT_EQ(r.IsWheelAdvancesText(), !d.IsWheelAdvancesText());
         EXPECT_EQ(r.IsWheelOpensBacklog(), !d.IsWheelOpensBacklog());
         EXPECT_EQ(r.IsWheelClosesBacklog(), !d.IsWheelClosesBacklog());
         EXPECT_EQ(r.IsCursorToChoice(), !d.IsCursorToChoice());
         EXPECT_EQ(r.IsCursorMoveCancelable(), !d.IsCursorMoveCancelable());
         EXPECT_EQ(r.IsAutoHideCursorEnabled(), !d.IsAutoHideCursorEnabled());
       }},
      {"cursor shape", kItemMouse, 174, [](HeadlessHost& h, int p) { h.Click(d.GetCursorShape() == 1 ? 1276 : 1277, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetCursorShape(), d.GetCursorShape() == 1 ? 0 : 1); }},
      {"move time 300 ms", kItemMouse, 174, [](HeadlessHost& h, int p) { h.Scroll(1327, scroll::ThumbTrack, 3, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetCursorMoveTime(), 300); }, false, nullptr,
       {{1328, false, true, true, -1, u"0.3 秒"}}},
      {"move time and hide delay open at their positions", kItemMouse, 174, [](HeadlessHost&, int) {},
       [](const CSystemInf& r) { EXPECT_EQ(r.GetCursorMoveTime(), 300); }, false,
       [](CSystemInf& r) {
         // The two bars count differently. The move time is 100 ms per position, so 300 opens at
         // 3; the hide delay starts at one second, (position + 1) x 1000 ms, so 5000 opens at 4.
         r.SetCursorMoveTime(300);
         r.SetAutoHideCursor(true);
         r.SetAutoHideCursorTime(5000);
       },
       {{1327, false, true, true, 3},
        {1328, false, true, true, -1, u"0.3 秒"},
        {1093, false, true, true, 4},
        {1159, false, true, true, -1, u"5.0 秒"}}},
      {"hide delay", kItemMouse, 174,
       [](HeadlessHost& h, int p) {
         // Clicked only when auto-hide is off by default, since a click on a ticked box would
         // switch it off before the bar is moved. Position 6 then stands for (6 + 1) x 1000 = 7000
         // ms.
         if (!d.IsAutoHideCursorEnabled()) h.Click(1058, p);
         h.Scroll(1093, scroll::ThumbTrack, 6, p);
       },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetAutoHideCursorTime(true), 7000u); }},
      // Characters: the list opens on character 3.
      {"character colour on", kItemCharacter, 197, [](HeadlessHost& h, int p) { h.Click(1268, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.IsCharacterColorCustom(3), !d.IsCharacterColorCustom(3)); }},
      {"character voice volume", kItemCharacter, 197,
       [](HeadlessHost& h, int p) {
         // The voice has to end up on whichever way the default stands, so the box is clicked only
         // if it is off.
         if (!d.IsCharacterVoiceOn(3)) h.Click(1269, p);
         h.Scroll(1028, scroll::ThumbTrack, 100, p);
       },
       [](const CSystemInf& r) {
         EXPECT_TRUE(r.IsCharacterVoiceOn(3));
         // Unlike the bars of the sound page this one is not reversed: position 100 is volume 100,
         // not 155.
         EXPECT_EQ(r.GetCharacterVolume(3), 100);
       }},
      {"second row's voice off", kItemCharacter, 197,
       [](HeadlessHost& h, int p) {
         // Row 1 is character 4, as the list's order is 3, 4, 2. Without the selection the click
         // would go to character 3, on which the list opens.
         h.Select(1266, 1, p);
         if (d.IsCharacterVoiceOn(4)) h.Click(1269, p);
       },
       [](const CSystemInf& r) {
         EXPECT_FALSE(r.IsCharacterVoiceOn(4));
         // Switching a voice off must not lose its volume, which is kept apart from the switch.
         EXPECT_EQ(r.GetCharacterVolume(4), d.GetCharacterVolume(4));
       }},
      // Screen.
      {"transitions, aspect", kItemScreen, 206, [](HeadlessHost& h, int p) { h.Click(1044, p).Click(1188, p); },
       [](const CSystemInf& r) {
         // Only the lowest bit of the transition flags belongs to this check: it must be the
         // reverse of the default's. The other bits are not compared.
         EXPECT_EQ((r.GetTransitionFlags(true) & 1) != 0, (d.GetTransitionFlags(true) & 1) == 0);
         EXPECT_EQ(r.IsKeepAspectOff(), !d.IsKeepAspectOff());
       }},
      {"frame rate", kItemScreen, 206,
       [](HeadlessHost& h, int p) { h.Click(d.GetFrameRateIndex() == 0 ? 1120 : 1117, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetFrameRateIndex(), d.GetFrameRateIndex() == 0 ? 3 : 0); }},
      {"frame rates 30 and 60", kItemScreen, 206, [](HeadlessHost& h, int p) { h.Click(1118, p).Click(1119, p); },
       [](const CSystemInf& r) { EXPECT_EQ(r.GetFrameRateIndex(), 2); }, false, nullptr,
       {{1117, false, true}, {1118, false, true}, {1119, true, true}, {1120, false, true}}},
      // The record accepts index 4, which no radio stands for.
      {"frame-rate index 4 ticks no radio and stays", kItemScreen, 206, [](HeadlessHost&, int) {},
       [](const CSystemInf& r) { EXPECT_EQ(r.GetFrameRateIndex(), 4); }, false,
       [](CSystemInf& r) { r.SetFrameRateIndex(4); },
       {{1117, false, true}, {1118, false, true}, {1119, false, true}, {1120, false, true}}},
  };
  return cases;
}

class ListedPages : public PageDialog {};

TEST_F(ListedPages, OkKeepsEachChangeInTheRecordAndTheFile) {
  for (const PageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture and one global record, so each starts from the defaults;
    // otherwise a switch reversed by one case would be reversed back by a later one.
    ResetAllSystemSettings();
    g_SystemInf.SetConfirmEnabled(10, false);
    g_SystemInf.SetConfirmEnabled(11, false);
    if (c.opening) c.opening(g_SystemInf);
    std::vector<Shown> seen;
    WatchPage(c.page, c.shown, &seen);
    host.Select(kSettingsTreeId, c.item, kDlg);
    c.script(host, c.page);
    host.Click(answer::Ok, kDlg);
    if (c.asks) host.Answer(box::IdYes);
    // Drops the boxes and dialogs recorded by the previous case, so that the counts below are
    // those of this run.
    host.ClearRecords();
    ASSERT_TRUE(Run());
    // `seen` lives for one pass of the loop and WatchPage was given its address, so the observer
    // is removed before the pass ends.
    observe = nullptr;
    ExpectShown(c.shown, seen);
    // An action left over would mean that the script did not play to its end, for instance because
    // the dialog closed early.
    EXPECT_EQ(host.PendingActions(), 0u);
    ASSERT_EQ(host.Boxes().size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(host.Boxes()[0].text, u"設定を確定します。\nよろしいですか？");
    }
    host.ClearScript();
    c.check(g_SystemInf);
    FileContents f;
    ReadBack(&f);
    // The same check on the record read back from the file, so a value that was applied in memory
    // but not saved fails here.
    c.check(f.record);
  }
}

TEST_F(ListedPages, CancelKeepsTheRecordAndTheFile) {
  for (const PageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ResetAllSystemSettings();
    g_SystemInf.SetConfirmEnabled(10, false);
    g_SystemInf.SetConfirmEnabled(11, false);
    if (c.opening) c.opening(g_SystemInf);
    // Puts the opening record on disk before the dialog runs. The file would otherwise still hold
    // an earlier case's settings, and the comparison at the end would say nothing about this one.
    ASSERT_EQ(SaveSystemSettings(), hr::Ok);
    const CSystemInf before = g_SystemInf;
    const std::vector<u8> file = lwfix::ReadWholeFile(GetSystemFilePath());
    host.Select(kSettingsTreeId, c.item, kDlg);
    c.script(host, c.page);
    host.Click(answer::Cancel, kDlg);
    // The ticked confirmation already counts in the working copy, so even Cancel asks, although
    // the tick itself is about to be thrown away.
    if (c.asks) host.Answer(box::IdYes);
    host.ClearRecords();
    EXPECT_FALSE(Run());
    EXPECT_EQ(host.PendingActions(), 0u);
    // Closed by the Cancel button itself, not by nobody answering.
    for (const HeadlessHost::BoxRecord& b : host.Boxes()) EXPECT_FALSE(b.unattended) << plat::Utf16ToUtf8(b.text);
    ASSERT_FALSE(host.Dialogs().empty());
    EXPECT_FALSE(host.Dialogs().back().unattended);
    host.ClearScript();
    CSystemInf after = g_SystemInf;
    // The last page shown may change even on Cancel, so it is levelled before the comparison.
    // Every other byte of the record must be equal, including values that have no check in the
    // table. The file gets no such exception.
    after.SetLastSettingsPage(before.GetLastSettingsPage());
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
    EXPECT_EQ(lwfix::ReadWholeFile(GetSystemFilePath()), file);
  }
}

// The page re-created by "現在のページを初期化(&U)" shows the defaults again.
TEST_F(ListedPages, ResetPageShowsTheDefaults) {
  struct ResetCase {
    int item, page;
    std::function<void(HeadlessHost&, int)> script;
    int control;  // a track bar or box whose state is checked
    bool asks = false;  // the defaults make OK ask (confirmation 10): the player answers Yes
  };
  const std::vector<ResetCase> cases = {
      {kItemSound, 138, [](HeadlessHost& h, int p) { h.Scroll(1026, scroll::ThumbTrack, 200, p); }, 1026},
      {kItemText, 141, [](HeadlessHost& h, int p) { h.Scroll(1034, scroll::ThumbTrack, 9, p); }, 1034},
      {kItemMouse, 174, [](HeadlessHost& h, int p) { h.Scroll(1327, scroll::ThumbTrack, 9, p); }, 1327},
      {kItemOthers, 151, [](HeadlessHost& h, int p) { h.Click(1117, p); }, 1117},
      {kItemConfirm, 172, [](HeadlessHost& h, int p) { h.Click(1146, p); }, 1146, true},
      {kItemScreen, 206, [](HeadlessHost& h, int p) { h.Click(1044, p); }, 1044},
      {kItemCharacter, 197, [](HeadlessHost& h, int p) { h.Click(1268, p); }, 1268},
  };
  struct State {
    bool checked = false;
    int pos = -1;
    bool operator==(const State&) const = default;
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.page);
    // Starts with values that differ from those of seenAtOpening, so if the page is never observed
    // the final comparison fails instead of finding two untouched states equal.
    State seenAtOpening, seenAfterReset{true, -2};
    int turn = 0;
    observe = [&](Dialog& top) {
      if (Dialog* page = PageIn(top, c.page)) {
        const State now{page->Item(c.control).Checked(), page->Item(c.control).Track().Pos()};
        // Turn 0 comes before the first action and turn 1 after the page was selected but before
        // the script changes it: this is the default look. seenAfterReset is overwritten at every
        // sight of the page, so the last one before closing remains.
        if (turn == 1) seenAtOpening = now;
        seenAfterReset = now;
      }
      ++turn;
    };
    ResetAllSystemSettings();
    // Only confirmation 10 is switched off, since these cases close with OK. The reset affects the
    // current page alone, so just the confirmation page brings the question back.
    g_SystemInf.SetConfirmEnabled(10, false);
    host.Select(kSettingsTreeId, c.item, kDlg);
    c.script(host, c.page);
    // The reset asks first and is answered Yes. The wait gives the observer a turn with the
    // re-created page before OK closes the dialog.
    host.Click(kSettingsResetPageId, kDlg).Answer(box::IdYes).Wait(1).Click(answer::Ok, kDlg);
    if (c.asks) host.Answer(box::IdYes);
    ASSERT_TRUE(Run());
    EXPECT_EQ(host.PendingActions(), 0u);
    EXPECT_TRUE(seenAfterReset == seenAtOpening);
    // The observer holds references to this pass's locals, so it must not outlive them.
    observe = nullptr;
  }
}

}  // namespace
