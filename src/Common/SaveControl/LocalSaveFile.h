#pragma once
// A local save "lanternwake%03u.bin": a fixed head (magic, product word,
// "LOCL" version block, "HDR_" save header), a 160x90 PNG thumbnail, a
// directory of four blobs (the work files 122 to 125 at the time of saving)
// and an MD5 digest of everything before it.
//
//   0    "MIST" "lanternwake"
//   15   "LOCL" u32 version (0x10300; 0x10000..0x10300 read) u32 0x10000 u32 directory offset, CRC
//   33   "HDR_" header fields (title 36 bytes, comment 64 bytes), CRC
//   172  u32 N, the PNG (N bytes)
//   176+N directory: 4 x {u32 offset, u32 size}, CRC
//   210+N the four blobs back to back
//   end-16 MD5 of bytes 0 .. end-17
//
// Saving builds the whole file in memory and replaces the old one in one
// step (write beside, flush, rename), so a failed or interrupted save keeps
// the earlier save of that slot. Loading reads the whole file, checks digest,
// head, directory and the bounds of every blob, reads the game state from
// blob 0 into a fresh state, and only then replaces the work files and takes
// the state: a failed load changes nothing on disk or in the game.
#include <string_view>
#include <vector>

#include "Lib/app/File.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"

class CSurface;

constexpr u32 kLocalSaveVersion = 0x10300;
constexpr u32 kLocalSaveSecondVersion = 0x10000;
constexpr u32 kLocalSaveHeadSize = 172;  // up to the thumbnail length
constexpr u32 kLocalSaveDirectorySize = 34;
constexpr u32 kLocalSaveDigestSize = 16;
constexpr u32 kLocalSaveBlobCount = 4;
constexpr u32 kLocalSaveFirstWorkFile = 122;
constexpr u32 kSaveThumbnailWidth = 160, kSaveThumbnailHeight = 90;
constexpr u32 kSaveTitleChars = 37, kSaveCommentChars = 65;
constexpr u32 kSaveTitleStoredBytes = 36, kSaveCommentStoredBytes = 64;
// Longest local save a load reads into memory.
constexpr u32 kLocalSaveMaxFileSize = 64u << 20;
constexpr u64 kPlayTimeLimitMs = 35999999999ull;
constexpr u8 kDifficultyMax = 3;

// The header of the game in progress and of every listed save.
struct LocalSaveHeader {
  // Stored in the header's reserved field: the universal time of the save
  // (FILETIME), which orders the rings; 0 in saves that predate it.
  u64 utcSaveTime = 0;
  u64 saveTime = 0;  // FILETIME of the local time, for display
  u64 playTime = 0;  // milliseconds
  u8 difficulty = 0;
  u16 reservedWord = 0;
  u32 markBits = 0;
  u8 scriptValue = 0;
  u8 flagBits = 0;  // bit 0 clear save being written, bit 1 cleared data
  char16_t title[kSaveTitleChars] = {};
  char16_t comment[kSaveCommentChars] = {};
  u32 fileVersion = 0;
  u32 secondVersion = 0;
};

struct LocalSaveBlob {
  u32 offset = 0, size = 0;
};

HRESULT CheckLocalSaveVersion(u32 version);
// Bytes 0 .. 175+N with the directory offset filled in.
HRESULT WriteLocalSaveHeader(IRWFile* file, const LocalSaveHeader* header, bool withThumbnail, CSurface* thumbnail);
HRESULT ReadLocalSaveHeader(IRFile* file, LocalSaveHeader* header, bool withThumbnail, CSurface* thumbnail,
                            u32* directoryOffset);
HRESULT WriteSaveThumbnail(IRWFile* file, CSurface* surface, u32 width, u32 height);
// Loads the PNG into the surface when one is given; the file moves behind
// the image whatever the loader read. A length beyond the file is broken data.
HRESULT ReadSaveThumbnail(IRFile* file, CSurface* surface);
// The whole slot file from offset 0 into `slot` (open for reading and
// writing): head, thumbnail (the registered game state's when none is
// given), directory, the four work files read from the save folder, digest.
HRESULT WriteLocalSaveBody(IRWFile* slot, const LocalSaveHeader* header, CSurface* thumbnail);
// Checks a whole slot file held in memory: digest, head, directory CRC and
// every blob inside the file. Header, thumbnail and blobs go to the
// out-values that are given.
HRESULT CheckLocalSaveImage(const std::vector<u8>& image, LocalSaveHeader* header, CSurface* thumbnail,
                            LocalSaveBlob blobs[kLocalSaveBlobCount]);
// Unpacks the blobs of a checked slot file over the work files 122 to 125
// as one set: all four are written beside first, and a failure while they
// take their places puts the old four back.
Result ReadLocalSaveBody(IRFile* slot, LocalSaveHeader* header, CSurface* thumbnail);
// A process that ended while ReadLocalSaveBody or LoadLocalFile swapped the
// work files left a swap mark (and kept ".old" files) in the save folder:
// the old set is put back from them, files the load added where there were
// none are removed, and the mark goes. Without a mark, kept files left after
// a finished swap are removed. Run at start-up, before any work file is read.
HRESULT RecoverWorkFileSwap();
// Tests that stop the process in the middle of a swap watch its steps:
// "marked" (the swap mark is in place), "kept" (work file `index` stepped
// aside), "placed" (its new file in place), "unmarked" (the mark removed:
// the new set counts), "dropped" (a kept file removed).
using WorkFileSwapObserver = void (*)(const char* step, u32 index);
void SetWorkFileSwapObserver(WorkFileSwapObserver observer);
// Copies n bytes from the source's position to the destination's.
HRESULT CopyFileRange(IRWFile* destination, IRFile* source, u64 n);
// Digest then head of a save file; 0x8007049C for a file under 16 bytes or a wrong digest.
HRESULT VerifyLocalSaveFile(const char16_t* path);

// The game state into work file 122 (through the game object), then the slot
// file; the global header's save times are stamped on the way.
HRESULT SaveLocalFile(u32 index, CSurface* thumbnail);
Result LoadLocalFile(u32 index);
// Every check LoadLocalFile makes before it changes anything (digest, head,
// directory, blob bounds, and the game state of blob 0 read into a fresh
// state that is then dropped); nothing on disk or in the game changes. The
// registered game save data reads the state, else the game object's own
// (CGame::GameLocalSaveData), which the title has before any play.
HRESULT CheckLocalSaveFile(u32 index);

// The HRESULT that a failed write left behind (the last error), never 0.
HRESULT SaveWriteFailure();
// The same for a write of the file at `path`, carrying the file so that the
// exit dialog names it and says the failure was a write.
Result SaveWriteFailure(std::u16string_view path);
