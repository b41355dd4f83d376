/*
 * Runs a timed fade: Init stores the targets, puts them at the start opacity and switches links
 * off, then each Update adds elapsed time and derives the opacity from the total. Finish jumps to
 * the end at once. Init must succeed before Finish, because SetOpacity and SetLinks use the stored
 * pointers unchecked.
 */
#include "Common/WindowControl/AdvWindowMotion.h"

#include "Common/TextControl/AdvText.h"
#include "Common/WindowControl/PolyWindowSet.h"
#include "Lib/app/Trace.h"

HRESULT CAdvWindowMotion_Fade::Init(u8 direction, u32 durationMs, AdvWindow::CWindowRender* faceFrame,
                                    AdvWindow::CWindowRender* nameFrame, AdvWindow::CWindowRender* messageFrame,
                                    CAdvText* name, CAdvText* message) {
  if (!faceFrame || !nameFrame || !messageFrame || !name || !message) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  direction_ = direction;
  // Update divides by the duration, so 0 becomes 1.
  duration_ = durationMs == 0 ? 1 : durationMs;
  frames_[0] = faceFrame, frames_[1] = nameFrame, frames_[2] = messageFrame;
  name_ = name, message_ = message;
  elapsed_ = 0;
  running_ = 1;
  SetOpacity(direction_ ? 0 : 256);
  SetLinks(false);
  return hr::Ok;
}

void CAdvWindowMotion_Fade::SetOpacity(u32 opacity) {
  opacity_ = static_cast<i32>(opacity);
  for (AdvWindow::CWindowRender* f : frames_) f->SetAlpha(opacity);
  name_->SetAlpha(opacity);
  message_->SetAlpha(opacity);
}

void CAdvWindowMotion_Fade::SetLinks(bool on) {
  name_->SetLinkEnable(on);
  message_->SetLinkEnable(on);
}

HRESULT CAdvWindowMotion_Fade::Update(u32 elapsedMs) {
  if (!running_) return hr::Ok;
  elapsed_ += elapsedMs;
  if (elapsed_ >= duration_) {
    elapsed_ = duration_;
    running_ = 0;
    SetLinks(direction_ != 0);
  }
  // The 64-bit product cannot overflow. With duration 500 and elapsed 125, rise is 64: a fade in
  // shows 64, a fade out 192.
  const u32 rise = static_cast<u32>(static_cast<u64>(elapsed_) * 256 / duration_);
  SetOpacity(direction_ ? rise : 256 - rise);
  return hr::Ok;
}

HRESULT CAdvWindowMotion_Fade::Finish() {
  if (direction_) {
    SetOpacity(256);
    SetLinks(true);
  } else {
    SetOpacity(0);
  }
  running_ = 0;
  return hr::Ok;
}
