// The character page's colour chooser and popup volume slider inside the
// settings dialog: the record keeps 0x00BBGGRR, the list's colour cell is
// painted in the same colour, and the popup under the voice cell moves 1028
// and closes when it stops being the active window.
#include <gtest/gtest.h>

#include <vector>

#include "Common/SystemOption/SettingListPropProc/CharacterPage.h"
#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "platform/ui/ColourChooser.h"

namespace {

using namespace pagetest;

constexpr int kPage = kCharacterPageTemplateId;
constexpr int kList = 1266, kColourBox = 1268, kColourButton = 1267, kVoiceBox = 1269, kVolume = 1028;
constexpr int kChooser = kColourChooserTemplateId, kPopup = kPopupVolumeSliderTemplateId;

// The colour the list's custom draw gives row 0's colour cell (0x00RRGGBB).
u32 ColourCellOf(Dialog& page) {
  ListDrawNotice n{0, 1, 0, 0, true};
  Msg m{MsgKind::Notify, kList, notify::CustomDraw};
  m.ptr = &n;
  page.Send(m);
  return n.backColour;
}

class CharacterPage : public PageDialog {
 protected:
  void SetUp() override {
    PageDialog::SetUp();
    observe = [this](Dialog& top) {
      if (top.ResourceId() == kDlg) settings = &top;
      Turn t;
      t.top = top.ResourceId();
      if (settings) {
        if (Dialog* page = PageIn(*settings, kPage)) {
          t.cell = ColourCellOf(*page);
          t.volume = page->Item(kVolume).Track().Pos();
        }
      }
      Dialog* popup = nullptr;
      for (Dialog* d : host.OpenDialogs())
        if (d->ResourceId() == kPopup) popup = d;
      t.popupOpen = popup != nullptr;
      turns.push_back(t);
      // The popup is a window of its own beside the modal dialog: the player's
      // drag on it and the click back on the dialog come from here.
      if (popup && scrollAt + 1 == turns.size()) popup->ScrollTo(kPopupSliderId, scroll::ThumbTrack, 100);
      if (settings && raiseAt + 1 == turns.size()) host.BringToTop(settings);
    };
    host.Select(kSettingsTreeId, kItemCharacter, kDlg);
  }
  size_t Mark() const { return host.PendingActions(); }

  struct Turn {
    int top = 0;
    u32 cell = 0;
    int volume = -1;
    bool popupOpen = false;
  };
  Dialog* settings = nullptr;
  std::vector<Turn> turns;
  size_t scrollAt = 0, raiseAt = 0;  // the turns at which the popup is dragged and the dialog clicked
};

TEST_F(CharacterPage, TheChosenColourIsKeptAsBgrAndPaintedAsRgb) {
  if (!g_SystemInf.IsCharacterColorCustom(3)) host.Click(kColourBox, kPage);
  host.Click(kColourButton, kPage)
      .Scroll(colourid::Red, scroll::ThumbTrack, 0x20, kChooser)
      .Scroll(colourid::Green, scroll::ThumbTrack, 0x40, kChooser)
      .Scroll(colourid::Blue, scroll::ThumbTrack, 0xC0, kChooser)
      .Click(answer::Ok, kChooser);
  const size_t chosen = Mark();
  host.Click(answer::Ok, kDlg);
  ASSERT_TRUE(Run());
  EXPECT_EQ(host.PendingActions(), 0u);
  ASSERT_GT(turns.size(), chosen);
  EXPECT_EQ(turns[chosen].cell, 0x2040C0u);
  EXPECT_EQ(g_SystemInf.GetCharacterColor(3, true) & 0xFFFFFF, 0xC04020u);
  FileContents f;
  ReadBack(&f);
  EXPECT_EQ(f.record.GetCharacterColor(3, true) & 0xFFFFFF, 0xC04020u);
}

TEST_F(CharacterPage, ThePopupSliderMovesTheVolumeAndClosesWhenLeft) {
  if (!g_SystemInf.IsCharacterVoiceOn(3)) host.Click(kVoiceBox, kPage);
  host.Cell(kList, 0, 2, kPage);
  scrollAt = Mark();
  host.Wait(0);
  raiseAt = Mark();
  host.Wait(0);
  const size_t left = Mark();
  host.Click(answer::Ok, kDlg);
  ASSERT_TRUE(Run());
  EXPECT_EQ(host.PendingActions(), 0u);
  ASSERT_GT(turns.size(), left);
  EXPECT_TRUE(turns[scrollAt].popupOpen);
  EXPECT_EQ(turns[raiseAt].volume, 100);
  EXPECT_TRUE(turns[raiseAt].popupOpen);
  EXPECT_FALSE(turns[left].popupOpen);
  EXPECT_EQ(g_SystemInf.GetCharacterVolume(3), 100);
}

}  // namespace
