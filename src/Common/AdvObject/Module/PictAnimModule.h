#pragma once
// Shows a numbered series of JPEG images ("<prefix>NNN.jpg" in "ef.arc") one
// after another in its object: the frame-by-frame animations. The images
// load at once or as background jobs into system textures; the current one
// is copied into the object's canvas when the object composes.
#include <memory>
#include <vector>

#include "Common/AdvObject/Module.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Result.h"

namespace AdvObject {

// Animation flags.
constexpr u32 kPictAnimLoop = 0x1;
constexpr u32 kPictAnimStream = 0x2;
constexpr u32 kPictAnimRunning = 0x4;
constexpr u32 kPictAnimEnded = 0x10;

constexpr u32 kPictAnimPrefixUnits = 128;
constexpr u32 kPictAnimSavedPrefixUnits = 64;
constexpr u32 kPictAnimSavedBytes = 152;
constexpr u32 kPictAnimFileUnits = 228;
// Frame files are numbered with three digits: the last number there is.
constexpr u32 kPictAnimLastNumber = 999;

struct PictAnimParams {
  u32 flags = 0;
  char16_t prefix[kPictAnimPrefixUnits] = {};
  u32 first = 0;
  u32 last = 0;
  u32 interval = 0;  // ms, not 0
  u32 current = 0;   // index into the frame images
  u32 elapsed = 0;   // ms spent on the current frame
};
static_assert(sizeof(PictAnimParams) == 280);

// One frame image.
class CMaPictAnimImage {
 public:
  virtual ~CMaPictAnimImage() = default;
  bool IsLoaded() const { return jobId < 0 && texture.DeviceTexture() != nullptr; }

  i32 jobId = -1;
  CSTexture texture;
  u32 size[2] = {0, 0};
  // Its load failed (missing, broken, no memory; not a cancel): it is not
  // asked for again, and the animation goes on without it.
  bool failed = false;
};

class CModule_Animation_PictAnim : public CModule {
 public:
  CModule_Animation_PictAnim() = default;
  ~CModule_Animation_PictAnim() override;

  u32 GetParamSize() override { return kPictAnimSavedBytes; }
  HRESULT ReadParams(const u8** cursor, u32* remaining, u16* crc) override;
  HRESULT WriteParams(u8** cursor, u32* remaining, u16* crc) override;
  HRESULT Start() override;
  bool Describe(char16_t* text) override;
  u8 GetType() override { return kModulePictAnim; }
  const char16_t* GetName() override { return u"Animation-PictAnim"; }
  u32 GetAttributes() override { return 1; }
  int GetDirtyRect(Rect*) override { return kDirtyRectNone; }
  bool SetParams(const void* block, u32 size) override;
  bool GetParams(void* block, u32 size) override;
  bool Apply(CDividedTexture* canvas, void* context, const Rect* imageRect, const DirtyList* dirty) override;
  bool Update(u32 elapsed) override;
  bool IsRunning() override { return (params_.flags & kPictAnimRunning) != 0; }
  bool Finish() override;

  const PictAnimParams& Params() const { return params_; }
  void SetRunning(bool running);
  u32 GetFrameCount() const { return static_cast<u32>(frames_.size()); }
  const CMaPictAnimImage* Frame(u32 i) const { return i < frames_.size() ? frames_[i].get() : nullptr; }
  HRESULT LoadAnimationFrame(u32 index, bool background);
  void ReleaseAnimationFrames();
  bool IsAnimationFrameLoading() const;

 private:
  HRESULT FrameFileName(u32 index, char16_t* out) const;
  HRESULT LoadFrameNow(CMaPictAnimImage* frame, const char16_t* name);
  bool WaitFrame(u32 index);
  void FrameFailed(u32 index, const Result& failure);
  void ShowFrame(u32 index);
  void MarkOwnerImage();
  void MarkOwnerTransform();

  PictAnimParams params_;
  std::vector<std::unique_ptr<CMaPictAnimImage>> frames_;
  // A background load made now also backs the owner's canvas tiles (one set
  // for each start, see Start and LoadAnimationFrame).
  bool backCanvas_ = false;
  // The current frame's picture has been put on the owner's canvas (marked
  // to be composed): from the next update on it is on screen, and its time
  // runs.
  bool shown_ = false;
};

// The 152-byte saved form of the parameters (the first 64 prefix units).
void PackPictAnimState(const PictAnimParams& p, u8* out);

}  // namespace AdvObject
