#pragma once
// Joysticks: CDI lists the attached game controllers that are not read as
// controller pads, CJoyStick reads one of them into the 64 key bytes and 64
// levels of a pad device of the input state, and drives its constant-force
// effect for rumble.
#include <memory>

#include "Lib/app/InputPlus.h"
#include "platform/pads/Joystick.h"

using JoyDevicePtr = std::shared_ptr<plat::pads::JoyDevice>;

constexpr u32 kMaxJoysticks = 16;
constexpr u32 kMaxXInputListed = 4;
// A re-acquire that keeps answering "input lost" gives up after this many.
constexpr u32 kMaxReacquires = 3;

class CDI {
 public:
  virtual ~CDI() { Term(); }
  HRESULT Init(bool xinputTest);
  HRESULT Enumerate(bool xinputTest);
  void Term();
  void ReleaseDevices();
  bool IsInitialised() const { return provider_ != nullptr; }
  u32 GetDeviceCount() const { return count_; }
  JoyDevicePtr GetDevice(u32 i) const;
  u32 GetXInputCount() const { return xinputCount_; }
  i32 GetXInputIndex(u32 i) const;
  JoyDevicePtr GetXInputDevice(u32 i) const;

 private:
  plat::pads::JoyProvider* provider_ = nullptr;
  JoyDevicePtr devices_[kMaxJoysticks];
  u32 count_ = 0;
  u32 xinput_[kMaxXInputListed] = {};
  u32 xinputCount_ = 0;
  bool xinputTest_ = false;
};

const char16_t* GetVibrationModeName(u32 mode);

// Level 0..255 of an axis value v above dead zone d (range 4096).
u8 JoyAxisLevel(i32 v, i32 d);

class CJoyStick : public IJoyStick {
 public:
  CJoyStick();
  ~CJoyStick() override { Close(); }
  bool Read(u8 keys[64], u8 levels[64]) override { return ReadInput(keys, levels); }

  bool Create(plat::pads::JoyProvider* provider, u32 index);
  bool Attach(JoyDevicePtr device, bool owned, bool background);
  void Close();
  bool ReadState(plat::pads::JoyState* state);
  bool ReadBuffered(plat::pads::JoyEvent* events, u32* count);
  bool ReadInput(u8 keys[64], u8 levels[64]);
  HRESULT SetDeadZone(u32 axis, bool first, i32 value);
  HRESULT SetVibrationMode(u32 mode1, u32 mode2);
  void SetVibration(i32 strength1, i32 strength2);
  void UpdateVibration();
  void StopVibration();

  bool IsOpen() const { return device_ != nullptr; }
  // The device read (null while closed); the settings dialog opens its own
  // reader on the same device.
  const JoyDevicePtr& Device() const { return device_; }
  bool HasEffect() const { return effect_; }
  i32 DeadZone(u32 axis, bool first) const { return axis < 8 ? deadZones_[axis][first ? 0 : 1] : 0; }
  i32 Strength1() const { return strength1_; }
  i32 Strength2() const { return strength2_; }

 private:
  // Re-acquires while `call` answers "input lost", at most kMaxReacquires times.
  template <class Call>
  HRESULT Reacquire(Call call);
  void AxisToKeys(i32 v, u32 axis, u32 pos, u32 neg, u8* keys, u8* levels, bool event) const;

  JoyDevicePtr device_;
  bool effect_ = false;
  i32 deadZones_[8][2];
  u8 threshold_ = 85;
  bool owned_ = false;
  u32 mode1_ = 1, mode2_ = 2;
  i32 strength1_ = 0, strength2_ = 0;
};

// Sets the hat's direction keys (up 16 + hat, right 20, down 24, left 28).
void JoyPovToKeys(u32 hat, u32 value, u8* keys);
