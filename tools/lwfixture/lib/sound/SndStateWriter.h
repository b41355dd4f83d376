#pragma once
// Writer of the sound manager's saved state for tests: the serialised state
// (preset module sets, then sound objects, each an "OBJC" record with its
// "OMod"/"Modl" module records), its "AdvM" block and the sound state
// stack's "ASSk" block. Kept apart from the scene objects' writer
// (advobj/AdvStateWriter), whose state shares the "AdvM" framing but not the
// records.
//
// Byte-exact states: the game sizes a state by its records' estimates, which
// are 4 bytes above the real record for every null or preset module; those
// zero bytes stay at the end of the state (on by default).
//
// Block names for the knobs: "AdPr", "AdvO", "OBJC<i>" (presets then
// objects, counted together), "OMod<i>.<m>", "Modl<i>.<m>"; in a block image
// also "AdvMHead"; in a stack image "ASSk".
#include <string>
#include <vector>

#include "lwfixture/lib/FixtureImage.h"
#include "platform/base/Types.h"

namespace lwfix {

struct SndModuleParams {
  u8 type = 100;  // 0 null, 1 preset, 100 fade
  u32 key = 1;
  u32 order = 0;
  std::vector<u8> state;  // null: none, preset: the key, fade: begin, end, time, flags

  static SndModuleParams Null(u32 key);
  static SndModuleParams Preset(u32 key, u32 presetKey);
  static SndModuleParams Fade(u32 key, i32 begin, i32 end, u32 timeMs, u32 flags);
};

struct SndObjectParams {
  u32 id = 0;
  u32 flags = 0;  // 1 loop, 2 keep, 4 playing
  u32 soundId = 0xFFFFFFFFu;
  u32 volumeClass = 0;
  i32 volume = 0;
  i32 pan = 0;
  std::u16string name = u"unknown";  // cut to 32 characters
  std::vector<SndModuleParams> modules;
};

class SndStateImage {
 public:
  static SndStateImage Of(const std::vector<SndObjectParams>& presets, const std::vector<SndObjectParams>& objects,
                          bool spareBytes = true);

  FixtureImage& Image() { return image_; }
  const std::vector<u8>& Bytes() const { return image_.Bytes(); }
  // Offset of the i-th record (presets first).
  u64 RecordOffset(u32 i) const { return records_.at(i); }

  // The state framed as an "AdvM" block: tag, length, CRC, the state, and
  // its CRC started from the CRC of the tag (broken on request).
  FixtureImage Block(bool breakStateCrc = false) const;

 private:
  FixtureImage image_;
  std::vector<u64> records_;
};

// "ASSk", the depth field (which may differ from the number of blocks), its
// CRC, then the "AdvM" blocks as given.
FixtureImage SoundStackImage(u32 depth, const std::vector<std::vector<u8>>& blocks);

}  // namespace lwfix
