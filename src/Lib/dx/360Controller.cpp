/*
 * Turns pad readings into button words, per-frame edges, auto-repeats and analogue levels, and
 * finally into action bits. The polling thread and Update both sample through Read: the thread
 * accumulates into latched_, levels_ and record_, and Update takes the latch, adds its own reading
 * and derives the edges from the previous held_. lock_ guards that shared data, quitLock_ guards
 * the start, quit and wake-up handshake, and the two are not nested. Held, Pressed, Released and
 * Repeated are read without a lock, so ApplyPadKeyMap belongs on the thread that calls Update,
 * after it.
 */
#include "Lib/dx/360Controller.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/pads/SdlPads.h"
#include "platform/posix/Thread.h"

C360Controller g_360Controller;
C360KeyMap g_360KeyMap;

namespace {
constexpr u16 kDefaultThreshold = 6553;
constexpr u32 kPollMs = 5;
constexpr u32 kElapsedCap = 10000;

// The ten levels in the order of button bits 16..25.
constexpr u32 kLevelOfBit[kPadLevelCount] = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7};

u32 ThreadIdValue() { return static_cast<u32>(std::hash<std::thread::id>{}(std::this_thread::get_id())); }
}  // namespace

// Bits 10 and 11 have no button number, so 0x1000 gives 10 while 0x0400 gives 24, as an empty mask
// does.
u32 PadButtonMaskToIndex(u32 mask) {
  for (u32 i = 0; i < kPadButtonCount; ++i) {
    if (mask & PadButtonIndexToMask(i)) return i;
  }
  return kPadButtonCount;
}

// Rescales the span from t to 32767 onto 0..255. With t = 6553, v = 15291 gives 8738 * 255 / 26214
// = 85, the first level that counts as pressed. t must stay below 32767 or the divisor becomes
// zero.
u8 PadAnalogLevel(i32 v, u32 t) {
  if (v < static_cast<i32>(t)) return 0;
  const u32 level = static_cast<u32>(v - static_cast<i32>(t)) * 255u / (32767u - t);
  return static_cast<u8>(std::min<u32>(level, 255));
}

const u8* SelectIfAtLeast(const u8* p, u8 a, u8 b) { return a >= b ? p : nullptr; }

C360Controller::C360Controller() { SetThresholdsDefault(); }

// A subclass that overrides the thread hooks has to stop polling in its own destructor; by now its
// part is gone and OnThreadEnd would resolve to the base version.
C360Controller::~C360Controller() { StopPolling(); }

u32 C360Controller::LevelsToButtons(const u8 levels[kPadLevelCount], u16 buttons) {
  u32 word = buttons;
  for (u32 k = 0; k < kPadLevelCount; ++k) {
    if (levels[kLevelOfBit[k]] > kPadLevelPressed) word |= 0x10000u << k;
  }
  return word;
}

u32 C360Controller::Read(Analog* record, u8 levels[kPadLevelCount], bool* connected) const {
  XINPUT_STATE s;
  *connected = UxiGetState(userIndex_, &s) == 0;
  // A missing pad reads as all neutral, so its buttons and levels drop out instead of keeping
  // stale values.
  if (!*connected) s = XINPUT_STATE{};
  record->v[0] = s.leftX;
  record->v[1] = s.leftY;
  record->v[2] = s.rightX;
  record->v[3] = s.rightY;
  record->v[4] = static_cast<i16>(s.leftTrigger * 32767 / 255);
  record->v[5] = static_cast<i16>(s.rightTrigger * 32767 / 255);
  // Widened to 32 bits because a stick at -32768 negates to 32768, which does not fit in 16;
  // PadAnalogLevel caps the result at 255.
  const i32 lx = s.leftX, ly = s.leftY, rx = s.rightX, ry = s.rightY;
  const i32 dir[kPadLevelCount] = {-lx, lx, ly, -ly, -rx, rx, ry, -ry, record->v[4], record->v[5]};
  for (u32 i = 0; i < kPadLevelCount; ++i)
    levels[i] = PadAnalogLevel(dir[i], thresholds_[i].load(std::memory_order_relaxed));
  return LevelsToButtons(levels, s.buttons);
}

HRESULT C360Controller::StartPolling() {
  if (thread_.joinable()) return hr::Ok;
  startResult_ = 0;
  {
    std::lock_guard g(quitLock_);
    quit_ = false;
    started_ = false;
  }
  // Cleared before the thread exists, so each run begins with a real read rather than the untimed
  // wait.
  padAbsent_ = false;
  // The start signal lives in the object, which outlives the thread: the
  // thread may still be signalling when this call has seen it and returned.
  const bool made = plat::StartThread(&thread_, [this] {
    TraceLog(LW_HERE, kTraceInfo, u"ワーカースレッドを開始します : ThreadID=0x%x", ThreadIdValue());
    const HRESULT r = OnThreadStart();
    if (r != 0) TraceLog(LW_HERE, kTraceError, u"error");
    // Stored before started_ is raised, so the starter finds the result in place when it wakes.
    startResult_ = r;
    {
      std::lock_guard g(quitLock_);
      started_ = true;
      quitSignal_.notify_all();
    }
    if (r != 0) return;
    PollThreadProc();
  });
  if (!made) {
    const HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  {
    std::unique_lock g(quitLock_);
    // The predicate also covers a thread that signalled before this wait began.
    quitSignal_.wait(g, [this] { return started_; });
  }
  const HRESULT r = startResult_;
  if (r < 0) {
    // Joining makes thread_ non-joinable again, so a later StartPolling can retry.
    thread_.join();
    LogHResultError(LW_HERE, r);
    return r;
  }
  return hr::Ok;
}

void C360Controller::PollThreadProc() {
  for (;;) {
    {
      std::unique_lock g(quitLock_);
      const auto quit = [this] { return quit_; };
      if (padAbsent_) {
        quitSignal_.wait(g, [this] { return quit_ || !padAbsent_; });
        if (quit_) break;
      } else if (quitSignal_.wait_for(g, std::chrono::milliseconds(kPollMs), quit)) {
        break;
      }
    }
    // Taken only after quitLock_ is released, so StopPolling and the wake-up in Update never wait
    // for a pad read.
    std::lock_guard g(lock_);
    Analog record;
    u8 levels[kPadLevelCount];
    bool connected = false;
    latched_ |= Read(&record, levels, &connected);
    // Keeps the peak since the last Update, which then overwrites it with its own reading.
    for (u32 i = 0; i < kPadLevelCount; ++i) levels_[i] = std::max(levels_[i], levels[i]);
    for (u32 i = 0; i < 6; ++i) record_.v[i] = std::max(record_.v[i], record.v[i]);
    if (!connected) padAbsent_ = true;
  }
  OnThreadEnd();
  TraceLog(LW_HERE, kTraceInfo, u"ワーカースレッドを終了します : ThreadID=0x%x", ThreadIdValue());
}

// Must not be called from the polling thread, which would be joining itself.
void C360Controller::StopPolling() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard g(quitLock_);
    quit_ = true;
  }
  quitSignal_.notify_all();
  thread_.join();
}

void C360Controller::Update(u32 elapsedMs, bool discardLatched) {
  const u32 prev = held_;
  Analog record;
  u8 levels[kPadLevelCount];
  bool connected = false;
  const u32 word = Read(&record, levels, &connected);
  if (connected && padAbsent_.exchange(false)) {
    // Taken and let go so that the thread cannot miss the signal between
    // looking at the flag and starting to wait.
    { std::lock_guard g(quitLock_); }
    quitSignal_.notify_all();
  }
  {
    // Levels and record are shared with the polling thread, so they are
    // replaced under the lock too.
    std::lock_guard g(lock_);
    // Taking and clearing the latch under one lock keeps a press from slipping in between and
    // being lost.
    held_ = latched_;
    latched_ = 0;
    std::copy(levels, levels + kPadLevelCount, levels_);
    record_ = record;
  }
  // Keeps a long stall from wrapping the 16-bit counters: with the default delay of 400 a counter
  // reaches at most 399 + 10000.
  elapsedMs = std::min(elapsedMs, kElapsedCap);
  // Drops only what the thread latched; buttons down in this call's own reading still count.
  if (discardLatched) held_ = 0;
  held_ |= word;
  pressed_ = held_ & ~prev;
  released_ = prev & ~held_;
  repeated_ = pressed_;
  for (u32 n = 0; n < kPadButtonCount; ++n) {
    const u32 b = PadButtonIndexToMask(n);
    if ((prev & b) && (held_ & b)) {
      counters_[n] = static_cast<u16>(counters_[n] + elapsedMs);
      // At 16 ms a frame the defaults give the first repeat 25 frames after the press (400 ms),
      // then one every 13 frames (208 ms), since the excess is discarded with the counter.
      const u16 limit = (repeating_ & b) ? interval_ : firstDelay_;
      if (static_cast<i16>(counters_[n]) >= static_cast<i16>(limit)) {
        repeated_ |= b;
        repeating_ |= b;
        counters_[n] = 0;
      }
    } else {
      repeating_ &= ~b;
      counters_[n] = 0;
    }
  }
}

void C360Controller::ResetState() {
  std::lock_guard g(lock_);
  latched_ = held_ = pressed_ = released_ = repeated_ = 0;
  std::fill(levels_, levels_ + kPadLevelCount, 0);
  record_ = Analog{};
  std::fill(counters_, counters_ + kPadButtonCount, 0);
  repeating_ = 0;
}

// Update compares these as signed 16-bit values, so one with the top bit set would be negative; it
// becomes 0, which repeats on every Update.
void C360Controller::SetRepeatTimes(u16 firstDelay, u16 interval) {
  firstDelay_ = (firstDelay & 0x8000) ? 0 : firstDelay;
  interval_ = (interval & 0x8000) ? 0 : interval;
}

HRESULT C360Controller::SetThreshold(u32 index, i32 value) {
  if (index >= kPadLevelCount) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The upper bound keeps the divisor in PadAnalogLevel at 1 or more.
  thresholds_[index].store(static_cast<u16>(std::clamp<i32>(value, 1, 32766)), std::memory_order_relaxed);
  return hr::Ok;
}

void C360Controller::SetThresholdsDefault() {
  for (std::atomic<u16>& t : thresholds_) t.store(kDefaultThreshold, std::memory_order_relaxed);
}

u16 C360Controller::GetThreshold(u32 index) const {
  return index < kPadLevelCount ? thresholds_[index].load(std::memory_order_relaxed) : 0;
}

u8 C360Controller::GetAnalogLevel(u32 button) const {
  if (button == 14) return GetLevel(8);
  if (button == 15) return GetLevel(9);
  if (button >= 16 && button < kPadButtonCount) return GetLevel(button - 16);
  return 0;
}

// Locks a non-recursive mutex, so a thread that holds Lock() must not call this, nor
// GetAnalogLevel or ApplyPadKeyMap, which end up here.
u8 C360Controller::GetLevel(u32 index) const {
  if (index >= kPadLevelCount) return 0;
  std::lock_guard g(lock_);
  return levels_[index];
}

C360Controller::Analog C360Controller::GetAnalog() const {
  std::lock_guard g(lock_);
  return record_;
}

void ApplyPadKeyMap(CInputPlus* input, C360Controller* controller, const C360KeyMap* keyMap) {
  if (!input || !controller || !keyMap) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return;
  }
  // One entry may name several pad buttons: any of them drives the action, but the analogue level
  // comes from the lowest-numbered one. An entry without buttons yields index 24 and level 0.
  for (const auto& [action, pad] : keyMap->Entries()) {
    const u64 held = (pad & controller->Held()) ? action : 0;
    const u64 pressed = (pad & controller->Pressed()) ? action : 0;
    const u64 repeated = (pad & controller->Repeated()) ? action : 0;
    const u64 released = (pad & controller->Released()) ? action : 0;
    auto lo = [](u64 m) { return static_cast<u32>(m); };
    auto hi = [](u64 m) { return static_cast<u32>(m >> 32); };
    input->AddActionBits(lo(held), hi(held), lo(pressed), hi(pressed), lo(repeated), hi(repeated), lo(released),
                         hi(released));
    input->SetAnalogLevel(lo(action), hi(action), controller->GetAnalogLevel(PadButtonMaskToIndex(pad)));
  }
}

bool IsXInputDevice(u32 productId) { return plat::pads::IsGameControllerProduct(productId); }
