#pragma once
// The glyph atlas: one or more square textures that several text fields
// share. Character images are packed into them with a shelf packer; packing
// is lazy and global: any change in any attached field marks the buffer
// dirty, and the next update re-packs every attached field from an empty
// atlas and uploads each texture once.
//
//   CTextFieldCharTextureBuffer atlas;
//   u32 sizes[] = {512, 512};
//   atlas.Create(&graphics, 2, sizes);
//   field.Initialize(&graphics, nullptr, nullptr, 0);
//   atlas.Attach(&field);
//   ...each frame: field.Draw(255);      // updates the atlas when dirty
#include <memory>
#include <vector>

#include "Common/TextControl/TextCharaImage.h"
#include "Lib/app/DebugHierarchy.h"
#include "platform/base/Types.h"

class CGraphics;
class CSTexture;
class CVTexture;
class CTextField;

// Where a character's strip lies in the atlas.
struct CharTextureSlot {
  CharPieces pieces;
  u32 texture = 0;
  u32 x = 0, y = 0;
};

// 0x80070103: the atlas has no room for a strip.
constexpr HRESULT kHrAtlasFull = hr::FromWin32(259);

class CTextFieldCharTexture : public virtual CDebugHierarchy {
 public:
  CTextFieldCharTexture();
  ~CTextFieldCharTexture() override;
  CTextFieldCharTexture(const CTextFieldCharTexture&) = delete;
  CTextFieldCharTexture& operator=(const CTextFieldCharTexture&) = delete;

  HRESULT Create(CGraphics* graphics, u32 size);
  void Release();
  // Places a strip on the shelves: 1 (nothing placed) when it does not fit.
  HRESULT AddStrip(const CharPieces* pieces, u32* x, u32* y);
  HRESULT Upload();
  void ResetShelves() { x_ = shelfTop_ = shelfBottom_ = 0; }

  // Whether a strip of w x h fits, and where it would go.
  bool FindPosition(u32 width, u32 height, u32* x, u32* y) const;
  bool Fits(u32 width, u32 height) const { return FindPosition(width, height, nullptr, nullptr); }
  bool FitsImage(const CTextCharaImage* image) const;
  HRESULT PlaceImage(const CTextCharaImage* image, u32* x, u32* y);

  CVTexture* VideoTexture() const { return video_; }
  CSTexture* SystemTexture() const { return system_.get(); }
  u32 Size() const { return size_; }

 private:
  CGraphics* graphics_ = nullptr;
  CVTexture* video_ = nullptr;
  std::unique_ptr<CSTexture> system_;
  u32 size_ = 0;
  u32 x_ = 0, shelfTop_ = 0, shelfBottom_ = 0;
};

class CTextFieldCharTextureBuffer : public virtual CDebugHierarchy {
 public:
  CTextFieldCharTextureBuffer() = default;
  ~CTextFieldCharTextureBuffer() override;
  CTextFieldCharTextureBuffer(const CTextFieldCharTextureBuffer&) = delete;
  CTextFieldCharTextureBuffer& operator=(const CTextFieldCharTextureBuffer&) = delete;

  HRESULT Create(CGraphics* graphics, u32 count, const u32* sizes);
  void DestroyTextures();
  HRESULT Attach(CTextField* field);
  HRESULT Detach(CTextField* field);
  void MarkDirty() { dirty_ = true; }
  HRESULT Update();
  HRESULT Allocate(const CharPieces* pieces, u32* texture, u32* x, u32* y);
  CVTexture* GetTexture(u32 index) const;
  HRESULT ReleaseTextures();
  HRESULT RestoreTextures();
  HRESULT EvictTextures();

  u32 Count() const { return static_cast<u32>(textures_.size()); }
  CTextFieldCharTexture* TextureAt(u32 i) const { return textures_[i].get(); }
  bool IsDirty() const { return dirty_; }
  // Changes whenever the textures, the fields or the packing may have:
  // vertices a field built before refer to the atlas as it was then.
  u64 Generation() const { return generation_; }
  bool IsUpdating() const { return updating_; }
  const std::vector<CTextField*>& Fields() const { return fields_; }

 private:
  u32 FindTextureWithRoom(u32 width, u32 height) const;
  void ResetPacking();

  std::vector<CTextField*> fields_;
  std::vector<std::unique_ptr<CTextFieldCharTexture>> textures_;
  u32 current_ = 0;
  bool dirty_ = false;
  bool updating_ = false;
  bool created_ = false;
  u64 generation_ = 0;
};

// Writes an alpha map into a system texture at (x, y) as `colour` with that
// alpha, in the texture's pixel format.
HRESULT WriteAlphaToTexture(CSTexture* texture, u32 x, u32 y, COLORREF colour, const u8* bits, i32 pitch, u32 width,
                            u32 height);
