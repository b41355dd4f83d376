#pragma once
// The window skins at run time. At start-up one background job reads the
// skin file into the global skin database and then every image set a skin
// names (from "wnd.arc") into system-memory textures, one image list per
// image set. Windows then look a skin up by name, take the image list of its
// image set and make video textures of their own from it:
//
//   u32 job;
//   StartSkinDatabaseLoad(&job);            // start-up; poll the job
//   const auto* skin = FindSkin(u"Normal");
//   CSkinImageList* images = GetSkinImageList(skin->GetImageSetName());
//   CSkinVTextureList textures;
//   textures.Create(&TheGraphics(), images->GetCount(), edges);
//   textures.AttachImages(images);
//   textures.UpdateAll(true);               // main thread
//
// Every image lies in the top-left corner of a square texture whose edge is
// the next power of two of its larger side.
#include <memory>
#include <string>
#include <vector>

#include "Common/DirectGraphics/Texture.h"
#include "Common/WindowControl/AdvWindowSkinDatabase.h"
#include "Lib/app/File.h"
#include "Lib/app/Result.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/wag/Gaf004Loader.h"

class CGaf004Loader;

namespace AdvWindow {

// Edge of an image's texture: the next power of two of its larger side (1 for none).
u32 SkinTextureEdge(u32 width, u32 height);

class CSkinImageList {
 public:
  CSkinImageList() = default;
  virtual ~CSkinImageList() { Clear(); }
  CSkinImageList(const CSkinImageList&) = delete;
  CSkinImageList& operator=(const CSkinImageList&) = delete;

  // Every image of the set open on `file` (named `entryName` for its key).
  // A set whose own bytes cannot be read (cut, overwritten, empty, or with
  // no image in it) fails naming the file; the device's failure names none.
  Result Load(CGraphics* graphics, CGaf004Loader* reader, IRFile& file, const char16_t* entryName,
              CodecCancelFn cancel, void* cancelData);
  Result LoadFromFile(CGraphics* graphics, CGaf004Loader* reader, const char16_t* path, CodecCancelFn cancel,
                      void* cancelData);
  HRESULT GetTexture(u32 index, CSTexture** out);
  u32 GetCount() const { return count_; }
  // The set does not hold what a window needs of it (a picture of the size
  // the window's texture was made for): the failure of the file it was read
  // from, as the player is shown it.
  Result Lacking() const;
  void Clear();
  // The picture's own size of image `index` (not the texture's).
  Size GetImageSize(u32 index) const { return index < count_ ? sizes_[index] : Size{}; }

 private:
  Result LoadImage(CGaf004Loader* reader, IRFile& file, u32 index, CodecCancelFn cancel, void* cancelData);

  std::unique_ptr<CSTexture[]> images_;
  std::unique_ptr<Size[]> sizes_;
  u32 count_ = 0;
  std::u16string shownAs_;  // the file the set was read from
  CGraphics* graphics_ = nullptr;  // set once a load has finished
  CGraphics* loading_ = nullptr;
};

class CSkinVTextureList {
 public:
  CSkinVTextureList() = default;
  virtual ~CSkinVTextureList() { Release(); }
  CSkinVTextureList(const CSkinVTextureList&) = delete;
  CSkinVTextureList& operator=(const CSkinVTextureList&) = delete;

  HRESULT Create(CGraphics* graphics, u32 count, const u32* edges);
  void Release();
  // Each image onto its texture; an image of another size than its texture
  // is the set's failure (CSkinImageList::Lacking).
  Result AttachImages(CSkinImageList* images);
  void DetachImages();
  u32 GetCount() const { return static_cast<u32>(textures_.size()); }
  HRESULT GetTexture(u32 index, CVTexture** out) const;
  HRESULT UpdateAll(bool markDirty);
  HRESULT EvictAll();
  HRESULT RequestEvictAll();
  HRESULT RestoreAll();

 private:
  std::vector<CVTexture*> textures_;
  CGraphics* graphics_ = nullptr;
};

// The start-up job that reads the skin file and the skin images.
class CThreadJob_WindowSkinInit : public IThreadJob {
 public:
  CThreadJob_WindowSkinInit() = default;
  ~CThreadJob_WindowSkinInit() override = default;
  u32 Run(IThreadJobHandlerInterface* entry) override;
  void Cancel() override { cancel_ = 1; }

  // Each fails with the file it could not read (the skin file, or the
  // archive's entry), for the start-up to end the run naming it.
  static Result LoadDefinition();
  Result LoadImageSet(const char16_t* archive, const char16_t* name, CSkinImageList* list);

 private:
  volatile u8 cancel_ = 0;
};

// The image reader's cancel poll: the job's cancel flag.
int IsSkinJobCancelled(void* cancelFlag);

// ---- the program's skins ----

HRESULT StartSkinDatabaseLoad(u32* outJobId);
void ReleaseSkinDatabase();
CSkinDatabase::CSkinData* FindSkin(const char16_t* name);
i32 FindSkinIndex(const char16_t* name);
CSkinImageList* GetSkinImageList(const char16_t* imageSetName);
CSkinDatabase& GetSkinDatabase();
CSkinDatabase::CSkinData* GetSkinByIndex(u32 index);
const char16_t* GetSkinName(u32 index);
// Set when the job has read everything.
bool IsSkinDatabaseLoaded();

// The skin file's name in the data folder, without its extension.
inline constexpr const char16_t* kSkinFileBase = u"skin";
inline constexpr const char16_t* kSkinArchive = u"wnd.arc";

}  // namespace AdvWindow
