#pragma once
// Joysticks that are not game controllers, in the shape the joystick code
// reads them: a full state of eight axes, four hats and 32 buttons, a buffer
// of the changes since the last read, and one constant-force effect. A
// provider lists the attached devices; it is installed at start-up (the SDL
// one, or a fake in tests).
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace plat::pads {

// Device types as the enumeration filters them.
constexpr u32 kJoyTypeJoystick = 0x14;
constexpr u32 kJoyTypeGamepad = 0x15;
constexpr u32 kJoyTypeOther = 0x13;  // wheels, throttles, guitars, dance pads and the like

// Full state: axes in -4096..4096, hats in hundredths of a degree (centred
// 0xFFFFFFFF), buttons with bit 7 down.
struct JoyState {
  i32 x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
  i32 slider[2] = {};
  u32 pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  u8 buttons[32] = {};
};

// Byte offsets of the state fields, used to name what a buffered change is.
namespace joyofs {
constexpr u32 X = 0, Y = 4, Z = 8, Rx = 12, Ry = 16, Rz = 20, Slider0 = 24, Slider1 = 28;
constexpr u32 Pov0 = 32, Button0 = 48;
}  // namespace joyofs

struct JoyEvent {
  u32 offset = 0;
  u32 data = 0;
  u32 timestamp = 0;
  u32 sequence = 0;
};

constexpr u32 kJoyBufferSize = 32;

namespace joyhr {
constexpr HRESULT InputLost = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT NotAcquired = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT Unplugged = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT BufferOverflow = 1;  // success with lost changes
}  // namespace joyhr

class JoyDevice {
 public:
  virtual ~JoyDevice() = default;
  virtual std::u16string InstanceName() const = 0;
  virtual std::u16string ProductName() const = 0;
  virtual u32 DeviceType() const = 0;
  // Vendor id in the low 16 bits, product id in the high 16 bits.
  virtual u32 ProductId() const = 0;
  virtual HRESULT Acquire() = 0;
  virtual void Unacquire() = 0;
  virtual HRESULT Poll() = 0;
  virtual HRESULT GetState(JoyState* state) = 0;
  // Takes at most *count buffered changes, oldest first; *count = taken.
  virtual HRESULT GetData(JoyEvent* events, u32* count) = 0;
  // The constant-force effect: CreateEffect answers E_NOTIMPL without one.
  virtual HRESULT CreateEffect() = 0;
  // Direction {x, y} (Cartesian) and magnitude 0..10000; starts the effect.
  virtual HRESULT SetEffect(i32 x, i32 y, u32 magnitude) = 0;
  virtual HRESULT StopEffect() = 0;
  virtual void UnloadEffect() = 0;
};

class JoyProvider {
 public:
  virtual ~JoyProvider() = default;
  virtual u32 Count() = 0;
  virtual u32 DeviceType(u32 index) = 0;
  virtual std::shared_ptr<JoyDevice> Open(u32 index) = 0;
};

// Not owned; null removes the provider (no joysticks then).
void SetJoyProvider(JoyProvider* provider);
JoyProvider* GetJoyProvider();

// A scripted joystick for tests. SetState sets what reads see, Push queues a
// buffered change, LoseFor makes the next n acquires (and polls) answer
// "input lost"; every acquire and effect call is recorded.
class FakeJoystick : public JoyDevice {
 public:
  struct EffectCall {
    enum Kind { Create, Set, Stop, Unload } kind;
    i32 x = 0, y = 0;
    u32 magnitude = 0;
  };
  explicit FakeJoystick(std::u16string name = u"fake joystick", u32 type = kJoyTypeJoystick, bool forceFeedback = true);

  void SetState(const JoyState& state);
  void Push(u32 offset, u32 data);
  void LoseFor(u32 acquires);
  void Unplug();
  u32 Acquires() const { return acquires_; }
  const std::vector<EffectCall>& Effects() const { return effects_; }

  std::u16string InstanceName() const override { return name_; }
  std::u16string ProductName() const override { return name_; }
  u32 DeviceType() const override { return type_; }
  u32 ProductId() const override { return 0x0001045Eu; }
  HRESULT Acquire() override;
  void Unacquire() override { acquired_ = false; }
  HRESULT Poll() override;
  HRESULT GetState(JoyState* state) override;
  HRESULT GetData(JoyEvent* events, u32* count) override;
  HRESULT CreateEffect() override;
  HRESULT SetEffect(i32 x, i32 y, u32 magnitude) override;
  HRESULT StopEffect() override;
  void UnloadEffect() override;

 private:
  std::u16string name_;
  u32 type_;
  bool forceFeedback_;
  bool acquired_ = false;
  bool unplugged_ = false;
  u32 lost_ = 0;
  u32 acquires_ = 0;
  u32 sequence_ = 0;
  JoyState state_;
  std::deque<JoyEvent> buffer_;
  bool overflow_ = false;
  std::vector<EffectCall> effects_;
};

class FakeJoyProvider : public JoyProvider {
 public:
  void Add(std::shared_ptr<JoyDevice> device) { devices_.push_back(std::move(device)); }
  u32 Count() override { return static_cast<u32>(devices_.size()); }
  u32 DeviceType(u32 index) override { return index < devices_.size() ? devices_[index]->DeviceType() : 0; }
  std::shared_ptr<JoyDevice> Open(u32 index) override {
    return index < devices_.size() ? devices_[index] : nullptr;
  }

 private:
  std::vector<std::shared_ptr<JoyDevice>> devices_;
};

}  // namespace plat::pads
