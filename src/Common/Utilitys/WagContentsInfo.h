#pragma once
// Contents tables of image sets: the index, size and source name of every
// image, read without decoding any picture, for callers that look images up
// by name or number. C4agContentsInfo keeps one set in an array;
// C4agContentsInfo2 gathers sets under ids (id base + image index) and
// source-name file parts in two maps.
#include <map>
#include <memory>
#include <string>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

class C4agContentsInfo {
 public:
  struct Entry {
    u32 index = 0;
    std::u16string sourceName;  // empty when the image has none
    u32 width = 0;
    u32 height = 0;
  };

  C4agContentsInfo() = default;
  virtual ~C4agContentsInfo() = default;
  C4agContentsInfo(const C4agContentsInfo&) = delete;
  C4agContentsInfo& operator=(const C4agContentsInfo&) = delete;

  // The path as given (no data root).
  HRESULT Load(const char16_t* path, const u8* key, u32 keyLength);
  // Replaces the table by the images of the set at the file's position.
  HRESULT LoadFromHandle(plat::FileHandle file, const char16_t* setName, const u8* key, u32 keyLength);
  u32 GetCount() const { return count_; }
  const Entry* GetAt(u32 index) const;
  // Letter case ignored; with whole false only file-name parts count. -1 when none.
  i32 FindIndexByName(const char16_t* name, bool whole) const;
  const Entry* FindByName(const char16_t* name, bool whole) const;
  void Clear();

 private:
  std::unique_ptr<Entry[]> entries_;
  u32 count_ = 0;
};

class C4agContentsInfo2 {
 public:
  struct Entry {
    u32 id = 0;
    u32 index = 0;
    std::u16string setName;
    std::u16string sourceName;  // the file-name part; empty when the image has none
    u32 width = 0;
    u32 height = 0;
  };

  C4agContentsInfo2() = default;
  virtual ~C4agContentsInfo2() = default;
  C4agContentsInfo2(const C4agContentsInfo2&) = delete;
  C4agContentsInfo2& operator=(const C4agContentsInfo2&) = delete;

  // Adds to what is there; callers pick id bases that do not overlap. An id
  // or source name already held keeps its first entry in that map.
  HRESULT Load(const char16_t* path, const u8* key, u32 keyLength, u32 idBase);
  HRESULT LoadFromHandle(plat::FileHandle file, const char16_t* setName, const u8* key, u32 keyLength, u32 idBase);
  u32 GetCount() const { return static_cast<u32>(byId_.size()); }
  const Entry* FindById(u32 id) const;
  // Exact match of the source name's file-name part.
  const Entry* FindByName(const char16_t* name) const;
  void Clear();

 private:
  std::map<u32, std::shared_ptr<Entry>> byId_;
  std::map<std::u16string, std::shared_ptr<Entry>> byName_;
};
