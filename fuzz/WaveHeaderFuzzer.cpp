// The WAVE header reader on arbitrary bytes held in an anonymous file, for
// PCM only or any format (bit 0 of the first byte); what it accepts lies
// inside the file and, for PCM, is a format the players take.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/audio/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool pcmOnly = !(data[0] & 1);
  const int fd = memfd_create("wave", 0);
  if (fd < 0) return 0;
  if (size > 1 && write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  plat::audio::WaveInfo info;
  if (plat::audio::ReadWaveHeader(fd, &info, pcmOnly)) {
    const u64 fileSize = size - 1;
    if (info.dataOffset > fileSize || info.dataSize > fileSize - info.dataOffset) __builtin_trap();
    if (lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(info.dataOffset)) __builtin_trap();
    const plat::audio::PcmFormat& f = info.format;
    if (pcmOnly && (f.channels < 1 || f.channels > 2 || (f.bitsPerSample != 8 && f.bitsPerSample != 16) ||
                    f.samplesPerSec == 0))
      __builtin_trap();
  }
  close(fd);
  return 0;
}
