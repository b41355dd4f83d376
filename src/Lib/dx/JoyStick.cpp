/*
 * Lists the attached joysticks and turns one of them into key bytes and levels. CDI opens devices
 * through the platform's provider and hands out shared pointers; CJoyStick holds one from Attach,
 * called directly or through Create, until Close. ReadInput takes a polled state as the base and
 * merges the buffered events over it, both by way of AxisToKeys and JoyPovToKeys. Rumble takes two
 * steps: SetVibration stores strengths, UpdateVibration sends them.
 */
#include "Lib/dx/JoyStick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"

using plat::pads::JoyEvent;
using plat::pads::JoyState;
namespace joyhr = plat::pads::joyhr;
namespace joyofs = plat::pads::joyofs;

namespace {
constexpr i32 kRange = 4096;
constexpr i32 kDefaultDeadZone = 819;
}  // namespace

// Answers Ok even without a provider or after a failed enumeration; GetDeviceCount tells whether
// there is a device.
HRESULT CDI::Init(bool xinputTest) {
  Term();
  provider_ = plat::pads::GetJoyProvider();
  if (!provider_) {
    // No joystick layer on this system: an empty list.
    TraceLog(LW_HERE, kTraceInfo, u"joystick : none available");
    return hr::Ok;
  }
  const HRESULT h = Enumerate(xinputTest);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return hr::Ok;
}

HRESULT CDI::Enumerate(bool xinputTest) {
  ReleaseDevices();
  xinputTest_ = xinputTest;
  if (!provider_) return hr::Ok;
  const u32 n = provider_->Count();
  for (u32 i = 0; i < n; ++i) {
    if (count_ == kMaxJoysticks) break;
    const u32 type = provider_->DeviceType(i) & 0xFF;
    if (type != plat::pads::kJoyTypeJoystick && type != plat::pads::kJoyTypeGamepad) break;
    JoyDevicePtr d = provider_->Open(i);
    if (!d) {
      TraceLog(LW_HERE, kTraceError, u"error");
      break;
    }
    const std::u16string inst = d->InstanceName(), product = d->ProductName();
    TraceLog(LW_HERE, kTraceInfo, u"InstName=\"%s\"\nProductName=\"%s\"\nDeviceType=0x%08x", inst.c_str(),
             product.c_str(), d->DeviceType());
    // Records the slot the device is about to take, so it must run before count_ grows. If slots 0
    // and 2 match, GetXInputIndex(1) answers 2.
    if (xinputTest_ && IsXInputDevice(d->ProductId()) && xinputCount_ < kMaxXInputListed)
      xinput_[xinputCount_++] = count_;
    devices_[count_++] = std::move(d);
  }
  return hr::Ok;
}

void CDI::Term() {
  ReleaseDevices();
  provider_ = nullptr;
}

void CDI::ReleaseDevices() {
  for (u32 i = 0; i < count_; ++i) {
    devices_[i]->Unacquire();
    devices_[i].reset();
  }
  count_ = 0;
  xinputCount_ = 0;
}

JoyDevicePtr CDI::GetDevice(u32 i) const {
  if (i >= count_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return devices_[i];
}

i32 CDI::GetXInputIndex(u32 i) const {
  if (i >= xinputCount_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  return static_cast<i32>(xinput_[i]);
}

JoyDevicePtr CDI::GetXInputDevice(u32 i) const {
  if (i >= xinputCount_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return devices_[xinput_[i]];
}

const char16_t* GetVibrationModeName(u32 mode) {
  switch (mode) {
    case 0: return u"None";
    case 1: return u"Constant X";
    case 2: return u"Constant Y";
    default: return u"Unknown";
  }
}

// Scales the travel beyond the dead zone to 1..255. With d = 819, v = 820 gives 1 and v = 4096
// gives 3277 * 254 / 3277 + 1 = 255. A d of 4096 would divide by zero.
u8 JoyAxisLevel(i32 v, i32 d) {
  if (v - d > kRange) return 255;
  return static_cast<u8>((v - d) * 254 / (kRange - d) + 1);
}

CJoyStick::CJoyStick() {
  for (auto& pair : deadZones_) pair[0] = pair[1] = kDefaultDeadZone;
}

bool CJoyStick::Create(plat::pads::JoyProvider* provider, u32 index) {
  JoyDevicePtr d = provider ? provider->Open(index) : nullptr;
  if (!d) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (!Attach(std::move(d), true, false)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

// A null device is refused before Close, so the one already attached stays. With `background` set,
// effect_ stays false and the vibration calls send nothing.
bool CJoyStick::Attach(JoyDevicePtr device, bool owned, bool background) {
  if (!device) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  Close();
  if (!background) {
    const HRESULT h = device->CreateEffect();
    if (h == hr::NotImpl) {
      const std::u16string name = device->InstanceName();
      TraceLog(LW_HERE, kTraceInfo, u"joystick \"%s\" は ConstantForce をサポートしていません。", name.c_str());
    } else if (Failed(h)) {
      LogHResultError(LW_HERE, h);
    }
    effect_ = Succeeded(h);
  }
  device->Acquire();
  device_ = std::move(device);
  owned_ = owned;
  return true;
}

// The effect is stopped and unloaded while the device is still acquired, and only then is the
// device let go.
void CJoyStick::Close() {
  if (device_ && effect_) {
    device_->StopEffect();
    device_->UnloadEffect();
  }
  effect_ = false;
  if (device_) device_->Unacquire();
  device_.reset();
  owned_ = false;
}

// Each round spends a try, even when Acquire itself reports lost input and `call` is skipped. That
// allows at most three Acquire calls and four runs of `call`; another Acquire failure ends the
// loop at once.
template <class Call>
HRESULT CJoyStick::Reacquire(Call call) {
  HRESULT h = call();
  for (u32 tries = 0; h == joyhr::InputLost; ++tries) {
    if (tries == kMaxReacquires) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return h;
    }
    const HRESULT a = device_->Acquire();
    if (a != joyhr::InputLost && Failed(a)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return a;
    }
    if (a == joyhr::InputLost) continue;
    h = call();
  }
  return h;
}

bool CJoyStick::ReadState(JoyState* state) {
  if (!device_ || !state) return false;
  const HRESULT a = device_->Acquire();
  if (Failed(a) && a != joyhr::InputLost) return false;
  const HRESULT p = Reacquire([this] { return device_->Poll(); });
  if (Failed(p)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (Failed(device_->GetState(state))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool CJoyStick::ReadBuffered(JoyEvent* events, u32* count) {
  if (!device_ || !events || !count) return false;
  const u32 wanted = *count;
  const HRESULT h = Reacquire([&] {
    *count = wanted;
    return device_->GetData(events, count);
  });
  return Succeeded(h);
}

// A polled value replaces the level, while an event can only raise it, so a short push between two
// reads still counts. With dead zone 819 and threshold 85, v = 1903 is the first to press the key:
// 1084 * 254 / 3277 + 1 = 85.
void CJoyStick::AxisToKeys(i32 v, u32 axis, u32 pos, u32 neg, u8* keys, u8* levels, bool event) const {
  const i32 d1 = deadZones_[axis][0], d2 = deadZones_[axis][1];
  u32 index;
  u8 level;
  if (v > d1) {
    index = pos;
    level = JoyAxisLevel(v, d1);
  } else if (event ? v < -d2 : v < d2) {
    index = neg;
    const i32 m = std::abs(v), ad = std::abs(d1);
    level = m < ad ? 0 : JoyAxisLevel(m, ad);
  } else {
    return;
  }
  levels[index] = event ? std::max(levels[index], level) : level;
  if (levels[index] >= threshold_) keys[index] |= 0x80;
}

// Angles are hundredths of a degree clockwise from up; a low word of 0xFFFF means centred. Each
// direction spans 135 degrees, so neighbours overlap by 45 and diagonals set two keys: 4500 gives
// up and right, 9000 only right.
void JoyPovToKeys(u32 hat, u32 value, u8* keys) {
  if ((value & 0xFFFF) == 0xFFFF || hat > 3) return;
  const bool up = value < 6750 || value >= 29250;
  const bool right = value >= 2250 && value < 15750;
  const bool down = value >= 11250 && value < 24750;
  const bool left = value >= 20250 && value < 33750;
  if (up) keys[16 + hat] = 0x80;
  if (right) keys[20 + hat] = 0x80;
  if (down) keys[24 + hat] = 0x80;
  if (left) keys[28 + hat] = 0x80;
}

bool CJoyStick::ReadInput(u8 keys[64], u8 levels[64]) {
  if (!device_ || !keys || !levels) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  JoyState s;
  if (!ReadState(&s)) return false;
  std::fill(keys, keys + 32, 0);
  std::copy(s.buttons, s.buttons + 32, keys + 32);
  std::fill(levels, levels + 64, 0);
  const i32 axes[6] = {s.x, s.y, s.z, s.rx, s.ry, s.rz};
  // Axis i owns keys 2i and 2i + 1, but the sliders have their positive keys at 12 and 13 and
  // their negative ones at 14 and 15.
  for (u32 i = 0; i < 6; ++i) AxisToKeys(axes[i], i, 2 * i, 2 * i + 1, keys, levels, false);
  for (u32 k = 0; k < 2; ++k) AxisToKeys(s.slider[k], 6 + k, 12 + k, 14 + k, keys, levels, false);
  for (u32 h = 0; h < 4; ++h) JoyPovToKeys(h, s.pov[h], keys);
  // Drains the queue one event at a time. Keys are set here but not cleared, so a button pressed
  // and released since the last read still shows as down.
  for (;;) {
    JoyEvent e;
    u32 n = 1;
    if (!ReadBuffered(&e, &n)) return false;
    if (n == 0) return true;
    const i32 v = static_cast<i16>(e.data & 0xFFFF);
    if (e.offset <= joyofs::Rz && e.offset % 4 == 0) {
      const u32 i = e.offset / 4;
      AxisToKeys(v, i, 2 * i, 2 * i + 1, keys, levels, true);
    } else if (e.offset == joyofs::Slider0 || e.offset == joyofs::Slider1) {
      const u32 k = (e.offset - joyofs::Slider0) / 4;
      AxisToKeys(v, 6 + k, 12 + k, 14 + k, keys, levels, true);
    } else if (e.offset >= joyofs::Pov0 && e.offset < joyofs::Button0 && e.offset % 4 == 0) {
      JoyPovToKeys((e.offset - joyofs::Pov0) / 4, e.data, keys);
    } else if (e.offset >= joyofs::Button0 && e.offset < joyofs::Button0 + 32) {
      keys[32 + e.offset - joyofs::Button0] |= static_cast<u8>(e.data & 0x80);
    }
  }
}

HRESULT CJoyStick::SetDeadZone(u32 axis, bool first, i32 value) {
  if (axis > 7) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Stays within 1..4095 to keep the divisor in JoyAxisLevel above zero; 5000 becomes 4095.
  deadZones_[axis][first ? 0 : 1] = std::clamp(value, 1, kRange - 1);
  return hr::Ok;
}

HRESULT CJoyStick::SetVibrationMode(u32 mode1, u32 mode2) {
  if (mode1 > 2 || mode2 > 2) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  mode1_ = mode1;
  mode2_ = mode2;
  UpdateVibration();
  return hr::Ok;
}

void CJoyStick::SetVibration(i32 strength1, i32 strength2) {
  strength1_ = std::min(std::abs(strength1), 10000);
  strength2_ = std::min(std::abs(strength2), 10000);
}

void CJoyStick::UpdateVibration() {
  if (!device_ || !effect_) return;
  if (mode1_ == 0 && mode2_ == 0) return;
  i32 x = 0, y = 0;
  if (mode1_ == 1) x = strength1_;
  if (mode1_ == 2) y = strength1_;
  // Strengths on the same axis do not add up, the stronger wins. With the default modes they go to
  // x and y: 6000 and 8000 give magnitude 10000, and twice 10000 (14142) is capped.
  if (mode2_ == 1) x = std::max(x, strength2_);
  if (mode2_ == 2) y = std::max(y, strength2_);
  const u32 magnitude =
      std::min<u32>(static_cast<u32>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y)), 10000);
  const HRESULT h = device_->SetEffect(x, y, magnitude);
  if (Failed(h)) LogHResultError(LW_HERE, h);
}

void CJoyStick::StopVibration() {
  if (device_ && effect_) device_->StopEffect();
}
