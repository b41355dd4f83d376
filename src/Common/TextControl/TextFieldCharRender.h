/*
 * Declares the queue between a text field and the device: storage is fixed by Create, filled by
 * Add after Begin, and drawn by Flush. The object owns its two arrays but not the textures its
 * runs point to, which must therefore outlive the queued runs.
 */
#pragma once
// Turns a field's characters into batches of pre-transformed, coloured quads
// (shadow, outline, glyph: three pieces a character) and draws them with one
// call per run of one atlas texture.
#include <memory>

#include "Common/TextControl/TextCharaImage.h"
#include "platform/base/Types.h"

class CGraphics;
class CVTexture;
struct CharTextureSlot;

class CTextFieldCharRender {
 public:
  // Three pieces, each a quad of two triangles: 3 * 6 = 18.
  static constexpr u32 kVerticesPerChar = 18;
  // Keeps vertex indices within the u16 fields of Run: 2047 * 18 = 36846.
  static constexpr u32 kMaxChars = 2047;

  // The order and types of the fields must match kSpriteFvf, which tells the device how to read
  // them.
  struct Vertex {
    float x, y, z, rhw;
    u32 colour;
    float u, v;
  };
  // Covers the vertices from first up to but not including end.
  struct Run {
    u16 first = 0, end = 0;
    CVTexture* texture = nullptr;
  };

  CTextFieldCharRender() = default;
  CTextFieldCharRender(const CTextFieldCharRender&) = delete;
  CTextFieldCharRender& operator=(const CTextFieldCharRender&) = delete;
  virtual ~CTextFieldCharRender() = default;

  HRESULT Create(u32 charCapacity, u32 runCapacity);
  void Release();
  void Begin();
  HRESULT Add(i32 x, i32 y, float centerX, float centerY, float scaleX, float scaleY, float rotation,
              const CTextCharaImage* image, const CharTextureSlot* slot, CVTexture* texture, u32 atlasX, u32 atlasY,
              u32 alpha);
  HRESULT Flush(CGraphics* target, const Rect* viewport);

  u32 CharCapacity() const { return charCapacity_; }
  u32 QueuedChars() const { return chars_; }
  u32 VerticesUsed() const { return vertices_; }
  u32 RunsUsed() const { return runs_; }
  const Vertex* VertexArray() const { return vertex_.get(); }
  const Run* RunArray() const { return run_.get(); }

 private:
  HRESULT UseTexture(CVTexture* texture);
  void AddPiece(const CharPiece& piece, i32 x, i32 y, u32 atlasX, u32 atlasY, float side, COLORREF colour,
                u32 pieceAlpha, u32 alpha, float cx, float cy, float scaleX, float scaleY, float rotation);

  u32 charCapacity_ = 0, chars_ = 0;
  std::unique_ptr<Vertex[]> vertex_;
  u32 vertexCapacity_ = 0, vertices_ = 0;
  std::unique_ptr<Run[]> run_;
  u32 runCapacity_ = 0, runs_ = 0;
};
