// Command 189 in a scenario starts the real staff roll through the entry the
// roll fills: the roll's scene covers the adventure until it has faded out,
// and the script goes on after it with the roll marked as seen.
#include <gtest/gtest.h>

#include "../AdvPart/ScriptHandlers/AdvScriptRig.h"
#include "Common/ExitError.h"
#include "Game/StaffRole/StaffRole.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/staffroll/StaffRollFixture.h"
#include "platform/posix/Clock.h"

namespace {

class StaffRollCommand : public advscript::AdvScript {
 protected:
  void SetUp() override {
    advscript::AdvScript::SetUp();
    oldRoot_ = GetDataRoot();
    lwfix::StaffRollDataOptions data;
    data.pictureWidth = 32, data.pictureHeight = 18, data.fontText = false;
    ASSERT_TRUE(lwfix::WriteStaffRollData(dir_.Path(), data));
    SetDataRoot(dir_.Path().c_str());
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    AddGlobalScenarioVariableName(u"bStaffRolePassed", 3);
    StaffRole::InstallStaffRole(true);
  }
  void TearDown() override {
    StaffRole::InstallStaffRole(false);
    advscript::AdvScript::TearDown();
    g_ThreadWorker.Stop();
    SetDataRoot(oldRoot_.c_str());
    FrameIntervalOverride = 0;
  }
  // A frame in which `ms` of real time pass.
  bool Frame(u32 ms) {
    clock_.Advance(ms);
    return Tick(std::min(ms, 100u));
  }
  StaffRole::CTWork_StaffRoleInter* Launcher() {
    CTaskInfo* root = controller.SceneRoot();
    return root ? dynamic_cast<StaffRole::CTWork_StaffRoleInter*>(root->Work()) : nullptr;
  }

  plat::FakeClock clock_;
  plat::ScopedClock useClock_{&clock_};
  lwfix::TempDir dir_;
  std::u16string oldRoot_;
};

TEST_F(StaffRollCommand, StartsTheRollAndTheScriptGoesOnWhenItHasFadedOut) {
  bench.Global(3) = 0;
  Run("op StaffRoll i:1\nop Assign v:g2 i:5");
  ASSERT_TRUE(Frame(16));
  ASSERT_TRUE(Frame(16));  // the command runs; the roll's scene is pushed at the frame's end
  ASSERT_NE(Launcher(), nullptr);
  EXPECT_EQ(FrameIntervalOverride, 16u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(16));
  ASSERT_NE(Launcher()->child, nullptr);
  ASSERT_TRUE(Frame(160000));  // the scroll's end
  EXPECT_EQ(bench.Global(2), 0);
  int frames = 0;
  while (Launcher() && frames < 100) {
    ASSERT_TRUE(Frame(100));
    ++frames;
  }
  EXPECT_EQ(Launcher(), nullptr);
  EXPECT_EQ(frames, 22);  // the fade's start, 2000 ms of fade, the launcher's last frame
  EXPECT_EQ(FrameIntervalOverride, 0u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(16));
  EXPECT_EQ(bench.Global(2), 5);
  EXPECT_EQ(bench.Global(3), 1);  // "bStaffRolePassed"
  EXPECT_FALSE(adv->suspended);
  EXPECT_FALSE(HasFatalError());
}

}  // namespace
