#pragma once
// A list of PNG (or JPEG) images loaded into system textures by one job on
// the background worker. The caller adds every request, queues the job with
// AddThreadJob and leaves the textures and size arrays alone until it has
// collected the result: 0 all loaded; 13 with detail 0x8007049C when any
// request failed (the others are still tried), the failure carrying the
// file of the first request whose picture could not be read, or the want
// of memory where that stopped it; 2 when cancelled (the requests after it
// are not tried).
#include <atomic>
#include <vector>

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/File.h"
#include "Lib/app/ThreadWorker.h"
#include "platform/posix/File.h"

constexpr u32 kImageRequestNameUnits = 261;

struct ImageLoadRequest {
  char16_t archiveName[kImageRequestNameUnits] = {};  // empty: not an archive entry
  char16_t entryName[kImageRequestNameUnits] = {};    // entry, or loose file under the data root
  plat::FileHandle file = plat::kInvalidFile;         // handle requests only; not closed by the job
  u32 length = 0;
  i32 entryIndex = 0;
  CSTexture* texture = nullptr;
  u32* size = nullptr;
  u8 create = 0;
  u32 format = 0;
};

class CThreadJob_LoadImageSetBase : public IThreadJob {
 public:
  // An archive entry by name.
  HRESULT AddRequest(const char16_t* archiveName, const char16_t* entryName, CSTexture* texture, u32* size,
                     u8 create, u32 format);
  // A loose file under the data root.
  HRESULT AddRequest(const char16_t* fileName, CSTexture* texture, u32* size, u8 create, u32 format);
  // An open handle and the stream's length.
  HRESULT AddRequest(plat::FileHandle file, u32 length, CSTexture* texture, u32* size, u8 create, u32 format);
  // An archive entry by number.
  HRESULT AddRequest(const char16_t* archiveName, i32 entryIndex, CSTexture* texture, u32* size, u8 create,
                     u32 format);

  u32 Run(IThreadJobHandlerInterface* entry) override;
  void Cancel() override { cancelRequested_.store(1); }
  HRESULT GetInfo(char16_t* text, u32 count) override;
  u32 GetRequestCount() const { return static_cast<u32>(requests_.size()); }
  // Once every image is loaded, backs the memory of the canvas tiles
  // (CDividedTexture::BackTilesFor) over a width x height picture, for an
  // owner whose canvas takes fresh tiles when the images reach it.
  void BackTiles(u32 width, u32 height, D3DFORMAT format) {
    backWidth_ = width;
    backHeight_ = height;
    backFormat_ = format;
  }
  // Once every image is loaded, has the kernel back [start, start + bytes)
  // too (plat::BackBlockNow), for a block the owner's next frames write
  // first: the pages of a texture that lives on (the bytes stay as they
  // are).
  void BackRange(const void* start, size_t bytes) {
    backRange_ = start;
    backRangeBytes_ = bytes;
  }

 protected:
  explicit CThreadJob_LoadImageSetBase(bool jpeg) : jpeg_(jpeg) {}

 private:
  static int IsCancelled(void* self);
  HRESULT Append(const ImageLoadRequest& request);
  HRESULT Load(const ImageLoadRequest& r, plat::FileHandle file, u32 length, const char16_t* name);
  // A named request's load from its opened file.
  Result Load(const ImageLoadRequest& r, IRFile& file);
  Result RunRequest(const ImageLoadRequest& r);

  bool jpeg_;
  std::atomic<u8> cancelRequested_{0};
  std::vector<ImageLoadRequest> requests_;
  u32 backWidth_ = 0, backHeight_ = 0;
  D3DFORMAT backFormat_ = 0;
  const void* backRange_ = nullptr;
  size_t backRangeBytes_ = 0;
};

class CThreadJob_LoadPngSetForSTexture : public CThreadJob_LoadImageSetBase {
 public:
  CThreadJob_LoadPngSetForSTexture() : CThreadJob_LoadImageSetBase(false) {}
};

class CThreadJob_LoadJpegSetForSTexture : public CThreadJob_LoadImageSetBase {
 public:
  CThreadJob_LoadJpegSetForSTexture() : CThreadJob_LoadImageSetBase(true) {}
};
