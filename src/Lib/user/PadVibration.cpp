/*
 * Merges any number of rumble sources into one signal for one pad. Sources join the manager's set
 * through Add; each Update takes the elapsed time off them, picks the largest live strength per
 * motor and sends it, scaled, to the bound controller or joystick. Binding one kind of device
 * unbinds the other. The manager and an attached source point at each other, so both destructors
 * and Remove undo the link on both sides.
 */
#include "Lib/user/PadVibration.h"

#include <algorithm>

#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"
#include "Lib/dx/JoyStick.h"

// The manager is defined first, so it is destroyed last and g_PadVibration can still remove itself
// from it.
CPadVibManager g_PadVibManager;
CPadVibration g_PadVibration;

namespace {
constexpr i32 kCountDownLimit = 0x10000000;
constexpr HRESULT kHrNotFound = static_cast<HRESULT>(0x80070490u);

// A factor above 1 saturates the speed instead of wrapping it.
u16 Scale(u32 strength, float factor) {
  const double v = static_cast<double>(strength) * factor;
  return v >= 65535.0 ? 65535 : v <= 0 ? 0 : static_cast<u16>(v);
}
// Maps 0..65535 to the joystick's 0..10000: strength 32768 at factor 0.5 gives 2500, and larger
// products stop at 10000.
i32 ScaleToEffect(u32 strength, float factor) {
  const double v = static_cast<double>(strength) * factor * 10000.0 / 65535.0;
  return v <= 0 ? 0 : static_cast<i32>(std::min(v, 10000.0));
}
}  // namespace

CPadVibration::~CPadVibration() {
  if (manager_) manager_->Remove(this);
}

HRESULT CPadVibration::SetMotor(u32 motor, u16 strength, i32 timeMs) {
  if (motor > 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  time_[motor] = timeMs;
  strength_[motor] = timeMs != 0 ? strength : 0;
  return hr::Ok;
}

void CPadVibration::Reset() {
  time_[0] = time_[1] = 0;
  strength_[0] = strength_[1] = 0;
}

HRESULT CPadVibration::Detach() {
  if (!manager_) return hr::False;
  manager_->Remove(this);
  return hr::Ok;
}

u16 CPadVibration::GetStrength(u32 motor) const {
  if (motor > 1) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return strength_[motor];
}

void CPadVibration::CountDown(u32 elapsedMs) {
  // The clamp keeps the unsigned time from turning negative in the cast.
  const i32 step = static_cast<i32>(std::min<u32>(elapsedMs, kCountDownLimit));
  for (u32 m = 0; m < 2; ++m) {
    // Skips idle motors (0) and endless ones (negative). A time of 30 with steps of 16 goes to 14,
    // then to -2, which is stored as 0 so that it doesn't become endless.
    if (time_[m] <= 0) continue;
    time_[m] -= step;
    if (time_[m] <= 0) {
      time_[m] = 0;
      strength_[m] = 0;
    }
  }
}

CPadVibManager::CPadVibManager() : pool_(new CPadVibration[10]) {}

CPadVibManager::~CPadVibManager() {
  ResetAll();
  RemoveAll();
  joystick_ = nullptr;
  controller_ = nullptr;
}

HRESULT CPadVibManager::Add(CPadVibration* v) {
  if (!v) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (v->manager_ && v->manager_ != this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  if (set_.count(v)) return hr::Fail;
  set_.insert(v);
  v->manager_ = this;
  return hr::Ok;
}

HRESULT CPadVibManager::Remove(CPadVibration* v) {
  if (!v) return hr::False;
  if (set_.erase(v) == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNotFound;
  }
  v->manager_ = nullptr;
  return hr::Ok;
}

void CPadVibManager::RemoveAll() {
  // Unlinks directly, because Remove would erase from the set during the loop.
  for (CPadVibration* v : set_) v->manager_ = nullptr;
  set_.clear();
}

void CPadVibManager::ResetAll() {
  for (CPadVibration* v : set_) v->Reset();
}

void CPadVibManager::BindJoystick(CJoyStick* joystick) {
  ResetAll();
  joystick_ = joystick;
  controller_ = nullptr;
  // No time passes here; with the sources reset, an enabled manager sends strength 0 to the new
  // pad.
  Update(0, xinputFactor_, diHighFactor_, diLowFactor_);
}

void CPadVibManager::BindXInput(C360Controller* controller) {
  ResetAll();
  controller_ = controller;
  joystick_ = nullptr;
  Update(0, xinputFactor_, diHighFactor_, diLowFactor_);
}

void CPadVibManager::Enable(bool on) {
  enabled_ = on;
  if (on) {
    Update(0, xinputFactor_, diHighFactor_, diLowFactor_);
  } else if (controller_) {
    // Silence is sent directly, since Update sends nothing while disabled, though it still counts
    // the sources down.
    XINPUT_VIBRATION silent{};
    UxiSetState(controller_->UserIndex(), &silent);
  } else if (joystick_) {
    joystick_->StopVibration();
  }
}

void CPadVibManager::Update(u32 elapsedMs, float xinputFactor, float diHighFactor, float diLowFactor) {
  u16 max0 = 0, max1 = 0;
  for (CPadVibration* v : set_) {
    v->CountDown(elapsedMs);
    if (v->time_[0] != 0) max0 = std::max(max0, v->strength_[0]);
    if (v->time_[1] != 0) max1 = std::max(max1, v->strength_[1]);
  }
  if (enabled_) {
    if (controller_) {
      XINPUT_VIBRATION out{Scale(max0, xinputFactor), Scale(max1, xinputFactor)};
      UxiSetState(controller_->UserIndex(), &out);
    } else if (joystick_) {
      // The joystick takes the high-frequency motor first, the reverse of the XInput structure.
      joystick_->SetVibration(ScaleToEffect(max1, diHighFactor), ScaleToEffect(max0, diLowFactor));
      joystick_->UpdateVibration();
    }
  }
  // Kept for the updates that Enable and the Bind methods make themselves.
  xinputFactor_ = xinputFactor;
  diHighFactor_ = diHighFactor;
  diLowFactor_ = diLowFactor;
}
