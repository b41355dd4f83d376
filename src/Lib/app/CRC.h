#pragma once
// CRC-16 (polynomial 0x1021, initial 0, no reflection, no final xor) and the
// checked-block rule: every block of the program's files ends with its
// running CRC stored high byte first, so the CRC over block and trailer is 0.
#include "platform/base/Types.h"
#include "platform/base/LastError.h"
#include "platform/posix/File.h"

class IRFile;

// Broken data: the result of a failed CRC check and of malformed blocks.
constexpr HRESULT kHrBrokenData = static_cast<HRESULT>(0x8007049Cu);

// Starts from *state (or 0), takes in n bytes, stores back and returns the value.
u16 Crc16(const void* data, u32 n, u16* state);

// Whether a block's running CRC, taken over block and trailer, checks (is 0).
// Fuzz builds skip the comparison so that the fuzzer reaches the parsing behind it.
inline bool Crc16Checks(u16 state) {
#ifdef LW_FUZZING_NO_CHECKSUMS
  (void)state;
  return true;
#else
  return state == 0;
#endif
}

// Exact transfers with the CRC running along; on a short transfer they trace,
// set the last error (38 for reading, 29 for writing) and answer false.
bool ReadFileCrc16(plat::FileHandle file, void* buffer, u32 n, u16* state);
bool WriteFileCrc16(plat::FileHandle file, const void* data, u32 n, u16* state);
// Writes the running CRC as a trailer (high byte first, not taken in).
bool WriteCrc16Trailer(plat::FileHandle file, u16 crc);
// Reads two trailer bytes into the CRC and answers whether the block checks (CRC 0).
bool ReadAndCheckCrc16Trailer(plat::FileHandle file, u16* state);

using plat::HResultFromLastError;

// Size-prefixed chunk: marker FA DA, u32 size, CRC trailer.
constexpr u16 kDataChunkMarker = 0xDAFA;
constexpr u32 kDataChunkHeaderSize = 8;
HRESULT WriteDataChunkHeader(plat::FileHandle file, u32 size);
HRESULT ReadDataChunkHeader(plat::FileHandle file, u32* size);

class CDataChunk {
 public:
  CDataChunk() = default;
  virtual ~CDataChunk() = default;
  CDataChunk(const CDataChunk&) = delete;
  CDataChunk& operator=(const CDataChunk&) = delete;
  HRESULT Begin(plat::FileHandle file);
  HRESULT BeginOnFile(IRFile* file);
  HRESULT End();
  void Detach() { file_ = plat::kInvalidFile; }

 private:
  plat::FileHandle file_ = plat::kInvalidFile;
  u64 start_ = 0;
};
