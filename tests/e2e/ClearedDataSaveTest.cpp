// The cleared-data question of a scene, answered "いいえ", leaves the run's
// later saves as they are: the player reads on, saves in slot 1, and the
// next start loads that save back into the scene at the saved page, not
// into a new game.
#include <gtest/gtest.h>

#include "Common/SaveControl/LocalSaveData.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "e2e/GameRun.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"

namespace e2e {
namespace {

constexpr const char *kScene = R"(@A _begin
op SetSaveTitle s:"クリア"
op WindowShow
text number=1 "一頁目です。"
op SaveClearData
text number=2 "二頁目です。"
text number=3 "三頁目です。"
op EndAdventure
)";

u32 PageNumber() {
  const CAdvTextInfoPack *pack = GetCurrentTextInfoPack();
  return pack ? pack->textNumber : 0;
}

TEST(ClearedDataSave, NoToTheQuestionLetsALaterSaveLoadBackIntoTheScene) {
  Install install;
  std::string error;
  ASSERT_TRUE(install.UseScene(kScene, &error)) << error;

  std::vector<Step> play = IntoTheScene(false);
  play.push_back({"the first page", [] { return PageNumber() == 1; },
                  [] { Click(640, 360); }});
  play.push_back({"the cleared-data question", [] { return Question() != nullptr; },
                  [] { ClickCentre(Question()->Button(1).item->ScreenRect()); }});
  play.push_back({"the second page", [] { return AtPageEnd() && PageNumber() == 2; },
                  [] {
                    if (Adventure()->saveData.restoreMode != 0)
                      FailRun("the new-game mark outlived the question");
                  }});
  Append(play, SaveToSlot1());
  play.push_back(WaitFrames(2, &SendTerminate));
  const Outcome first = install.Play(play, kFrames);
  ASSERT_EQ(first.failure, "") << first.output << first.TraceTail();
  ASSERT_EQ(first.exitCode, 0) << first.output;

  std::vector<Step> load = IntoTheScene(true);
  load.push_back({"the loaded page", [] { return true; },
                  [] {
                    if (PageNumber() != 2)
                      FailRun("the save loaded at page " +
                              std::to_string(PageNumber()) + ", not 2");
                  }});
  load.push_back(WaitFrames(2, &SendTerminate));
  const Outcome second = install.Play(load, kFrames);
  EXPECT_EQ(second.failure, "") << second.output << second.TraceTail();
  EXPECT_EQ(second.exitCode, 0) << second.output;
}

} // namespace
} // namespace e2e
