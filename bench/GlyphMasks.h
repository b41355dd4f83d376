#pragma once
// A text field's page as pixman composites it: each character's shadow,
// outline and glyph as an a8 mask of the field's own glyph images, with a
// solid fill of the piece's colour and alpha, placed where the field draws
// it. Built once; the benchmarks lay the pieces OVER their frames.
#include <pixman.h>

#include <vector>

#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"

struct GlyphPiece {
  pixman_image_t* mask;
  pixman_image_t* colour;
  i32 x, y;
};

class GlyphMasks {
 public:
  explicit GlyphMasks(const CTextField& field) {
    for (u32 i = 0; i < field.CharCount(); ++i) {
      const auto* c = field.CharAt(i);
      Add(*c, field.X() + c->x, field.Y() + c->y);
    }
    for (u32 i = 0; i < field.RubyCount(); ++i) {
      const auto* r = field.RubyAt(i);
      if (r->base) Add(*r, field.X() + r->x, field.Y() + r->y);
    }
  }
  ~GlyphMasks() {
    for (const GlyphPiece& p : pieces_) pixman_image_unref(p.mask);
    for (pixman_image_t* s : solids_) pixman_image_unref(s);
  }
  GlyphMasks(const GlyphMasks&) = delete;
  GlyphMasks& operator=(const GlyphMasks&) = delete;

  // Every piece OVER dst.
  void Composite(pixman_image_t* dst) const {
    for (const GlyphPiece& p : pieces_)
      pixman_image_composite32(PIXMAN_OP_OVER, p.colour, p.mask, dst, 0, 0, 0, 0, p.x, p.y,
                               pixman_image_get_width(p.mask), pixman_image_get_height(p.mask));
  }
  size_t Count() const { return pieces_.size(); }

 private:
  pixman_image_t* Solid(COLORREF c, u32 a) {
    const pixman_color_t pc{static_cast<u16>((c & 0xFF) * 257), static_cast<u16>((c >> 8 & 0xFF) * 257),
                            static_cast<u16>((c >> 16 & 0xFF) * 257), static_cast<u16>(a * 257)};
    solids_.push_back(pixman_image_create_solid_fill(&pc));
    return solids_.back();
  }
  void Add(const CTextCharaImage& img, i32 x, i32 y) {
    CharPieces cp;
    img.GetPieces(&cp);
    const CharStyle& s = img.Style();
    auto piece = [&](const CharPiece& pc, const CAlphaSurface* surf, COLORREF c, u32 a) {
      if (pc.width <= 0 || !surf) return;
      pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, static_cast<int>(surf->Width()),
                                                   static_cast<int>(surf->Height()),
                                                   reinterpret_cast<uint32_t*>(surf->GetTopRow()), surf->Pitch());
      pieces_.push_back({m, Solid(c, a), x + pc.x, y + pc.y});
    };
    piece(cp.shadow, &img.OutlineImage(), s.shadowColour, s.shadowAlpha);
    piece(cp.outline, &img.OutlineImage(), s.outlineColour, s.outlineAlpha);
    piece(cp.glyph, &img.Glyph(), s.colour, 255);
  }

  std::vector<GlyphPiece> pieces_;
  std::vector<pixman_image_t*> solids_;
};
