#pragma once
// The save chunk: a 14-byte header {tag, version, data size, CRC-16 of the
// first 12 bytes stored high byte first} in front of the chunk's data. The
// writer reserves the header when a chunk begins and fills it in when it
// ends, so chunks nest freely; a chunk that never ends keeps its placeholder
// and its file is treated as failed by the owner.
//
//   CSaveDataChunk chunk;
//   if (Failed(h = chunk.Begin(file, kTagLSPD, 1))) return h;
//   ... contents ...
//   return chunk.End();
//
// Readers take the header with ReadSaveDataChunkHeader and check tag and
// version themselves (wrong tag 0x8007049C, unknown version 0x8004020A);
// the size is never used to skip or bound the contents.
#include <string>

#include "Lib/app/File.h"
#include "platform/base/Types.h"

constexpr u32 kSaveChunkHeaderSize = 14;
constexpr u32 kSaveChunkMaxDataSize = 0x10000000;
// Results of the save formats.
constexpr HRESULT kHrSaveChunkBroken = hr::SaveBroken;  // header CRC
constexpr HRESULT kHrSaveDataBroken = static_cast<HRESULT>(0x8007049Cu);
constexpr HRESULT kHrSaveVersionUnsupported = hr::SaveVersion;
constexpr HRESULT kHrSaveChunkTooLarge = static_cast<HRESULT>(0x8007000Du);

// A four-character tag as the little-endian integer of its bytes in file order.
constexpr u32 SaveTag(const char (&t)[5]) {
  return static_cast<u8>(t[0]) | static_cast<u8>(t[1]) << 8 | static_cast<u8>(t[2]) << 16 |
         static_cast<u32>(static_cast<u8>(t[3])) << 24;
}

class CSaveDataChunk {
 public:
  CSaveDataChunk() = default;
  virtual ~CSaveDataChunk() = default;
  CSaveDataChunk(const CSaveDataChunk&) = delete;
  CSaveDataChunk& operator=(const CSaveDataChunk&) = delete;

  // Reserves the header at the file's position (E_INVALIDARG for a null
  // file or tag 0). A chunk already open is simply replaced.
  HRESULT Begin(IRWFile* file, u32 tag, u32 version);
  // Fills in the header and leaves the file at the chunk's end; 0x80040202
  // when no chunk is open. Always closes the chunk.
  HRESULT End();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  IRWFile* file_ = nullptr;  // not owned; stays open from Begin to End
  u64 start_ = 0;
  u32 tag_ = 0;
  u32 version_ = 0;
};

// Reads and checks one header at the file's position: 0x80040205 when its
// CRC fails, the file's read error (end of file 0x80070026) when cut short.
// `dataStart`, when given, receives the position of the first data byte.
HRESULT ReadSaveDataChunkHeader(IRFile* file, u32* tag, u32* version, u32* size, u64* dataStart = nullptr);

// The common reader's step: header, then the tag (0x8007049C) and the
// highest version accepted (0x8004020A); the version read goes to `version`.
HRESULT ReadExpectedSaveChunk(IRFile* file, u32 tag, u32 maxVersion, u32* version);

// A text block: {marker 0xFCFB, length in UTF-16 characters} with a CRC-16
// trailer, then the text's UTF-16 bytes each XORed with
// kSaveTextBlockScramble, with a CRC-16 trailer over those bytes. No save of
// this program carries one; the pair is kept for formats that want a short
// text that does not read as plain text in a hex view.
constexpr u16 kSaveTextBlockMarker = 0xFCFB;
constexpr u8 kSaveTextBlockScramble = 0xA5;
constexpr u32 kSaveTextBlockMaxChars = 0xFFFF;
// E_INVALIDARG for a null file or text, or a text longer than 65535 units.
HRESULT WriteSaveTextBlock(IRWFile* file, const char16_t* text, u32 length);
// 0x8007049C for a wrong marker or either CRC failing; the file's read
// error when the block is cut short. `text` is replaced only on success.
HRESULT ReadSaveTextBlock(IRFile* file, std::u16string* text);
