#pragma once
// Access to the system mixer for the settings dialogs: the speaker output's
// volume and each wave-out source's volume. The mixer is opened once and
// shared; its lines are read once into a shared list, and each handy takes
// one line of the type it asks for out of that list, so handies asking for
// the same type get successive lines. The last handy to terminate closes it.
#include <memory>

#include "Lib/app/Chain.h"
#include "platform/audio/MixerDevice.h"

constexpr u32 kMixerNameChars = 64;

class CMixerControl : public CChain {
 public:
  ~CMixerControl() override = default;
};

class CMixerControl2 : public CMixerControl {
 public:
  u32 controlId = 0;
  u32 controlType = 0;
  u32 items = 0;
  char16_t name[kMixerNameChars] = {};
  u32 channels = 0;  // 1 for a mute control, else its line's channel count
  i32 minimum = 0;
  i32 maximum = 0;
};

class CMixerLine : public CMixerControl {
 public:
  ~CMixerLine() override;
  u32 lineId = 0;
  u32 componentType = 0;
  char16_t name[kMixerNameChars] = {};
  u32 channels = 0;
  CMixerControl2* controls = nullptr;  // first of a ring, or none

  void AppendControl(CMixerControl2* control);
  // Walks the ring of controls; f(control).
  template <typename F>
  void ForEachControl(F f) const {
    if (!controls) return;
    CChain* c = controls;
    do {
      CChain* next = c->Next();
      f(static_cast<CMixerControl2*>(c));
      c = next;
    } while (c != controls);
  }
};

class CMixerHandy {
 public:
  CMixerHandy() = default;
  ~CMixerHandy() { Term(); }
  CMixerHandy(const CMixerHandy&) = delete;
  CMixerHandy& operator=(const CMixerHandy&) = delete;

  // Component type 0 only holds the mixer open.
  bool Init(u32 componentType, u32 mixerId);
  void Term();
  bool GetVolume(u32* value);
  bool SetVolume(u32 value);
  bool SetMute(bool on);
  bool GetMute(bool* on);
  void Print();

  bool IsInitialized() const { return initialized_ != 0; }
  const CMixerLine* Line() const { return line_; }

 private:
  u32 initialized_ = 0;
  CMixerLine* line_ = nullptr;
  CMixerControl2* mute_ = nullptr;
  CMixerControl2* volume_ = nullptr;
  std::unique_ptr<u32[]> values_;
  u32 muteValue_ = 0;
};

// Traces a failed mixer result with its text; answers it unchanged.
u32 CheckMixerResult(u32 result, const char16_t* label);
// The shared line list's length and the open count, for tests and the dialogs.
u32 MixerListedLineCount();
u32 MixerReferenceCount();
