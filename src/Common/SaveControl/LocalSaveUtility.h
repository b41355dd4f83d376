#pragma once
// The save utility: names the local save files by index, saves and loads
// them through the registered game save data, tells whether a slot holds a
// file, deletes slots, reports failed writes to the player, and keeps the
// header of the game in progress (play time, difficulty, title).
//
// Indices: 0 the global save (refused by every local operation), 1..100 the
// numbered slots, 101..110 the automatic-save ring, 111..120 the quick-save
// ring, 122 the current game state, 123..125 snapshots of it.
#include <string>
#include <string_view>

#include "Common/SaveControl/LocalSaveFile.h"
#include "Lib/app/DataFault.h"
#include "platform/base/Types.h"

class CRWFile;
class CSurface;

constexpr u32 kLocalSavePathChars = 260;
constexpr u32 kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr u32 kFileAttributeReadOnly = 0x1, kFileAttributeDirectory = 0x10, kFileAttributeNormal = 0x80;
constexpr u32 kLastWorkFile = 125;

constexpr HRESULT kHrSaveReadOnly = static_cast<HRESULT>(0x80071779u);
constexpr HRESULT kHrDiskFull = static_cast<HRESULT>(0x80070070u);
constexpr HRESULT kHrSharingViolation = static_cast<HRESULT>(0x80070020u);
constexpr HRESULT kHrNotReadyBusy = static_cast<HRESULT>(0x8000000Au);

// The header of the game in progress.
LocalSaveHeader& GetLocalSaveHeader();

// Start-up hook: puts back the work files of an interrupted load
// (RecoverWorkFileSwap) and removes temporary files that an interrupted save
// left in the save folder.
HRESULT InitLocalSaveUtility();
// The save folder (ends with a separator): the system file's.
std::u16string GetSaveFolder();
bool BuildLocalSavePath(char16_t* buffer, u32 index);
std::u16string LocalSavePath(u32 index);
HRESULT OpenLocalSaveFile(CRWFile* file, u32 index);
// The one way in to a file of the save folder (slots, work files, the global
// save and its backup, the system file), read-only: a symbolic link is
// followed only to a place inside the folder the file lies in (the save
// folder, which may itself be a link), and only a regular file is opened (a
// FIFO is refused at once). Anything else is E_ACCESSDENIED.
HRESULT OpenSaveFolderFile(CRWFile* file, const char16_t* path);
// What stands at `path`, a file of the save folder, looked at without
// opening it, by the rule of that way in: Missing only where nothing stands
// there at all (a first start, an empty slot); a link that leads to nothing
// cannot be read, one that leads out of the folder is Outside, a folder or
// pipe is not a file. `broken` is the kind of a readable file with contents.
DataFaultKind ClassifySaveFolderFile(std::u16string_view path, DataFaultKind broken = DataFaultKind::Broken);
// The player's words for it, one line: a data file's, except that a link
// out of the save folder is told as such.
const char16_t* SaveFolderFaultText(DataFaultKind kind);
// Why the write of the save folder's file at `path` failed with `failure`,
// one line: what stands at its place when that is no file, else the
// failure's own reason (a full disk, no permission, marked read-only).
std::u16string SaveWriteCauseText(HRESULT failure, std::u16string_view path);
// kHrSaveReadOnly (traced) when the file at `path` exists and is marked
// read-only: the player's mark is kept, as for a read-only slot, and the file
// is not replaced.
HRESULT RefuseReadOnlySaveFile(const char16_t* path);
// The attribute word of the slot's file (kInvalidFileAttributes without one).
u32 GetLocalSaveAttributes(u32 index);
bool IsLocalSaveNotFolder(u32 index);
HRESULT VerifyLocalSaveIndex(u32 index);
// Whether the local save of `index` can be loaded (every check of the load,
// CheckLocalSaveFile); a broken file is shown to
// the player ("セーブファイルの読み込みに失敗しました。..."), so the caller
// stays where it is.
bool CheckSaveBeforeLoad(u32 index);
bool DeleteLocalSave(u32 index);

HRESULT SaveLocalSlot(u32 index, CSurface* thumbnail);
Result LoadLocalData(u32 index);
// The player's message for a failed slot save; slot -1 names no slot.
void ShowSaveWriteError(void* unused, HRESULT failure, i32 slot);
HRESULT SaveLocalDataWithThumbnail(u32 index);
// Asks after each failure whether to try again; ends on No, and never asks
// more than kSaveRetryLimit times.
HRESULT SaveLocalData(u32 index);
constexpr u32 kSaveRetryLimit = 10;
// 1 after a failure (shown to the player), 0 on success.
HRESULT SaveLocalDataWithComment(const char16_t* title, const char16_t* comment, u32 index);

HRESULT UpdateSaveHeaderTitle();
void AddPlayTime(u32 ms);
void SetDifficulty(u32 value);
u32 GetDifficulty();
void ResetLocalSaveState();

// The index-zero refusal every local save operation shares.
HRESULT RefuseIndexZero(const struct SourcePos* where);
