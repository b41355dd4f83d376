#pragma once
// The face window: the speaker's face (or bust-up) pictures beside the
// message, each animated by a list of small motions. A message window owns
// one CFaceManager that keeps its faces by id; each CFaceObject owns its
// picture and its motions.
//
// A face's motions run in groups: every motion up to the first blocking one
// (a wait) starts together; when the wait ends, the motions after it start
// in the same frame, and so on. A list is dormant until StartMotions.
//
//   manager.CreateFace(1, kFacePicture, 3);   // face picture 3 of fa0000.wag
//   manager.ReloadImages();
//   face->AddMotion(position);                 // owned by the face from here
//   manager.StartMotions();                    // then UpdateAll(ms) each frame
#include <map>
#include <memory>
#include <vector>

#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/ScreenEffect/VibrateWave.h"
#include "Common/WindowControl/AdvWindowSkinInfo.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"

namespace AdvFaceWindow {

class CFaceObject;

// Picture kinds.
constexpr u32 kFacePicture = 0, kBustupPicture = 1;

// Motion kinds, also those of the face commands.
namespace facemotion {
constexpr u32 Wait = 1, TypeWait = 2, Position = 3, Scale = 4, Angle = 5, Opacity = 6, Vibration = 7;
}

// A face motion. Pending (not started) and finished motions have no face
// and look alike to IsFinished.
class IFaceObjectMotion : public virtual CDebugHierarchy {
 public:
  ~IFaceObjectMotion() override = default;
  virtual HRESULT Update(u32 elapsedMs);
  virtual HRESULT Start(CFaceObject* face);
  virtual HRESULT Finish();
  virtual bool IsFinished() const { return face_ == nullptr; }
  virtual bool IsBlocking() const { return false; }
  virtual u32 GetKind() const { return 0; }

 protected:
  CFaceObject* face_ = nullptr;
};

class CFaceMotion_Wait : public virtual IFaceObjectMotion {
 public:
  HRESULT Init(u32 durationMs);
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Start(CFaceObject* face) override;
  HRESULT Finish() override;
  bool IsBlocking() const override { return !IsFinished(); }
  u32 GetKind() const override { return facemotion::Wait; }

 private:
  u32 duration_ = 0, elapsed_ = 0;
};

// Waits until no motion of one kind runs on the face.
class CFaceMotion_TypeWait : public virtual IFaceObjectMotion {
 public:
  HRESULT Init(u32 awaitedKind);
  HRESULT Update(u32 elapsedMs) override;
  bool IsBlocking() const override { return !IsFinished(); }
  u32 GetKind() const override { return facemotion::TypeWait; }

 private:
  u32 awaited_ = 0;
};

class CFaceMotion_Position : public virtual IFaceObjectMotion {
 public:
  HRESULT Init(float x, float y, u32 durationMs);
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Start(CFaceObject* face) override;
  HRESULT Finish() override;
  u32 GetKind() const override { return facemotion::Position; }

 private:
  u32 duration_ = 0, elapsed_ = 0;
  float startX_ = 0, startY_ = 0, targetX_ = 0, targetY_ = 0;
};

class CFaceMotion_Scale : public virtual IFaceObjectMotion {
 public:
  HRESULT Init(float x, float y, u32 durationMs);
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Start(CFaceObject* face) override;
  HRESULT Finish() override;
  u32 GetKind() const override { return facemotion::Scale; }

 private:
  u32 duration_ = 0, elapsed_ = 0;
  float startX_ = 1, startY_ = 1, targetX_ = 1, targetY_ = 1;
};

class CFaceMotion_Angle : public virtual IFaceObjectMotion {
 public:
  HRESULT Init(float angle, u32 durationMs);
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Start(CFaceObject* face) override;
  HRESULT Finish() override;
  u32 GetKind() const override { return facemotion::Angle; }

 private:
  u32 duration_ = 0, elapsed_ = 0;
  float start_ = 0, target_ = 0;
};

class CFaceMotion_Opacity : public virtual IFaceObjectMotion {
 public:
  HRESULT Init(u16 opacity, u32 durationMs);
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Start(CFaceObject* face) override;
  HRESULT Finish() override;
  u32 GetKind() const override { return facemotion::Opacity; }

 private:
  u32 duration_ = 0, elapsed_ = 0;
  u16 start_ = 255, target_ = 255;
};

// Shakes the face along the vibration curve until the curve stops.
class CFaceMotion_Vibration : public virtual IFaceObjectMotion {
 public:
  HRESULT Init(u32 rate, u32 amplitudeX, u32 amplitudeY, u32 durationMs);
  HRESULT Update(u32 elapsedMs) override;
  HRESULT Start(CFaceObject* face) override;
  HRESULT Finish() override;
  u32 GetKind() const override { return facemotion::Vibration; }
  const CVibrateWave& Wave() const { return wave_; }

 private:
  u32 duration_ = 0, rate_ = 0, amplitudeX_ = 0, amplitudeY_ = 0;
  CVibrateWave wave_;
};

// The curve's parameter block of a vibration motion. 16.16 words are formed
// in unsigned arithmetic, so any rate or amplitude from a save or a script
// wraps instead of overflowing.
VibrateWaveParams FaceVibrationParams(u32 rate, u32 amplitudeX, u32 amplitudeY, u32 durationMs);

// A new motion of a kind 1..7, handed out as its interface.
HRESULT CreateFaceMotion(u32 kind, IFaceObjectMotion** out);

// The motion as one class: 1 for a null motion (out untouched), 0x80040204
// for a motion of another class.
template <class T>
HRESULT CastFaceMotion(T** out, IFaceObjectMotion* motion);

class CFaceObject : public virtual CDebugHierarchy {
 public:
  CFaceObject() = default;
  ~CFaceObject() override;
  CFaceObject(const CFaceObject&) = delete;
  CFaceObject& operator=(const CFaceObject&) = delete;

  void SetId(i32 id) { id_ = id; }
  i32 GetId() const { return id_; }
  HRESULT SetPicture(u32 kind, u32 id);
  u32 PictureKind() const { return kind_; }
  u32 PictureId() const { return pictureId_; }
  // A picture set that cannot be read fails naming it ("<data>/fa0000.wag");
  // the device's failure names no file.
  Result LoadPicture();
  void ReleasePicture();
  void ComputeAnchor();
  void SetWindowInfo(const AdvWindow::CSkinInfo* facePart);

  // The face owns the motion from here; null is refused (traced).
  HRESULT AddMotion(IFaceObjectMotion* motion);
  void ClearMotions();
  HRESULT StartMotions();
  HRESULT FinishMotions();
  HRESULT UpdateMotions(u32 elapsedMs);
  bool IsKindRunning(u32 kind) const;
  bool AreAllMotionsFinished() const;
  HRESULT Draw(i32 x, i32 y, u32 opacity);
  HRESULT Suspend();
  HRESULT Resume();

  void SetPosition(float x, float y) { x_ = x, y_ = y; }
  void SetScale(float x, float y) { scaleX_ = x, scaleY_ = y; }
  void SetAngle(float angle) { angle_ = angle; }
  void SetOpacity(u32 opacity) { opacity_ = static_cast<u16>(opacity > 255 ? 255 : opacity); }
  void SetVibrationOffset(float x, float y) { vibX_ = x, vibY_ = y; }
  void SetVibrationScale(float x, float y) { vibScaleX_ = x, vibScaleY_ = y; }
  void SetVibrationAngle(float angle) { vibAngle_ = angle; }
  void ResetTransform();

  float PositionX() const { return x_; }
  float PositionY() const { return y_; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  float Angle() const { return angle_; }
  u16 Opacity() const { return opacity_; }
  float VibrationX() const { return vibX_; }
  float VibrationY() const { return vibY_; }
  float VibrationScaleX() const { return vibScaleX_; }
  float VibrationScaleY() const { return vibScaleY_; }
  float VibrationAngle() const { return vibAngle_; }
  Point Anchor() const { return {anchorX_, anchorY_}; }
  u32 Width() const { return width_; }
  u32 Height() const { return height_; }
  CVTexture* VideoTexture() const { return video_; }
  u32 MotionCount() const { return static_cast<u32>(motions_.size()); }
  IFaceObjectMotion* MotionAt(u32 i) const { return i < motions_.size() ? motions_[i].get() : nullptr; }
  u32 Cursor() const { return cursor_; }

 private:
  i32 id_ = 0;
  u32 kind_ = kFacePicture;
  u32 pictureId_ = 0;
  CSTexture system_;
  CVTexture* video_ = nullptr;
  u32 width_ = 0, height_ = 0;
  i32 anchorX_ = 0, anchorY_ = 0;
  float x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, angle_ = 0;
  u16 opacity_ = 255;
  float vibX_ = 0, vibY_ = 0, vibScaleX_ = 1, vibScaleY_ = 1, vibAngle_ = 0;
  const AdvWindow::CSkinInfo* facePart_ = nullptr;
  std::vector<std::unique_ptr<IFaceObjectMotion>> motions_;
  u32 cursor_ = 0;
};

class CFaceManager : public virtual CDebugHierarchy {
 public:
  CFaceManager() = default;
  ~CFaceManager() override { DestroyFaces(); }
  CFaceManager(const CFaceManager&) = delete;
  CFaceManager& operator=(const CFaceManager&) = delete;

  void Clear() { DestroyFaces(); }
  void DeleteAllFaces() { DestroyFaces(); }
  void DestroyFaces() { faces_.clear(); }
  HRESULT CreateFace(i32 id, u32 kind, u32 pictureId);
  HRESULT RemoveFace(i32 id);
  CFaceObject* FindFace(i32 id) const;
  Result ReloadImages();
  void SetWindowInfo(const AdvWindow::CSkinInfo* facePart);
  HRESULT StartMotions();
  HRESULT FinishMotions();
  HRESULT UpdateAll(u32 elapsedMs);
  HRESULT DrawAll(i32 x, i32 y, u32 opacity);
  HRESULT SuspendAll();
  HRESULT ResumeAll();
  bool AreAllFinished() const;

  u32 FaceCount() const { return static_cast<u32>(faces_.size()); }
  const AdvWindow::CSkinInfo* WindowInfo() const { return facePart_; }

 private:
  std::map<i32, std::unique_ptr<CFaceObject>> faces_;
  const AdvWindow::CSkinInfo* facePart_ = nullptr;
};

template <class T>
HRESULT CastFaceMotion(T** out, IFaceObjectMotion* motion) {
  if (!motion) return hr::False;
  T* cast = dynamic_cast<T*>(motion);
  if (!cast) return hr::BadCast;
  *out = cast;
  return hr::Ok;
}

}  // namespace AdvFaceWindow
