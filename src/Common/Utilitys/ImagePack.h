#pragma once
// Image packs ("@1PK"): equally sized images, optionally at up to four
// reduced sizes, stored as one tall PNG per size with the images stacked top
// to bottom, and a table of the images' names. The reader loads all images
// of one size at once into system textures, directly or as a job on the
// background worker.
//
// Layout (little-endian; every CRC trailer holds the CRC-16 of the bytes it
// follows, high byte first):
//   header: u32 0x001A1A00, "@1PK", u32 kind (0 one size, 1 several), u32 W,
//     u32 H, u16 count C, [u16 size count S, kind 1 only], u16 name capacity
//     M (<= 260), trailer
//   size table (kind 1): u32 0x3F413F40, S u32 offsets of each size's PNG
//     from the pack's start, trailer
//   name table: u32 0x3F4E3F40, then C entries of 2M + 4 bytes: u16 byte
//     length n (even, <= 2M), n bytes of scrambled UTF-16, trailer over
//     length and name, padding
//   size s: images of ceil(W / (s + 1)) x h, h = ceil(H / (s + 1)); its PNG
//     is that wide and C x h high; for kind 0 it follows the name table.
#include <atomic>
#include <string>
#include <vector>

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/File.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/user/wag/WagCodec.h"

constexpr u32 k1PKSignature = 0x001A1A00u;
constexpr u32 k1PKMagic = 0x4B503140u;  // "@1PK"
constexpr u32 k1PKSizeTableMagic = 0x3F413F40u;
constexpr u32 k1PKNameTableMagic = 0x3F4E3F40u;
constexpr u32 k1PKMaxSizes = 4;
constexpr u32 k1PKMaxNameUnits = 260;
constexpr u32 k1PKKindSingle = 0;
constexpr u32 k1PKKindSizes = 1;

struct S1PKHeader {
  u32 kind = 0;
  u64 firstOffset = 0;
  u32 width = 0;
  u32 height = 0;
  u32 count = 0;
  u32 sizeCount = 0;
  u32 offsets[k1PKMaxSizes] = {};
  u32 nameCapacity = 0;
};

// The names of a pack's images, one per image.
class CS1PKContentNameList {
 public:
  HRESULT Resize(u32 count);
  void Clear() { names_.clear(); }
  HRESULT SetName(u32 index, const char16_t* text);
  const char16_t* GetName(u32 index) const;
  u32 GetCount() const { return static_cast<u32>(names_.size()); }
  // The index of the name, letter case ignored; -1 when absent. FindName
  // with a null text answers E_INVALIDARG in place of an index.
  i32 FindName(const char16_t* text) const;
  // Binary search over a list sorted by the same comparison.
  i32 FindNameSorted(const char16_t* text) const;

 private:
  std::vector<std::u16string> names_;
};

// What one load holds while it decodes: a target per image and the locked textures.
struct C1PKImageLoadWork {
  std::vector<ImageTarget> targets;
  std::vector<CSTexture*> locked;
  u32 count = 0;
};

HRESULT Read1PKHeader(IRFile* file, S1PKHeader* out, CS1PKContentNameList* names);
// A size index past the last size takes the last one.
HRESULT Get1PKSizeInfo(const S1PKHeader* header, u32 sizeIndex, u64* offset, u32* width, u32* height);
// `textures` has one entry per image; null entries are skipped. With create
// every texture is made a square of the next power of two of the size; a
// failed load releases the textures it made.
HRESULT Load1PKIntoTextures(IRFile* file, const S1PKHeader* header, u32 sizeIndex, CSTexture** textures, u8 create,
                            D3DFORMAT format, CodecCancelFn cancel, void* cancelData);
HRESULT Load1PKIntoTextures(IRFile* file, const S1PKHeader* header, CSTexture** textures, u8 create,
                            D3DFORMAT format, CodecCancelFn cancel, void* cancelData);
// On the background worker, on a window of its own over the pack.
HRESULT Queue1PKLoad(IRFile* file, const S1PKHeader* header, u32 sizeIndex, CSTexture** textures, u8 create,
                     u32* jobId);
HRESULT Queue1PKLoad(IRFile* file, const S1PKHeader* header, CSTexture** textures, u8 create, u32* jobId);

class CThreadJob_Load1PKForSTexture : public IThreadJob {
 public:
  u32 Run(IThreadJobHandlerInterface* entry) override;
  void Cancel() override { cancel_.store(1); }
  // Writes an empty text.
  HRESULT GetInfo(char16_t* text, u32 count) override;

 private:
  friend HRESULT Queue1PKLoad(IRFile*, const S1PKHeader*, u32, CSTexture**, u8, u32*);
  static int IsCancelled(void* self);

  CPartialFile file_;
  S1PKHeader header_;
  std::vector<CSTexture*> textures_;
  u32 sizeIndex_ = 0;
  u8 create_ = 0;
  D3DFORMAT format_ = 0;
  std::atomic<u8> cancel_{0};
};
