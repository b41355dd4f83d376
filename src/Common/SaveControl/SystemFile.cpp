/*
 * Stores the system settings, key assignment and analog settings in one file and reads them back.
 * A table of offsets and sizes drives both directions of the record, and a second table judges the
 * values after a read. The stream functions work on an open handle, the path functions add opening
 * and atomic replacement, and the outermost ones apply them to the global settings objects. The
 * folder must be set before the settings are loaded or saved.
 */
#include "Common/SaveControl/SystemFile.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/posix/AtomicFile.h"

// Fields and version are copied with memcpy and no byte swapping, so a big-endian build would
// write a different file.
static_assert(std::endian::native == std::endian::little, "the stored fields are the record's own bytes");

namespace {

constexpr char kSystemFileMagic[4] = {'M', 'I', 'S', 'T'};
// Exactly 11 characters with no terminating zero, so it has to be copied and compared by length,
// not as a C string.
constexpr char kProductWord[11] = {'l', 'a', 'n', 't', 'e', 'r', 'n', 'w', 'a', 'k', 'e'};
constexpr char kSystemTag[4] = {'S', 'Y', 'S', 'M'};

// Recording offset and size lets the pack and unpack loops move a member without knowing its type.
// It suits only members whose raw bytes are their whole value, not pointers or strings.
#define LW_FIELD(member) SystemFileField{offsetof(CSystemInf, member), sizeof(CSystemInf::member)}

// The stored fields in file order (not the record's order).
constexpr SystemFileField kFields[] = {
    LW_FIELD(adapter), LW_FIELD(deviceType), LW_FIELD(screenFormat), LW_FIELD(textureFormat),
    LW_FIELD(textureFilter), LW_FIELD(antialias), LW_FIELD(hardwareTnL), LW_FIELD(vsync),
    LW_FIELD(pixelShader), LW_FIELD(vertexShader), LW_FIELD(mipmap), LW_FIELD(windowX), LW_FIELD(windowY),
    LW_FIELD(cursorShape), LW_FIELD(windowed), LW_FIELD(frameRateIndex), LW_FIELD(windowOpacity),
    LW_FIELD(transitionFlags), LW_FIELD(screenEffectFlags), LW_FIELD(effectOptions), LW_FIELD(confirmBits),
    LW_FIELD(optionA0), LW_FIELD(optionA1), LW_FIELD(soundSwitches), LW_FIELD(volumes),
    LW_FIELD(characterVoiceBits), LW_FIELD(characterVolumes), LW_FIELD(volumeFadeTime),
    LW_FIELD(waitForVolumeFade), LW_FIELD(option6D), LW_FIELD(antialiasLevel), LW_FIELD(textDecorated),
    LW_FIELD(characterColorEnabled), LW_FIELD(simpleTextWhileSkipping), LW_FIELD(textSpeed),
    LW_FIELD(autoWaitBase), LW_FIELD(autoWaitPerChar), LW_FIELD(skipStopAtChoice), LW_FIELD(autoStopAtChoice),
    LW_FIELD(skipStopOnClick), LW_FIELD(autoStopOnClick), LW_FIELD(skipUnread), LW_FIELD(characterColors),
    LW_FIELD(lastSettingsPage), LW_FIELD(saveWindowPage), LW_FIELD(lastSaveSlot),
    LW_FIELD(saveWindowCursorSlot), LW_FIELD(saveComment), LW_FIELD(commentPrefill),
    LW_FIELD(popupOriginMode), LW_FIELD(optionB7), LW_FIELD(optionB8), LW_FIELD(mouseStep),
    LW_FIELD(wheelOpensBacklog), LW_FIELD(wheelClosesBacklog), LW_FIELD(wheelAdvancesText),
    LW_FIELD(cursorToChoice), LW_FIELD(cursorMoveCancelable), LW_FIELD(cursorMoveTime),
    LW_FIELD(autoHideCursor),
    // The byte fields from the right-click action to the last spare byte
    // before the two unstored ones, one by one.
    LW_FIELD(optionC8), LW_FIELD(optionC9), LW_FIELD(pauseWhenInactive), LW_FIELD(optionCB),
    LW_FIELD(optionCC), LW_FIELD(optionCD), LW_FIELD(suspendDenied), LW_FIELD(optionCF), LW_FIELD(padType),
    LW_FIELD(vibrateOnFocus), LW_FIELD(optionD2), LW_FIELD(diVibrationEffect), LW_FIELD(optionD4),
    LW_FIELD(diHighFreqStrength), LW_FIELD(optionD6), LW_FIELD(diLowFreqStrength),
    LW_FIELD(xiVibrationEnabled), LW_FIELD(xiVibrationStrength), LW_FIELD(showBootDialog), LW_FIELD(optionDB),
    LW_FIELD(optionDC), LW_FIELD(voiceStopMode), LW_FIELD(optionDE), LW_FIELD(optionDF), LW_FIELD(optionE0),
    LW_FIELD(systemTrayOption), LW_FIELD(optionE2), LW_FIELD(optionE3), LW_FIELD(optionE4),
    LW_FIELD(optionE5), LW_FIELD(optionE6), LW_FIELD(optionE7), LW_FIELD(optionE8), LW_FIELD(optionE9),
    LW_FIELD(optionEA), LW_FIELD(optionEB), LW_FIELD(optionEC), LW_FIELD(keepAspectOff), LW_FIELD(optionF0),
};
#undef LW_FIELD
constexpr u32 kFieldCount = sizeof(kFields) / sizeof(kFields[0]);
// Adding or removing a row stops the build here until the number is changed, a reminder that the
// file layout changes with it.
static_assert(kFieldCount == 99);

// Sums the sizes at compile time, so a member whose type grows breaks the build instead of
// shifting the fields behind it. Swapping two rows keeps both the count and the sum: it compiles,
// yet older files would then be read into the wrong members.
constexpr u32 FieldBytes() {
  u32 n = 0;
  for (const SystemFileField& f : kFields) n += f.size;
  return n;
}
static_assert(FieldBytes() == kSystemFileRecordBytes);

std::u16string g_folder;

// Callers come here only after a failure, so a last error that reads as success is turned into
// WriteFault; otherwise a failed write could be returned as a success. The caller's position is
// passed in so the log names the failing step, not this helper.
HRESULT WriteError(const SourcePos* where) {
  HRESULT h = plat::HResultFromLastError();
  if (Succeeded(h)) h = hr::FromWin32(win32err::WriteFault);
  LogHResultError(where, h);
  return h;
}

// A read that comes up short at the end of the file need not set a last error, so a success code
// here is taken to mean the data ended early.
HRESULT ReadError() {
  HRESULT h = plat::HResultFromLastError();
  return Succeeded(h) ? hr::HandleEof : h;
}

// Lays the fields end to end in table order, without the record's padding. The output must have
// room for kSystemFileRecordBytes, which the assertion above ties to the table.
void PackRecord(const CSystemInf& record, u8* out) {
  const u8* base = reinterpret_cast<const u8*>(&record);
  for (const SystemFileField& f : kFields) {
    std::memcpy(out, base + f.recordOffset, f.size);
    out += f.size;
  }
}

// Writes only the members listed in the table; the others keep what the record held, so the caller
// has to initialise it first.
void UnpackRecord(const u8* in, CSystemInf* record) {
  u8* base = reinterpret_cast<u8*>(record);
  for (const SystemFileField& f : kFields) {
    std::memcpy(base + f.recordOffset, in, f.size);
    in += f.size;
  }
}

// A seek of zero bytes from the current place reports the position without moving it.
bool GetPosition(plat::FileHandle file, i64* pos) { return plat::SetFilePointer(file, 0, plat::kSeekCurrent, pos); }

}  // namespace

// The table is a constant with static lifetime, so the pointer stays valid and must not be freed.
// The count may be null if it is not wanted.
const SystemFileField* SystemFileFields(u32* count) {
  if (count) *count = kFieldCount;
  return kFields;
}

namespace {

// One stored field that its setter checks: whether the value is one the
// setter would take, and how to put the field back to its default.
struct FieldCheck {
  // The member's own name, made by the macros from their argument; it is used for the log.
  const char16_t* name;
  // Plain function pointers: the lambdas in the table capture nothing, so they convert to them and
  // the table needs no allocation.
  bool (*valid)(const CSystemInf& r);
  void (*reset)(CSystemInf* r, const CSystemInf& defaults);
};

// For members that are off or on: 0 and 1 pass, 2 is refused.
#define LW_SWITCH(member) \
  FieldCheck { u"" #member, [](const CSystemInf& r) { return r.member <= 1; }, \
               [](CSystemInf* r, const CSystemInf& d) { r->member = d.member; } }
// The condition is pasted into the lambda and must call the value v. With v >= 1 && v <= 10, for
// example, 10 passes and 11 is refused.
#define LW_RANGE(member, condition) \
  FieldCheck { u"" #member, [](const CSystemInf& r) { const auto v = r.member; return condition; }, \
               [](CSystemInf* r, const CSystemInf& d) { r->member = d.member; } }

// Rows may stand in any order, since each looks at one member only. autoHideCursor packs a switch
// bit and a time into one value: any bit outside the two masks is refused, and the time must lie
// in 1000 to 10000 even when the switch is off, so a time of 999 fails either way. Stored members
// without a row, such as windowX, are accepted as read.
const FieldCheck kFieldChecks[] = {
    LW_SWITCH(hardwareTnL), LW_SWITCH(vsync), LW_SWITCH(pixelShader), LW_SWITCH(vertexShader), LW_SWITCH(mipmap),
    LW_SWITCH(windowed), LW_SWITCH(waitForVolumeFade), LW_SWITCH(option6D), LW_SWITCH(textDecorated),
    LW_SWITCH(characterColorEnabled), LW_SWITCH(simpleTextWhileSkipping), LW_SWITCH(skipStopAtChoice),
    LW_SWITCH(autoStopAtChoice), LW_SWITCH(skipStopOnClick), LW_SWITCH(autoStopOnClick), LW_SWITCH(skipUnread),
    LW_SWITCH(saveComment), LW_SWITCH(commentPrefill), LW_SWITCH(wheelOpensBacklog), LW_SWITCH(wheelClosesBacklog),
    LW_SWITCH(wheelAdvancesText), LW_SWITCH(cursorToChoice), LW_SWITCH(cursorMoveCancelable),
    LW_SWITCH(pauseWhenInactive), LW_SWITCH(optionCB), LW_SWITCH(optionCC), LW_SWITCH(optionCD),
    LW_SWITCH(suspendDenied), LW_SWITCH(optionCF), LW_SWITCH(vibrateOnFocus), LW_SWITCH(optionD2),
    LW_SWITCH(xiVibrationEnabled), LW_SWITCH(showBootDialog), LW_SWITCH(optionDB), LW_SWITCH(optionDC),
    LW_SWITCH(optionDF), LW_SWITCH(optionE0), LW_SWITCH(systemTrayOption), LW_SWITCH(optionE2), LW_SWITCH(optionE3),
    LW_SWITCH(optionE4), LW_SWITCH(optionE5), LW_SWITCH(optionE6), LW_SWITCH(optionE7), LW_SWITCH(optionE8),
    LW_SWITCH(optionC8), LW_SWITCH(optionC9),
    LW_RANGE(cursorShape, v <= 5), LW_RANGE(frameRateIndex, v <= 4), LW_RANGE(windowOpacity, v <= 255),
    LW_RANGE(volumeFadeTime, v >= 500 && v <= 5000), LW_RANGE(optionB8, v <= 10000),
    LW_RANGE(mouseStep, v >= 1 && v <= 10), LW_RANGE(cursorMoveTime, v >= 1 && v <= 30000),
    LW_RANGE(autoHideCursor, (v & ~(kAutoHideCursorOnBit | kAutoHideCursorTimeMask)) == 0 &&
                                 (v & kAutoHideCursorTimeMask) >= 1000 && (v & kAutoHideCursorTimeMask) <= 10000),
    LW_RANGE(diVibrationEffect, v <= 16), LW_RANGE(optionD4, v <= 2), LW_RANGE(optionD6, v <= 2),
    LW_RANGE(diHighFreqStrength, v <= 100), LW_RANGE(diLowFreqStrength, v <= 100),
    LW_RANGE(xiVibrationStrength, v <= 100), LW_RANGE(optionDE, v <= 3),
};
#undef LW_SWITCH
#undef LW_RANGE

// Visits every stored value its setter would refuse; `fix` resets it.
template <typename Visit>
void ForEachRefusedValue(const CSystemInf& r, Visit visit) {
  // A plain field is reported with element -1, an array entry with its index. Each loop hands over
  // a different closure type, which is why visitors take the reset as auto. The visitor may reset
  // the very record being walked, because a value is tested before its visit and no test depends
  // on another member.
  for (const FieldCheck& c : kFieldChecks)
    if (!c.valid(r)) visit(c.name, -1, [&c](CSystemInf* to, const CSystemInf& d) { c.reset(to, d); });
  // Entries are judged one at a time, so a volume of 300 loses only that entry and its neighbours
  // stay. The index is captured by value to keep the closure independent of the loop counter.
  for (u32 i = 0; i < kSystemInfVolumeCount; ++i)
    if (r.volumes[i] < 0 || r.volumes[i] > 255)
      visit(u"volumes", static_cast<int>(i), [i](CSystemInf* to, const CSystemInf& d) { to->volumes[i] = d.volumes[i]; });
  for (u32 i = 0; i < kSystemInfCharacterCount; ++i)
    if (r.characterVolumes[i] > 255)
      visit(u"characterVolumes", static_cast<int>(i),
            [i](CSystemInf* to, const CSystemInf& d) { to->characterVolumes[i] = d.characterVolumes[i]; });
}

}  // namespace

// Uses the same walk as the repair, so a record is valid exactly when RepairStoredRecord would
// change nothing. It neither logs nor modifies.
bool IsStoredRecordValid(const CSystemInf& r) {
  bool valid = true;
  ForEachRefusedValue(r, [&](const char16_t*, int, auto) { valid = false; });
  return valid;
}

// Returns how many values were replaced, counting array entries singly: optionB8 at 10001 and
// volumes[0] at 300 give 2. A null record gives 0.
u32 RepairStoredRecord(CSystemInf* record) {
  if (!record) return 0;
  CSystemInf defaults;
  ResetSystemInfDefaults(&defaults);
  u32 repaired = 0;
  ForEachRefusedValue(*record, [&](const char16_t* name, int element, auto reset) {
    if (element < 0)
      TraceLog(LW_HERE, kTraceError, u"error : stored %s out of range, set to its default", name);
    else
      TraceLog(LW_HERE, kTraceError, u"error : stored %s[%d] out of range, set to its default", name, element);
    reset(record, defaults);
    ++repaired;
  });
  return repaired;
}

// Writes four parts in a fixed order that ReadSystemFile relies on: header, record, keys, analog
// settings. Writing starts at the handle's current position, and a failure leaves the parts
// already written in place, so discarding them is up to the caller.
HRESULT WriteSystemFile(plat::FileHandle file, const CSystemInf* record, const CKeyAssignInfo* keys,
                        const CAnalogKeySettingPack* analog, u32* outSize) {
  if (!record || !keys || !analog) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  i64 start = 0;
  if (!GetPosition(file, &start)) return WriteError(LW_HERE);

  // Two bytes short of the stored header, because the checksum trailer supplies them. The offsets
  // follow from the lengths: magic at 0, word at 4, tag at 15 (4 + 11), version at 19, ending at
  // 23.
  u8 header[kSystemFileHeaderSize - 2];
  std::memcpy(header, kSystemFileMagic, 4);
  std::memcpy(header + 4, kProductWord, 11);
  std::memcpy(header + 15, kSystemTag, 4);
  const u32 version = kSystemFileVersion;
  std::memcpy(header + 19, &version, 4);
  u16 crc = 0;
  if (!WriteFileCrc16(file, header, sizeof(header), &crc) || !WriteCrc16Trailer(file, crc)) return WriteError(LW_HERE);

  u8 fields[kSystemFileRecordBytes];
  PackRecord(*record, fields);
  // Each block has its own checksum, so the running value must start from zero again.
  crc = 0;
  if (!WriteFileCrc16(file, fields, sizeof(fields), &crc) || !WriteCrc16Trailer(file, crc)) return WriteError(LW_HERE);

  HRESULT h = keys->Write(file);
  if (Failed(h)) return h;
  h = analog->Write(file);
  if (Failed(h)) return h;

  // The size is a difference of positions, so it stays right when the file did not start at offset
  // 0. It is set only on success.
  if (outSize) {
    i64 end = 0;
    if (!GetPosition(file, &end)) return WriteError(LW_HERE);
    *outSize = static_cast<u32>(end - start);
  }
  return hr::Ok;
}

HRESULT ReadSystemFile(plat::FileHandle file, CSystemInf* record, CKeyAssignInfo* keys,
                       CAnalogKeySettingPack* analog, u32* outSize) {
  if (!record || !keys || !analog) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  i64 start = 0;
  if (!GetPosition(file, &start)) return TraceLogHr(ReadError(), LW_HERE, kTraceError, u"error");

  u8 header[kSystemFileHeaderSize];
  u16 crc = 0;
  // The read takes in the stored checksum as well. Running the CRC over data followed by its own
  // checksum leaves 0, so any other result means damaged bytes.
  if (!ReadFileCrc16(file, header, sizeof(header), &crc)) return ReadError();
  if (std::memcmp(header, kSystemFileMagic, 4) != 0 || std::memcmp(header + 4, kProductWord, 11) != 0 ||
      std::memcmp(header + 15, kSystemTag, 4) != 0 || crc != 0)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  u32 version = 0;
  std::memcpy(&version, header + 19, 4);
  // Only the exact version is accepted and nothing is converted. A change to the stored layout
  // therefore needs a new version number, or older files would be taken for the new layout.
  if (version != kSystemFileVersion) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");

  // Everything is read into fresh objects first; the caller's objects change
  // only once the whole file has been read and checked.
  CSystemInf newRecord;
  // Gives the members that are not stored in the file a defined value, since unpacking leaves them
  // alone.
  ResetSystemInfDefaults(&newRecord);
  u8 fields[kSystemFileRecordBytes + 2];
  crc = 0;
  if (!ReadFileCrc16(file, fields, sizeof(fields), &crc)) return ReadError();
  if (crc != 0) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  // The checksum is tested before this point; the two trailer bytes at the end of the buffer are
  // not part of any field.
  UnpackRecord(fields, &newRecord);
  // A value its setter would refuse costs the player that one setting only.
  RepairStoredRecord(&newRecord);

  CKeyAssignInfo newKeys;
  HRESULT h = newKeys.Read(file);
  if (Failed(h)) return h;
  CAnalogKeySettingPack newAnalog;
  h = newAnalog.Read(file);
  if (Failed(h)) return h;

  // Taken before anything is copied out, so a failing position query still leaves the caller's
  // objects as they were.
  i64 end = 0;
  if (outSize && !GetPosition(file, &end)) return TraceLogHr(ReadError(), LW_HERE, kTraceError, u"error");

  *record = newRecord;
  if (!keys->CopyFrom(&newKeys)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  analog->CopyFrom(&newAnalog);
  if (outSize) *outSize = static_cast<u32>(end - start);
  return hr::Ok;
}

// The old file stays in place until Commit succeeds. outSize is filled in before that, so it
// counts only when the result is a success.
HRESULT WriteSystemFileAtPath(const char16_t* path, const CSystemInf* record, const CKeyAssignInfo* keys,
                              const CAnalogKeySettingPack* analog, u32* outSize) {
  if (!path || !record || !keys || !analog) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // A system file the player marked read-only is not replaced, as a save is not.
  if (HRESULT h = RefuseReadOnlySaveFile(path); Failed(h)) return h;
  // The file is replaced in one step: a failed write keeps the old one.
  plat::AtomicFileWriter file;
  if (!file.Begin(path)) return WriteError(LW_HERE);
  const HRESULT h = WriteSystemFile(file.Handle(), record, keys, analog, outSize);
  if (Failed(h)) return h;  // the writer drops the temporary file
  if (!file.Commit()) return WriteError(LW_HERE);
  return hr::Ok;
}

// A failure to open is returned unchanged, before any of the caller's objects is touched.
HRESULT ReadSystemFileAtPath(const char16_t* path, CSystemInf* record, CKeyAssignInfo* keys,
                             CAnalogKeySettingPack* analog, u32* outSize) {
  if (!path || !record || !keys || !analog) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile file;
  const HRESULT h = OpenSaveFolderFile(&file, path);
  if (Failed(h)) return h;
  return ReadSystemFile(file.GetHandle(), record, keys, analog, outSize);
}

void SetSystemFileFolder(std::u16string_view folder) { g_folder = folder; }
const std::u16string& GetSystemFileFolder() { return g_folder; }

// The two parts are joined with nothing between them, so a path separator has to be in the folder
// or in the name.
std::u16string GetSystemFilePath() { return g_folder + kSystemFileName; }

// When the file cannot be opened, read or verified, the globals keep what they held. Values that
// should apply without a file must therefore be set beforehand, for instance with
// ResetAllSystemSettings.
HRESULT LoadSystemSettings() {
  const std::u16string path = GetSystemFilePath();
  const HRESULT h =
      ReadSystemFileAtPath(path.c_str(), &g_SystemInf, &g_KeyAssignInfo, &g_AnalogKeySettingPack, nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT SaveSystemSettings() {
  // Checked before the path is built, so in configuration mode the file on disk is left untouched
  // and the player is told why.
  if (IsConfigMode()) {
    LogMessageBox(LW_HERE, nullptr, mb::Ok, u"ランタンウェイク",
                  u"現在、構成モードのためセーブできません。\n"
                  u"正しく構成モードを終了させてからゲームを終了してください。");
    return kHrRefused;
  }
  const std::u16string path = GetSystemFilePath();
  const HRESULT h =
      WriteSystemFileAtPath(path.c_str(), &g_SystemInf, &g_KeyAssignInfo, &g_AnalogKeySettingPack, nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Changes the objects in memory only; the file keeps the former settings until SaveSystemSettings
// succeeds.
void ResetAllSystemSettings() {
  ResetSystemInfDefaults(&g_SystemInf);
  ResetKeyAssignDefaults(&g_KeyAssignInfo);
  ResetAnalogDefaults(&g_AnalogKeySettingPack);
}
