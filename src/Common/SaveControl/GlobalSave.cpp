/*
 * Holds the progress shared by all playthroughs in one record and two flag sets, and turns them,
 * the global scenario variables and an optional game block into a save file and back. Saving
 * builds the whole file in memory, keeps the readable old file as a backup and then replaces the
 * target atomically. Loading reads the file into memory and parses it into temporary objects,
 * which take the place of the live ones after the parse succeeds. The small accessors further down
 * work on the live record alone, so their changes reach the disk with the next SaveGlobalData. The
 * writer and the reader must keep the same order of parts.
 */
#include "Common/SaveControl/GlobalSave.h"

#include <algorithm>
#include <cstring>

#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"
#include "Lib/app/Trace.h"
#include "Lib/user/BitSwitch.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/MessageBox.h"

namespace {

// The live state behind the accessors below. Loading replaces the record and swaps in both flag
// sets; nothing here is locked.
GlobalSaveRecord g_record;
CBitSwitchDynamic g_flags1, g_flags2;

// These two arrays have no terminator and open the file as 15 plain bytes. No CRC covers them; the
// reader compares them directly.
constexpr u8 kMagic[4] = {'M', 'I', 'S', 'T'};
constexpr u8 kProduct[11] = {'l', 'a', 'n', 't', 'e', 'r', 'n', 'w', 'a', 'k', 'e'};
constexpr u32 kTagGLBL = SaveTag("GLBL");
constexpr u32 kTagCG = 0x4743;  // "CG" and two zero bytes
constexpr u32 kTagRMSN = SaveTag("RMSN");
constexpr u32 kTagSONG = SaveTag("SONG");
constexpr u32 kTagOTHR = SaveTag("OTHR");
constexpr u32 kOtherBlockSize = 48;

// Low byte first whatever the machine's own order: 0x4743 becomes 43 47 00 00, which reads as "CG"
// in the file.
void Put32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
u32 Get32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// The CRC is carried in and out through crc, so a caller can start it over a header and go on over
// the data. A caller with no header passes 0.
HRESULT GlobalSaveWriteChecked(IRWFile* file, const u8* data, u32 n, u16* crc) {
  HRESULT h = file->WriteCrc16(data, n, crc);
  const u8 trailer[2] = {static_cast<u8>(*crc >> 8), static_cast<u8>(*crc)};
  if (Succeeded(h)) h = file->Write(trailer, 2);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

void PutWords(u8* p, const u32* words, u32 count) {
  for (u32 i = 0; i < count; ++i) Put32(p + 4 * i, words[i]);
}
void GetWords(const u8* p, u32* words, u32 count) {
  for (u32 i = 0; i < count; ++i) words[i] = Get32(p + 4 * i);
}

// Guards the bit accessors: they test it before TestBit or SetBit, which index the words
// unchecked. An index at or past the limit is logged, then reads as false or sets nothing.
bool InRange(u32 n, u32 limit) {
  if (n < limit) return true;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}
// Bit 37 is in word 1 (37 / 32) at position 5 (37 % 32).
bool TestBit(const u32* words, u32 n) { return (words[n / 32] >> (n % 32)) & 1; }
void SetBit(u32* words, u32 n) { words[n / 32] |= 1u << (n % 32); }

bool SetName(char16_t* field, const char16_t* name) {
  if (!name) return false;
  // Looks at no more than kGlobalNameMaxChars + 1 units and stops at the terminator. A result
  // above the maximum means that no terminator was found, so the name is too long and the field
  // keeps its old text.
  const size_t n = std::find(name, name + kGlobalNameMaxChars + 1, u'\0') - name;
  if (n > kGlobalNameMaxChars) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Clears the whole field first, so that a shorter name leaves no remains of the previous one to
  // be saved with it.
  std::fill(field, field + kGlobalNameChars, u'\0');
  std::copy(name, name + n, field);
  return true;
}

bool GetName(const char16_t* field, char16_t* out) {
  if (!out) return false;
  // Copies a fixed number of units, whatever the name's length, so out must have room for
  // kGlobalNameMaxChars + 1.
  std::copy(field, field + kGlobalNameMaxChars + 1, out);
  return true;
}

// The record after ResetGlobalData, without touching the variables or the game block.
GlobalSaveRecord ResetRecord() {
  GlobalSaveRecord r;
  SetName(r.name1, u"--");
  SetName(r.name2, u"--");
  // 0x3C is binary 111100: of the six flags, 2 to 5 start set, 0 and 1 clear.
  r.voiceCharacters = 0x3C;
  return r;
}

HRESULT ReadGlobalFileAt(const std::u16string& path) {
  GlobalSaveRecord record;
  CBitSwitchDynamic flags1, flags2;
  CScenarioVariable* live = GetGlobalScenarioVariables();
  // The scratch variables get the live set's count and names before the file is read into them, so
  // a failed load leaves the live values alone.
  CScenarioVariable globals;
  HRESULT h = globals.Create(live->GetCount(), live->GetNameList());
  if (Failed(h)) return h;
  // The game block has no scratch copy: it is read straight into the live object. It comes last in
  // the file, after the other parts have been read and checked.
  if (Failed(h = OpenGlobalSaveFile(path.c_str(), &record, &flags1, &flags2, &globals, GetGlobalSaveGameData())))
    return h;
  g_record = record;
  std::swap(g_flags1, flags1);
  std::swap(g_flags2, flags2);
  return live->CopyFrom(&globals);
}

}  // namespace

GlobalSaveRecord& GetGlobalSaveRecord() { return g_record; }
CBitSwitchDynamic& GetReadTextFlags() { return g_flags1; }
CBitSwitchDynamic& GetSecondReadTextFlags() { return g_flags2; }

// A chunk is tag, data size, data and CRC. The size leaves out the trailer, and null data is
// accepted for an empty chunk.
HRESULT WriteGlobalChunk(IRWFile* file, u32 tag, const void* data, u32 size) {
  if (!file || (!data && size)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 head[8];
  Put32(head, tag);
  Put32(head + 4, size);
  u16 crc = 0;
  HRESULT h = file->WriteCrc16(head, 8, &crc);
  // Goes on with the CRC of the header, so the single trailer covers tag, size and data together.
  if (Succeeded(h)) h = GlobalSaveWriteChecked(file, static_cast<const u8*>(data), size, &crc);
  return h;
}

// Expects exactly this tag and size at the current position; chunks are not searched for or
// skipped. The data is stored before the CRC is tested, so the buffer must not be used after a
// failure.
HRESULT ReadGlobalChunk(IRFile* file, u32 tag, void* data, u32 size) {
  u8 head[8];
  u16 crc = 0;
  HRESULT h = file->ReadCrc16(head, 8, &crc);
  if (Failed(h)) return h;
  // The size is checked before any data is read.
  if (Get32(head) != tag || Get32(head + 4) != size) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  u8 trailer[2];
  // The trailer is run through the same CRC as the header and data, which lets Crc16Checks judge
  // the final value alone.
  if (Failed(h = file->ReadCrc16(data, size, &crc)) || Failed(h = file->ReadCrc16(trailer, 2, &crc))) return h;
  if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// Unlike a chunk, this block has a tag but no size: its 48 bytes are fixed and the CRC trailer
// follows them.
HRESULT WriteGlobalOtherBlock(IRWFile* file, const GlobalSaveRecord* r) {
  u8 b[kOtherBlockSize];
  Put32(b, kTagOTHR);
  // The names start at bytes 4 and 18, and the numbers at 32, which leaves 14 bytes, or seven
  // UTF-16 units, for each name. A longer field would run into the next one.
  for (u32 i = 0; i < kGlobalNameChars; ++i) {
    b[4 + 2 * i] = static_cast<u8>(r->name1[i]), b[5 + 2 * i] = static_cast<u8>(r->name1[i] >> 8);
    b[18 + 2 * i] = static_cast<u8>(r->name2[i]), b[19 + 2 * i] = static_cast<u8>(r->name2[i] >> 8);
  }
  Put32(b + 32, r->titleFlags);
  Put32(b + 36, r->extraFlags);
  Put32(b + 40, r->reserved[0]);
  Put32(b + 44, r->reserved[1]);
  u16 crc = 0;
  return GlobalSaveWriteChecked(file, b, sizeof(b), &crc);
}

HRESULT ReadGlobalOtherBlock(IRFile* file, GlobalSaveRecord* r) {
  // Two more bytes than the block, so that one read takes in the trailer and the CRC runs over
  // both.
  u8 b[kOtherBlockSize + 2];
  u16 crc = 0;
  HRESULT h = file->ReadCrc16(b, sizeof(b), &crc);
  if (Failed(h)) return h;
  if (Get32(b) != kTagOTHR || !Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // The names are decoded into locals and tested there, so a refused block leaves the record's
  // fields untouched.
  char16_t name1[kGlobalNameChars], name2[kGlobalNameChars];
  for (u32 i = 0; i < kGlobalNameChars; ++i) {
    name1[i] = static_cast<char16_t>(b[4 + 2 * i] | b[5 + 2 * i] << 8);
    name2[i] = static_cast<char16_t>(b[18 + 2 * i] | b[19 + 2 * i] << 8);
  }
  // Names are shown and put into text: a name the setter would refuse (more
  // than three characters, no end within the field) is broken data.
  auto fits = [](const char16_t* name) {
    // With a limit of three, "abc" has its terminator among the first four units and fits; "abcd"
    // has none there and is refused.
    return std::find(name, name + kGlobalNameMaxChars + 1, u'\0') != name + kGlobalNameMaxChars + 1;
  };
  if (!fits(name1) || !fits(name2)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  std::copy(name1, name1 + kGlobalNameChars, r->name1);
  std::copy(name2, name2 + kGlobalNameChars, r->name2);
  r->titleFlags = Get32(b + 32);
  r->extraFlags = Get32(b + 36);
  r->reserved[0] = Get32(b + 40);
  r->reserved[1] = Get32(b + 44);
  return hr::Ok;
}

// Writes the parts in the order ReadGlobalSaveFile expects. The first failure skips the remaining
// steps, is logged and returned, and what was written until then stays in the file, so
// CreateGlobalSaveFile points this at memory.
HRESULT WriteGlobalSaveFile(IRWFile* file, const GlobalSaveRecord* r, const CBitSwitchDynamic* flags1,
                            const CBitSwitchDynamic* flags2, const CScenarioVariable* globals, IGlobalSaveData* game) {
  if (!file || !r || !flags1 || !flags2 || !globals) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 version[12];
  Put32(version, kTagGLBL);
  Put32(version + 4, kGlobalSaveVersion);
  // The version is stored twice. The reader compares the first copy; the second is covered by the
  // CRC only.
  Put32(version + 8, kGlobalSaveVersion);
  u8 cg[2][kCgWords * 4];
  PutWords(cg[0], r->cgSeen, kCgWords);
  PutWords(cg[1], r->cgViewed, kCgWords);
  u8 words[7][4];
  // Slots 0 and 1 stand for the two CG chunks written separately, so both loops start at 2. This
  // order, and that of tags, must match targets and tags in the reader.
  const u32 values[7] = {0, 0, r->replayUnlocked, r->replayViewed, r->musicUnlocked, r->musicHeard, r->voiceCharacters};
  for (u32 i = 2; i < 7; ++i) Put32(words[i], values[i]);
  u16 crc = 0;
  HRESULT h = file->Write(kMagic, 4);
  if (Succeeded(h)) h = file->Write(kProduct, 11);
  if (Succeeded(h)) h = GlobalSaveWriteChecked(file, version, 12, &crc);
  if (Succeeded(h)) h = WriteGlobalChunk(file, kTagCG, cg[0], sizeof(cg[0]));
  if (Succeeded(h)) h = WriteGlobalChunk(file, kTagCG, cg[1], sizeof(cg[1]));
  const u32 tags[7] = {0, 0, kTagRMSN, kTagRMSN, kTagSONG, kTagSONG, kTagRMSN};
  for (u32 i = 2; i < 7 && Succeeded(h); ++i) h = WriteGlobalChunk(file, tags[i], words[i], 4);
  // The flag sets and the variables take the raw handle instead of the file object, so file must
  // have one, even when it is in memory.
  if (Succeeded(h)) h = flags1->WriteToFile(file->GetHandle());
  if (Succeeded(h)) h = flags2->WriteToFile(file->GetHandle());
  if (Succeeded(h)) h = globals->WriteToFile(file->GetHandle(), nullptr);
  if (Succeeded(h)) h = WriteGlobalOtherBlock(file, r);
  if (Succeeded(h) && game) h = game->Write(file);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Fills r step by step, so a failure can leave it half changed. Callers that care about the old
// contents pass a scratch record, as ReadGlobalFileAt does.
HRESULT ReadGlobalSaveFile(IRFile* file, GlobalSaveRecord* r, CBitSwitchDynamic* flags1, CBitSwitchDynamic* flags2,
                           CScenarioVariable* globals, IGlobalSaveData* game) {
  if (!file || !r || !flags1 || !flags2 || !globals) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 head[15];
  HRESULT h = file->Read(head, 15);
  if (Failed(h)) return h;
  if (std::memcmp(head, kMagic, 4) != 0 || std::memcmp(head + 4, kProduct, 11) != 0)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // Twelve bytes of version block and its two CRC bytes, read together.
  u8 version[14];
  u16 crc = 0;
  if (Failed(h = file->ReadCrc16(version, 14, &crc))) return h;
  if (Get32(version) != kTagGLBL || !Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (Get32(version + 4) != kGlobalSaveVersion)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error : hr=0x%08x", kHrSaveDataBroken);
  u8 cg[2][kCgWords * 4];
  if (Failed(h = ReadGlobalChunk(file, kTagCG, cg[0], sizeof(cg[0]))) ||
      Failed(h = ReadGlobalChunk(file, kTagCG, cg[1], sizeof(cg[1]))))
    return h;
  GetWords(cg[0], r->cgSeen, kCgWords);
  GetWords(cg[1], r->cgViewed, kCgWords);
  // Three of these chunks share the RMSN tag and two share SONG, so the position alone tells them
  // apart; swapping two entries with the same tag would not be noticed when reading.
  u32* targets[5] = {&r->replayUnlocked, &r->replayViewed, &r->musicUnlocked, &r->musicHeard, &r->voiceCharacters};
  const u32 tags[5] = {kTagRMSN, kTagRMSN, kTagSONG, kTagSONG, kTagRMSN};
  for (u32 i = 0; i < 5; ++i) {
    u8 w[4];
    if (Failed(h = ReadGlobalChunk(file, tags[i], w, 4))) return h;
    *targets[i] = Get32(w);
  }
  // Only the six voice-character flags can be set.
  if (r->voiceCharacters >> kVoiceCharacterFlags) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (Failed(h = flags1->ReadFromFile(file->GetHandle())) || Failed(h = flags2->ReadFromFile(file->GetHandle())) ||
      Failed(h = globals->ReadFromFile(file->GetHandle(), nullptr, true)) || Failed(h = ReadGlobalOtherBlock(file, r)))
    return h;
  // A null game leaves the block unread without an error, which the backup probe in
  // CreateGlobalSaveFile relies on.
  if (game && Failed(h = game->Read(file))) return h;
  return hr::Ok;
}

HRESULT CreateGlobalSaveFile(const char16_t* path, const GlobalSaveRecord* record, const CBitSwitchDynamic* flags1,
                             const CBitSwitchDynamic* flags2, const CScenarioVariable* globals, IGlobalSaveData* game) {
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // A global save the player marked read-only is not replaced.
  if (HRESULT h = RefuseReadOnlySaveFile(path); Failed(h)) return h;
  // The file is complete in memory before the disk is touched, so a failure while writing its
  // parts leaves both the old save and the backup as they were.
  CRWFile image;
  HRESULT h = OpenMemoryFile(&image);
  if (Succeeded(h)) h = WriteGlobalSaveFile(&image, record, flags1, flags2, globals, game);
  std::vector<u8> bytes;
  if (Succeeded(h)) h = ReadWholeFileObject(&image, &bytes);
  if (Failed(h)) return h;
  // The file about to be replaced is kept as the backup when it reads; the
  // main file is never missing on the way.
  const std::u16string target(path), backup = target + u".bak";
  if (plat::FileExists(target)) {
    GlobalSaveRecord probeRecord;
    CBitSwitchDynamic probe1, probe2;
    CScenarioVariable probeVars;
    std::vector<u8> old;
    CRWFile oldFile;
    // The old file must parse before it becomes the backup; otherwise a damaged save would replace
    // a good backup. The probe passes a null game so that the live game data is not overwritten. A
    // null globals cannot get here, as WriteGlobalSaveFile has refused it. A backup that can't be
    // written gives a warning and the save goes on.
    if (Succeeded(probeVars.Create(globals->GetCount(), globals->GetNameList())) &&
        Succeeded(OpenGlobalSaveFile(path, &probeRecord, &probe1, &probe2, &probeVars, nullptr)) &&
        Succeeded(OpenSaveFolderFile(&oldFile, path)) && Succeeded(ReadWholeFileObject(&oldFile, &old)) &&
        !plat::WriteFileAtomically(backup, old.data(), old.size()))
      TraceLog(LW_HERE, kTraceWarning, u"global save backup not kept");
  }
  if (!plat::WriteFileAtomically(target, bytes.data(), bytes.size())) {
    // Whoever writes the global save tells its failure, by its own words.
    h = SaveWriteFailure();
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

HRESULT OpenGlobalSaveFile(const char16_t* path, GlobalSaveRecord* record, CBitSwitchDynamic* flags1,
                           CBitSwitchDynamic* flags2, CScenarioVariable* globals, IGlobalSaveData* game) {
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile f;
  HRESULT h = OpenSaveFolderFile(&f, path);
  if (Failed(h)) return h;
  std::vector<u8> bytes;
  u64 size = 0;
  // The size is tested before the contents are read, so an oversized file does not cause a large
  // allocation.
  if (Failed(h = f.GetSize64(&size))) return h;
  if (size > kLocalSaveMaxFileSize) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (Failed(h = ReadWholeFileObject(&f, &bytes))) return h;
  // Parsing works on the copy in memory, so the file on disk is already closed by then.
  f.Close();
  CRWFile m;
  if (Failed(h = OpenMemoryFile(&m, bytes))) return h;
  return ReadGlobalSaveFile(&m, record, flags1, flags2, globals, game);
}

std::u16string GlobalSavePath() { return GetSaveFolder() + kGlobalSaveFileName; }

HRESULT SaveGlobalData() {
  const std::u16string path = GlobalSavePath();
  return CreateGlobalSaveFile(path.c_str(), &g_record, &g_flags1, &g_flags2, GetGlobalScenarioVariables(),
                              GetGlobalSaveGameData());
}

std::u16string GlobalBackupPath() { return GlobalSavePath() + u".bak"; }

HRESULT LoadGlobalData() { return ReadGlobalFileAt(GlobalSavePath()); }

// Loads the backup into the live state by the same path as the main file; it does not restore the
// main file itself.
HRESULT LoadGlobalBackup() { return ReadGlobalFileAt(GlobalBackupPath()); }

// The two read-text flag sets are not part of this reset. A failed reset of the game block is
// logged, and the rest stays reset.
void ResetGlobalData() {
  g_record = ResetRecord();
  GetGlobalScenarioVariables()->ClearAll();
  if (IGlobalSaveData* game = GetGlobalSaveGameData()) {
    const HRESULT h = game->Reset();
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
}

bool IsCgSeen(u32 n) { return InRange(n, kCgBits) && TestBit(g_record.cgSeen, n); }
void SetCgSeen(u32 n) {
  if (InRange(n, kCgBits)) SetBit(g_record.cgSeen, n);
}
bool IsCgViewed(u32 n) { return InRange(n, kCgBits) && TestBit(g_record.cgViewed, n); }
void SetCgViewed(u32 n) {
  if (InRange(n, kCgBits)) SetBit(g_record.cgViewed, n);
}
bool IsReplayUnlocked(u32 n) { return InRange(n, 32) && TestBit(&g_record.replayUnlocked, n); }
void UnlockReplay(u32 n) {
  if (InRange(n, 32)) SetBit(&g_record.replayUnlocked, n);
}
bool IsReplayViewed(u32 n) { return InRange(n, 32) && TestBit(&g_record.replayViewed, n); }
void SetReplayViewed(u32 n) {
  if (InRange(n, 32)) SetBit(&g_record.replayViewed, n);
}
bool IsMusicUnlocked(u32 n) { return InRange(n, 32) && TestBit(&g_record.musicUnlocked, n); }
void UnlockMusic(u32 n) {
  if (InRange(n, 32)) SetBit(&g_record.musicUnlocked, n);
}
bool IsMusicHeard(u32 n) { return InRange(n, 32) && TestBit(&g_record.musicHeard, n); }
void SetMusicHeard(u32 n) {
  if (InRange(n, 32)) SetBit(&g_record.musicHeard, n);
}
// These flags live in voiceCharacters, whose bits above the six flags must stay clear: the reader
// refuses a file that has one set.
bool IsGlobalOtherFlagSet(u32 n) { return InRange(n, kVoiceCharacterFlags) && TestBit(&g_record.voiceCharacters, n); }
void SetGlobalOtherFlag(u32 n) {
  if (InRange(n, kVoiceCharacterFlags)) SetBit(&g_record.voiceCharacters, n);
}
u32 GetGlobalTitleFlags() { return g_record.titleFlags; }
// An index of 32 or more wraps round instead of being refused: 33 tests bit 1.
bool IsGlobalTitleFlagSet(u32 n) { return TestBit(&g_record.titleFlags, n % 32); }
void OrGlobalTitleFlags(u32 bits) { g_record.titleFlags |= bits; }
void SetGlobalTitleFlags(u32 bits) { g_record.titleFlags = bits; }
// Only bit 0 can be reached by index; SetGlobalExtraFlags replaces the whole word.
bool IsGlobalExtraFlagSet(u32 n) { return InRange(n, 1) && TestBit(&g_record.extraFlags, n); }
void SetGlobalExtraFlag(u32 n) {
  if (InRange(n, 1)) SetBit(&g_record.extraFlags, n);
}
bool SetGlobalName1(const char16_t* name) { return SetName(g_record.name1, name); }
bool SetGlobalName2(const char16_t* name) { return SetName(g_record.name2, name); }
bool GetGlobalName1(char16_t* out) { return GetName(g_record.name1, out); }
bool GetGlobalName2(char16_t* out) { return GetName(g_record.name2, out); }

// Marks things as seen or unlocked but leaves the viewed and heard bits alone. The scenario
// variable is looked up by name, and a missing one brings up the message box below.
void UnlockAllGlobalData() {
  SetAllCgSeen();
  UnlockAllReplays();
  UnlockAllMusic();
  SetAllGlobalOtherFlags();
  g_record.titleFlags = 0xFFFFFFFFu;
  g_record.extraFlags |= 1;
  SetGlobalScenarioVariable(u"flgCleared", 1);
}
void SetAllCgSeen() { std::fill(std::begin(g_record.cgSeen), std::end(g_record.cgSeen), 0xFFFFFFFFu); }
void ClearAllCg() {
  std::fill(std::begin(g_record.cgSeen), std::end(g_record.cgSeen), 0u);
  std::fill(std::begin(g_record.cgViewed), std::end(g_record.cgViewed), 0u);
}
void UnlockAllReplays() { g_record.replayUnlocked = 0xFFFFFFFFu; }
// Clears the viewed bits together with the unlocked ones, unlike UnlockAllReplays, which touches
// one word; CG and music follow the same pattern.
void ClearAllReplays() { g_record.replayUnlocked = g_record.replayViewed = 0; }
void UnlockAllMusic() { g_record.musicUnlocked = 0xFFFFFFFFu; }
void ClearAllMusic() { g_record.musicUnlocked = g_record.musicHeard = 0; }
// With six flags this gives (1 << 6) - 1 = 0x3F, the highest value the reader accepts.
void SetAllGlobalOtherFlags() { g_record.voiceCharacters = (1u << kVoiceCharacterFlags) - 1; }
void ClearAllGlobalOtherFlags() { g_record.voiceCharacters = 0; }
void SetGlobalExtraFlags(u32 bits) { g_record.extraFlags = bits; }
u32 GetGlobalExtraFlags() { return g_record.extraFlags; }
void SetGlobalReservedPair(u32 first, u32 second) { g_record.reserved[0] = first, g_record.reserved[1] = second; }
void GetGlobalReservedPair(u32* first, u32* second) {
  if (first) *first = g_record.reserved[0];
  if (second) *second = g_record.reserved[1];
}
// Clears the first set; the second keeps its flags.
void ClearReadTextFlags() { g_flags1.Clear(); }

bool SetGlobalScenarioVariable(const char16_t* name, i32 value) {
  // A null name takes the same way out as an unknown one, with an empty name in the message.
  i32* v = name ? FindGlobalScenarioVariable(name) : nullptr;
  if (!v) {
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, nullptr, u"シナリオ変数 %s は存在していません。",
                  name ? name : u"");
    return false;
  }
  *v = value;
  return true;
}

// Takes the buffer size in bytes and returns true when the whole text fitted. A null argument or
// room for less than one unit returns false with the buffer untouched.
bool CopyGlobalString(char16_t* buffer, u32 bytes, const char16_t* text) {
  if (!buffer || bytes < 2 || !text) return false;
  const u32 cap = bytes / 2;
  u32 i = 0;
  // Keeps one unit for the terminator. With 8 bytes cap is 4, so "abcd" is cut to "abc" and
  // text[3] is still 'd', giving false; "abc" ends at text[3] and gives true.
  for (; i + 1 < cap && text[i]; ++i) buffer[i] = text[i];
  buffer[i] = u'\0';
  return text[i] == u'\0';
}
