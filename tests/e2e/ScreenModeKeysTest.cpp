// The screen-mode keys at a click wait switch the screen mode and do
// nothing else: Alt+Enter held as a player holds it (Enter down across
// frames), the button row's switch and the window's maximise button each
// leave the page where it was, the scenario at the same command and no text
// read past it.
#include <gtest/gtest.h>

#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/Scripts.h"
#include "platform/window/HeadlessWindow.h"

namespace e2e {
namespace {

road::StoryPlace g_firstPage;

// The row's last button, the screen switch, takes the pointer.
bool RowSwitchReady() {
  auto *tray = FindWorkOf<CTWork_SystemTray>();
  return AtPageEnd() && tray && !tray->disabled && tray->buttons[traybutton::Hide].item &&
         tray->buttons[traybutton::Hide].item->IsOperable();
}

// Alt held, Enter pressed (down for two frames, as a hand holds it), Alt
// let go once Enter is up again; then the mode `after` holds.
std::vector<Step> AltEnter(bool (*after)()) {
  return {
      WaitFrames(1, [] {
        HoldKey(plat::vk::kLMenu, true);
        PressKey(plat::vk::kReturn);
      }),
      WaitFrames(4, [] { HoldKey(plat::vk::kLMenu, false); }),
      {"the screen mode switched", after, {}},
  };
}

TEST(ScreenModeKeys, AtAClickWaitTheScreenModeKeysSwitchTheModeAndTheStoryStaysOnItsPage) {
  Install install;
  std::vector<Step> script = ToNewGame();
  script.push_back({"the first page waiting for its click", &AtPageEnd, [] { g_firstPage = road::StoryPlaceNow(); }});
  Append(script, AltEnter(&FullScreen));
  script.push_back(road::StillOnThePage("the first Alt+Enter", &g_firstPage));
  Append(script, AltEnter(&Windowed));
  script.push_back(road::StillOnThePage("the second Alt+Enter", &g_firstPage));
  // The row's switch, clicked.
  script.push_back({"the row's screen switch", &RowSwitchReady, [] { ClickTrayButton(traybutton::Hide); }});
  script.push_back({"full screen by the row", &FullScreen, {}});
  script.push_back(road::StillOnThePage("the row's switch", &g_firstPage));
  Append(script, AltEnter(&Windowed));
  // The window's maximise button.
  script.push_back({"the maximise button", [] { return true; },
                    [] { dynamic_cast<plat::HeadlessWindow *>(GetMainWindow())->InjectMaximise(); }});
  script.push_back({"full screen by the maximise button", &FullScreen, {}});
  script.push_back(road::StillOnThePage("the maximise button", &g_firstPage));
  // Enter alone still reads on: the Enter withheld from the game for the
  // switch is the game's again once it was let go.
  script.push_back({"Enter alone", &AtPageEnd, [] { PressKey(plat::vk::kReturn); }});
  script.push_back({"the page read on by Enter", [] { return !(road::StoryPlaceNow() == g_firstPage); }, {}});
  script.push_back({"the close box", [] { return true; }, [] { CloseBox(); }});
  script.push_back({"the quit question", [] { return Question() != nullptr; },
                    [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }});
  const Outcome o = install.Play(script);
  EXPECT_EQ(o.failure, "") << o.TraceTail();
}

} // namespace
} // namespace e2e
