#pragma once
// The sound state stack: up to ten stored states of the live sound manager,
// pushed and popped by the scenario's sound scene commands and written into
// local saves as an "ASSk" block (the depth, then one "AdvM" block per
// stored level).
#include "Common/SoundControl/SndManager.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace AdvSound {

constexpr u32 kSoundStackLevels = 10;
// Pop from an empty stack.
constexpr HRESULT kHrSoundStackEmpty = static_cast<HRESULT>(0x80070103u);

class CSoundStack {
 public:
  CSoundStack() = default;
  virtual ~CSoundStack();
  CSoundStack(const CSoundStack&) = delete;
  CSoundStack& operator=(const CSoundStack&) = delete;

  // Every level unbound and empty, depth 0; `live` is the manager served.
  HRESULT Initialize(CSndManager* live);
  // The live state becomes the top level.
  HRESULT Push();
  // The top level meets the live sounds by the merge flags of
  // MergeStackedSound; what stays is reloaded.
  HRESULT Pop(u32 flags, u32 fadeMs);
  HRESULT Read(plat::FileHandle file);
  HRESULT Write(plat::FileHandle file);
  HRESULT CopyFrom(CSoundStack* other);
  void Clear();
  void Reset() { Clear(); }
  // Clear, the registrations of every level dropped and the live manager forgotten.
  void Release();

  u32 Depth() const { return depth_; }
  CSndManager* Live() const { return live_; }
  CSndManager& Level(u32 i) { return levels_[i]; }

 private:
  CSndManager levels_[kSoundStackLevels];
  u32 depth_ = 0;
  // Set at construction and read by nothing.
  u8 flag_ = 1;
  CSndManager* live_ = nullptr;
};

}  // namespace AdvSound

// The stack of the live manager.
extern AdvSound::CSoundStack g_SoundStack;
