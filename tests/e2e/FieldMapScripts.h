#pragma once
// Pieces of scripts that play the field map: waiting until it takes the
// player's choice, and picking a face on it with the mouse.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/WindowControl/AutoSaveNotify.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "e2e/GameRun.h"

namespace e2e {

// The field map, whatever it is doing (opening, waiting, closing).
inline CTWrok_FieldMap *FieldMap() { return FindWorkOf<CTWrok_FieldMap>(); }

// The field map while it waits for the player to pick a face: it has
// opened, the script has handed it control and its list takes input.
inline CTWrok_FieldMap *MapAwaitingChoice() {
  return FindWorkOf<CTWrok_FieldMap>([](CTWrok_FieldMap *m) {
    return m->stateIndex == 14 && m->inputEnabled && m->listEnabled;
  });
}

// The face buttons the map shows, in place order and within a place in the
// order of their events.
inline std::vector<const FieldMapFaceButton *> MapFaces(CTWrok_FieldMap *m) {
  std::vector<const FieldMapFaceButton *> out;
  for (size_t i = 0; i < m->panels.size(); ++i) {
    if (!m->panelBuilt[i] || m->panels[i].Look() == 3)
      continue;
    for (u32 b = 0; b < m->panels[i].ButtonCount(); ++b)
      if (const FieldMapFaceButton *f = m->panels[i].Button(b); f->item)
        out.push_back(f);
  }
  return out;
}

inline bool Inside(const Rect &r, i32 x, i32 y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A point on the screen inside `face`'s button and outside every other
// face's (the cells are large and the places' rows overlap); false when
// none is.
inline bool MapPointOf(CTWrok_FieldMap *m, const FieldMapFaceButton *face,
                       Point *out) {
  constexpr i32 kWidth = 1280, kHeight = 720, kStep = 8;
  const Rect r = face->item->ScreenRect();
  const std::vector<const FieldMapFaceButton *> faces = MapFaces(m);
  const i32 left = std::max(r.left, 0), right = std::min(r.right, kWidth);
  const i32 top = std::max(r.top, 0), bottom = std::min(r.bottom, kHeight);
  // From the middle of its visible part outwards, so that the click lands
  // well inside the face.
  const i32 cx = (left + right) / 2, cy = (top + bottom) / 2;
  for (i32 d = 0; d < kWidth; d += kStep)
    for (i32 y = cy - d; y <= cy + d; y += kStep)
      for (i32 x = cx - d; x <= cx + d; x += kStep) {
        if (std::max(std::abs(x - cx), std::abs(y - cy)) != d ||
            x < left || x >= right || y < top || y >= bottom)
          continue;
        bool covered = false;
        for (const FieldMapFaceButton *other : faces)
          covered |= other != face && Inside(other->item->ScreenRect(), x, y);
        if (!covered) {
          *out = {x, y};
          return true;
        }
      }
  return false;
}

// The notice of an automatic save (the choice before the map makes one) at
// the top right: it stays 4.2 s from the save, however long the screens
// since then took.
// The notice's task is a persistent one of its own cell, outside the
// controller's trees that FindWork searches.
inline bool AutoSaveNoticeShown() {
  CTaskInfo *task = GetAutoSaveNotifyTask();
  auto *w = task && task->IsActive() ? dynamic_cast<CTWork_AutoSaveNotify *>(task->Work()) : nullptr;
  return w && w->step != AutoSaveNotifyIdle;
}

// The face of the event whose label is `label` (the first face when the
// label is empty) on the waiting map, and a point where a click reaches it;
// false when there is none.
inline bool MapFaceAt(std::u16string_view label, Point *at) {
  CTWrok_FieldMap *m = MapAwaitingChoice();
  if (!m)
    return false;
  for (const FieldMapFaceButton *f : MapFaces(m))
    if (label.empty() || label == f->event.label)
      return MapPointOf(m, f, at);
  return false;
}

// The player on the field map, asked once a frame by a reading script:
// nothing while the map opens or closes; once it waits, the pointer goes to
// the bottom bar, where no face lies, and after `settle` frames (the focus
// and the chips' tweens have ended) and once no auto-save notice shows, the
// screen is compared with the golden `golden` (the first map of the run
// only; none when empty). Then the
// pointer goes to the face of `label` (the first face when empty), which
// takes the focus, and the button is pressed and released in frames of
// their own, as the map follows the pointer. Once the map has gone, nothing
// until the chosen scene waits at its first page (its transition is not
// skipped). Act() is false when there is no map, nor a scene after one to
// wait for.
class MapPlayer {
public:
  explicit MapPlayer(std::u16string label = {}, std::string golden = {},
                     u32 settle = 30)
      : label_(std::move(label)), golden_(std::move(golden)), settle_(settle) {}

  bool Act() {
    if (!FieldMap()) {
      // The scene of the chosen event opens with its transition: the player
      // waits for its first page, as a click would skip the transition.
      if (left_ && !PageWaits())
        return true;
      left_ = false;
      return false;
    }
    left_ = true;
    if (!MapAwaitingChoice()) {
      phase_ = Phase::Idle;
      return true;
    }
    const u32 now = Frame();
    switch (phase_) {
    case Phase::Idle:
      MoveMouse(8, 700);
      Next(Phase::Settling);
      break;
    case Phase::Settling:
      if (now - since_ < settle_ || AutoSaveNoticeShown())
        break;
      if (!golden_.empty() && !Shot()) {
        Screenshot(golden_);
        Shot() = true;
      }
      [[fallthrough]];
    case Phase::Done: // the click was not taken: aim again
      if (phase_ == Phase::Done && now - since_ < kRetry)
        break;
      if (!MapFaceAt(label_, &at_))
        break;
      MoveMouse(at_.x, at_.y);
      Next(Phase::Aimed);
      break;
    case Phase::Aimed:
      if (now - since_ < kGap)
        break;
      LeftButton(at_.x, at_.y, true);
      Next(Phase::Pressed);
      break;
    case Phase::Pressed:
      if (now - since_ < kGap)
        break;
      LeftButton(at_.x, at_.y, false);
      Next(Phase::Done);
      break;
    }
    return true;
  }

private:
  enum class Phase { Idle, Settling, Aimed, Pressed, Done };
  static constexpr u32 kGap = 2, kRetry = 30;
  void Next(Phase p) {
    phase_ = p;
    since_ = Frame();
  }
  static bool PageWaits() {
    auto *a = FindWorkOf<AdvPart::CTWork_Adventure>();
    return !a || a->clickWait;
  }
  // One golden a run: a later map (after a load) starts from other screens.
  static bool &Shot() {
    static bool shot = false;
    return shot;
  }
  std::u16string label_;
  std::string golden_;
  u32 settle_;
  Phase phase_ = Phase::Idle;
  u32 since_ = 0;
  Point at_;
  bool left_ = false; // a map has been seen and its scene not yet read
};

} // namespace e2e
