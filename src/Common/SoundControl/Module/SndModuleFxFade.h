#pragma once
// The volume fade: moves its object's volume from a begin to an end value
// over a time, and can stop the sound when it arrives.
#include "Common/SoundControl/Module/SndModule.h"

namespace AdvSound {

// The fade's parameters as fed to LoadState (four little-endian u32).
struct SndFadeParameters {
  i32 begin = 0;
  i32 end = 0;
  u32 timeMs = 0;
  u32 flags = 0;  // bit 0: stop the sound at the end
};
constexpr u32 kSndFadeStopAtEnd = 1;
constexpr u32 kSndFadeStateBytes = 16;

class CSndModule_FX_Fade : public CSndModule {
 public:
  int GetStateSize() override { return 12; }
  HRESULT LoadState(SndReadCursor& c, u16* crc) override;
  HRESULT SaveState(SndWriteCursor& c, u16* crc) override;
  HRESULT Start() override;
  bool Describe(char16_t* out) override;
  u8 GetTypeId() override { return kSndModuleFade; }
  const char16_t* GetName() override { return u"FX_Fade"; }
  bool EndsSound() override { return (flags_ & kSndFadeStopAtEnd) != 0; }
  bool IsRunning() override { return progress_ < time_; }
  bool Update(u32 elapsedMs) override;

  bool SetParameters(const SndFadeParameters* p);
  bool GetParameters(SndFadeParameters* out) const;
  u32 Progress() const { return progress_; }
  static CSndModule* Factory(CSndModule* module);

 private:
  i32 begin_ = 0;
  i32 end_ = 0;
  u32 time_ = 0;
  u32 flags_ = 0;
  u32 progress_ = 0;  // not saved
};

// Feeds p to a fade the way the script side does: LoadState without a CRC.
HRESULT LoadFadeParameters(CSndModule* fade, const SndFadeParameters& p);

}  // namespace AdvSound
