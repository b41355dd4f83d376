#pragma once
// A picture cut into square tiles, each a system texture with an attached
// video texture and the rectangle of the picture it holds. Tiles run row by
// row from the top, left to right within a row; tiles at the right and
// bottom edges keep the full side while their rectangles are clipped.
#include <memory>
#include <vector>

#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/SourcePos.h"

class CSurface;

class CDividedTexture : public CDebugHierarchy {
 public:
  static constexpr u32 kDefaultTileSide = 256;
  // The tile side of a canvas over a picture: at most `maxSide`, and for a
  // picture smaller than one tile just large enough (the same pixels, in a
  // quarter or less of the memory, read as one block).
  static u32 TileSideFor(u32 width, u32 height, u32 maxSide = kDefaultTileSide);
  // Has the calling thread back the pixel blocks that a canvas of
  // TileSideFor tiles over the picture will take (format: the tiles'
  // resolved format), so that the thread that makes it does not fault them
  // in page by page. For the thread that decoded the picture. `perTile`:
  // the blocks each tile takes; a new canvas takes two (kNewCanvasBlocks).
  static void BackTilesFor(u32 width, u32 height, u32 maxSide, D3DFORMAT format, u32 perTile);
  // A new tile's system texture and its video texture each take a block
  // when they are made (the video one gives its block back when the first
  // upload shares the system one's, to be kept for the next taker).
  static constexpr u32 kNewCanvasBlocks = 2;

  CDividedTexture() = default;
  CDividedTexture(const CDividedTexture&) = delete;
  CDividedTexture& operator=(const CDividedTexture&) = delete;
  ~CDividedTexture() override;

  // Tile side 0 means 256. Tiles of an earlier creation are released first.
  HRESULT Create(i32 width, i32 height, CTexture* target, u32 tileSide);
  HRESULT CreateFromSurface(CSurface* source, CTexture* target, u32 tileSide);
  void Release();
  HRESULT CopyFromTexture(i32 x, i32 y, CTexture* source, const Rect* srcRect);
  HRESULT CopyFromSurface(i32 x, i32 y, CSurface* source, const Rect* srcRect);
  HRESULT CopyFromD3DTexture(i32 x, i32 y, plat::gfx::Texture* source, const Rect* srcRect);
  HRESULT CopyFromD3DSurface(i32 x, i32 y, plat::gfx::Surface* source, const Rect* srcRect);
  // Marks a rectangle of the picture (null: all of it) as changed on every
  // tile it touches, so that the next upload without markDirty copies only
  // the changed part of each tile to video memory.
  void AddDirtyRect(const Rect* rect);
  HRESULT UpdateFromSystemTextures(bool markDirty);
  // Assembles the tiles into level 0 of the target (null: the stored one),
  // the picture's top-left corner at (x, y).
  HRESULT DrawToTexture(CTexture* target, i32 x = 0, i32 y = 0);
  HRESULT DrawToSurface(plat::gfx::Surface* target, i32 x = 0, i32 y = 0);
  // Draws the part src of the picture unscaled and unturned with its
  // top-left corner at (x, y), each tile straight from its video texture.
  // The pixels are those of assembling the tiles into the target texture
  // and drawing that, without the copy; a refused draw ends at once.
  HRESULT DrawUntransformed(plat::gfx::Device* device, const Rect* viewport, i32 x, i32 y, const Rect& src, u32 color,
                            u16 alpha, u32 slot);
  HRESULT Fill(float red, float green, float blue, float alpha);
  HRESULT Fill(u8 red, u8 green, u8 blue, u8 alpha);
  HRESULT Fill(u32 argb);
  HRESULT Fill(const CTexture::ColorF& color);
  HRESULT Fill(COLORREF color, u8 alpha);
  // Whether every pixel is still transparent black, as the fresh tiles of
  // Create are: nothing was written since but copies from rows that nothing
  // ever wrote either, which are left out (zero onto zero). Drawn under an
  // alpha test that drops transparent texels, such a canvas shows nothing,
  // and its fresh tiles need not be touched (an animation's canvas is this
  // until its first picture loads).
  bool HoldsNothing() const { return holdsNothing_; }
  HRESULT EvictAll();
  HRESULT RestoreAll();
  HRESULT RequestEvictAll();
  u32 GetMemorySize();
  CTexture* GetTarget() const { return target_; }
  i32 GetTiledWidth() const { return tiledWidth_; }
  i32 GetTiledHeight() const { return tiledHeight_; }
  HRESULT NotImplemented(const void* p);

  struct Tile {
    CSTexture system;
    CVTexture* video = nullptr;
    Rect rect;
  };
  u32 TileCount() const { return static_cast<u32>(tiles_.size()); }
  const Tile& TileAt(u32 i) const { return *tiles_[i]; }
  // For a caller that writes the tile's textures itself: from then on the
  // canvas no longer counts on holding nothing, and an upload left out while
  // it did is made first, so that the video textures stand as they would.
  Tile& TileAt(u32 i);

 private:
  template <class Fn>
  HRESULT ForEachVideo(const SourcePos* where, Fn fn);
  template <class Fn>
  HRESULT FillEach(const SourcePos* where, Fn fn);
  // Ends HoldsNothing before the first write into the tiles.
  void FirstWrite();

  std::vector<std::unique_ptr<Tile>> tiles_;
  i32 width_ = 0, height_ = 0;
  Rect picture_;
  i32 tiledWidth_ = 0, tiledHeight_ = 0;
  CTexture* target_ = nullptr;
  bool holdsNothing_ = false;
  // An upload left out while the canvas held nothing, and whether it marked
  // the tiles whole.
  bool uploadLeftOut_ = false, leftOutMarkedWhole_ = false;
};
