#pragma once
// The system file "lanternwakeSys.bin" in the save folder: the settings
// record, the key assignment and the analog settings, in four CRC-checked
// blocks:
//   1. header (25 bytes): "MIST", "lanternwake", "SYSM", u32 version 0, CRC
//   2. the stored fields of the settings record (226 bytes) and their CRC
//   3. the key assignment ("KyAI")
//   4. seventeen analog chunks ("AKSt")
//
// Writing goes to a temporary file beside the real one, which is flushed and
// renamed over it, so a failed or interrupted write leaves the old file as it
// was. Reading checks every block before anything reaches the objects it
// fills: a broken file changes nothing. A stored value that its setter would
// refuse puts that one field back to its default; the rest is kept.
#include <string>
#include <string_view>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

class CSystemInf;
class CKeyAssignInfo;
class CAnalogKeySettingPack;

constexpr char16_t kSystemFileName[] = u"lanternwakeSys.bin";
constexpr u32 kSystemFileVersion = 0;
constexpr u32 kSystemFileHeaderSize = 25;
constexpr u32 kSystemFileRecordBytes = 226;  // stored fields, without the CRC
constexpr u32 kSystemFileRecordOffset = kSystemFileHeaderSize;
constexpr u32 kSystemFileKeyAssignOffset = kSystemFileRecordOffset + kSystemFileRecordBytes + 2;

// Answer of SaveSystemSettings while configuration mode is on.
constexpr HRESULT kHrRefused = static_cast<HRESULT>(0x80040202u);

// The save folder the system file lives in (ends with a separator); start-up
// sets it once it has built the folder.
void SetSystemFileFolder(std::u16string_view folder);
const std::u16string& GetSystemFileFolder();
std::u16string GetSystemFilePath();

// The global record, key assignment and analog settings from or to the file.
HRESULT LoadSystemSettings();
HRESULT SaveSystemSettings();
// Resets the global record, key assignment and analog settings to defaults.
void ResetAllSystemSettings();

HRESULT WriteSystemFileAtPath(const char16_t* path, const CSystemInf* record, const CKeyAssignInfo* keys,
                              const CAnalogKeySettingPack* analog, u32* outSize);
HRESULT ReadSystemFileAtPath(const char16_t* path, CSystemInf* record, CKeyAssignInfo* keys,
                             CAnalogKeySettingPack* analog, u32* outSize);
// At the handle's position; the out size is the number of bytes written or read.
HRESULT WriteSystemFile(plat::FileHandle file, const CSystemInf* record, const CKeyAssignInfo* keys,
                        const CAnalogKeySettingPack* analog, u32* outSize);
HRESULT ReadSystemFile(plat::FileHandle file, CSystemInf* record, CKeyAssignInfo* keys,
                       CAnalogKeySettingPack* analog, u32* outSize);

// Whether every stored field of the record holds a value its setter would
// accept.
bool IsStoredRecordValid(const CSystemInf& record);
// Puts each stored field that holds a value its setter would refuse back to
// its default, tracing each (the load does this, so one bad byte does not
// cost the player every other setting). Answers the number of values reset.
u32 RepairStoredRecord(CSystemInf* record);

// Where each stored field sits in block 2, in file order (for tools and tests).
struct SystemFileField {
  u32 recordOffset;  // offset in CSystemInf
  u32 size;
};
const SystemFileField* SystemFileFields(u32* count);
