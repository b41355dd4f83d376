#pragma once
// Assorted routines that several subsystems share: the program version, byte
// cursors that copy records in and out of memory with a CRC-16 running
// along, cursor movement in grids of items, short texts for switches, file
// tests, millisecond counts split and formatted, and the list of external
// files with their MD5 digests.
#include <string>
#include <vector>

#include "Lib/app/Result.h"
#include "Lib/user/DefFileFormA.h"
#include "platform/base/Types.h"

class CDIBSurface;
namespace plat::gfx {
class Surface;
}

// ---- Version and names --------------------------------------------------------
// Packed version: major << 24 | minor << 16 | build << 8 | revision;
// 0xFFFFFFFF until start-up stores the executable's version.
void SetPackedProgramVersion(u32 packed);
void GetProgramVersion(int* major, int* minor, int* build, int* revision);

const char16_t* YesNoText(bool b);
const char16_t* EnableDisableText(bool b);
const char16_t* TrueFalseText(bool b);
const char16_t* OnOffText(bool b);
const char16_t* GoodBadText(bool b);
const char16_t* GamePartName(u32 part);
void DoNothing();
HRESULT GetVideoSpecText(std::u16string* out);

// ---- Byte cursors -------------------------------------------------------------
struct ByteBlock {
  void* data;
  u32 length;
};

// Copy n bytes to / from the cursor and advance it; `remaining` (optional)
// must hold at least n and is reduced by n; `crc` (optional) takes the bytes
// in. A failing copy changes nothing.
bool WriteBytesWithCrc(u8** cursor, u32* remaining, const void* source, u32 n, u16* crc);
bool ReadBytesWithCrc(const u8** cursor, u32* remaining, void* destination, u32 n, u16* crc);
// The single-block copies for each block in order; the first failure stops.
bool WriteBlocksWithCrc(const ByteBlock* blocks, u32 count, u8** cursor, u32* remaining, u16* crc);
bool ReadBlocksWithCrc(const ByteBlock* blocks, u32 count, const u8** cursor, u32* remaining, u16* crc);

// ---- Grid cursors -------------------------------------------------------------
// Items numbered from 0, laid out row by row, `cols` to a row, the last row
// possibly partial; moves wrap around. `wrapped` (optional) tells whether
// the move went round.
u32 GridMoveLeft(u32 count, u32 cols, u32 rows, u32 cursor, bool* wrapped);
u32 GridMoveRight(u32 count, u32 cols, u32 rows, u32 cursor, bool* wrapped);
u32 GridMoveUp(u32 count, u32 cols, u32 rows, u32 cursor, bool* wrapped);
u32 GridMoveDown(u32 count, u32 cols, u32 rows, u32 cursor, bool* wrapped);
// The same for a grid with a given number of rows (pages of slots).
u32 GridMoveUpRows(u32 count, u32 rows, u32 cols, u32 cursor);
u32 GridMoveDownRows(u32 count, u32 rows, u32 cols, u32 cursor);
u32 GridMoveLeftRows(u32 count, u32 rows, u32 cols, u32 cursor);
u32 GridMoveRightRows(u32 count, u32 rows, u32 cols, u32 cursor);

// ---- Drawing ------------------------------------------------------------------
// Outlines on a DIB surface with a pen of width 1 in a COLORREF colour
// (0x00BBGGRR); both answer true (false without a surface).
// The rectangle's outline runs along its inside (right and bottom exclusive).
bool DrawRectOutline(const Rect* rect, CDIBSurface* dib, u32 colorRef);
// A vertical and a horizontal line of 2 * size + 1 pixels through the centre.
bool DrawCross(const Point* centre, i32 size, CDIBSurface* dib, u32 colorRef);
// Writes a surface as a 16-bit bottom-up bitmap file with colour masks. A
// 16-bit surface is written as it is with its own masks; any other colour
// format is converted to 5-6-5.
bool SaveSurfaceToBmp16(const char16_t* path, plat::gfx::Surface* surface);

// ---- Windows and pop-ups ----------------------------------------------------------
// Where a pop-up opens, by the settings record's pop-up origin mode: 0 the
// screen's bottom-right corner (1280, 720), 1 the top-left (0, 0), any other
// the last mouse position the main window recorded.
void GetPopupOrigin(Point* out);
// Short rumbles of the global vibration: a light one on the high-frequency
// motor when a choice gets the focus (if the settings ask for it), and both
// motors in turn at full strength to let the player feel the pad.
void VibrateOnFocus();
void VibrateTest();
// The exit dialog's error number of a Win32 error code.
u32 Win32ErrorToExitError(u32 error, bool writing);

// ---- Files and drives ---------------------------------------------------------
bool FileExists(const char16_t* path);    // exists and is not a folder
bool FolderExists(const char16_t* path);
// The root of the first CD-ROM drive whose volume label equals `label`
// (without regard to case). This system has no drive letters: always false.
bool FindDriveByVolumeLabel(char16_t out[4], const char16_t* label);

// ---- Time ---------------------------------------------------------------------
constexpr u64 kMillisecondsLimit = 35999999999ull;  // 9999:59:59.999
u32 SplitMilliseconds(u64 ms, u32* hours, u32* minutes, u32* seconds, u32* milliseconds);
// "%u:%02u:%02u" and "%4u:%02u:%02u.%03u" of the clamped time.
bool FormatHms(char16_t* out, u32 capacity, u64 ms);
bool FormatHmsMs(char16_t* out, u32 capacity, u64 ms);
// The play time the save code adds up, clamped to kMillisecondsLimit. The
// save subsystem installs its counter; until then the play time is 0.
using PlayTimeSource = u64 (*)();
void SetPlayTimeSource(PlayTimeSource source);
u64 GetPlayTimeMs();

// ---- External file digests ------------------------------------------------------
struct ExternalFileDigest {
  char16_t name[260] = {};
  u8 digest[16] = {};
};

// File names with MD5 digests, read from a definition file of "file" statements:
//   file "font.ttf" "0123456789abcdef0123456789abcdef";
// Names are compared without regard to letter case.
class CExternalMD5List {
 public:
  CExternalMD5List() = default;
  virtual ~CExternalMD5List() = default;
  CExternalMD5List(const CExternalMD5List&) = delete;
  CExternalMD5List& operator=(const CExternalMD5List&) = delete;

  // A list that cannot be read, or whose statements are refused, fails with
  // its fault: the file and what ails it.
  Result Load(const char16_t* path, bool binary);
  HRESULT Add(const char16_t* name, const u8 digest[16]);
  bool Contains(const char16_t* name) const;
  const ExternalFileDigest* Find(const char16_t* name) const;
  void Clear() { entries_.clear(); }
  u32 GetCount() const { return static_cast<u32>(entries_.size()); }

 private:
  static HRESULT OnFile(const DefFileTokenList& tokens, u32 kind, void* user);
  std::vector<ExternalFileDigest> entries_;  // sorted by name
};

// HRESULT_FROM_WIN32(ERROR_OBJECT_ALREADY_EXISTS): a name listed twice.
constexpr HRESULT kHrAlreadyListed = static_cast<HRESULT>(0x80071392u);
