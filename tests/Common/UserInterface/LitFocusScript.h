#pragma once
// One script of pointer and keys played over every screen built on the item
// toolkit: what the screen draws lit must be the item that holds the focus
// after every step, a key that moves the focus lights the item it moves to
// whatever the pointer left behind, and Enter decides the item that is lit
// (with none lit, what the screen does for a decide with no focus).
//
//   LitScreen s{...};                  // how the screen shows its items
//   for (const LitRow& row : kLitRows) { open the screen; PlayLitRow(driver, s, row); close it; }
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Common/UserInterface/UiDriver.h"

namespace uitest {

struct LitScreen {
  std::function<Point(i32)> centre;  // an item's centre on the screen
  std::function<i32()> lit;          // the item the screen draws lit, -1 none
  std::function<i32()> focused;      // the item holding the toolkit's focus, -1 none
  std::function<i32()> decided;      // the item the screen decided, -1 none yet
  i32 visited = 0;                   // the item the pointer goes onto
  Point away{0, 0};                  // a point on no item of the screen
  i32 decideWithNone = -1;           // what Enter decides with none lit (-1 nothing)
  bool keysFindAnItem = true;        // a key with no focus puts it on an item (false: on none)
};

enum class LitStep { Down, Up, Onto, Away, Enter };

struct LitRow {
  const char* name;
  std::vector<LitStep> steps;
};

inline const LitRow kLitRows[] = {
    {"a key, the pointer on and off, a key", {LitStep::Down, LitStep::Onto, LitStep::Away, LitStep::Up, LitStep::Enter}},
    {"the pointer on and off, a key", {LitStep::Onto, LitStep::Away, LitStep::Up, LitStep::Enter}},
    {"the pointer on and off, none lit", {LitStep::Onto, LitStep::Away, LitStep::Enter}},
    {"the pointer on and off, two keys", {LitStep::Onto, LitStep::Away, LitStep::Down, LitStep::Down, LitStep::Enter}},
    {"the pointer resting on an item, a key", {LitStep::Onto, LitStep::Down, LitStep::Enter}},
};

// A point on none of the rectangles, down the middle of the screen.
inline Point PointOnNone(const std::vector<Rect>& rects) {
  for (i32 y = 0; y < 720; y += 4) {
    bool on = false;
    for (const Rect& r : rects) on = on || (640 >= r.left && 640 < r.right && y >= r.top && y < r.bottom);
    if (!on) return {640, y};
  }
  return {0, 0};
}

inline void PlayLitRow(UiDriver& d, const LitScreen& s, const LitRow& row) {
  SCOPED_TRACE(row.name);
  for (size_t i = 0; i < row.steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    const i32 before = s.lit();
    switch (row.steps[i]) {
      case LitStep::Down:
      case LitStep::Up:
        d.Key(row.steps[i] == LitStep::Down ? plat::vk::kDown : plat::vk::kUp);
        if (before != -1 || s.keysFindAnItem) {
          EXPECT_NE(s.lit(), -1) << "a key that moves the focus lights the item it moves to";
        } else {
          EXPECT_EQ(s.lit(), -1) << "a key that finds no item lights none";
        }
        break;
      case LitStep::Onto: {
        const Point p = s.centre(s.visited);
        d.Move(p.x, p.y);
        EXPECT_EQ(s.lit(), s.visited);
        break;
      }
      case LitStep::Away:
        d.Move(s.away.x, s.away.y);
        EXPECT_EQ(s.lit(), -1);
        break;
      case LitStep::Enter:
        d.Key(plat::vk::kReturn);
        EXPECT_EQ(s.decided(), before >= 0 ? before : s.decideWithNone) << "Enter decides the item that is lit";
        return;
    }
    EXPECT_EQ(s.lit(), s.focused()) << "what is lit is what holds the focus";
    EXPECT_EQ(s.decided(), -1);
  }
}

}  // namespace uitest
