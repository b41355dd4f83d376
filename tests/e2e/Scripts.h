#pragma once
// Pieces of scripts that several whole-game runs play.
#include <vector>

#include "Common/WindowControl/QueryDialog.h"
#include "Game/logo/LogoPart.h"
#include "Game/title/Title.h"
#include "Game/title/TitleLayout.h"
#include "e2e/GameRun.h"
#include "platform/base/Keyboard.h"

namespace e2e {

inline bool AtTitleMenu() {
  return FindWorkOf<TitlePart::CTWork_Title>([](TitlePart::CTWork_Title *t) {
           return t->State() == 11;
         }) != nullptr;
}

// A query dialog waiting for its answer.
inline CTWork_QueryDialog *Question() {
  return FindWorkOf<CTWork_QueryDialog>(
      [](CTWork_QueryDialog *q) { return q->State() == 4; });
}

inline void ClickCentre(const Rect &r) {
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void ClickTitleButton(u32 button) {
  const auto &b = TitleLayout::kButtons[button];
  Click(b.x + TitleLayout::kButtonWidth / 2,
        b.y + TitleLayout::kButtonHeight / 2);
}

inline Step WaitLogo(std::function<void()> act = {}) {
  return {"the logo",
          [] { return FindTask(&LogoPart::LogoTaskMain) != nullptr; },
          std::move(act)};
}

// From start-up: the logo cut short by a key in its second frame, the
// title's quit button, and "はい" to its question.
inline std::vector<Step> ToTheTitleAndQuit() {
  return {
      WaitLogo(),
      WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
      {"the title's menu", &AtTitleMenu, [] { ClickTitleButton(4); }},
      {"the quit question", [] { return Question() != nullptr; },
       [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }},
  };
}

} // namespace e2e
