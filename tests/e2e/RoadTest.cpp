// The game played through its own entry on the demo data, from a fresh
// install to the end of the run.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace e2e {
namespace {


// Fresh system file: the start-up dialog goes unattended to its default
// button, the logo is cut short by a key in its second frame, the title's
// first frame with its menu is the golden that the run in a real window
// compares with too, the title's quit button asks first and "はい" ends the
// program in order, writing the system file and the global save.
TEST(Road, FromAFreshInstallThroughTheLogoToTheTitleAndOutAgain) {
  Install install;
  std::vector<Step> script = ToTheTitleAndQuit();
  script.insert(script.begin() + 2, {"the title's first frame", &AtTitleMenu, [] { Screenshot("title"); }});
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwakeSys.bin"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwake000.bin"));
}

// A new game plays the whole demo scene: every group of the adventure's
// commands, the question and the choice answered, the movie clicked away,
// the staff roll seen to its end; the scene's end leads back to the title,
// and the game quits from there.
TEST(Road, ANewGamePlaysTheDemoSceneToItsEndAndBackToTheTitle) {
  Install install;
  std::vector<Step> script = ToNewGame();
  script.push_back(ReadOn("the scene's end", [] { return Adventure() == nullptr; }));
  Append(script, QuitFromTheTitle());
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  for (const char16_t *line :
       {u"movie : ", u"GameMain leave"})
    EXPECT_TRUE(o.Traced(line)) << plat::Utf16ToUtf8(line);
  EXPECT_EQ(o.Count(u"error"), 0u);
}

// The road's visit to the system screens in the middle of a game: the
// choice answered, whose auto-save lands in the automatic ring; a save into
// slot 1 from the button row with a comment; the backlog opened, scrolled
// and closed by the wheel; one setting changed with OK and its question,
// which writes the system file; a quick save and a quick load, after which
// the game is at a page again. SIGTERM then ends the program in order.
TEST(Road, TheSystemScreensInTheMiddleOfAGame) {
  Install install;
  std::vector<Step> script = ToNewGame();
  Append(script, road::ToTheChoiceAndItsAutoSave());
  Append(script, road::SaveToSlotOne());
  Append(script, road::BackLogByWheel());
  Append(script, road::ChangeOneSetting(road::kSystemVolume));
  Append(script, QuickSaveFromThePage());
  Append(script, road::QuickLoadFromThePage());
  script.push_back({"the page after the quick load", &AtPageEnd, &SendTerminate});
  const Outcome o = install.Play(script, kFrames);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail(200);
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_EQ(o.Count(u"error"), 0u) << o.TraceTail(400);
  for (u32 index : {1u, 101u, 111u})
    EXPECT_EQ(road::ReadSave(install, index).result, hr::Ok) << index;
  // Answered Yes, the load wrote the quick save's work files back.
  EXPECT_EQ(std::count(o.writes.begin(), o.writes.end(), "renamed lanternwake125.bin"), 2);
}

} // namespace
} // namespace e2e
