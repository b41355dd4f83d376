// The game played through its own entry on the demo data, from a fresh
// install to the end of the run.
#include <gtest/gtest.h>

#include "e2e/GameRun.h"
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
  std::vector<Step> script = {
      WaitLogo(),
      WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
      {"the title's menu", &AtTitleMenu, [] { ClickTitleButton(0); }},
      {"the adventure", [] { return Adventure() != nullptr; }, {}},
      ReadOn("the scene's end", [] { return Adventure() == nullptr; }),
  };
  for (Step &s : ToTheTitleAndQuit())
    if (s.what != "the logo" && s.what != "1 frames")
      script.push_back(std::move(s));
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  for (const char16_t *line :
       {u"movie : ", u"GameMain leave"})
    EXPECT_TRUE(o.Traced(line)) << plat::Utf16ToUtf8(line);
  EXPECT_EQ(o.Count(u"error"), 0u);
}

} // namespace
} // namespace e2e
