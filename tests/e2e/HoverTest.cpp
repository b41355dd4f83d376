// The pointer alone, moved without a click, lights what it stands over:
// the title's menu button, the choice's bar and the field map's face card
// take their focused look as the keys give it, and lose it when the
// pointer leaves.
#include <gtest/gtest.h>

#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/Scripts.h"
#include "platform/posix/AppQueue.h"

namespace e2e {
namespace {

const TitlePart::CTWork_Title *TitleMenu() {
  return FindWorkOf<TitlePart::CTWork_Title>([](TitlePart::CTWork_Title *t) { return t->State() == 11; });
}

bool TitleButtonLooks(u32 button, u32 look) {
  const TitlePart::CTWork_Title *t = TitleMenu();
  return t && t->ButtonAt(button).look == look;
}

Point Centre(const Rect &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Steps that move the pointer to `to`, then away to `away`, and see `lit`
// hold within a few frames of the first move and not after the second.
std::vector<Step> LitWhileThePointerIsOver(const std::string &what, std::function<Point()> to, Point away,
                                           std::function<bool()> lit) {
  return {
      {what + ", not lit before the pointer comes", [lit] { return !lit(); }, [to] {
         const Point p = to();
         MoveMouse(p.x, p.y);
       }},
      {what + " lit by the pointer over it", lit, [away] { MoveMouse(away.x, away.y); }},
      {what + " unlit once the pointer left", [lit] { return !lit(); }, {}},
  };
}

TEST(Hover, ThePointerLightsTheTitleButtonTheChoiceBarAndTheMapsFaceCard) {
  Install install;
  std::vector<Step> script = PastTheLogo();
  // Away from every button: on the title's picture above its menu.
  script.push_back({"the title's menu", &AtTitleMenu, [] { MoveMouse(640, 40); }});
  Append(script, LitWhileThePointerIsOver(
                     "the title's gallery button",
                     [] {
                       const auto &b = TitleLayout::kButtons[kTitleCgGallery];
                       return Point{b.x + TitleLayout::kButtonWidth / 2, b.y + TitleLayout::kButtonHeight / 2};
                     },
                     {640, 40}, [] { return TitleButtonLooks(kTitleCgGallery, TitlePart::CTWork_Title::Highlighted); }));
  script.push_back({"the title's menu, to a new game", &AtTitleMenu, [] { ClickTitleButton(kTitleNewGame); }});
  script.push_back({"the adventure", [] { return Adventure() != nullptr; }, {}});
  script.push_back(ReadOn("the choice", [] { return Choice() != nullptr; }));
  script.push_back({"the choice taking input", &road::ChoiceTakesInput, [] { MoveMouse(640, 40); }});
  // The second bar: the keys' first focus goes to the first.
  Append(script, LitWhileThePointerIsOver(
                     "the choice's second bar", [] { return Centre(Choice()->EntryAt(1).item->ScreenRect()); },
                     {640, 40}, [] { return Choice() && Choice()->EntryAt(1).status == 1; }));
  script.push_back(road::Every("the first bar chosen", 30, [] { return Choice() == nullptr; },
                         [] { ClickCentre(Choice()->EntryAt(0).item->ScreenRect()); }));
  script.push_back(ReadOn("the field map waiting", [] { return MapAwaitingChoice() != nullptr; }));
  // The bottom bar holds no face.
  script.push_back(WaitFrames(30, [] { MoveMouse(8, 700); }));
  auto face = std::make_shared<const FieldMapFaceButton *>(nullptr);
  Append(script, LitWhileThePointerIsOver(
                     "a face card of the map",
                     [face] {
                       CTWrok_FieldMap *m = MapAwaitingChoice();
                       Point at{8, 700};
                       for (const FieldMapFaceButton *f : MapFaces(m))
                         if (MapPointOf(m, f, &at)) {
                           *face = f;
                           break;
                         }
                       return at;
                     },
                     {8, 700}, [face] { return *face && (*face)->state == 1; }));
  script.push_back({"the end", [] { return true; }, [] { plat::ProgramQueue().Post(plat::appmsg::kDestroy); }});
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail(200);
  EXPECT_EQ(o.exitCode, 0) << o.output;
}

}  // namespace
}  // namespace e2e
