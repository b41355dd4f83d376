#pragma once
// Sound packs "ODIO" and sound entries "ONCE": the block readers and the
// selection of one entry of a pack as a file window.
//
// "ODIO": "ODIO", u32 version 0, CRC; u32 kind mark, u16 count N, CRC; then N
// times u32 offset of the entry from the pack start (non-zero) and its CRC.
// Entry i runs to the next offset, the last one to the end of the pack.
// "ONCE": "ONCE", u32 version 0x00010001, CRC; u32 kind mark, u32 length in
// frames, u32 loop start, u32 loop end (0 = the end of the data), 16 reserved
// bytes, CRC; then the Ogg Vorbis stream with every byte's nibbles exchanged.
// Every CRC is the CRC-16 trailer of its block (big-endian; block + trailer
// gives 0).
#include "Lib/app/File.h"
#include "platform/base/Types.h"

constexpr u32 kSoundPackVersion = 0;
constexpr u32 kSoundPackKind = 0xCCAE01FFu;
constexpr u32 kSoundEntryVersion = 0x00010001u;
constexpr u32 kSoundEntryKind = 0xAA7DA669u;
constexpr u32 kSoundPackHeaderSize = 18;
constexpr u32 kSoundPackOffsetSize = 6;
constexpr u32 kSoundEntryHeaderSize = 44;

constexpr HRESULT kSoundBrokenData = static_cast<HRESULT>(0x8007049Cu);
constexpr HRESULT kSoundEntryNotFound = static_cast<HRESULT>(0x80070490u);

struct SoundEntryHeader {
  u32 loopStart = 0;
  u32 loopEnd = 0;
  u32 length = 0;
  u32 dataOffset = 0;  // of the Ogg stream, from the entry start
  u8 reserved[16] = {};

  bool HasLoopPoints() const { return loopStart != 0 || loopEnd != 0; }
};

class CLumoraAudioPlayer;

HRESULT ReadSoundPackHeader(IRFile* file, u32* count);
HRESULT ReadSoundPackOffset(IRFile* file, u32* offset);
HRESULT ReadSoundEntryHeader(IRFile* file, SoundEntryHeader* header);

// `window` is open on a pack and positioned at its start; it becomes a window
// on entry `index`.
HRESULT SelectSoundPackEntry(CPartialFile* window, u32 index);
// The pack is opened only where it lies inside the folder `root` (the data
// root, the voice folder): a link that leads outside it, or anything but a
// regular file, is refused (E_ACCESSDENIED). A null root takes the path as
// given, for tools that read a pack the user names.
HRESULT OpenSoundPackEntry(CPartialFile* window, const char16_t* path, u32 index, const char16_t* root);
HRESULT LoadSoundPackEntry(CLumoraAudioPlayer* player, const char16_t* path, u32 index, u32 voices,
                           const char16_t* root);
