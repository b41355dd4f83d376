/*
 * Keeps a list of speed lines that run from a ring around the screen towards a focus centre, and
 * draws them over an optional zoom blur. Setters check and store the settings; Update ages,
 * removes and spawns lines; Draw turns the surviving records into triangles. SetCapacity has to
 * succeed first, since a capacity of 0 makes SpawnLine add nothing and Draw fail. Changes to area
 * or centre only raise geometryDirty_, and the next Update recomputes the live lines from it.
 */
#include "Common/EffectControl/ScreenEffect/FocusLine.h"

#include <cmath>
#include <new>

#include "Common/DirectGraphics/Functor/GsBlendFunc_Normal.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffect.h"
#include "Lib/app/Trace.h"
#include "platform/posix/Random.h"

namespace g = plat::gfx;

namespace {

constexpr float kTwoPi = 6.2831853071795864769f;
constexpr u32 kAngleSteps = 3600;  // tenths of a degree
// The outer points lie on a circle around the screen's middle, whatever the
// area or the focus centre.
constexpr float kRingCenterX = 640.0f, kRingCenterY = 360.0f;
constexpr float kVertexZ = 0.5f, kVertexRhw = 1.0f;
constexpr u32 kVerticesPerLine = 6;
// Has to stay within the kBlurSprites entries that SetCapacity creates, and at 8 or less, because
// FocusLineBlurOpacity goes below zero for a larger i.
constexpr u32 kBlurCopies = 6;

// Fills the block by position, so it depends on the field order of FocusLineParams. The rows share
// a spawn interval of 2 ms and a life of 200 ms: 6 lines a spawn keep about 600 lines alive, below
// the 1000 that the task allocates.
constexpr FocusLineParams Row(u32 lines, float lenMin, float lenMax, i32 wMin, i32 wMax, u8 alpha, u8 blur) {
  return FocusLineParams{0, 0, 0, 2, lines, 200, lenMin, lenMax, wMin, wMax, alpha, {}, 0, blur, {}};
}

HRESULT Refuse(const SourcePos* where) { return TraceLogHr(hr::InvalidArg, where, kTraceError, u"error"); }

// A setting refused, with what is wrong with it: the values come from scripts.
template <class... Args>
HRESULT Refuse(const SourcePos* where, const char16_t* format, Args... args) {
  return TraceLogHr(hr::InvalidArg, where, kTraceError, format, args...);
}

u32 DefaultRandom() { return static_cast<u32>(plat::Random()); }

}  // namespace

const FocusLineParams FocusLinePresetTable[kFocusLinePresetCount] = {
    Row(2, 0.3f, 0.6f, 4, 10, 128, 128),  Row(3, 0.5f, 0.7f, 4, 10, 148, 200),
    Row(4, 0.7f, 0.9f, 4, 10, 158, 255),  Row(2, 0.3f, 0.6f, 8, 20, 128, 128),
    Row(4, 0.7f, 0.9f, 8, 20, 158, 200),  Row(3, 0.5f, 0.7f, 8, 20, 148, 255),
    Row(2, 0.3f, 0.6f, 16, 40, 128, 128), Row(3, 0.5f, 0.7f, 16, 40, 148, 200),
    Row(4, 0.7f, 0.9f, 16, 40, 158, 255), Row(6, 0.2f, 0.5f, 4, 40, 128, 128),
    Row(6, 0.2f, 0.7f, 4, 40, 148, 200),  Row(6, 0.2f, 1.0f, 4, 40, 158, 255),
};

HRESULT SetFocusLinePreset(FocusLineParams* out, u32 row, const Point* center, u32 color, bool blur, bool blink) {
  if (!out || row >= kFocusLinePresetCount) return Refuse(LW_HERE);
  *out = FocusLinePresetTable[row];
  out->centerX = center ? center->x : EffectScreenWidth() / 2;
  out->centerY = center ? center->y : EffectScreenHeight() / 2;
  out->color = color;
  out->flags = 0;
  if (blur) out->flags |= kFocusLineBlur;
  if (blur && blink) out->flags |= kFocusLineBlink;
  return hr::Ok;
}

// Later copies are fainter. At strength 200, copy 1 gets 200 - 90 = 110 and copy 6 gets 200 - 179
// = 21.
u32 FocusLineBlurOpacity(u32 i, u32 strength) {
  const i32 s = static_cast<i32>(strength);
  return static_cast<u32>(s - static_cast<i32>(s * std::pow(i * 0.125, 0.38)));
}

// Length and width grow together until progress 0.5, then the opacity falls. At progress 0.75 the
// line has its full size and fade is 127, so alpha 128 gives an opacity of 127 * 128 / 255 = 63.
// At progress 0.5 the fade formula yields 255, so there is no jump between the halves.
void BuildFocusLineVertices(const FocusLineRecord& line, u8 alpha, RectVertex* out) {
  const float t = line.progress;
  const float grow = t < 0.5f ? 2.0f * t : 1.0f;
  const u32 fade = t < 0.5f ? 255u : t < 1.0f ? static_cast<u32>((1.0f - t) * 2.0f * 255.0f) : 0u;
  const u32 opacity = fade * alpha / 255u;
  const u32 rgb = static_cast<u32>(line.red) << 16 | static_cast<u32>(line.green) << 8 | line.blue;
  // The clear vertices keep the line's colour with zero alpha, so blending between vertices
  // changes the opacity alone and does not darken the edges.
  const u32 solid = opacity << 24 | rgb, clear = rgb;
  const float tx = line.outerX + grow * line.tipX, ty = line.outerY + grow * line.tipY;
  const float px = line.outerX + grow * line.sideX, py = line.outerY + grow * line.sideY;
  const float qx = line.outerX - grow * line.sideX, qy = line.outerY - grow * line.sideY;
  // Opaque at the outer point, fading to the tip and to both edges.
  const RectVertex v[kVerticesPerLine] = {
      {tx, ty, kVertexZ, kVertexRhw, clear},           {line.outerX, line.outerY, kVertexZ, kVertexRhw, solid},
      {px, py, kVertexZ, kVertexRhw, clear},           {tx, ty, kVertexZ, kVertexRhw, clear},
      {qx, qy, kVertexZ, kVertexRhw, clear},           {line.outerX, line.outerY, kVertexZ, kVertexRhw, solid},
  };
  for (u32 i = 0; i < kVerticesPerLine; ++i) out[i] = v[i];
}

CFocusLine::CFocusLine()
    : areaRight_(static_cast<float>(EffectScreenWidth())), areaBottom_(static_cast<float>(EffectScreenHeight())) {}

CFocusLine::~CFocusLine() = default;

// ---- settings ----------------------------------------------------------------------

HRESULT CFocusLine::SetSpawning(bool on) {
  // Only a real change resets the timer, so the first spawn after switching on comes a full
  // interval later. Repeating the same value, as FocusLineMove does once its time is up, has no
  // effect.
  if (spawning_ != on) spawnTimer_ = 0;
  spawning_ = on;
  return hr::Ok;
}

HRESULT CFocusLine::SetFlags(u32 flags) {
  flags_ = flags;
  return hr::Ok;
}

HRESULT CFocusLine::SetSpawnInterval(u32 ms) {
  if (ms == 0 || ms > kMaxInterval)
    return Refuse(LW_HERE, u"focus lines : a spawn interval of %u ms is not 1 to %u", ms, kMaxInterval);
  spawnInterval_ = ms;
  return hr::Ok;
}

HRESULT CFocusLine::SetLinesPerSpawn(u32 n) {
  if (n == 0 || n > kMaxLinesPerSpawn)
    return Refuse(LW_HERE, u"focus lines : %u lines a spawn is not 1 to %u", n, kMaxLinesPerSpawn);
  linesPerSpawn_ = n;
  return hr::Ok;
}

// Life is not stored per line: a new value also applies to the lines already alive, and the next
// Update removes those that have reached it.
HRESULT CFocusLine::SetLife(u32 ms) {
  if (ms == 0 || ms > kMaxLife) return Refuse(LW_HERE, u"focus lines : a life of %u ms is not 1 to %u", ms, kMaxLife);
  life_ = ms;
  return hr::Ok;
}

HRESULT CFocusLine::SetLengthRange(float min, float max) {
  // Fractions come from saved blocks too: values whose thousandths do not
  // fit the stored integers are refused rather than converted.
  const float lo = min * 1000.0f, span = (max - min) * 1000.0f;
  // The bound is the largest float below 2^31. Converting a float outside the range of i32 is
  // undefined, hence the test before the casts. A range of 0.3 to 0.6 is stored as minimum 300 and
  // range 300.
  const auto fits = [](float v) { return std::isfinite(v) && std::fabs(v) < 2147483520.0f; };
  if (!fits(lo) || !fits(span))
    return Refuse(LW_HERE, u"focus lines : a length range whose thousandths pass 32 bits (or no number) is refused");
  lengthMin_ = static_cast<i32>(lo);
  lengthRange_ = static_cast<i32>(span);
  return hr::Ok;
}

HRESULT CFocusLine::SetWidthRange(i32 min, i32 max) {
  const i64 span = static_cast<i64>(max) - min;
  // The difference is taken in 64 bits so that it cannot overflow. INT32_MIN itself is refused
  // too, because SpawnLine takes std::abs of the range and that value has no positive counterpart
  // in 32 bits.
  if (span <= INT32_MIN || span > INT32_MAX)
    return Refuse(LW_HERE, u"focus lines : widths %d to %d span more than 32 bits hold", min, max);
  widthMin_ = min;
  widthRange_ = static_cast<i32>(span);
  return hr::Ok;
}

HRESULT CFocusLine::SetBlendMode(u32 mode) {
  if (mode >= kBlendSlotCount) return Refuse(LW_HERE);
  blendMode_ = mode;
  return hr::Ok;
}

HRESULT CFocusLine::SetAlpha(u8 alpha) {
  alpha_ = alpha;
  return hr::Ok;
}

// Lines copy the colour when they spawn, so a change shows only on later ones. The alpha, in
// contrast, is read at drawing time and applies to all of them at once.
HRESULT CFocusLine::SetColor(u32 color) {
  red_ = static_cast<u8>(color);
  green_ = static_cast<u8>(color >> 8);
  blue_ = static_cast<u8>(color >> 16);
  return hr::Ok;
}

HRESULT CFocusLine::SetArea(const Rect* area) {
  const Rect whole{0, 0, EffectScreenWidth(), EffectScreenHeight()};
  const Rect r = area ? *area : whole;
  if (r.left >= r.right || r.top >= r.bottom) return Refuse(LW_HERE);
  areaLeft_ = static_cast<float>(r.left);
  areaTop_ = static_cast<float>(r.top);
  areaRight_ = static_cast<float>(r.right);
  areaBottom_ = static_cast<float>(r.bottom);
  geometryDirty_ = true;
  return hr::Ok;
}

HRESULT CFocusLine::SetCenter(const Point* center) {
  if (!center) return Refuse(LW_HERE);
  return SetCenter(center->x, center->y);
}

HRESULT CFocusLine::SetCenter(i32 x, i32 y) {
  // Setting the same centre again leaves the flag alone, so a caller may do this every frame
  // without forcing the geometry of all lines to be recomputed.
  if (x != static_cast<i32>(centerX_) || y != static_cast<i32>(centerY_)) geometryDirty_ = true;
  centerX_ = static_cast<float>(x);
  centerY_ = static_cast<float>(y);
  return hr::Ok;
}

HRESULT CFocusLine::SetBlurStrength(u8 strength) {
  blurStrength_ = strength;
  return hr::Ok;
}

HRESULT CFocusLine::SetCapacity(u32 n) {
  if (n == 0 || n > kMaxCapacity) return Refuse(LW_HERE);
  if (blur_.GetCapacity() == 0) {
    const HRESULT h = blur_.Create(kBlurSprites);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  if (n != capacity_) {
    // The capacity is zeroed before allocating, so that a failed allocation leaves the object in a
    // state where Draw reports NotReady and SpawnLine adds nothing, instead of a capacity without
    // an array. Live lines survive the change; DrawLines caps their number if they no longer fit.
    vertices_.reset();
    capacity_ = 0;
    vertices_.reset(new (std::nothrow) RectVertex[static_cast<size_t>(n) * kVerticesPerLine]);
    if (!vertices_) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
    for (size_t i = 0; i < static_cast<size_t>(n) * kVerticesPerLine; ++i)
      vertices_[i] = RectVertex{0, 0, kVertexZ, kVertexRhw, 0};
    for (FocusLineRecord& line : lines_) ComputeLineGeometry(&line);
  }
  capacity_ = n;
  return hr::Ok;
}

// The live lines and the blur sprites stay; a later SetCapacity allocates only the vertex array
// again.
void CFocusLine::ReleaseVertices() {
  vertices_.reset();
  capacity_ = 0;
}

// ---- per frame ---------------------------------------------------------------------

u32 CFocusLine::NextRandom() const { return (random_ ? random_ : &DefaultRandom)(); }

bool CFocusLine::ComputeLineGeometry(FocusLineRecord* line) const {
  const float w = line->width;
  // Half the area's diagonal, with the line's width added on each axis, gives the ring's radius.
  // For 1280 x 720 and width 10 that is sqrt(650² + 370²), about 748 pixels. The area affects only
  // this radius, not the ring's position.
  const float halfW = (areaRight_ - areaLeft_) / 2.0f + w, halfH = (areaBottom_ - areaTop_) / 2.0f + w;
  const float radius = std::sqrt(halfW * halfW + halfH * halfH);
  line->outerX = kRingCenterX + radius * std::sin(line->angle);
  line->outerY = kRingCenterY + radius * std::cos(line->angle);
  line->tipX = line->length * (centerX_ - line->outerX);
  line->tipY = line->length * (centerY_ - line->outerY);
  const float norm = std::sqrt(line->tipX * line->tipX + line->tipY * line->tipY);
  if (!(norm > 0.0f) || !std::isfinite(norm)) {
    // No direction: the line keeps no width rather than a NaN normal.
    line->sideX = line->sideY = line->negSideX = line->negSideY = 0.0f;
    return false;
  }
  // The normal is the tip vector turned by a quarter and scaled to half the width. A tip of (0,
  // -100) with width 10 gives the side vector (5, 0), so the base measures 10 from edge to edge.
  const float nx = -line->tipY / norm, ny = line->tipX / norm;
  line->sideX = nx * w / 2.0f;
  line->sideY = ny * w / 2.0f;
  line->negSideX = -line->sideX;
  line->negSideY = -line->sideY;
  return true;
}

HRESULT CFocusLine::SpawnLine() {
  if (lines_.size() >= capacity_) return hr::False;
  FocusLineRecord line{};
  // The range is exclusive at its upper end: minimum 300 and range 300 give 300 to 599
  // thousandths. A range of 0 skips the random call, which avoids a modulo by zero but also shifts
  // the sequence of numbers for width and angle.
  const i64 lengthPart = lengthRange_ != 0 ? NextRandom() % static_cast<u32>(std::abs(lengthRange_)) : 0;
  line.length = static_cast<float>(lengthMin_ + lengthPart) * 0.001f;
  const i64 widthPart = widthRange_ != 0 ? NextRandom() % static_cast<u32>(std::abs(widthRange_)) : 0;
  line.width = static_cast<float>(widthMin_ + widthPart);
  line.angle = static_cast<float>(NextRandom() % kAngleSteps) * (kTwoPi / static_cast<float>(kAngleSteps));
  line.red = red_;
  line.green = green_;
  line.blue = blue_;
  if (!ComputeLineGeometry(&line)) return hr::False;
  lines_.push_back(line);
  return hr::Ok;
}

// Ageing comes before spawning, so new lines start at progress 0 and are first aged in the next
// call. The dirty flag is cleared only after the loop, when each live line has been handled;
// spawned lines compute their own geometry.
HRESULT CFocusLine::Update(u32 elapsedMs) {
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (geometryDirty_) ComputeLineGeometry(&*it);
    it->elapsed += elapsedMs;
    if (it->elapsed < life_) {
      it->progress = static_cast<float>(it->elapsed) / static_cast<float>(life_);
      ++it;
    } else {
      it->elapsed = life_;
      it->finished = true;
      it = lines_.erase(it);
    }
  }
  if (spawning_ && spawnInterval_ != 0) {
    spawnTimer_ += elapsedMs;
    // A long frame catches up on several spawns and keeps the remainder: 16 ms at an interval of 5
    // spawns three times and leaves 1 ms. SpawnLine's result is ignored, since a full list just
    // means fewer lines.
    while (spawnTimer_ >= spawnInterval_) {
      for (u32 i = 0; i < linesPerSpawn_; ++i) SpawnLine();
      spawnTimer_ -= spawnInterval_;
    }
  }
  if ((flags_ & kFocusLineBlink) && blurStrength_ != 0) {
    blinkTimer_ += elapsedMs;
    if (blinkTimer_ >= kBlinkMs) {
      // The timer restarts at 0 instead of keeping the excess, so with 16 ms frames the blur
      // switches every 32 ms.
      blinkTimer_ = 0;
      blinkOn_ = !blinkOn_;
      blurStep_ = blinkOn_ ? 1.0f : 0.8f;
    }
  } else {
    blurStep_ = 1.0f;
  }
  geometryDirty_ = false;
  return hr::Ok;
}

// ---- drawing -----------------------------------------------------------------------

HRESULT CFocusLine::Draw() {
  if (capacity_ == 0) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  CGraphics& graphics = TheGraphics();
  graphics.SetFullViewport();
  graphics.SetDefaultProjection();
  // The blur comes first because it captures the screen as drawn so far; the lines then lie sharp
  // on top. A failed blur is logged and does not stop the lines.
  if (flags_ & kFocusLineBlur) {
    const HRESULT h = DrawRadialBlur();
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  return lines_.empty() ? hr::Ok : DrawLines();
}

HRESULT CFocusLine::DrawRadialBlur() {
  CVTexture* screen = SharedScreenTexture();
  HRESULT h = CaptureScreenForEffect(screen);
  if (Failed(h)) return h;
  blur_.Clear();
  blur_.SetBlendMode(blendslot::Normal);
  blur_.SetTexture(screen);
  const Rect source{0, 0, EffectScreenWidth(), EffectScreenHeight()};
  const i32 x = static_cast<i32>(centerX_), y = static_cast<i32>(centerY_);
  for (u32 i = 1; i <= kBlurCopies; ++i) {
    // Copies shrink and grow by m steps of a hundredth: a zoom blur.
    const float m = static_cast<float>((i + 1) / 2);
    // Odd copies shrink and even ones grow: i = 1 to 6 gives 0.99, 1.01, 0.98, 1.02, 0.97 and 1.03
    // at step 1.0. At the blink's step of 0.8 the first pair is 0.992 and 1.008.
    const float scale = (i % 2 ? 100.0f - m * blurStep_ : 100.0f + m * blurStep_) / 100.0f;
    blur_.Add(x, y, &source, centerX_, centerY_, scale, scale, 0.0f, 0xFFFFFF,
              static_cast<u16>(FocusLineBlurOpacity(i, blurStrength_)));
  }
  h = blur_.Draw(&TheGraphics(), nullptr);
  // The screen texture is shared, so the sprite object lets go of it after drawing, whether or not
  // the draw succeeded.
  blur_.SetTexture(nullptr);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT CFocusLine::DrawLines() {
  // Never more lines than the vertex array holds, even after a lowered capacity.
  const u32 count = std::min(GetLineCount(), capacity_);
  u32 n = 0;
  for (const FocusLineRecord& line : lines_) {
    if (n == count) break;
    BuildFocusLineVertices(line, alpha_, &vertices_[static_cast<size_t>(n) * kVerticesPerLine]);
    ++n;
  }
  g::Device* d = TheGraphics().GetDevice();
  if (!d) return TraceLogHr(kHrNoDevice, LW_HERE, kTraceError, u"error");
  // Drawing sets the states it needs itself, because the blur pass before it may have changed
  // them. Depth test and depth writes are off so that the lines cover the picture whatever its
  // depth.
  d->SetVertexShader(nullptr);
  d->SetFVF(kRectFvf);
  GsBlendFunc::Normal::SetRenderStates(d, 1);
  GsBlendFunc::Normal::SetTextureStageStatesNoTexture(d, 0);
  d->SetRenderState(g::RS::Clipping, 1);
  d->SetRenderState(g::RS::Lighting, 0);
  d->SetRenderState(g::RS::ZEnable, 0);
  d->SetRenderState(g::RS::ZWriteEnable, 0);
  d->SetRenderState(g::RS::CullMode, g::cull::None);
  d->SetRenderState(g::RS::Wrap0, 0);
  const HRESULT h = d->DrawPrimitiveUP(g::PrimitiveType::TriangleList, 2 * count, vertices_.get(), sizeof(RectVertex));
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}
