/*
 * Turns save indices into file names in the save folder and wraps saving, loading, checking and
 * deleting those slots with refusals, traces and messages for the player. A save first brings the
 * shared g_header up to date from the scene parameter list and obtains a thumbnail, then goes
 * through SaveLocalSlot, which insists on a non-zero index and a registered save data object.
 * Loads have a separate check, CheckSaveBeforeLoad, that reports a bad slot while the current
 * screen still stands. Start-up calls InitLocalSaveUtility to clear away what interrupted saves
 * and loads left behind.
 */
#include "Common/SaveControl/LocalSaveUtility.h"

#include <algorithm>
#include <cstring>

#include "Common/DirectGraphics/Surface.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/MessageBox.h"

namespace {

namespace box = plat::ui::box;

// One header for the whole process. GetLocalSaveHeader hands out a reference to it, so a caller's
// changes take effect here at once.
LocalSaveHeader g_header;

constexpr char16_t kIndexZeroText[] = u"ローカルセーブはインデックスゼロに出力できません。";

// Each known reason ends with a newline because the messages put their next line, or nothing,
// straight after it. A code without a text yields an empty string, never null, so it can be passed
// to %s as it is.
const char16_t* WriteErrorReason(HRESULT failure) {
  switch (static_cast<u32>(failure)) {
    case 0x80071779u: return u"保存先ファイルは読み取り専用です。\n";
    case 0x80070070u: return u"保存先ディスクの容量が足りません。\n";
    case 0x80070005u: return u"保存先ファイルのアクセス権がありません。\n";
    case 0x80070020u: return u"ファイルが他のアプリケーションによって使用されている為に書き込めません。\n";
    default: return u"";
  }
}

// The same four codes as WriteErrorReason, but in the past tense and with a leading newline, to
// stand as a paragraph of its own in the retry question.
const char16_t* RetryReason(HRESULT failure) {
  switch (static_cast<u32>(failure)) {
    case 0x80071779u: return u"\n保存先ファイルは読み取り専用になっていました。\n";
    case 0x80070070u: return u"\n保存先ディスクの容量が足りませんでした。\n";
    case 0x80070005u: return u"\n保存先ファイルのアクセス権がありませんでした。\n";
    case 0x80070020u: return u"\nファイルが他のアプリケーションによって使用されている為に書き込めませんでした。\n";
    default: return u"";
  }
}

// The folder a save folder's file lies in, with its separator: the one its
// links may lead inside of.
std::u16string FolderOf(std::u16string_view path) {
  // Both separators count and the last one is kept: "save/a.bin" gives "save/". A bare file name
  // gives an empty folder.
  const size_t cut = path.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut + 1));
}

bool IsSaveTempName(const std::u16string& name) {
  static constexpr std::u16string_view kPrefix = u"lanternwake", kSuffix = u".bin.tmp";
  // The length test must come first: on a name shorter than the suffix, the subtraction below
  // would wrap round and compare would throw. Prefix and suffix take 11 + 8 = 19 units, so
  // "lanternwake001.bin.tmp" with 22 passes, while a name with nothing between the two does not.
  return name.size() > kPrefix.size() + kSuffix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0 &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

}  // namespace

LocalSaveHeader& GetLocalSaveHeader() { return g_header; }

HRESULT RefuseIndexZero(const SourcePos* where) {
  LogMessageBox(where, nullptr, box::IconError, nullptr, u"%s", kIndexZeroText);
  return hr::InvalidArg;
}

HRESULT InitLocalSaveUtility() {
  std::vector<std::u16string> names;
  const std::u16string folder = GetSaveFolder();
  // No folder, or one that cannot be listed, is no error: there is nothing to tidy and the start
  // must not be held up. The names are a snapshot taken before the recovery below moves any file.
  if (folder.empty() || !plat::ListDirectory(folder, &names)) return hr::Ok;
  // A failure is traced there, and the start goes on as it does past a
  // temporary file it cannot remove.
  RecoverWorkFileSwap();
  for (const std::u16string& name : names)
    if (IsSaveTempName(name) && !plat::DeleteFile(folder + name))
      TraceLog(LW_HERE, kTraceWarning, u"stale save file not removed : %s", name.c_str());
  return hr::Ok;
}

std::u16string GetSaveFolder() { return GetSystemFileFolder(); }

std::u16string LocalSavePath(u32 index) {
  // Three digits at least, padded with zeros: index 7 gives "lanternwake007.bin" and index 122
  // "lanternwake122.bin".
  return GetSaveFolder() + plat::FormatString(u"lanternwake%03u.bin", index);
}

bool BuildLocalSavePath(char16_t* buffer, u32 index) {
  if (!buffer) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const std::u16string path = LocalSavePath(index);
  // The buffer must hold kLocalSavePathChars units. The terminator needs one of them, so a path of
  // 259 units is the longest accepted; a refused one leaves the buffer untouched.
  if (path.size() >= kLocalSavePathChars) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = u'\0';
  return true;
}

HRESULT OpenLocalSaveFile(CRWFile* file, u32 index) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const std::u16string path = LocalSavePath(index);
  const HRESULT h = OpenSaveFolderFile(file, path.c_str());
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT OpenSaveFolderFile(CRWFile* file, const char16_t* path) {
  if (!file || !path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  return file->OpenWithin(FolderOf(path).c_str(), path);
}

// Takes the folder from the path just as OpenSaveFolderFile does, so both judge a link by the same
// boundary.
DataFaultKind ClassifySaveFolderFile(std::u16string_view path, DataFaultKind broken) {
  return ClassifyFileWithin(FolderOf(path), path, broken);
}

const char16_t* SaveFolderFaultText(DataFaultKind kind) {
  return kind == DataFaultKind::Outside ? u"セーブフォルダの外を指しています。" : DataFaultText(kind);
}

std::u16string SaveWriteCauseText(HRESULT failure, std::u16string_view path) {
  // A folder at the place is what no new file can replace, whatever the
  // system called the refusal.
  if (ClassifySaveFolderFile(path) == DataFaultKind::NotAFile) return DataFaultText(DataFaultKind::NotAFile);
  std::u16string reason = WriteErrorReason(failure);
  // A failure without a text of its own still shows its code, so that the player can report it.
  if (reason.empty()) return plat::FormatString(u"%s (hr=0x%08x)", DataFaultText(DataFaultKind::Unwritable), failure);
  while (!reason.empty() && reason.back() == u'\n') reason.pop_back();
  return reason;
}

HRESULT RefuseReadOnlySaveFile(const char16_t* path) {
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const plat::FileAttributes a = plat::GetFileAttributes(path);
  // Only the read-only mark is judged here; a missing file or a folder passes.
  if (a.exists && !a.isDirectory && a.readOnly)
    return TraceLogHr(kHrSaveReadOnly, LW_HERE, kTraceError, u"error : read-only \"%s\"", path);
  return hr::Ok;
}

u32 GetLocalSaveAttributes(u32 index) {
  const plat::FileAttributes a = plat::GetFileAttributes(LocalSavePath(index));
  if (!a.exists) return kInvalidFileAttributes;
  if (a.isDirectory) return kFileAttributeDirectory;
  return a.readOnly ? kFileAttributeReadOnly : kFileAttributeNormal;
}

// A missing file has the attribute word 0xFFFFFFFF, in which the folder bit is set too, so an
// empty slot gives false. True therefore means that something other than a folder stands at the
// slot's place.
bool IsLocalSaveNotFolder(u32 index) { return (GetLocalSaveAttributes(index) & kFileAttributeDirectory) == 0; }

HRESULT VerifyLocalSaveIndex(u32 index) { return VerifyLocalSaveFile(LocalSavePath(index).c_str()); }

bool CheckSaveBeforeLoad(u32 index) {
  // The whole load's checks, not the digest alone: a save refused only once
  // the current screen had been left would end the game.
  if (Succeeded(CheckLocalSaveFile(index))) return true;
  // A file that is there and reads may be broken; anything else at the
  // slot's place (a folder, a link to nothing or out of the folder, a file
  // it may not read) is said as it is.
  const DataFaultKind kind = ClassifySaveFolderFile(LocalSavePath(index));
  // ClassifySaveFolderFile answers Broken here for a readable file with contents, since that is
  // its default argument; the real finding came from the failed check above.
  const bool readable = kind == DataFaultKind::Broken || kind == DataFaultKind::Empty;
  MessageBoxOnMainWindow(LW_HERE, nullptr, box::IconError, kMainWindowTitle, u"セーブファイルの読み込みに失敗しました。\n%s\nfile=%u\n",
                         readable ? u"ファイルが壊れている可能性があります。" : SaveFolderFaultText(kind), index);
  return false;
}

// Index 0 is refused because it belongs to the global save. The remembered cursor slot is released
// before the delete is tried, whatever the delete then returns.
bool DeleteLocalSave(u32 index) {
  if (index == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The save window remembers the file index it saved last.
  if (g_SystemInf.GetSaveWindowCursorSlot() == static_cast<i32>(index)) g_SystemInf.SetSaveWindowCursorSlot(-1);
  return plat::DeleteFile(LocalSavePath(index));
}

HRESULT SaveLocalSlot(u32 index, CSurface* thumbnail) {
  if (index == 0) return RefuseIndexZero(LW_HERE);
  if (!GetRegisteredLocalSaveData()) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  const HRESULT h = SaveLocalFile(index, thumbnail);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Tells the player nothing on failure; callers that want a message run CheckSaveBeforeLoad first.
Result LoadLocalData(u32 index) {
  if (index == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!GetRegisteredLocalSaveData()) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  return LoadLocalFile(index);
}

// The slot counts from zero while files count from one, so slot 0 is shown as file=1. A negative
// slot leaves the file line out.
void ShowSaveWriteError(void*, HRESULT failure, i32 slot) {
  if (slot < 0)
    MessageBoxOnMainWindow(LW_HERE, nullptr, box::IconError, kMainWindowTitle, u"セーブファイルの書き込みに失敗しました。\n%s",
                           WriteErrorReason(failure));
  else
    MessageBoxOnMainWindow(LW_HERE, nullptr, box::IconError, kMainWindowTitle,
                           u"セーブファイルの書き込みに失敗しました。\n%sfile=%u\n", WriteErrorReason(failure),
                           static_cast<u32>(slot) + 1);
}

HRESULT SaveLocalDataWithThumbnail(u32 index) {
  if (index == 0) return RefuseIndexZero(LW_HERE);
  CSSurface thumbnail;
  HRESULT h = CreateThumbnailSurface(&thumbnail);
  if (Failed(h)) return h;
  // The header title has to be current before the slot is written, and it is touched only once the
  // thumbnail surface exists.
  UpdateSaveHeaderTitle();
  return SaveLocalSlot(index, &thumbnail);
}

HRESULT SaveLocalData(u32 index) {
  HRESULT h = hr::Ok;
  for (u32 attempt = 0; attempt < kSaveRetryLimit; ++attempt) {
    if (Succeeded(h = SaveLocalDataWithThumbnail(index))) return hr::Ok;
    const int answer =
        AppMessageBox(nullptr, box::YesNo | box::IconWarning, kMainWindowTitle,
                      u"データの保存に失敗しました。\nhr=0x%08x, ix=%u\n%s\n［はい］で再度、書き込み。［いいえ］で保存しません。", h,
                      index, RetryReason(h));
    if (answer != box::IdYes) break;
  }
  // The last failure, after the player has answered No or the attempts have run out.
  return h;
}

HRESULT SaveLocalDataWithComment(const char16_t* title, const char16_t* comment, u32 index) {
  ILocalSavePrivateData* state = GetCurrentLocalSaveState();
  if (!state || !GetTaskController()) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  CLocalSceneParamList* list = state->SceneParamList();
  // Everything is checked before the title or the header changes, so a refused call leaves the
  // game's state alone. A title of 71 units still passes, but at most its first 36 are kept below.
  if (index == 0 || !list || (title && plat::StrLen16(title) >= 72))
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  list->SetSaveTitle(title, 36);
  // Cleared in full first, so that a shorter comment leaves no tail of the previous one and a null
  // comment empties the field.
  std::fill(std::begin(g_header.comment), std::end(g_header.comment), u'\0');
  if (comment)
    for (u32 i = 0; i < 64 && comment[i]; ++i) g_header.comment[i] = comment[i];
  // Copies the title just set in the list, so it must follow SetSaveTitle.
  UpdateSaveHeaderTitle();
  MakeSaveThumbnails(nullptr, IsGameMovieFlagSet());
  const HRESULT h = SaveLocalSlot(index, GetCurrentSaveThumbnail());
  if (Failed(h)) {
    ShowSaveWriteError(nullptr, h, -1);
    // False is a success code to Failed(), so a caller must compare the result with Ok to notice a
    // failed write. The player has already been told.
    return hr::False;
  }
  // Settings and global data are written only after the slot itself has been saved.
  SaveSystemSettings();
  SaveGlobalData();
  return hr::Ok;
}

HRESULT UpdateSaveHeaderTitle() {
  ILocalSavePrivateData* state = GetCurrentLocalSaveState();
  CLocalSceneParamList* list = state ? state->SceneParamList() : nullptr;
  if (!list) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  char16_t title[kSceneTitleCapacity];
  list->GetSaveTitle(title);
  std::fill(std::begin(g_header.title), std::end(g_header.title), u'\0');
  // Stops one unit short of the field, so the zero fill above leaves a terminator even when the
  // title is cut.
  for (u32 i = 0; i < kSaveTitleChars - 1 && title[i]; ++i) g_header.title[i] = title[i];
  return hr::Ok;
}

void AddPlayTime(u32 ms) { g_header.playTime = std::min(g_header.playTime + ms, kPlayTimeLimitMs); }

// Clamped before it is narrowed: 7 becomes 3, and 256 becomes 3 too instead of wrapping to 0 in
// the byte.
void SetDifficulty(u32 value) { g_header.difficulty = static_cast<u8>(std::min(value, 3u)); }

u32 GetDifficulty() { return g_header.difficulty; }

// Parts that do not exist at the moment are skipped, so this can run before a game has been set
// up. The skin name follows the reset so that it holds whatever the reset leaves.
void ResetLocalSaveState() {
  if (CScenarioVariable* vars = GetCurrentLocalScenarioVariables()) vars->ClearAll();
  if (CAdvTextInfoPack* pack = GetCurrentTextInfoPack()) {
    pack->Reset();
    pack->SetSkinName(u"Normal");
  }
  g_header = LocalSaveHeader{};
  if (ILocalSaveData* data = GetRegisteredLocalSaveData()) data->Reset();
}
