#pragma once
// The picture object of the title and the extras screens: one image of an
// image set in an archive, decoded into this system texture and mirrored by
// a video texture, drawn whole, in parts, transformed, blinking or as a
// three-part bar. Main thread only; every failure is logged where it
// happens and returned.
#include <string>
#include <string_view>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Result.h"

// A piece of the picture and where it goes: x and y offsets on the screen,
// then the source rectangle as left, top, width and height.
struct SZPart {
  i32 x = 0, y = 0;
  i32 left = 0, top = 0;
  i32 width = 0, height = 0;
  Rect Source() const { return {left, top, left + width, top + height}; }
};

class CSZTexture : public CSTexture {
 public:
  CSZTexture() = default;
  ~CSZTexture() override;
  CSZTexture(const CSZTexture&) = delete;
  CSZTexture& operator=(const CSZTexture&) = delete;

  // Releases the video texture and the bar batch, then the picture itself:
  // the name is the texture base's release, which the image loader also
  // calls on a target it could not fill.
  void Release() override;
  // A picture that cannot be read fails naming its entry (the loose file
  // in its place). `size` (optional) gets the picture's own {width, height}.
  Result Load(const char16_t* archive, const char16_t* entry, i32 image, const char16_t* textureName,
              const void* owner, u32* size = nullptr);
  // The end of a load whose image was read into this texture elsewhere (on
  // the worker, CWagReadAhead, after a Release): names the picture as Load
  // does and makes its video texture; memory that ran short for it is told
  // under `shownAs`, the file the picture was read from (CWagReadAhead::ShownAs).
  Result FinishLoad(const char16_t* archive, const char16_t* entry, const char16_t* textureName,
                    std::u16string_view shownAs);
  void UpdateBlink(i32 value);
  HRESULT Draw(i32 x, i32 y, i32 alpha, const Rect& source, u32 blend);
  HRESULT DrawPart(const SZPart& part, i32 dx, i32 dy, i32 alpha, float rotation, float scale, u32 colour, u32 blend);
  HRESULT DrawTransformed(i32 x, i32 y, i32 alpha, i32 width, i32 height, float scaleX, float scaleY, float rotation,
                          const Rect& source, u32 colour, u32 blend);
  HRESULT FillRect(i32 x, i32 y, i32 width, i32 height, i32 alpha, float scaleX, float scaleY, float rotation,
                   u32 colour, u32 blend);
  HRESULT Upload();

  // ---- the rest of the toolbox ----
  HRESULT SetVideoTexture(CVTexture* texture);
  HRESULT MakeVideoTexture(const char16_t* textureName);
  Result LoadInto(const char16_t* archive, const char16_t* entry, i32 x, i32 y, i32 image);
  HRESULT SetBarParts(const Rect& left, const Rect& middle, const Rect& right, u32 capacity);
  HRESULT Evict();
  HRESULT Restore();
  HRESULT DrawScaled(i32 x, i32 y, i32 alpha, float scale, const Rect& source);
  HRESULT DrawRect(const SZPart& record, i32 alpha, u32 blend);
  HRESULT DrawPartAt(const SZPart& part, const Point& at, i32 alpha, float rotation, float scale, u32 colour,
                     u32 blend);
  HRESULT DrawPartPlain(const SZPart& part, i32 alpha, u32 colour, u32 blend);
  HRESULT DrawCentred(const Point& at, i32 alpha, const Rect& source, float rotation, u32 blend);
  // A negative length lays the parts out in the other order.
  HRESULT DrawHBar(const Point& at, i32 alpha, i32 length, u32 colour, u32 blend);
  HRESULT DrawVBar(const Point& at, i32 alpha, i32 length, u32 colour, u32 blend);
  HRESULT DrawPartScaled(const SZPart& part, i32 alpha, i32 dx, i32 dy, float scaleX, float scaleY, u32 colour,
                         u32 blend);
  HRESULT DrawPartBlinking(const SZPart& part, i32 dx, i32 dy, i32 step, i32 alpha, float scale, u32 colour,
                           u32 blend);
  HRESULT CopyRect(const Point& at, CSZTexture* source, const Rect& rect);

  CVTexture* Video() const { return video_; }
  const std::u16string& ArchiveName() const { return archive_; }
  const std::u16string& EntryName() const { return entry_; }
  const std::u16string& TextureName() const { return textureName_; }
  // The file the picture was read from, as the player is shown it (empty
  // before a load).
  const std::u16string& ShownAs() const { return shownAs_; }
  i32 BlinkCounter() const { return blinkCounter_; }
  i32 BlinkLevel() const { return blinkLevel_; }
  i32 BlinkStep() const { return blinkStep_; }

 private:
  void ReleaseVideo();
  HRESULT DrawBar(const Point& at, i32 alpha, i32 length, u32 colour, u32 blend, bool vertical);

  CVTexture* video_ = nullptr;
  std::u16string archive_, entry_, textureName_, shownAs_;
  i32 blinkCounter_ = 0;
  i32 blinkLevel_ = 0;
  u8 blinkRising_ = 0;
  // Nothing sets the step before the first blinking draw; 1 keeps the ramp moving.
  i32 blinkStep_ = 1;
  CGsSprite bars_;
  Rect barParts_[3] = {};
};
