#pragma once
// Read-text flags: one growable bit array per scenario file name, so that
// skipping can tell text already read from new text; kept in the global
// save as an "SWTC" block. Also a fixed-size bit array divided into rows.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kBitSwitchWordsMax = 640000;  // 20,480,000 flags per file
constexpr u32 kBitSwitchGrowWords = 64;
// Names are stored in 64 UTF-16 units; longer names would come back cut
// (and could collide), so they are refused.
constexpr u32 kBitSwitchNameMax = 64;

class CBitSwitchDynamic {
 public:
  struct Bits {
    std::vector<u32> words;
  };

  CBitSwitchDynamic() = default;
  virtual ~CBitSwitchDynamic() = default;

  bool IsSet(const char16_t* name, u32 number) const;
  HRESULT Set(const char16_t* name, u32 number);
  void Reset(const char16_t* name, u32 number);
  void Clear() { entries_.clear(); }
  HRESULT WriteToFile(plat::FileHandle file) const;
  HRESULT ReadFromFile(plat::FileHandle file);
  HRESULT AddEntry(const char16_t* name, Bits** out);
  static HRESULT Grow(Bits* bits, u32 words);

  u32 EntryCount() const { return static_cast<u32>(entries_.size()); }
  const Bits* Find(const char16_t* name) const;

 private:
  std::map<std::u16string, Bits> entries_;
};

// A fixed bit array in rows.
class CBitSwitch {
 public:
  CBitSwitch() = default;
  virtual ~CBitSwitch() = default;

  bool Create(const u32* bitsPerRow, u32 rows);
  void Release();
  bool InRange(u32 row, u32 number) const;
  bool IsSet(u32 row, u32 number) const;
  void Set(u32 row, u32 number);
  void Clear(u32 row, u32 number);
  void SetAll();
  void ClearAll();
  bool WriteToFile(plat::FileHandle file) const;
  bool ReadFromFile(plat::FileHandle file);

 private:
  void CapacityMessage(u32 row, u32 number) const;

  std::vector<std::vector<u32>> rows_;
};
