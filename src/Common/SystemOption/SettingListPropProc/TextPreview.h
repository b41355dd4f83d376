#pragma once
// The text page's preview of the text speed and the auto wait: a row of
// "■" that types itself out at the speed set, waits as auto mode would at
// the end of a page, and starts again. One step per 16 ms timer tick.
#include <string>

#include "platform/base/Types.h"

constexpr u32 kTextPreviewLength = 37;
constexpr u32 kTextPreviewStepMs = 16;
// The pauses before the row starts and after it was cleared.
constexpr u32 kTextPreviewPauseMs = 30;

struct CTextPreview {
  u32 state = 0;  // 0 pause, 1 typing, 2 auto wait, 3 pause after
  u32 length = kTextPreviewLength;
  u32 speed = 0;     // ms per character
  u32 base = 0;      // auto wait base, ms
  u32 perChar = 0;   // auto wait per character, ms
  u32 shown = 0;     // characters shown
  u32 elapsed = 0;   // ms carried into the next step

  // All zero, length 37.
  void Reset();
  // Characters shown 0, elapsed 0 (after the speed or a wait changed).
  void Restart();
  // Takes the current speed and waits, advances by `ms` plus what was carried;
  // answers whether the number of characters shown changed.
  bool Step(u32 speedMs, u32 baseMs, u32 perCharMs, u32 ms = kTextPreviewStepMs);
  // The row as shown: one "■" per character.
  std::u16string Text() const;
};
