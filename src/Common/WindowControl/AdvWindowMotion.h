#pragma once
// Show and hide motions of the message window. The fade drives the opacity
// of the window's three frames and two texts from 0 to 256 (fade in) or from
// 256 to 0 (fade out) over its duration, and turns the texts' links on at
// the end of a fade in.
#include "platform/base/Types.h"

class CAdvText;
namespace AdvWindow {
class CWindowRender;
}

class IAdvWindowMotionBase {
 public:
  virtual ~IAdvWindowMotionBase() = default;
  // Jumps to the end state.
  virtual HRESULT Finish() = 0;
  virtual bool IsFinished() const = 0;
  virtual HRESULT Update(u32 elapsedMs) = 0;
};

class CAdvWindowMotion_Fade : public IAdvWindowMotionBase {
 public:
  CAdvWindowMotion_Fade() = default;
  ~CAdvWindowMotion_Fade() override = default;

  // direction 1 fade in, 0 fade out; renderers and texts must all be given.
  HRESULT Init(u8 direction, u32 durationMs, AdvWindow::CWindowRender* faceFrame, AdvWindow::CWindowRender* nameFrame,
               AdvWindow::CWindowRender* messageFrame, CAdvText* name, CAdvText* message);
  HRESULT Finish() override;
  bool IsFinished() const override { return running_ == 0; }
  HRESULT Update(u32 elapsedMs) override;

  u8 Direction() const { return direction_; }
  u32 Elapsed() const { return elapsed_; }
  i32 Opacity() const { return opacity_; }

 private:
  void SetOpacity(u32 opacity);
  void SetLinks(bool on);

  u8 direction_ = 1;
  u32 duration_ = 1;
  AdvWindow::CWindowRender* frames_[3] = {};  // face window, name plate, message
  CAdvText* name_ = nullptr;
  CAdvText* message_ = nullptr;
  u32 elapsed_ = 0;
  i32 running_ = 0;
  i32 opacity_ = -1;
};
