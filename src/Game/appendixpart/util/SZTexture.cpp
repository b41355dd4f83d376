/*
 * Loads an archive image into a system texture, mirrors it in a video texture and draws pieces of
 * that mirror on a 1280 by 720 screen. Load, or a read done elsewhere and then FinishLoad, fills
 * the names and calls MakeVideoTexture, which creates, attaches and uploads the mirror. Later
 * changes to the system texture need an Upload: LoadInto does it itself, CopyRect leaves it to the
 * caller. SetBarParts has to come after the load, because making the mirror releases the bar
 * batch. UpdateBlink moves the blink level that DrawPartBlinking adds to its alpha.
 */
#include "Game/appendixpart/util/SZTexture.h"

#include <algorithm>
#include <cstdlib>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NumberSprite.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/Trace.h"

namespace {

constexpr Rect kScreen{0, 0, 1280, 720};
constexpr u32 kWhite = 0xFFFFFF;
// What CopyRect answers without a picture to copy from.
constexpr HRESULT kHrNoSource = static_cast<HRESULT>(0x8007000Du);

// Hands the same code back, so a failing path can log and return in one statement.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// Clamps before narrowing, since callers may pass sums outside the range: 300 becomes 255 and -20
// becomes 0, where a bare cast would turn -20 into 65516.
u16 ClampAlpha(i32 alpha) { return static_cast<u16>(std::clamp(alpha, 0, 255)); }

SpriteGlyph GlyphOf(const Rect& r) { return {0, 0, r.left, r.top, r.Width(), r.Height(), r.Width()}; }

}  // namespace

// The video texture goes while the system texture it is attached to, the base part of this object,
// still exists.
CSZTexture::~CSZTexture() {
  ReleaseVideo();
  bars_.Release();
}

// Clearing the pointer lets this run again, as it does when Release is followed by the destructor,
// without handing the texture back twice.
void CSZTexture::ReleaseVideo() {
  if (video_) TheGraphics().ReleaseVideoTexture(video_);
  video_ = nullptr;
}

// Drops the mirror before the picture it is attached to. Of the blink state only the counter is
// reset; level, direction and step carry over to the next picture.
void CSZTexture::Release() {
  ReleaseVideo();
  bars_.Release();
  blinkCounter_ = 0;
  CSTexture::Release();
}

// Releases first, so even a call refused for a null argument loses the old picture. `owner` is
// only checked for null.
Result CSZTexture::Load(const char16_t* archive, const char16_t* entry, i32 image, const char16_t* textureName,
                        const void* owner, u32* pictureSize) {
  Release();
  if (!archive || !entry || !textureName || !owner) return Traced(LW_HERE, hr::InvalidArg);
  archive_ = archive;
  entry_ = entry;
  textureName_ = textureName;
  // Emptied before the open, so that a failed open does not leave the previous picture's file
  // here.
  shownAs_.clear();
  CPartialFile file;
  Result r = OpenArchiveEntry(&file, archive, entry, nullptr);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  shownAs_ = file.ShownAs();
  u32 size[2] = {};
  // A negative image index reads image 0.
  r = LoadWagToTexture(this, size, file, static_cast<u32>(std::max(image, 0)), true, 0, 0, 0, entry, nullptr, 0);
  file.Close();
  if (Failed(r)) return LogResultError(LW_HERE, r);
  // Written as soon as the image is decoded, so the caller gets the size even if the video texture
  // then fails.
  if (pictureSize) pictureSize[0] = size[0], pictureSize[1] = size[1];
  // Memory that ran short for the picture's video texture is told under the
  // picture's file, which is whole.
  const HRESULT h = MakeVideoTexture(textureName);
  return IsOutOfMemoryCode(h) ? file.Refused(h) : Result(h);
}

// Without a device texture this answers NotReady and keeps the old names. Running out of memory
// becomes a data failure only when `shownAs` names a file; otherwise the plain code is returned.
Result CSZTexture::FinishLoad(const char16_t* archive, const char16_t* entry, const char16_t* textureName,
                              std::u16string_view shownAs) {
  if (!archive || !entry || !textureName) return Traced(LW_HERE, hr::InvalidArg);
  if (!DeviceTexture()) return Traced(LW_HERE, hr::NotReady);
  archive_ = archive;
  entry_ = entry;
  textureName_ = textureName;
  shownAs_ = shownAs;
  const HRESULT h = MakeVideoTexture(textureName);
  if (!IsOutOfMemoryCode(h) || shownAs.empty()) return h;
  return DataFailure(std::u16string(shownAs), DataFaultKind::Broken, h);
}

// If attaching or uploading fails, the new texture stays in video_ and is handed back by the next
// ReleaseVideo.
HRESULT CSZTexture::MakeVideoTexture(const char16_t* textureName) {
  ReleaseVideo();
  bars_.Release();
  HRESULT h = TheGraphics().CreateVideoTexture(&video_, Size(), 1, 0, false, textureName ? textureName : u"");
  if (Failed(h)) {
    // Whatever a failed create left in the pointer must not reach ReleaseVideo.
    video_ = nullptr;
    return Traced(LW_HERE, h);
  }
  if (Failed(h = video_->AttachSystemTexture(this))) return Traced(LW_HERE, h);
  return Upload();
}

HRESULT CSZTexture::Upload() {
  if (!video_) return Traced(LW_HERE, hr::NotReady);
  if (HRESULT h = video_->UpdateFromSystemTexture(true); Failed(h)) return Traced(LW_HERE, h);
  return hr::Ok;
}

// Takes the texture over: ReleaseVideo will hand it back later, even if attaching fails here. The
// texture already held must not be released first, so that case only uploads again. Null just
// drops the current one.
HRESULT CSZTexture::SetVideoTexture(CVTexture* texture) {
  if (texture == video_) return texture ? Upload() : hr::Ok;
  ReleaseVideo();
  video_ = texture;
  if (!video_) return hr::Ok;
  if (HRESULT h = video_->AttachSystemTexture(this); Failed(h)) return Traced(LW_HERE, h);
  return Upload();
}

// Reads another image into the existing texture at (x, y), leaving the stored names as they were.
// The video texture must exist beforehand, because the last step refreshes it.
Result CSZTexture::LoadInto(const char16_t* archive, const char16_t* entry, i32 x, i32 y, i32 image) {
  if (!archive || !entry) return Traced(LW_HERE, hr::InvalidArg);
  if (!video_) return Traced(LW_HERE, hr::NotReady);
  CPartialFile file;
  Result r = OpenArchiveEntry(&file, archive, entry, nullptr);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  u32 size[2] = {};
  r = LoadWagToTexture(this, size, file, static_cast<u32>(std::max(image, 0)), false, x, y, 0, entry, nullptr, 0);
  file.Close();
  if (Failed(r)) return LogResultError(LW_HERE, r);
  return Upload();
}

// Takes one step per call; `value` feeds only the counter. The direction is chosen before the
// step, so the level can overshoot: with step 100 it runs 0, 100, 200, 300, 200, and drawing
// clamps the sum.
void CSZTexture::UpdateBlink(i32 value) {
  blinkCounter_ = value - blinkCounter_;
  if (blinkLevel_ <= 0) blinkRising_ = 1;
  if (blinkLevel_ >= 255) blinkRising_ = 0;
  blinkLevel_ += blinkRising_ ? blinkStep_ : -blinkStep_;
}

// An all-zero source rectangle means there is nothing to draw and counts as success.
HRESULT CSZTexture::Draw(i32 x, i32 y, i32 alpha, const Rect& source, u32 blend) {
  if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) return hr::Ok;
  const HRESULT h = DrawTextureSprite(&TheGraphics(), &kScreen, x, y, video_, &source, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                                      kWhite, ClampAlpha(alpha), blend, 0.0f);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

HRESULT CSZTexture::DrawPart(const SZPart& part, i32 dx, i32 dy, i32 alpha, float rotation, float scale, u32 colour,
                             u32 blend) {
  return DrawTransformed(part.x + dx, part.y + dy, alpha, part.width, part.height, scale, scale, rotation,
                         part.Source(), colour, blend);
}

// Scales and turns about the middle: the position moves by half the size and the same half is the
// origin inside the sprite, so an unscaled, unturned part still starts at (x, y). With x 10 and
// width 101 the position is 60 and the origin 50.
HRESULT CSZTexture::DrawTransformed(i32 x, i32 y, i32 alpha, i32 width, i32 height, float scaleX, float scaleY,
                                    float rotation, const Rect& source, u32 colour, u32 blend) {
  // Integer halves: an odd size centres on the half rounded toward zero.
  const i32 halfW = width / 2, halfH = height / 2;
  const HRESULT h =
      DrawTextureSprite(&TheGraphics(), &kScreen, x + halfW, y + halfH, video_, &source, static_cast<float>(halfW),
                        static_cast<float>(halfH), scaleX, scaleY, rotation, colour, ClampAlpha(alpha), blend, 0.0f);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

// A negative scale draws nothing and succeeds; a negative rotation is treated as 0.
HRESULT CSZTexture::FillRect(i32 x, i32 y, i32 width, i32 height, i32 alpha, float scaleX, float scaleY,
                             float rotation, u32 colour, u32 blend) {
  if (scaleX < 0.0f || scaleY < 0.0f) return hr::Ok;
  const Rect r{x, y, x + width, y + height};
  const HRESULT h = DrawRectSprite(&TheGraphics(), &r, 0, 0, scaleX, scaleY, std::max(rotation, 0.0f), colour,
                                   ClampAlpha(alpha), blend);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

// Creates the batch first, so a failure leaves the earlier parts in place.
HRESULT CSZTexture::SetBarParts(const Rect& left, const Rect& middle, const Rect& right, u32 capacity) {
  if (HRESULT h = bars_.Create(capacity); Failed(h)) return Traced(LW_HERE, h);
  barParts_[0] = left;
  barParts_[1] = middle;
  barParts_[2] = right;
  return hr::Ok;
}

HRESULT CSZTexture::Evict() {
  if (!video_) return Traced(LW_HERE, hr::NotReady);
  if (HRESULT h = video_->RequestEvict(); Failed(h)) return Traced(LW_HERE, h);
  return hr::Ok;
}

HRESULT CSZTexture::Restore() {
  if (!video_) return Traced(LW_HERE, hr::NotReady);
  if (HRESULT h = video_->Restore(); Failed(h)) return Traced(LW_HERE, h);
  return hr::Ok;
}

// The origin is the top left corner, so the picture grows right and down from (x, y) instead of
// about its middle.
HRESULT CSZTexture::DrawScaled(i32 x, i32 y, i32 alpha, float scale, const Rect& source) {
  const HRESULT h = DrawTextureSprite(&TheGraphics(), &kScreen, x, y, video_, &source, 0.0f, 0.0f, scale, scale, 0.0f,
                                      kWhite, ClampAlpha(alpha), blendslot::Normal, 0.0f);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

HRESULT CSZTexture::DrawRect(const SZPart& record, i32 alpha, u32 blend) {
  return Draw(record.x, record.y, alpha, record.Source(), blend);
}

HRESULT CSZTexture::DrawPartAt(const SZPart& part, const Point& at, i32 alpha, float rotation, float scale,
                               u32 colour, u32 blend) {
  return DrawPart(part, at.x, at.y, alpha, rotation, scale, colour, blend);
}

HRESULT CSZTexture::DrawPartPlain(const SZPart& part, i32 alpha, u32 colour, u32 blend) {
  return DrawPart(part, 0, 0, alpha, 0.0f, 1.0f, colour, blend);
}

HRESULT CSZTexture::DrawCentred(const Point& at, i32 alpha, const Rect& source, float rotation, u32 blend) {
  const HRESULT h = DrawTextureSprite(&TheGraphics(), &kScreen, at.x, at.y, video_, &source,
                                      static_cast<float>(source.Width() / 2), static_cast<float>(source.Height() / 2),
                                      1.0f, 1.0f, rotation, kWhite, ClampAlpha(alpha), blend, 0.0f);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

// The sign of the length only picks the order of the end parts: -30 gives a bar of 30 with the
// right part first. The swap works on local copies, so barParts_ keeps its order for the next
// call.
HRESULT CSZTexture::DrawBar(const Point& at, i32 alpha, i32 length, u32 colour, u32 blend, bool vertical) {
  SpriteGlyph parts[3] = {GlyphOf(barParts_[0]), GlyphOf(barParts_[1]), GlyphOf(barParts_[2])};
  if (length < 0) std::swap(parts[0], parts[2]);
  bars_.Clear();
  bars_.SetTexture(video_);
  HRESULT h = bars_.SetBlendMode(blend);
  if (Succeeded(h)) {
    const i32 n = std::abs(length);
    h = vertical ? AddVBarSprites(&bars_, at.x, at.y, n, colour, ClampAlpha(alpha), parts)
                 : AddHBarSprites(&bars_, at.x, at.y, n, colour, ClampAlpha(alpha), parts);
  }
  if (Succeeded(h)) h = bars_.Draw(&TheGraphics(), &kScreen);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

HRESULT CSZTexture::DrawHBar(const Point& at, i32 alpha, i32 length, u32 colour, u32 blend) {
  return DrawBar(at, alpha, length, colour, blend, false);
}

HRESULT CSZTexture::DrawVBar(const Point& at, i32 alpha, i32 length, u32 colour, u32 blend) {
  return DrawBar(at, alpha, length, colour, blend, true);
}

HRESULT CSZTexture::DrawPartScaled(const SZPart& part, i32 alpha, i32 dx, i32 dy, float scaleX, float scaleY,
                                   u32 colour, u32 blend) {
  if (alpha <= 0) return hr::Ok;
  return DrawTransformed(part.x + dx, part.y + dy, alpha, part.width, part.height, scaleX, scaleY, 0.0f,
                         part.Source(), colour, blend);
}

// The step is stored for the next UpdateBlink and must stay positive, or the ramp would stop or
// run backwards. Alpha is a base under the level: 100 with level 200 makes 300, drawn as 255.
HRESULT CSZTexture::DrawPartBlinking(const SZPart& part, i32 dx, i32 dy, i32 step, i32 alpha, float scale,
                                     u32 colour, u32 blend) {
  blinkStep_ = step > 0 ? step : 1;
  return DrawTransformed(part.x + dx, part.y + dy, alpha + blinkLevel_, part.width, part.height, scale, scale, 0.0f,
                         part.Source(), colour, blend);
}

// Copies between the two system textures only; this picture's video texture keeps its old content
// until Upload.
HRESULT CSZTexture::CopyRect(const Point& at, CSZTexture* source, const Rect& rect) {
  if (!source) return Traced(LW_HERE, kHrNoSource);
  const HRESULT h = CopyTextureToTexture(DeviceTexture(), at.x, at.y, source->DeviceTexture(), &rect);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}
