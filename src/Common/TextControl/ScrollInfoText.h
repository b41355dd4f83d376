#pragma once
// CScrollInfoText: one line of text that scrolls endlessly along the bottom
// of the screen, left at 100 pixels a second after a half-second pause, two
// copies one loop width apart so that it repeats without a seam; it fades in
// and out on request. It owns its glyph texture.
//
//   info.Create(&graphics);
//   info.SetText(u"...");
//   info.SetState(1);                 // fade in
//   each frame: info.Update(ms); info.Draw(info.Alpha());
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/user/ValueTween.h"

class CScrollInfoText : public virtual CDebugHierarchy {
 public:
  CScrollInfoText() = default;
  ~CScrollInfoText() override { Release(); }

  HRESULT Create(CGraphics* graphics);
  void Release();
  HRESULT SetText(const char16_t* text);
  void Update(u32 elapsedMs);
  HRESULT Draw(u32 alpha);
  // 0 idle, 1 start fading in, 2 fading in, 3 start fading out, 4 fading out.
  HRESULT SetState(u32 state);
  void ShowNow();
  void HideNow();

  u32 State() const { return state_; }
  u16 Alpha() const { return alpha_; }
  bool Shown() const { return shown_; }
  float Offset() const { return offset_; }
  i32 LoopWidth() const { return loopWidth_; }
  i32 StartDelay() const { return delay_; }
  CTextField& Field() { return field_; }

 private:
  CGraphics* graphics_ = nullptr;
  u32 state_ = 0;
  u16 alpha_ = 255;
  bool shown_ = false;
  ValueTween tween_;
  CTextFieldCharTextureBuffer textures_;
  CTextField field_;
  float offset_ = 0;
  i32 loopWidth_ = 0;
  i32 delay_ = 0;
};
