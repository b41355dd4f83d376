#pragma once
// The header of a WAVE file: "RIFF", size, "WAVE", a "fmt " chunk, then the
// "data" chunk, or a "fact" chunk that is skipped and then "data". Any other
// chunk order refuses the file. The file is left at the first sample.
#include "platform/audio/AudioTypes.h"
#include "platform/posix/File.h"

namespace plat::audio {

struct WaveInfo {
  PcmFormat format;
  u32 dataOffset = 0;
  u32 dataSize = 0;
};

// False for a file that is not such a WAVE file (or not PCM 8/16-bit, 1-2
// channels, when pcmOnly); the reason is the last error.
bool ReadWaveHeader(FileHandle file, WaveInfo* info, bool pcmOnly = true);

}  // namespace plat::audio
