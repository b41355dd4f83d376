#pragma once
// The variable list file (".var") that names every scenario variable, the
// store its reader fills, and the small digest helpers of the same module.
//
// A list file is a 32-byte plain header ('V','A','R',0, version, entry count)
// and entries {u32 id, u32 name length, name in code page 932} stored with a
// one-byte rotate-and-xor scramble; one CRC-16 covers the header as stored
// and the entries unscrambled. Bit 15 of an id marks a local variable; the
// low 15 bits are its index.
#include <map>
#include <string>
#include <vector>

#include "Common/ScenarioControl/ScenarioResults.h"
#include "Lib/app/MD5.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

class IRFile;

constexpr u32 kVariableListVersion = 0x00010000;
constexpr u32 kVariableListHeaderSize = 32;
constexpr u32 kVariableListEntryMax = 550;
constexpr u32 kVariableNameMax = 64;  // bytes in the file, characters in the store
constexpr u16 kLocalVariableBit = 0x8000;

struct QelVariableEntry {
  u16 id = 0;
  char16_t name[kVariableNameMax + 1] = {};
};

class CQelVariableDataBase {
 public:
  CQelVariableDataBase() = default;
  virtual ~CQelVariableDataBase() = default;

  void Clear();
  // E_INVALIDARG without an entry; 0x80071392 for a name already present.
  HRESULT Add(const QelVariableEntry* entry);
  // The entry of a name (cut to 64 characters), or null.
  const QelVariableEntry* Find(const char16_t* name) const;
  bool First(QelVariableEntry* out);
  bool Next(QelVariableEntry* out);
  u32 Count() const { return static_cast<u32>(entries_.size()); }

  // The store as an "sVAR" block, every byte scrambled with the key
  // (byte p of the block with key[p mod length]):
  //   "sVAR", u16 entry count, CRC-16;
  //   per entry: "eVAR", u16 id, u16 name bytes (two per character, at most
  //   64), the name in UTF-16, CRC-16.
  // Each CRC covers the plain bytes of its piece, is stored high byte first
  // and is scrambled like the rest. Without a key, reading does nothing and
  // answers 0 and writing answers E_INVALIDARG.
  HRESULT SetKey(const u8* key, u32 length);
  // At the file's position; reading clears the store first.
  HRESULT ReadFromFile(plat::FileHandle file);
  HRESULT WriteToFile(plat::FileHandle file);
  // The whole file is the block.
  HRESULT ReadFromFile(const char16_t* path);
  HRESULT WriteToFile(const char16_t* path);

 private:
  std::map<std::u16string, QelVariableEntry> entries_;
  std::map<std::u16string, QelVariableEntry>::iterator cursor_ = entries_.end();
  std::vector<u8> key_;
};

constexpr u32 kStoreBlockNameBytesMax = 64;

// Writes ten variables "<0>".."<9>" holding 97..106 as an "SVAR" block into
// "TestVar.dat" in `folder` (created anew) and reads them back by name.
HRESULT TestScenarioVariableFile(const char16_t* folder);

// Reads a list file from its current position into the store.
HRESULT ReadScenarioVariableList(IRFile* file, CQelVariableDataBase* store);

// Writes over the last 16 bytes of a file the MD5 of everything before them.
bool StampFileDigest(plat::FileHandle file, u32 size);
bool StampFileDigestByName(const char16_t* path);
