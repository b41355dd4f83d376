#pragma once
// Scene textures: pictures of image sets that a scene draws from video
// memory. CKZTYUTexture loads one image into a system texture it holds (now
// or on the background worker), then makes a video texture of the same
// size, attaches the system texture as its source and uploads it; after the
// video texture was given up, the next Update restores it. CKZTTextureSet
// keeps many of them under their pictures' file names and loads them all
// from one image set.
//
//   CKZTTextureSet set;
//   set.Add(u"maps\\place01.png", true);     // kept as "place01.png"
//   set.LoadAll(u"fm.arc", u"map01.wag");     // finds each picture by source name
//   set.UpdateAll();                          // uploads
//   draw with set.Find(u"place01.png")->GetTexture()
//
// Everything runs on the main thread. While a background load is pending
// only the worker touches the system texture; Poll tells when it is done.
#include <map>
#include <string>

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/File.h"
#include "platform/posix/File.h"

class CKZTYUTexture;

class CKZTTexture {
 public:
  virtual ~CKZTTexture() = default;
  // The texture to draw with; null in the base.
  virtual plat::gfx::Texture* GetTexture() { return nullptr; }
};

// Pictures by file name (file name and extension of a path), in name order,
// compared code unit by code unit.
class CKZTTextureNameList {
 public:
  static constexpr u32 kNameUnits = 260;
  struct Entry {
    char16_t name[kNameUnits] = {};
    CKZTYUTexture* texture = nullptr;  // owned by the set
  };

  // Adds the file-name part of `path` unless it is present already. Always 0.
  HRESULT AddName(const char16_t* path, CKZTYUTexture* texture);
  void Clear();
  u32 GetCount() const { return static_cast<u32>(entries_.size()); }
  // The entry at position n in name order (the cursor moves there), or null.
  Entry* GetAt(u32 n);
  // The entry after the cursor, or null at the end.
  Entry* Next();
  Entry* Find(const char16_t* name);
  Entry* Find(const char* name);
  // The first entry in name order whose name contains `text`.
  Entry* FindContaining(const char16_t* text);
  Entry* FindContaining(const char* text);
  // The file name and extension of `path`.
  static void GetFileNamePart(char16_t* out, u32 capacity, const char16_t* path);

 private:
  std::map<std::u16string, Entry> entries_;
  std::map<std::u16string, Entry>::iterator cursor_ = entries_.end();
};

class CKZTYUTexture : public CKZTTexture {
 public:
  static constexpr u32 kNameUnits = 128;
  static constexpr i32 kNoJob = -1;

  CKZTYUTexture() = default;
  ~CKZTYUTexture() override;
  CKZTYUTexture(const CKZTYUTexture&) = delete;
  CKZTYUTexture& operator=(const CKZTYUTexture&) = delete;

  plat::gfx::Texture* GetTexture() override;

  // Image `index` of the set `entry` in `archive`. The loads by name answer
  // a failure of the set's file with the file (as the player is shown it).
  Result LoadFromArchive(const char16_t* archive, const char16_t* entry, u32 index);
  Result LoadFromArchiveAsync(const char16_t* archive, const char16_t* entry, u32 index);
  // The image whose source name is the list entry's name; without an archive
  // `setName` is a path as given.
  Result LoadByName(const char16_t* archive, const char16_t* setName, const CKZTTextureNameList::Entry* entry);
  HRESULT LoadByNameFromHandle(plat::FileHandle file, u64 position, const char16_t* setName,
                               const CKZTTextureNameList::Entry* entry);
  Result LoadByNameAsync(const char16_t* archive, const char16_t* setName, const CKZTTextureNameList::Entry* entry);
  // Takes `file` over: the texture closes it when the job ends, at Release,
  // or at once when nothing is queued.
  HRESULT LoadByNameFromHandleAsync(plat::FileHandle file, u64 position, const char16_t* setName,
                                    const CKZTTextureNameList::Entry* entry);

  // True when the system texture is loaded and no job is pending; *out gets
  // the job's failure (E_FAIL until known), with the set file it failed on.
  bool Poll(HRESULT* out);
  bool Poll(Result* out);
  bool NeedsUpload();
  // 1 while the picture is not ready; else makes or refreshes the video texture.
  HRESULT Update();
  // Cancels a pending job, gives back the video texture, releases the system texture.
  void Release();
  void Surrender();
  void RequestSurrender();

  const char16_t* GetName() const { return name_; }
  bool IsLoaded() const { return loaded_; }
  i32 GetJobId() const { return jobId_; }
  CSTexture& SystemTexture() { return system_; }
  CVTexture* VideoTexture() const { return video_; }

 private:
  friend class CKZTTextureSet;
  // As LoadByName; *setOpened tells whether the set itself could be opened.
  Result LoadByName(const char16_t* archive, const char16_t* setName, const CKZTTextureNameList::Entry* entry,
                    bool* setOpened);
  // The loads from an opened set, which names the set's failures.
  Result LoadByNameFrom(IRFile& file, const char16_t* setName, const CKZTTextureNameList::Entry* entry);
  // The set is the `size` bytes at `position` of `file`, which the texture takes over.
  Result LoadByNameFromFileAsync(plat::FileHandle file, const std::u16string& shownAs, u64 position, u32 size,
                                 const char16_t* setName, const CKZTTextureNameList::Entry* entry);
  // Opens the set (archive entry, or the path as given) and runs `load` on it.
  template <class Load>
  Result OnSet(const char16_t* archive, const char16_t* setName, Load load);
  void SetName(const char16_t* name);
  void CloseFile();
  void EndJob();

  char16_t name_[kNameUnits] = {};
  bool loaded_ = false;
  i32 jobId_ = kNoJob;
  plat::FileHandle file_ = plat::kInvalidFile;
  CSTexture system_;
  CVTexture* video_ = nullptr;
};

class CKZTTextureSet {
 public:
  static constexpr u32 kNameUnits = 260;

  CKZTTextureSet() = default;
  ~CKZTTextureSet();
  CKZTTextureSet(const CKZTTextureSet&) = delete;
  CKZTTextureSet& operator=(const CKZTTextureSet&) = delete;

  HRESULT Add(const char16_t* name, bool makeTexture);
  HRESULT AddFrom(CKZTTextureNameList& other);
  // Null keeps the stored name. Pictures that cannot be found or decoded are
  // traced and left empty; a set that cannot be opened ends the pass.
  Result LoadAll(const char16_t* archive, const char16_t* setName);
  // Queues the textures not yet loaded; 1 when the time limit (ms, 0 = none) ended the pass.
  Result LoadAllAsync(const char16_t* archive, const char16_t* setName, u32 timeLimitMs);
  bool PollAll(Result* out);
  HRESULT UpdateAll();
  CKZTYUTexture* Find(const char16_t* name);
  void ReleaseAll();
  void SurrenderAll();
  void RequestSurrenderAll();
  CKZTTextureNameList& Names() { return names_; }

 private:
  void StoreNames(const char16_t* archive, const char16_t* setName);
  template <class Each>
  void ForEachTexture(Each each);

  char16_t archive_[kNameUnits] = {};
  char16_t setName_[kNameUnits] = {};
  CKZTTextureNameList names_;
};
