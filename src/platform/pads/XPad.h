#pragma once
// The game-controller pad as the controller code reads it: a button word, two
// triggers and two sticks (y grows upwards), and two rumble motors. A source is
// installed once at start-up (the SDL one, or a fake in tests); without one
// every read is an all-zero pad and rumble goes nowhere.
#include <mutex>
#include <vector>

#include "platform/base/Types.h"

namespace plat::pads {

// Button bits of the pad word.
namespace xbutton {
constexpr u16 DpadUp = 0x0001, DpadDown = 0x0002, DpadLeft = 0x0004, DpadRight = 0x0008;
constexpr u16 Start = 0x0010, Back = 0x0020, LeftThumb = 0x0040, RightThumb = 0x0080;
constexpr u16 LeftShoulder = 0x0100, RightShoulder = 0x0200;
constexpr u16 A = 0x1000, B = 0x2000, X = 0x4000, Y = 0x8000;
}  // namespace xbutton

struct XPadState {
  u32 packet = 0;
  u16 buttons = 0;
  u8 leftTrigger = 0, rightTrigger = 0;
  i16 leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};

struct XPadVibration {
  u16 leftSpeed = 0;   // low-frequency motor
  u16 rightSpeed = 0;  // high-frequency motor
};

// Results: 0 with the state filled; anything else means "no pad there".
class XPadSource {
 public:
  virtual ~XPadSource() = default;
  virtual u32 GetState(u32 index, XPadState* state) = 0;
  virtual u32 SetState(u32 index, const XPadVibration* vibration) = 0;
};

// Not owned; null removes the source.
void SetXPadSource(XPadSource* source);
XPadSource* GetXPadSource();

// The not-connected answer of a source.
constexpr u32 kXPadNotConnected = 1167;

// A scripted pad for tests. Held() sets what every read sees; Tap() adds
// buttons seen by the next read only (a press shorter than a poll period).
// Every SetState call is recorded.
class FakeXPad : public XPadSource {
 public:
  void SetConnected(bool on);
  void Hold(u16 buttons);
  void Tap(u16 buttons);
  void SetSticks(i16 lx, i16 ly, i16 rx, i16 ry);
  void SetTriggers(u8 left, u8 right);
  std::vector<XPadVibration> Rumbles() const;
  u32 Reads() const;

  u32 GetState(u32 index, XPadState* state) override;
  u32 SetState(u32 index, const XPadVibration* vibration) override;

 private:
  mutable std::mutex lock_;
  bool connected_ = true;
  XPadState state_;
  u16 tapped_ = 0;
  u32 reads_ = 0;
  std::vector<XPadVibration> rumbles_;
};

}  // namespace plat::pads
