/*
 * Scrolls one line of text leftwards in an endless loop near the bottom of the screen and keeps a
 * fade value. SetText measures the line and sets the loop width, Update advances the fade and the
 * offset, and Draw places two copies one loop width apart. Create must succeed before text is set
 * or drawn.
 */
#include "Common/TextControl/ScrollInfoText.h"

#include <cmath>

#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/Trace.h"

namespace {

// One 1024-pixel atlas page holds a line of a few hundred glyphs with their
// outlines and shadows.
constexpr u32 kTextureSize = 1024;
constexpr i32 kLineY = 692;
constexpr i32 kScreenWidth = 1280;
constexpr i32 kLoopGap = 200;
constexpr i32 kStartDelayMs = 500;
constexpr float kPixelsPerSecond = 100.0f;
constexpr u32 kFadeMs = 300;

}  // namespace

HRESULT CScrollInfoText::Create(CGraphics* graphics) {
  Release();
  graphics_ = graphics;
  const u32 sizes[1] = {kTextureSize};
  HRESULT h = textures_.Create(graphics, 1, sizes);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (Failed(h = field_.Initialize(graphics, nullptr, nullptr, 0))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (Failed(h = textures_.Attach(&field_))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

void CScrollInfoText::Release() {
  alpha_ = 255;
  textures_.DestroyTextures();
  field_.Finalize();
  offset_ = 0;
  loopWidth_ = delay_ = 0;
  state_ = 0;
}

HRESULT CScrollInfoText::SetText(const char16_t* text) {
  if (!text) {
    field_.Clear();
    return hr::Ok;
  }
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.text = text;
  t.faceId = 0;
  t.size = 20;
  t.charFlags = 56;
  HRESULT h = field_.SetText(&t);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  field_.SetPosition(0, kLineY);
  field_.SetSize(25600, 720);
  field_.SetLetterSpacing(-2);
  Rect r;
  if (Failed(h = field_.GetLayoutRect(&r, false))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  offset_ = 0;
  // Text 600 wide gives 800 with the gap, raised to 1280; text 2000 wide gives 2200. At no less
  // than the screen width, two copies always suffice.
  loopWidth_ = std::max(r.right - r.left + kLoopGap, kScreenWidth);
  delay_ = kStartDelayMs;
  return hr::Ok;
}

void CScrollInfoText::Update(u32 elapsedMs) {
  // States 1 and 3 start a fade in or out and move on to 2 or 4, which follow the tween until it
  // stops and then return to 0.
  switch (state_) {
    case 1:
      tween_.StartMsU(kFadeMs, 0.0f, 255.0f, 0);
      alpha_ = 0;
      state_ = 2;
      break;
    case 2:
      if (tween_.IsRunning()) {
        alpha_ = static_cast<u16>(tween_.GetValue());
      } else {
        alpha_ = 255;
        state_ = 0;
      }
      break;
    case 3:
      tween_.StartMsU(kFadeMs, 255.0f, 0.0f, 0);
      alpha_ = 255;
      state_ = 4;
      break;
    case 4:
      if (tween_.IsRunning()) {
        alpha_ = static_cast<u16>(tween_.GetValue());
      } else {
        shown_ = false;
        alpha_ = 0;
        state_ = 0;
      }
      break;
    default:
      break;
  }
  tween_.StepMs(elapsedMs);
  if (loopWidth_ != 0) {
    delay_ -= static_cast<i32>(elapsedMs);
    if (delay_ <= 0) {
      // Held at 0, the delay applies once per SetText and not at each wrap. A 16 ms step moves the
      // text 1.6 pixels, and fmod brings the offset back below the loop width just where the
      // second copy has taken the first one's place.
      delay_ = 0;
      offset_ = std::fmod(offset_ + static_cast<float>(elapsedMs) / 1000.0f * kPixelsPerSecond,
                          static_cast<float>(loopWidth_));
    }
  }
}

HRESULT CScrollInfoText::Draw(u32 alpha) {
  if (!graphics_) return hr::Ok;
  plat::gfx::Device* d = graphics_->GetDevice();
  graphics_->RestoreDefaultStates();
  plat::gfx::Viewport vp;
  vp.x = 0;
  vp.y = 688;
  vp.width = kScreenWidth;
  vp.height = 32;
  // The viewport confines the text to rows 688 to 719; the full one is restored below even if
  // drawing fails.
  d->SetViewport(vp);
  // Both copies use the same whole-pixel offset, so their distance stays exact.
  const i32 offset = static_cast<i32>(offset_);
  field_.SetPosition(-offset, kLineY);
  HRESULT h = field_.Draw(alpha);
  if (Succeeded(h)) {
    field_.SetPosition(loopWidth_ - offset, kLineY);
    h = field_.Draw(alpha);
  }
  graphics_->SetFullViewport();
  graphics_->RestoreDefaultStates();
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CScrollInfoText::SetState(u32 state) {
  if (state > 4) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  state_ = state;
  return hr::Ok;
}

void CScrollInfoText::ShowNow() {
  alpha_ = 255;
  // State 0 drops a fade in progress, which would otherwise overwrite alpha_ at the next Update.
  state_ = 0;
  shown_ = true;
}

void CScrollInfoText::HideNow() {
  alpha_ = 0;
  state_ = 0;
}
