#pragma once
// Shading a triangle's covered pixels a run (one row's covered stretch) at a
// time instead of pixel by pixel, for the draws of the screen plane: a full
// picture through the mask-fade program, or one modulated texture stage.
// Both read bilinearly (or by point) through textures whose u follows the
// screen's x alone and v its y alone, with one colour and one depth over the
// triangle. A run's texels are gathered row-wise (the columns' taps once
// per triangle, a vertical blend of two texel rows, then a horizontal one),
// the program's alpha is formed over the row, and the blend spans write it.
// Everything else, and each run whose inputs do not fit, is left to the
// rasteriser's pixel path; the bytes are the same either way.
#include "platform/gfx/Raster.h"

namespace plat::gfx::fast {

// An attribute stepped exactly along a row: floor(n / d) at each pixel as
// the quotient q and remainder r (0 <= r < d), moving by dq, dr per pixel.
struct ExactStep {
  i64 q = 0, r = 0, dq = 0, dr = 0, d = 1;
  bool Flat() const { return dq == 0 && dr == 0; }
};

// One run: `count` pixels from (x, y), with the attributes at (x, y).
struct RunInput {
  i64 x = 0, y = 0;
  u32 count = 0;
  ExactStep color[4];  // b, g, r, a in 16.16
  ExactStep z;         // 16-bit depth in 16.16
  ExactStep u[kMaxStages], v[kMaxStages];  // texel coordinates, 16.16
};

class RunShader {
 public:
  // Whether the draw's states are ones this covers, for a triangle whose
  // pixels lie in columns left..right. `in` holds the triangle's mip levels
  // and filters.
  bool Setup(const raster::Pipeline& pl, const raster::PixelInput& in, i64 left, i64 right);
  // Shades one run and returns true, or returns false without touching
  // anything (the run is then the pixel path's).
  bool Run(const RunInput& run);

 private:
  // Whether a stage's column taps over left..right (the raw, unwrapped
  // texel left of each pixel centre and the weight of the one after it,
  // kept in the thread's buffers) hold, and the u at `left` they follow.
  struct Columns {
    bool valid = false;
    ExactStep at;
    // Whether each pixel moves at most one texel on from the one before:
    // rows are then filtered across first and each texel row's result is
    // kept for the next output row that reads it (magnified and 1:1 maps).
    bool across = false;
    // Whether the weights are laid out for the across filter (made when a
    // row is first filtered across: see SpreadWeights).
    bool spread = false;
    // Whether each pixel reads the texel after the one the pixel before
    // read (unit), and with a weight of 0 for the one after it (identity).
    bool unit = false, identity = false;
  };
  // Texel rows filtered across (in the thread's buffers), two per stage:
  // the texel row each holds and the blocks of eight columns done.
  struct AcrossRows {
    const u8* key[2] = {};
    u32 from[2] = {}, to[2] = {};
    u32 next = 0;  // the slot to take for a new row
  };
  // What the sampled texels are for besides `out` (in the source file).
  struct Sink;
  bool Sample(u32 stage, const RunInput& run, u8* out, const Sink& sink);
  // The filtered-across texel row `texels` (the row's texel 0) for the
  // columns first..first+n-1, computed where the slot does not hold them yet
  // (null: the texels they read are not one stretch of the row).
  // `ahead`: the row below, asked for meanwhile (null: none); `keep`: a row
  // whose slot stays (the other one the run reads).
  const u16* AcrossRow(u32 stage, const u8* texels, i64 width, i64 first, i64 n, const u8* ahead, const u8* keep);

  const raster::Pipeline* pl_ = nullptr;
  enum class Form { MaskFade, Stage } form_ = Form::Stage;
  i32 fade_ = 0;
  i64 left_ = 0, right_ = 0;
  u32 stages_ = 0;
  bool linear_[2] = {};
  u32 address_[2][2] = {};  // u, v addressing per stage
  const PixelBuffer* level_[2] = {};  // each stage's texture level 0
  Columns columns_[2];
  AcrossRows across_[2];
  // Whether the rule's rows filtered across hold one channel (grey rule
  // texels, at the AVX-512 level) rather than four.
  bool grey_ = false;
  // The mask fade's picture run filtered across but not yet down (h0 null:
  // none): the rule's pass takes it down beside its own rows, or Flush
  // stores its texels in `out` for the other ways.
  struct Deferred {
    const u16 *h0 = nullptr, *h1 = nullptr;
    const u8* row = nullptr;  // or the texels as they lie (a texel-exact map)
    u32 b = 0, n = 0;
    u8* out = nullptr;
    const u8* dstAhead = nullptr;
    const u16* depthAhead = nullptr;
    // or two texture rows to filter as the texels are wanted (taps0 not
    // null), each pixel reading the texel after the pixel before's: the
    // row below them to ask for meanwhile, the column weights of the even
    // and the odd pixels (each four times), the texels
    // the rows hold from taps0 and taps1 on.
    const u8 *taps0 = nullptr, *taps1 = nullptr, *tapsAhead = nullptr;
    const u32 *weightEven = nullptr, *weightOdd = nullptr;
    i64 texels = 0;
  } deferred_;
  void Flush();
  // The mask fade's filtered pixels of the run, kept from an earlier draw
  // or filtered now and kept (null: not kept, the run goes the usual way).
  const u32* KeptFade(const RunInput& run);
};

// Tests compare the two paths: off, every run goes pixel by pixel.
void SetRunShadersEnabled(bool on);
// Runs shaded by this path since the program started (all threads), and
// the mask fade's runs among them drawn from its kept filtered pixels.
u64 ShadedRunCount();
u64 KeptFadeRunCount();

}  // namespace plat::gfx::fast
