#pragma once
// Triangles shaded a run at a time. The rasteriser finds the covered run of
// each row and starts the walks of its attributes there; for the states
// covered here it hands over the whole run instead of shading pixel by
// pixel:
//  - texel coordinates: affine runs take the rasteriser's exact walks;
//    perspective runs evaluate its double-precision expressions with the
//    same operations in the same order (four or eight pixels at a time where the
//    processor allows), so every coordinate is the same to the bit;
//  - texels: where a pixel's taps lie inside the texture no addressing is
//    applied (every addressing mode leaves such indices as they are), and
//    a point-sampled run that reads one texel per pixel along a texel row
//    is read in place; taps that leave the texture go through the
//    rasteriser's own sampler;
//  - colour: constant over the triangle, or walked per pixel; without a
//    texture (or with the vertex colour alone) the colour is S itself;
//  - blend: one blend span over the run.
// The bytes are those of the pixel-by-pixel path.
#include <vector>

#include "platform/gfx/Raster.h"
#include "platform/gfx/fast/AxisStep.h"
#include "platform/gfx/fast/BlendSpans.h"

namespace plat::gfx::fast {

// A buffer kept between draws with room for n items: drawing allocates
// nothing once the buffers have grown.
template <typename T>
T* Room(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// Stage 0 modulating its texture with the vertex colour, and where the
// alpha of the result comes from; false for other stage settings.
enum class AlphaFrom : u8 { Modulated, Texture, Diffuse };
bool ModulatesTexture(const raster::Pipeline& pl, AlphaFrom* alpha);

// Stage 0 passing the vertex colour through, colour and alpha.
bool DiffuseOnly(const raster::Pipeline& pl);

// The blend of the states as a span kind; false for blends no span covers.
bool SpanBlendKind(const raster::Pipeline& pl, BlendKind* kind);

// The perspective terms of a triangle: per vertex (in the rasteriser's
// order) 1/w and texel coordinate, and the texture's width and height.
struct PerspectiveInputs {
  double rhw[3] = {}, u[3] = {}, v[3] = {};
  double scaleU = 0, scaleV = 0;
};

struct LinearTaps;
struct SharedRow;

// Where a perspective triangle's depth is flat along its rows or along its
// columns, as on a card turned about a screen axis. The rasteriser's
// coordinate at a pixel is N / D with N and D sums of the vertices' terms
// weighted by their edge functions; when two vertices share 1/w and the
// edge between them lies along a row (a column), D is the same all along
// each row (column), and each coordinate is then start + t slope along it,
// without a division per pixel. That estimate lies within a proven margin
// of the rasteriser's value, so wherever the margin holds one step of the
// sampler's 1/256-texel grid the estimate gives the rasteriser's taps;
// elsewhere the rasteriser's own expression does.
struct FlatDepth {
  enum class Along : u8 { None, Rows, Columns };
  Along along = Along::None;
  int lone = 0;                 // the vertex whose 1/w differs
  double pair = 0, single = 0;  // the 1/w the other two share, and the lone one's
  // Columns: for the columns from `first` on, u then v in 1/256 texels as
  // start + (row - top) slope, four arrays of `count` (starts of u, slopes
  // of u, starts of v, slopes of v) in the thread's buffers, valid while
  // `owner` is the one they were made for; the margin of each.
  i64 first = 0, top = 0, rows = 0;
  u32 count = 0;
  const double* table = nullptr;
  // Where u is the same down each column: per column the sampler's first
  // step of its taps, in the same buffers (see SetUpFlatDepth).
  const i32* uTaps = nullptr;
  u64 owner = 0;
  double margin[2] = {};
};

// The flat depth of a perspective triangle (vertices in the rasteriser's
// order, in.rhw theirs) drawn inside clip; None where it has none. A column
// table stays valid until the next set-up on the thread. `widen` as for
// PerspectiveTapsFlatAvx512, for the taps worked out here.
void SetUpFlatDepth(const PerspectiveInputs& in, const raster::RasterVertex* const v[3], const Rect& clip,
                    FlatDepth* out, double widen = 0);

// An untextured triangle's rows as the eight-row lanes take them (see
// TriangleRuns::ColourLanesAvx512), in the rasteriser's terms.
struct ColourLanes {
  i64 px0 = 0, px1 = 0, py0 = 0, py1 = 0;
  // Each edge bounds the runs as the rasteriser's cover does: side > 0
  // from px0 - q on, side < 0 up to px0 + q (nothing where q < 0), q the
  // walk of floor((e - bias) / d) down the rows (at row py0); side 0, an
  // edge along a row, covers the rows where e >= bias, e moving by `down`
  // from one row to the next.
  struct Edge {
    int side = 0;
    i64 q = 0, r = 0, dq = 0, dr = 0, d = 1;
    i64 e = 0, down = 0, bias = 0;
  };
  Edge edge[3];
  // The walks of the channels that vary (in channel order) at (px0, py0):
  // floor(N / area) as quotient and remainder, and N's step down a row and
  // along it as quotient and remainder.
  i64 area = 1;
  i64 q[4] = {}, r[4] = {}, dqY[4] = {}, drY[4] = {}, dqX[4] = {}, drX[4] = {};
};

class TriangleRuns {
 public:
  // Whether the triangle (vertices in the rasteriser's order) and the
  // states are ones the runs cover. `level` and `linear` are the
  // rasteriser's choice of mip level and filter for stage 0; `affine`:
  // every vertex has the same rhw.
  bool Setup(const raster::Pipeline& pl, const raster::RasterVertex* const v[3], u32 level, bool linear, bool affine);
  // Colour walks are read only for the channels that vary over the triangle.
  bool ColourVaries(int channel) const { return varies_[channel]; }

  // An affine run of n pixels whose first target pixel is dst. u and v walk
  // the texel coordinates (16.16 of level 0), colour the four colour
  // channels (16.16), all started at the first pixel.
  void Affine(u8* dst, u32 n, const CoordStep& u, const CoordStep& v, const CoordStep colour[4]) const;
  // Without a texture (affine only): the colour itself is the source.
  bool Untextured() const { return !tex_; }
  // An untextured run, as Affine (u and v unused). A short run, as each
  // row of a thin triangle is, is walked and blended here pixel by pixel:
  // a span's set-up would cost more than its few pixels.
  void ColourRun(u8* dst, u32 n, const CoordStep colour[4]) const;
  // The rows of an untextured triangle eight at a time, one to each lane
  // (SimdLevel::Avx512, the Normal blend): the thin rows of a focus line
  // cost a row's set-up each, which the lanes share; each lane's pixels
  // are gathered from the target and scattered back, the pixels of one
  // triangle being distinct. Rows longer than a few pixels go to ColourRun.
  // `target` is the target's first row; false, with nothing drawn, where
  // the lanes do not take the triangle.
  bool ColourLanesAvx512(u8* target, i64 pitch, const ColourLanes& t, u64* written) const;
  // A perspective run from pixel (x, y): e holds the edge functions there,
  // step their change from one pixel to the next.
  void Perspective(u8* dst, u32 n, i64 x, i64 y, const i64 e[3], const i64 step[3]) const;

 private:
  void Finish(const u8* texels, u8* dst, u32 n, const u32* colours, bool inPlace) const;
  // Perspective's runs in general.
  void PerspectiveRun(u8* dst, u32 n, i64 x, i64 y, const i64 e[3], const i64 step[3]) const;
  // A run along which depth is flat (FlatDepth::Along::Rows) and every tap
  // reads the same two texel rows (a card turned about the horizontal axis),
  // drawn straight into the target (SimdLevel::Avx512): the two rows are
  // blended once over the texels the run reads, and eight pixels at a time
  // pick their pairs of blended texels from a window of them, u walked in
  // fixed point within the taps' margin. Groups of eight it cannot take go
  // to PerspectiveRun. False, with nothing drawn, where the run does not
  // allow it.
  bool SharedRowRunAvx512(u8* dst, u32 n, i64 x, i64 y, const i64 e[3], const i64 step[3]) const;
  // The same four pixels to a register (SimdLevel::Avx2): each pixel loads
  // its pair of blended texels by its own index.
  bool SharedRowRunAvx2(u8* dst, u32 n, i64 x, i64 y, const i64 e[3], const i64 step[3]) const;
  // The rows, texels and u walk of such a run; false where it has none.
  bool SharedRowOf(u32 n, const i64 e[3], const i64 step[3], SharedRow* out) const;
  void Gather(const i64* tu, const i64* tv, u32 n, u32* out) const;
  void GatherLinearAvx2(const i64* tu, const i64* tv, u32 n, u32* out) const;
  // The taps' texels into out, or with `direct` drawn into the target at
  // out; e and step as for Perspective, for pixels whose taps leave the
  // texture.
  void GatherTapsAvx2(const LinearTaps& taps, const i64 e[3], const i64 step[3], u32 n, bool direct, u8* out) const;
  // The same eight pixels at a time.
  void GatherTapsAvx512(const LinearTaps& taps, const i64 e[3], const i64 step[3], u32 n, bool direct, u8* out) const;
  // The pixels from `from` up to `to` whose taps leave the texture (the
  // weights' top bit), by the rasteriser's sampler, after the gathers have
  // done the others.
  void SampleOutside(const u32* weights, const i64 e[3], const i64 step[3], u32 from, u32 to, bool direct,
                     u8* out) const;
  // The upper-left tap of a bilinear fetch and its weights; false when the
  // taps leave the texture.
  bool LinearTap(i64 tu, i64 tv, const u8** p, u32* a, u32* b) const;

  const raster::StageSetup* stage_ = nullptr;
  const PixelBuffer* tex_ = nullptr;
  i64 texW_ = 0, texH_ = 0;
  u32 level_ = 0;
  bool linear_ = false;
  SpanConst k_;           // the blend of a constant colour over gathered texels
  SpanConst kInPlace_;    // the same over texels read in place
  SpanConst kModulated_;  // the blend of texels already modulated per pixel
  SpanFn span_ = nullptr;
  // The span keeps texels read as opaque unchanged (but for the alpha the
  // target stores, storedAlpha_): gathered texels may go to the target.
  bool direct_ = false;
  u32 storedAlpha_ = 0;
  bool constColour_ = true;
  bool alphaFromTexture_ = false;  // the colour's alpha reads 255
  bool srcOpaque_ = false;         // the texels' alpha reads 255 (S.a is the colour's)
  u32 fill_ = 0;                   // the alpha of texels of a format without alpha
  u32 colour_ = 0xFFFFFFFFu;       // the constant colour, b g r a from the low byte
  // Affine colour walks: the channels that vary, and which they are.
  bool varies_[4] = {};
  u8 varying_[4] = {};
  u32 varyingCount_ = 0;
  static constexpr u32 kShortRun = 8;
  // Perspective: per vertex 1/w, texel coordinates and colour.
  PerspectiveInputs persp_;
  double colourD_[3][4] = {};
  FlatDepth flat_;
  // Along::Columns: how many texel rows down (up, below 0) from a pixel's
  // upper taps the gathers ask for the row the screen rows below read
  // first; 0 elsewhere.
  i32 rowsAhead_ = 0;
};

// Perspective runs whose taps came from a flat depth's estimate (or from a
// shared texel row) since the program started (all threads).
u64 FlatDepthRunCount();

// The perspective texel coordinates of n pixels (16.16 of level 0) by the
// rasteriser's expression: scalar, and four or eight pixels at a time (false where
// the processor or the values do not allow it). Public for the tests that
// compare them.
void PerspectiveCoordsScalar(const PerspectiveInputs& in, const i64 e[3], const i64 step[3], u32 n, i64* tu, i64* tv);
// Where asked, the four-pixel variant also gives each pixel's bilinear taps
// in a texture of level 0: the byte offset of the upper-left tap and the
// weights a | b << 16, where the taps leave the texture offset 0 and the
// weights' top bit set; then tu and tv may be null. The texture's width is at most 32768 and its bytes' offsets
// fit 31 bits.
struct LinearTaps {
  i32 width = 0, height = 0, pitch = 0;
  i32* offset = nullptr;
  u32* weights = nullptr;
};
bool PerspectiveCoordsAvx2(const PerspectiveInputs& in, const i64 e[3], const i64 step[3], u32 n, i64* tu, i64* tv,
                           const LinearTaps* taps = nullptr);
// The same eight pixels at a time (SimdLevel::Avx512).
bool PerspectiveCoordsAvx512(const PerspectiveInputs& in, const i64 e[3], const i64 step[3], u32 n, i64* tu, i64* tv,
                             const LinearTaps* taps = nullptr);
// The taps of a run from pixel (x, y) of a triangle of flat depth, eight
// pixels at a time (SimdLevel::Avx512): those of PerspectiveCoordsAvx512,
// estimated where the margin (widened by `widen` 1/256 texels, which the
// tests use to send pixels the long way) allows, else by the rasteriser's
// expression. False, with nothing written, where the run does not allow it.
bool PerspectiveTapsFlatAvx512(const PerspectiveInputs& in, const FlatDepth& flat, i64 x, i64 y, const i64 e[3],
                               const i64 step[3], u32 n, const LinearTaps& taps, double widen = 0);
// The same taps four pixels to a register (SimdLevel::Avx2).
bool PerspectiveTapsFlatAvx2(const PerspectiveInputs& in, const FlatDepth& flat, i64 x, i64 y, const i64 e[3],
                             const i64 step[3], u32 n, const LinearTaps& taps, double widen = 0);

}  // namespace plat::gfx::fast
