#pragma once
// One-byte keys and rotations of the program's stored-text scrambles. They are
// format constants, not secrets: they keep casual readers from browsing names
// in data files and nothing more. The engine and tools/lwfixture share them.
#include "platform/base/Types.h"

namespace fmtkey {
constexpr u8 kTraceLog = 0x5A;  // trace log text blocks
constexpr u8 kScenario = 0x3B;  // compiled scenario label names and lengths, pool strings, saved call frames
constexpr u8 kVariableList = 0xA7;  // ".var" variable list entries (with a one-bit rotation)
constexpr u8 kSvarName = 0x6E;  // "SVAR" variable block names
constexpr u8 kArchiveName = 0xC5;  // "ARCC" archive entry names, split base names and extensions
constexpr u8 kDefFileToken = 0x96;  // binary "DTFA" definition-file token texts
constexpr u8 kScrambledRecord = 0xD3;  // length-prefixed text records copied through the scramble
constexpr u32 kCdPoolLength = 0x6D2B94E1;  // older compiled-data files: pool text lengths
constexpr u8 kBattleWord = 0xB4;  // older compiled-data files: battle-word texts
constexpr u8 kSourceName = 0x4D;  // older compiled scenarios: the stored source file name
constexpr u8 kSerialTextRotation = 3;  // checked serial record text fields: bits rotated left on writing
constexpr u16 kWagKeyConstant = 0x4C57;  // image container keys: bytes 2 and 3 of every derived key
constexpr u32 kWagKeyChecksumModulus = 65521;  // image container key checksum pair: modulus
constexpr u32 kWagKeyChecksumBias = 0x2F6B;  // image container key checksum pair: bias
// Image pack ("@1PK") names: byte j of a stored name is XORed with entry j % 32.
constexpr u8 kImagePackNames[32] = {0x3A, 0xC5, 0x17, 0x8E, 0x61, 0xD2, 0x4B, 0xF0, 0x29, 0x96, 0x5D, 0xE3, 0x0C, 0xB7, 0x72, 0x48,
                                    0xA1, 0x1F, 0xDC, 0x65, 0x93, 0x2E, 0xB9, 0x07, 0x7A, 0xC4, 0x58, 0xEF, 0x36, 0x81, 0xFB, 0x14};
}  // namespace fmtkey
