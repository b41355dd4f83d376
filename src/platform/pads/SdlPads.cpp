/*
 * Feeds SDL devices into the pad and joystick interfaces. InstallSdlPads creates one pad source
 * and one joystick provider, and EventWatch passes SDL's events to both through two globals that
 * exist from installation to removal. The pad source keeps a single game controller open, polls
 * its present state and adds presses latched from events. The provider opens the remaining
 * joysticks, each of which queues its own changes. Without LW_HAVE_SDL2, installation reports
 * false and the other functions have no effect.
 */
#include "platform/pads/SdlPads.h"

#include <cstdlib>

#include "platform/base/CaughtFailure.h"
#include "platform/pads/Joystick.h"
#include "platform/pads/XPad.h"
#include "platform/sdl/SdlInit.h"

#ifdef LW_HAVE_SDL2
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace plat::pads {
namespace {

// Rumble is sent with a duration and refreshed before it runs out, so that it
// stops by itself when the game stops asking.
constexpr u32 kRumbleMs = 1000;
// Half of kRumbleMs, so a caller that keeps repeating its request has it renewed well before the
// motors stop.
constexpr u32 kRumbleRefreshMs = 500;

// Buttons without a bit in the pad word give 0, so the answer can be ORed in for any SDL button
// number.
u16 ControllerButtonBit(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return xbutton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return xbutton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return xbutton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return xbutton::DpadRight;
    case SDL_CONTROLLER_BUTTON_START: return xbutton::Start;
    case SDL_CONTROLLER_BUTTON_BACK: return xbutton::Back;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return xbutton::LeftThumb;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return xbutton::RightThumb;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return xbutton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return xbutton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_A: return xbutton::A;
    case SDL_CONTROLLER_BUTTON_B: return xbutton::B;
    case SDL_CONTROLLER_BUTTON_X: return xbutton::X;
    case SDL_CONTROLLER_BUTTON_Y: return xbutton::Y;
    default: return 0;
  }
}

// SDL's y grows downwards, the pad's upwards.
i16 FlipY(i16 v) { return v == -32768 ? 32767 : static_cast<i16>(-v); }

class SdlXPad : public XPadSource {
 public:
  // Answers for index 0 while a controller is open; otherwise *state stays untouched. The joystick
  // lock is held through the whole read, and the single exit releases it.
  u32 GetState(u32 index, XPadState* state) override {
    SDL_LockJoysticks();
    u32 result = kXPadNotConnected;
    if (index == 0 && controller_) {
      XPadState s;
      for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        if (SDL_GameControllerGetButton(controller_, static_cast<SDL_GameControllerButton>(b)))
          s.buttons |= ControllerButtonBit(b);
      }
      // A press and release between two reads is gone from the polled buttons but still in
      // latched_. Clearing it here makes it show in one read; a button still held comes from the
      // poll again.
      s.buttons |= latched_;
      latched_ = 0;
      auto axis = [this](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller_, a); };
      s.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
      s.leftY = FlipY(axis(SDL_CONTROLLER_AXIS_LEFTY));
      s.rightX = axis(SDL_CONTROLLER_AXIS_RIGHTX);
      s.rightY = FlipY(axis(SDL_CONTROLLER_AXIS_RIGHTY));
      // The integer scaling rounds down: 32767 gives 255 and 16384 gives 127. Negative values are
      // clamped to 0 so that they cannot wrap in the u8.
      auto trigger = [&](SDL_GameControllerAxis a) {
        return static_cast<u8>(std::clamp<int>(axis(a), 0, 32767) * 255 / 32767);
      };
      s.leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
      s.rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
      s.packet = ++packet_;
      *state = s;
      result = 0;
    }
    SDL_UnlockJoysticks();
    return result;
  }

  u32 SetState(u32 index, const XPadVibration* v) override {
    SDL_LockJoysticks();
    u32 result = kXPadNotConnected;
    if (index == 0 && controller_) {
      const u32 now = SDL_GetTicks();
      const bool changed = v->leftSpeed != last_.leftSpeed || v->rightSpeed != last_.rightSpeed;
      const bool silent = v->leftSpeed == 0 && v->rightSpeed == 0;
      // A changed request goes out at once, an unchanged one when 500 ms have passed since the
      // last send. Silence is sent once, with duration 0, and not repeated. The unsigned
      // subtraction stays right when the tick counter wraps.
      if (changed || (!silent && now - lastSend_ >= kRumbleRefreshMs)) {
        SDL_GameControllerRumble(controller_, v->leftSpeed, v->rightSpeed, silent ? 0 : kRumbleMs);
        last_ = *v;
        lastSend_ = now;
      }
      result = 0;
    }
    SDL_UnlockJoysticks();
    return result;
  }

  // Main thread, from the event watch and at installation.
  void OnEvent(const SDL_Event& e) {
    switch (e.type) {
      case SDL_CONTROLLERBUTTONDOWN:
        if (controller_ && e.cbutton.which == SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)))
          latched_ |= ControllerButtonBit(e.cbutton.button);
        break;
      // For an added device, which is a device index and not an instance id, so it is not
      // compared; OpenFirst scans the list instead.
      case SDL_CONTROLLERDEVICEADDED:
        if (!controller_) OpenFirst();
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (controller_ && e.cdevice.which == SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_))) {
          SDL_GameControllerClose(controller_);
          controller_ = nullptr;
          // controller_ must be null by now, or the loop in OpenFirst would not run and the closed
          // pointer would stay in use.
          OpenFirst();
        }
        break;
      default: break;
    }
  }

  // A failed open leaves controller_ null and the loop tries the next device. Latched presses and
  // the last rumble belong to the previous controller; with last_ at zero, a first non-zero
  // request counts as changed and is sent at once.
  void OpenFirst() {
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) {
      if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    }
    latched_ = 0;
    last_ = {};
  }

  void Close() {
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
  }

 private:
  SDL_GameController* controller_ = nullptr;
  u16 latched_ = 0;
  u32 packet_ = 0;
  XPadVibration last_;
  u32 lastSend_ = 0;
};

// Hundredths of a degree of an SDL hat position.
u32 HatToPov(u8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

// Full right is exactly 4096, -32768 truncates to -4096, and 16384 gives 2048.
i32 ScaleAxis(i16 v) { return std::clamp<i32>(v * 4096 / 32767, -4096, 4096); }

class SdlJoystick : public JoyDevice {
 public:
  explicit SdlJoystick(SDL_Joystick* joy) : joy_(joy) {
    const char* n = SDL_JoystickName(joy);
    for (const char* p = n ? n : ""; *p; ++p) name_.push_back(static_cast<unsigned char>(*p));
    id_ = SDL_JoystickInstanceID(joy);
  }
  ~SdlJoystick() override {
    // The haptic device was opened from joy_, so it has to be closed before the joystick is.
    UnloadEffect();
    SDL_JoystickClose(joy_);
  }
  std::u16string InstanceName() const override { return name_; }
  std::u16string ProductName() const override { return name_; }
  u32 DeviceType() const override { return TypeOf(SDL_JoystickGetType(joy_)); }
  u32 ProductId() const override {
    return static_cast<u32>(SDL_JoystickGetProduct(joy_)) << 16 | SDL_JoystickGetVendor(joy_);
  }
  // A removed device answers "not acquired", never "input lost", so the
  // caller's re-acquire loop has nothing to wait for.
  HRESULT Acquire() override { return SDL_JoystickGetAttached(joy_) ? hr::Ok : joyhr::NotAcquired; }
  void Unacquire() override {}
  HRESULT Poll() override { return Acquire(); }
  HRESULT GetState(JoyState* s) override {
    if (!SDL_JoystickGetAttached(joy_)) return joyhr::NotAcquired;
    *s = JoyState{};
    // The order must match the offsets OnEvent reports: axis 6 is slider[0] here and offset 24
    // there. Axes, hats and buttons the device lacks keep the defaults set above, so a missing hat
    // reads as centred.
    i32* axes[8] = {&s->x, &s->y, &s->z, &s->rx, &s->ry, &s->rz, &s->slider[0], &s->slider[1]};
    const int na = std::min(SDL_JoystickNumAxes(joy_), 8);
    for (int i = 0; i < na; ++i) *axes[i] = ScaleAxis(SDL_JoystickGetAxis(joy_, i));
    const int nh = std::min(SDL_JoystickNumHats(joy_), 4);
    for (int i = 0; i < nh; ++i) s->pov[i] = HatToPov(SDL_JoystickGetHat(joy_, i));
    const int nb = std::min(SDL_JoystickNumButtons(joy_), 32);
    for (int i = 0; i < nb; ++i) s->buttons[i] = SDL_JoystickGetButton(joy_, i) ? 0x80 : 0;
    return hr::Ok;
  }
  // Changes already queued are handed over even when the device is gone; the result tells whether
  // it is attached, not whether anything was taken.
  HRESULT GetData(JoyEvent* events, u32* count) override {
    u32 n = 0;
    while (n < *count && !buffer_.empty()) {
      events[n++] = buffer_.front();
      buffer_.pop_front();
    }
    *count = n;
    return SDL_JoystickGetAttached(joy_) ? hr::Ok : joyhr::NotAcquired;
  }
  // Prefers a real constant-force effect, uploaded at level 0 and run later by SetEffect. If the
  // haptic device, that effect type or the upload fails, the haptic device is closed and plain
  // rumble takes its place; NotImpl means neither is available.
  HRESULT CreateEffect() override {
    haptic_ = SDL_HapticOpenFromJoystick(joy_);
    if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_CONSTANT)) {
      SDL_HapticEffect e{};
      e.type = SDL_HAPTIC_CONSTANT;
      e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
      e.constant.length = SDL_HAPTIC_INFINITY;
      effect_ = SDL_HapticNewEffect(haptic_, &e);
      if (effect_ >= 0) return hr::Ok;
    }
    if (haptic_) SDL_HapticClose(haptic_);
    haptic_ = nullptr;
    if (SDL_JoystickHasRumble(joy_)) {
      rumble_ = true;
      return hr::Ok;
    }
    return hr::NotImpl;
  }
  HRESULT SetEffect(i32 x, i32 y, u32 magnitude) override {
    if (haptic_ && effect_ >= 0) {
      SDL_HapticEffect e{};
      e.type = SDL_HAPTIC_CONSTANT;
      e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
      e.constant.direction.dir[0] = x;
      e.constant.direction.dir[1] = y;
      e.constant.length = SDL_HAPTIC_INFINITY;
      e.constant.level = static_cast<Sint16>(std::min<u32>(magnitude, 10000) * 32767 / 10000);
      if (SDL_HapticUpdateEffect(haptic_, effect_, &e) != 0) return hr::Fail;
      return SDL_HapticRunEffect(haptic_, effect_, 1) == 0 ? hr::Ok : hr::Fail;
    }
    if (rumble_) {
      // Without a constant force, the magnitude is shared between the motors
      // by the direction: y to the low-frequency motor, x to the high one.
      const double ax = std::abs(x), ay = std::abs(y), sum = ax + ay;
      const double m = std::min<u32>(magnitude, 10000) * 65535.0 / 10000.0;
      // With x 3000, y 1000 and magnitude 10000, low is 16383 and high is 49151. A zero direction
      // has no shares to split, so both motors get 0 instead of a division by zero.
      const u16 low = sum > 0 ? static_cast<u16>(m * ay / sum) : 0;
      const u16 high = sum > 0 ? static_cast<u16>(m * ax / sum) : 0;
      return SDL_JoystickRumble(joy_, low, high, kRumbleMs) == 0 ? hr::Ok : hr::Fail;
    }
    return hr::NotImpl;
  }
  HRESULT StopEffect() override {
    if (haptic_ && effect_ >= 0) SDL_HapticStopEffect(haptic_, effect_);
    if (rumble_) SDL_JoystickRumble(joy_, 0, 0, 0);
    return hr::Ok;
  }
  // The effect goes before the haptic device that holds it. The reset fields make a second call do
  // nothing, and SetEffect answers NotImpl until CreateEffect succeeds again.
  void UnloadEffect() override {
    if (haptic_) {
      if (effect_ >= 0) SDL_HapticDestroyEffect(haptic_, effect_);
      SDL_HapticClose(haptic_);
    }
    haptic_ = nullptr;
    effect_ = -1;
    rumble_ = false;
  }

  // Turns an SDL event into a buffered change. The provider passes on events of all devices, hence
  // the id checks. Controls beyond the ranges of JoyState are dropped, since their offsets would
  // run into the next group: axis 8 would give 32, which is hat 0.
  void OnEvent(const SDL_Event& e) {
    JoyEvent ev;
    ev.timestamp = e.common.timestamp;
    switch (e.type) {
      case SDL_JOYAXISMOTION:
        if (e.jaxis.which != id_ || e.jaxis.axis >= 8) return;
        ev.offset = e.jaxis.axis * 4u;
        // The signed position travels as its low 16 bits: -4096 becomes 0xF000.
        ev.data = static_cast<u32>(ScaleAxis(e.jaxis.value)) & 0xFFFFu;
        break;
      case SDL_JOYHATMOTION:
        if (e.jhat.which != id_ || e.jhat.hat >= 4) return;
        ev.offset = joyofs::Pov0 + e.jhat.hat * 4u;
        ev.data = HatToPov(e.jhat.value);
        break;
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        if (e.jbutton.which != id_ || e.jbutton.button >= 32) return;
        ev.offset = joyofs::Button0 + e.jbutton.button;
        ev.data = e.jbutton.state == SDL_PRESSED ? 0x80 : 0;
        break;
      default: return;
    }
    // A full buffer gives up its oldest change; the numbering goes on, so the loss shows as a gap
    // in the sequence.
    if (buffer_.size() == kJoyBufferSize) buffer_.pop_front();
    ev.sequence = ++sequence_;
    buffer_.push_back(ev);
  }

  static u32 TypeOf(SDL_JoystickType t) {
    switch (t) {
      case SDL_JOYSTICK_TYPE_WHEEL:
      case SDL_JOYSTICK_TYPE_THROTTLE:
      case SDL_JOYSTICK_TYPE_GUITAR:
      case SDL_JOYSTICK_TYPE_DRUM_KIT:
      case SDL_JOYSTICK_TYPE_DANCE_PAD: return kJoyTypeOther;
      case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return kJoyTypeGamepad;
      default: return kJoyTypeJoystick;
    }
  }

 private:
  SDL_Joystick* joy_;
  SDL_JoystickID id_ = -1;
  std::u16string name_;
  SDL_Haptic* haptic_ = nullptr;
  int effect_ = -1;
  bool rumble_ = false;
  u32 sequence_ = 0;
  std::deque<JoyEvent> buffer_;
};

class SdlJoyProvider : public JoyProvider {
 public:
  // Joysticks that SDL does not take as game controllers.
  u32 Count() override { return static_cast<u32>(Indices().size()); }
  // The index counts entries of Indices(), not SDL's own device numbers. That list is rebuilt on
  // each call, so an index holds only until devices come or go.
  u32 DeviceType(u32 index) override {
    const auto list = Indices();
    return index < list.size() ? SdlJoystick::TypeOf(SDL_JoystickGetDeviceType(list[index])) : 0;
  }
  std::shared_ptr<JoyDevice> Open(u32 index) override {
    const auto list = Indices();
    if (index >= list.size()) return nullptr;
    SDL_Joystick* j = SDL_JoystickOpen(list[index]);
    if (!j) return nullptr;
    auto d = std::make_shared<SdlJoystick>(j);
    // Held weakly, so the provider does not keep a device open; OnEvent erases the entry once the
    // device has been released.
    open_.emplace(SDL_JoystickInstanceID(j), d);
    return d;
  }
  void OnEvent(const SDL_Event& e) {
    for (auto it = open_.begin(); it != open_.end();) {
      if (auto d = it->second.lock()) {
        d->OnEvent(e);
        ++it;
      } else {
        it = open_.erase(it);
      }
    }
  }

 private:
  static std::vector<int> Indices() {
    std::vector<int> list;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (!SDL_IsGameController(i)) list.push_back(i);
    }
    return list;
  }
  // A device may be open more than once (the settings dialog opens its own).
  std::multimap<SDL_JoystickID, std::weak_ptr<SdlJoystick>> open_;
};

SdlXPad* g_xpad = nullptr;
SdlJoyProvider* g_joys = nullptr;

int EventWatch(void*, SDL_Event* e) {
  // Called from inside SDL: nothing thrown may pass through it.
  try {
    if (g_xpad) g_xpad->OnEvent(*e);
    if (g_joys) g_joys->OnEvent(*e);
  } catch (...) {
    PLAT_REPORT_CAUGHT();
  }
  return 1;
}

}  // namespace

bool InstallSdlPads() {
  if (g_xpad) return true;
  const char* headless = std::getenv("LANTERNWAKE_HEADLESS");
  // Unset, empty or starting with 0 means not headless: "1" stops here, "0" goes on.
  if (headless && *headless && *headless != '0') return false;
  // A failure with haptics is retried without them, so that missing haptic support does not cost
  // the pads.
  if (!sdl::InitSubsystems(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC) &&
      !sdl::InitSubsystems(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK))
    return false;
  // The program's pumps update the pads from now on, and look for new ones
  // less often than SDL's own would.
  sdl::TakeOverPadUpdates(true);
  g_xpad = new SdlXPad;
  g_joys = new SdlJoyProvider;
  // Picks up a controller attached before the watch starts. The sources are published last, when
  // both objects are ready for use.
  g_xpad->OpenFirst();
  SDL_AddEventWatch(&EventWatch, nullptr);
  SetXPadSource(g_xpad);
  SetJoyProvider(g_joys);
  return true;
}

void UninstallSdlPads() {
  if (!g_xpad) return;
  // The watch goes first, so that no event reaches the deleted objects. A source is cleared only
  // if it is still the one installed here, as another may have replaced it. The controller has to
  // be closed before its subsystem ends.
  SDL_DelEventWatch(&EventWatch, nullptr);
  if (GetXPadSource() == g_xpad) SetXPadSource(nullptr);
  if (GetJoyProvider() == g_joys) SetJoyProvider(nullptr);
  g_xpad->Close();
  delete g_xpad;
  delete g_joys;
  g_xpad = nullptr;
  g_joys = nullptr;
  sdl::TakeOverPadUpdates(false);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
}

bool IsGameControllerProduct(u32 productId) {
  if (!g_xpad) return false;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // Packed in the same way as SdlJoystick::ProductId, so the two ids compare directly.
    const u32 id = static_cast<u32>(SDL_JoystickGetDeviceProduct(i)) << 16 | SDL_JoystickGetDeviceVendor(i);
    if (SDL_IsGameController(i) && id == productId) return true;
  }
  return false;
}

}  // namespace plat::pads

#else

namespace plat::pads {
bool InstallSdlPads() { return false; }
void UninstallSdlPads() {}
bool IsGameControllerProduct(u32) { return false; }
}  // namespace plat::pads

#endif
