#pragma once
// The game-controller pad as 24 button bits with held, pressed, released and
// auto-repeat states, ten analogue levels, and the key map that turns them
// into action bits of the input state. A polling thread reads the pad every
// 5 ms and latches every button it sees pressed, so a press shorter than a
// frame reaches the next Update. While no pad is there the thread waits
// instead of waking the program 200 times a second for nothing: the frame's
// own read, which finds a pad the moment one is attached, sets it going again.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "Lib/dx/Uxi.h"
#include "platform/base/Types.h"

class CInputPlus;

constexpr u32 kPadButtonCount = 24;
constexpr u32 kPadLevelCount = 10;
// A level above this counts as a pressed direction.
constexpr u8 kPadLevelPressed = 84;

// Button bit of a pad button number (0 outside 0..23) and the number of the
// lowest button in a word (24 when none).
constexpr u32 PadButtonIndexToMask(u32 index) {
  return index >= kPadButtonCount ? 0 : index < 10 ? 1u << index : 0x1000u << (index - 10);
}
u32 PadButtonMaskToIndex(u32 mask);
// Level 0..255 of one axis direction (v already negated for a negative
// direction) above threshold t.
u8 PadAnalogLevel(i32 v, u32 t);
const u8* SelectIfAtLeast(const u8* p, u8 a, u8 b);

class C360Controller {
 public:
  // Analogue record: left X, left Y, right X, right Y, left trigger, right
  // trigger (triggers scaled to 0..32767).
  struct Analog {
    i16 v[6] = {};
  };

  C360Controller();
  virtual ~C360Controller();
  C360Controller(const C360Controller&) = delete;
  C360Controller& operator=(const C360Controller&) = delete;

  HRESULT StartPolling();
  void StopPolling();
  bool IsPolling() const { return thread_.joinable(); }
  // The polling thread found no pad and waits for the frame's read to find one.
  bool IsWaitingForPad() const { return padAbsent_.load(); }
  void Update(u32 elapsedMs, bool discardLatched);
  void ResetState();
  void SetRepeatTimes(u16 firstDelay, u16 interval);
  HRESULT SetThreshold(u32 index, i32 value);
  void SetThresholdsDefault();
  // The settings page changes them while the polling thread reads them.
  u16 GetThreshold(u32 index) const;
  u8 GetAnalogLevel(u32 button) const;
  u8 GetLevel(u32 index) const;
  Analog GetAnalog() const;
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  u32 UserIndex() const { return userIndex_; }
  u32 Held() const { return held_; }
  u32 Pressed() const { return pressed_; }
  u32 Released() const { return released_; }
  u32 Repeated() const { return repeated_; }

  // Button word of the 16 pad bits and the ten levels.
  static u32 LevelsToButtons(const u8 levels[kPadLevelCount], u16 buttons);

 protected:
  virtual HRESULT OnThreadStart() { return 0; }
  virtual void OnThreadEnd() {}

 private:
  void PollThreadProc();
  // Record, levels and button word of one reading; `*connected` whether a
  // pad answered.
  u32 Read(Analog* record, u8 levels[kPadLevelCount], bool* connected) const;

  u32 userIndex_ = 0;
  std::thread thread_;
  mutable std::mutex lock_;
  std::mutex quitLock_;
  std::condition_variable quitSignal_;
  bool quit_ = false;
  bool started_ = false;  // the thread has its start result (under quitLock_)
  // The polling thread's last read found no pad (set under lock_ with that
  // read; cleared by the frame's read that finds one, then signalled).
  std::atomic<bool> padAbsent_{false};
  std::atomic<HRESULT> startResult_{0};
  u32 latched_ = 0;
  u32 held_ = 0, pressed_ = 0, released_ = 0, repeated_ = 0;
  u8 levels_[kPadLevelCount] = {};
  Analog record_;
  u16 counters_[kPadButtonCount] = {};
  u32 repeating_ = 0;
  u16 firstDelay_ = 400;
  u16 interval_ = 200;
  std::atomic<u16> thresholds_[kPadLevelCount];
};

// Action masks of the key assignment, each with the pad buttons that drive it.
class C360KeyMap {
 public:
  void Add(u64 actionMask, u32 padButtons) { map_.emplace(actionMask, padButtons); }
  void Add(u32 maskLow, u32 maskHigh, u32 padButtons) { Add(static_cast<u64>(maskHigh) << 32 | maskLow, padButtons); }
  void Clear() { map_.clear(); }
  size_t Count() const { return map_.size(); }
  const std::multimap<u64, u32>& Entries() const { return map_; }

 private:
  std::multimap<u64, u32> map_;
};

extern C360Controller g_360Controller;
extern C360KeyMap g_360KeyMap;

// After C360Controller::Update in each frame: ORs the mapped actions into the
// input state and sets their analogue levels.
void ApplyPadKeyMap(CInputPlus* input, C360Controller* controller, const C360KeyMap* keyMap);

// Whether a joystick's product id (vendor low, product high) belongs to a pad
// that the controller code reads (an attached game controller).
bool IsXInputDevice(u32 productId);
