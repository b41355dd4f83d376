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
#include <string>
#include <string_view>

#include "Lib/app/File.h"
#include "Lib/app/Result.h"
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

// The readers refuse a pack or entry that does not read (short, a CRC that
// does not hold, a tag or version not its own) with kSoundBrokenData, the
// file named by the name it is shown by (IRFile::ShownAs).
Result ReadSoundPackHeader(IRFile* file, u32* count);
Result ReadSoundPackOffset(IRFile* file, u32* offset);
Result ReadSoundEntryHeader(IRFile* file, SoundEntryHeader* header);

// The name entry `index` of the pack shown as `pack` is shown by:
// "<pack> (<index>)"; empty for a pack that is not the game's data.
std::u16string SoundPackEntryName(std::u16string_view pack, u32 index);

// `window` is open on a pack and positioned at its start; it becomes a window
// on entry `index`, shown as that entry of the pack. A pack whose header does
// not read is the pack's failure; an index or bounds that do not hold are the
// entry's (broken), and an index past the pack's count a missing entry
// (kSoundEntryNotFound).
Result SelectSoundPackEntry(CPartialFile* window, u32 index);
// The pack is opened only where it lies inside the folder `root` (the data
// root, the voice folder): a link that leads outside it is refused
// (E_ACCESSDENIED), anything but a regular file is broken data. A pack of a
// root is shown by its path, and a failure to open it names it with what
// stands at its place. A
// null root takes the path as given, for tools that read a pack the user
// names (nothing is named then).
Result OpenSoundPackEntry(CPartialFile* window, const char16_t* path, u32 index, const char16_t* root);
Result LoadSoundPackEntry(CLumoraAudioPlayer* player, const char16_t* path, u32 index, u32 voices,
                          const char16_t* root);
