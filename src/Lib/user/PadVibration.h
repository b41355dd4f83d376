#pragma once
// Rumble requests of the whole program. Each CPadVibration is one source with
// two motors (0 the low-frequency left motor, 1 the high-frequency right
// motor), a strength and a remaining time each; the manager counts them down
// every frame and sends the largest strength per motor to the bound pad.
#include <memory>
#include <set>

#include "platform/base/Types.h"

class C360Controller;
class CJoyStick;
class CPadVibManager;

class CPadVibration {
 public:
  CPadVibration() = default;
  virtual ~CPadVibration();
  CPadVibration(const CPadVibration&) = delete;
  CPadVibration& operator=(const CPadVibration&) = delete;

  // A negative time never runs out; time 0 stores strength 0.
  HRESULT SetMotor(u32 motor, u16 strength, i32 timeMs);
  void Reset();
  HRESULT Detach();
  u16 GetStrength(u32 motor) const;
  i32 GetTime(u32 motor) const { return motor < 2 ? time_[motor] : 0; }
  bool IsAttached() const { return manager_ != nullptr; }
  void CountDown(u32 elapsedMs);

 private:
  friend class CPadVibManager;
  CPadVibManager* manager_ = nullptr;
  i32 time_[2] = {};
  u16 strength_[2] = {};
};

class CPadVibManager {
 public:
  CPadVibManager();
  virtual ~CPadVibManager();
  CPadVibManager(const CPadVibManager&) = delete;
  CPadVibManager& operator=(const CPadVibManager&) = delete;

  HRESULT Add(CPadVibration* vibration);
  HRESULT Remove(CPadVibration* vibration);
  void RemoveAll();
  void ResetAll();
  void BindJoystick(CJoyStick* joystick);
  void BindXInput(C360Controller* controller);
  void Enable(bool on);
  bool IsEnabled() const { return enabled_; }
  // Factors are the settings' strengths in percent divided by 100.
  void Update(u32 elapsedMs, float xinputFactor, float diHighFactor, float diLowFactor);
  size_t Count() const { return set_.size(); }

 private:
  CJoyStick* joystick_ = nullptr;
  C360Controller* controller_ = nullptr;
  std::set<CPadVibration*> set_;
  std::unique_ptr<CPadVibration[]> pool_;
  float xinputFactor_ = 0, diHighFactor_ = 0, diLowFactor_ = 0;
  bool enabled_ = false;
};

extern CPadVibManager g_PadVibManager;
extern CPadVibration g_PadVibration;
