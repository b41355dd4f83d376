// The sound page's BGM slider dragged with the mouse in the overlay host (the
// host of the game window): the program's music volume follows the thumb
// while it moves, the release changes nothing more, and Cancel gives the
// volume at opening back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/ui/FakeSurface.h"

namespace {

using namespace plat::ui;

constexpr int kBgm = 1026;

class SoundDrag : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    TaskSystemTest::SetUp();
    SetCurrentHost(&host);
    BindSettingsPages();
    RegisterSettingsDialogTemplates();
    ResetAllSystemSettings();
    g_SystemInf.SetConfirmEnabled(10, false);
    g_SystemInf.SetConfirmEnabled(11, false);
    g_SystemInf.SetVolume(kVolumeBgm, 255);
    SetSystemFileFolder(dir.Path());
  }
  void TearDown() override {
    host.SetStepObserver(nullptr);
    SetCurrentHost(nullptr);
    SetSystemFileFolder(u"");
    TaskSystemTest::TearDown();
  }
  static Control& Slider(Dialog& top) {
    Dialog* page = nullptr;
    for (Dialog* c : top.Children())
      if (c->ResourceId() == kSoundPageTemplateId) page = c;
    return page->Item(kBgm);
  }
  // A point on the slider's axis at position `pos`, in surface pixels.
  Point OnSlider(Dialog& top, int pos) {
    const Control& c = Slider(top);
    const Point o = top.OriginInRoot(c);
    return host.ClientToSurface(top, {o.x + c.Bounds().Width() / 2, o.y + track::PixelOf(c, pos)});
  }
  Point OnButton(Dialog& top, int id) {
    const Control& c = top.Item(id);
    const Point o = top.OriginInRoot(c);
    return host.ClientToSurface(top, {o.x + c.Bounds().Width() / 2, o.y + c.Bounds().Height() / 2});
  }

  lwtest::SystemSettingsGuard guard;
  lwfix::TempDir dir;
  lwtest::FakeSurface surface;
  lwtest::ClockedOverlayHost host{&surface};
};

TEST_F(SoundDrag, TheMusicVolumeFollowsTheThumbAndCancelGivesItBack) {
  // One input a turn, and the program's music volume after it.
  std::vector<std::function<void(Dialog&)>> steps = {
      [&](Dialog& d) { surface.Down(OnSlider(d, 0)); },
      [&](Dialog& d) { surface.Move(OnSlider(d, 100)); },
      [&](Dialog& d) { surface.Move(OnSlider(d, 51)); },
      [&](Dialog& d) { surface.Up(OnSlider(d, 51)); },
      [&](Dialog& d) { surface.Click(OnButton(d, answer::Cancel)); },
  };
  std::vector<i32> volumes, thumbs;  // before each step
  size_t next = 0;
  host.SetStepObserver([&](Dialog& top) {
    if (top.ResourceId() != kSettingsDialogTemplate || !surface.input.empty()) return;
    volumes.push_back(g_SystemInf.GetVolume(kVolumeBgm));
    thumbs.push_back(Slider(top).Track().Pos());
    if (next < steps.size()) steps[next++](top);
    else top.End(0);  // not reached: Cancel closes the dialog
  });
  EXPECT_FALSE(RunSettingsDialogModal(nullptr, nullptr, nullptr, nullptr, true, true));
  ASSERT_EQ(volumes.size(), steps.size());
  EXPECT_EQ(volumes[0], 255);
  EXPECT_EQ(volumes[1], 255);  // pressed on the thumb: nothing moved yet
  // Dragged (to the pixel nearest the position asked for): the volume is the thumb's.
  EXPECT_NEAR(thumbs[2], 100, 3);
  EXPECT_EQ(volumes[2], 255 - thumbs[2]);
  EXPECT_NEAR(thumbs[3], 51, 3);
  EXPECT_EQ(volumes[3], 255 - thumbs[3]);
  // Released: the same.
  EXPECT_EQ(thumbs[4], thumbs[3]);
  EXPECT_EQ(volumes[4], volumes[3]);
  EXPECT_EQ(g_SystemInf.GetVolume(kVolumeBgm), 255);
}

}  // namespace
