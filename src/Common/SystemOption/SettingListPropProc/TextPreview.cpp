/*
 * Steps the preview row through a pause, typing, the auto wait and a second pause, then clears it
 * and begins again.
 */
#include "Common/SystemOption/SettingListPropProc/TextPreview.h"

void CTextPreview::Reset() { *this = CTextPreview(); }

void CTextPreview::Restart() {
  shown = 0;
  elapsed = 0;
}

bool CTextPreview::Step(u32 speedMs, u32 baseMs, u32 perCharMs, u32 ms) {
  speed = speedMs;
  base = baseMs;
  perChar = perCharMs;
  const u32 before = shown;
  u32 t = elapsed + ms;
  switch (state) {
    case 0:
      if (t >= kTextPreviewPauseMs) {
        state = 1;
        t = 0;
      }
      break;
    case 1:
      // With speed 0 the whole row appears in one step.
      while (t >= speed && shown < length) {
        ++shown;
        // At speed 40 with 16 ms steps, t reaches 48 on the third step: one character appears and
        // 8 ms carry over.
        t -= speed;
      }
      if (shown >= length) {
        state = 2;
        t = 0;
      }
      break;
    case 2:
      // With 50 ms per character and a base of 1000, the full row waits 50 * 37 + 1000 = 2850 ms.
      if (t >= perChar * length + base) {
        state = 3;
        t = 0;
      }
      break;
    default:
      if (t >= kTextPreviewPauseMs) {
        shown = 0;
        state = 0;
        t = 0;
      }
      break;
  }
  elapsed = t;
  return shown != before;
}

std::u16string CTextPreview::Text() const { return std::u16string(shown < length ? shown : length, u'■'); }
