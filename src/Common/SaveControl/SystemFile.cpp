#include "Common/SaveControl/SystemFile.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/posix/FileSystem.h"

static_assert(std::endian::native == std::endian::little, "the stored fields are the record's own bytes");

namespace {

constexpr char kMagic[4] = {'M', 'I', 'S', 'T'};
constexpr char kProductWord[11] = {'l', 'a', 'n', 't', 'e', 'r', 'n', 'w', 'a', 'k', 'e'};
constexpr char kSystemTag[4] = {'S', 'Y', 'S', 'M'};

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
static_assert(kFieldCount == 99);

constexpr u32 FieldBytes() {
  u32 n = 0;
  for (const SystemFileField& f : kFields) n += f.size;
  return n;
}
static_assert(FieldBytes() == kSystemFileRecordBytes);

std::u16string g_folder;

HRESULT WriteError(const SourcePos* where) {
  HRESULT h = plat::HResultFromLastError();
  if (Succeeded(h)) h = hr::FromWin32(win32err::WriteFault);
  LogHResultError(where, h);
  return h;
}

HRESULT ReadError() {
  HRESULT h = plat::HResultFromLastError();
  return Succeeded(h) ? hr::HandleEof : h;
}

void PackRecord(const CSystemInf& record, u8* out) {
  const u8* base = reinterpret_cast<const u8*>(&record);
  for (const SystemFileField& f : kFields) {
    std::memcpy(out, base + f.recordOffset, f.size);
    out += f.size;
  }
}

void UnpackRecord(const u8* in, CSystemInf* record) {
  u8* base = reinterpret_cast<u8*>(record);
  for (const SystemFileField& f : kFields) {
    std::memcpy(base + f.recordOffset, in, f.size);
    in += f.size;
  }
}

bool GetPosition(plat::FileHandle file, i64* pos) { return plat::SetFilePointer(file, 0, plat::kSeekCurrent, pos); }

}  // namespace

const SystemFileField* SystemFileFields(u32* count) {
  if (count) *count = kFieldCount;
  return kFields;
}

bool IsStoredRecordValid(const CSystemInf& r) {
  const u8 flags[] = {
      r.hardwareTnL, r.vsync, r.pixelShader, r.vertexShader, r.mipmap, r.windowed, r.waitForVolumeFade,
      r.option6D, r.textDecorated, r.characterColorEnabled, r.simpleTextWhileSkipping, r.skipStopAtChoice,
      r.autoStopAtChoice, r.skipStopOnClick, r.autoStopOnClick, r.skipUnread, r.saveComment,
      r.commentPrefill, r.wheelOpensBacklog, r.wheelClosesBacklog, r.wheelAdvancesText, r.cursorToChoice,
      r.cursorMoveCancelable, r.pauseWhenInactive, r.optionCB, r.optionCC, r.optionCD, r.suspendDenied,
      r.optionCF, r.vibrateOnFocus, r.optionD2, r.xiVibrationEnabled, r.showBootDialog, r.optionDB,
      r.optionDC, r.optionDF, r.optionE0, r.systemTrayOption, r.optionE2, r.optionE3, r.optionE4, r.optionE5,
      r.optionE6, r.optionE7, r.optionE8,
  };
  for (u8 f : flags)
    if (f > 1) return false;
  for (i32 v : r.volumes)
    if (v < 0 || v > 255) return false;
  for (i16 v : r.characterVolumes)
    if (v > 255) return false;
  const u32 hideTime = r.autoHideCursor & kAutoHideCursorTimeMask;
  return r.cursorShape <= 5 && r.frameRateIndex <= 4 && r.windowOpacity <= 255 && r.volumeFadeTime >= 500 &&
         r.volumeFadeTime <= 5000 && r.optionB8 <= 10000 && r.mouseStep >= 1 && r.mouseStep <= 10 &&
         r.cursorMoveTime >= 1 && r.cursorMoveTime <= 30000 &&
         (r.autoHideCursor & ~(kAutoHideCursorOnBit | kAutoHideCursorTimeMask)) == 0 && hideTime >= 1000 &&
         hideTime <= 10000 && r.optionC8 <= 1 && r.optionC9 <= 1 && r.diVibrationEffect <= 16 &&
         r.optionD4 <= 2 && r.optionD6 <= 2 && r.diHighFreqStrength <= 100 && r.diLowFreqStrength <= 100 &&
         r.xiVibrationStrength <= 100 && r.optionDE <= 3;
}

HRESULT WriteSystemFile(plat::FileHandle file, const CSystemInf* record, const CKeyAssignInfo* keys,
                        const CAnalogKeySettingPack* analog, u32* outSize) {
  if (!record || !keys || !analog) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  i64 start = 0;
  if (!GetPosition(file, &start)) return WriteError(LW_HERE);

  u8 header[kSystemFileHeaderSize - 2];
  std::memcpy(header, kMagic, 4);
  std::memcpy(header + 4, kProductWord, 11);
  std::memcpy(header + 15, kSystemTag, 4);
  const u32 version = kSystemFileVersion;
  std::memcpy(header + 19, &version, 4);
  u16 crc = 0;
  if (!WriteFileCrc16(file, header, sizeof(header), &crc) || !WriteCrc16Trailer(file, crc)) return WriteError(LW_HERE);

  u8 fields[kSystemFileRecordBytes];
  PackRecord(*record, fields);
  crc = 0;
  if (!WriteFileCrc16(file, fields, sizeof(fields), &crc) || !WriteCrc16Trailer(file, crc)) return WriteError(LW_HERE);

  HRESULT h = keys->Write(file);
  if (Failed(h)) return h;
  h = analog->Write(file);
  if (Failed(h)) return h;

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
  if (!ReadFileCrc16(file, header, sizeof(header), &crc)) return ReadError();
  if (std::memcmp(header, kMagic, 4) != 0 || std::memcmp(header + 4, kProductWord, 11) != 0 ||
      std::memcmp(header + 15, kSystemTag, 4) != 0 || crc != 0)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  u32 version = 0;
  std::memcpy(&version, header + 19, 4);
  if (version != kSystemFileVersion) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");

  // Everything is read into fresh objects first; the caller's objects change
  // only once the whole file has been read and checked.
  CSystemInf newRecord;
  ResetSystemInfDefaults(&newRecord);
  u8 fields[kSystemFileRecordBytes + 2];
  crc = 0;
  if (!ReadFileCrc16(file, fields, sizeof(fields), &crc)) return ReadError();
  if (crc != 0) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  UnpackRecord(fields, &newRecord);
  if (!IsStoredRecordValid(newRecord)) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");

  CKeyAssignInfo newKeys;
  HRESULT h = newKeys.Read(file);
  if (Failed(h)) return h;
  CAnalogKeySettingPack newAnalog;
  h = newAnalog.Read(file);
  if (Failed(h)) return h;

  i64 end = 0;
  if (outSize && !GetPosition(file, &end)) return TraceLogHr(ReadError(), LW_HERE, kTraceError, u"error");

  *record = newRecord;
  if (!keys->CopyFrom(&newKeys)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  analog->CopyFrom(&newAnalog);
  if (outSize) *outSize = static_cast<u32>(end - start);
  return hr::Ok;
}

HRESULT WriteSystemFileAtPath(const char16_t* path, const CSystemInf* record, const CKeyAssignInfo* keys,
                              const CAnalogKeySettingPack* analog, u32* outSize) {
  if (!path || !record || !keys || !analog) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // A temporary file in the same folder, so the rename below replaces the
  // old file in one step.
  const std::u16string tempPath = std::u16string(path) + u".tmp";
  CRWFile file;
  HRESULT h = file.Open(tempPath.c_str(), false, true, true);
  if (Failed(h)) return h;
  h = WriteSystemFile(file.GetHandle(), record, keys, analog, outSize);
  if (Succeeded(h) && !plat::FlushFile(file.GetHandle())) h = WriteError(LW_HERE);
  file.Close();
  if (Succeeded(h) && !plat::ReplaceFile(tempPath, path)) h = WriteError(LW_HERE);
  if (Failed(h)) plat::DeleteFile(tempPath);
  return h;
}

HRESULT ReadSystemFileAtPath(const char16_t* path, CSystemInf* record, CKeyAssignInfo* keys,
                             CAnalogKeySettingPack* analog, u32* outSize) {
  if (!path || !record || !keys || !analog) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile file;
  const HRESULT h = file.Open(path, true, false, false);
  if (Failed(h)) return h;
  return ReadSystemFile(file.GetHandle(), record, keys, analog, outSize);
}

void SetSystemFileFolder(std::u16string_view folder) { g_folder = folder; }

std::u16string GetSystemFilePath() { return g_folder + kSystemFileName; }

HRESULT LoadSystemSettings() {
  const std::u16string path = GetSystemFilePath();
  const HRESULT h =
      ReadSystemFileAtPath(path.c_str(), &g_SystemInf, &g_KeyAssignInfo, &g_AnalogKeySettingPack, nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT SaveSystemSettings() {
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

void ResetAllSystemSettings() {
  ResetSystemInfDefaults(&g_SystemInf);
  ResetKeyAssignDefaults(&g_KeyAssignInfo);
  ResetAnalogDefaults(&g_AnalogKeySettingPack);
}
