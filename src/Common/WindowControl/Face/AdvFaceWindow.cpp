/*
 * Carries faces from timed motions to drawn sprites. On an update the manager hands the elapsed
 * milliseconds to its faces, a face hands them to its started motions, and the moving kinds write
 * position, scale, angle, opacity or shake back into the face; Draw later combines those values
 * with the window's own position and opacity. A motion's face_ pointer doubles as its running
 * mark: Start sets it and Finish clears it. Pictures take a separate path: creating a face only
 * records the picture id, and LoadPicture must succeed before the face shows.
 */
#include "Common/WindowControl/Face/AdvFaceWindow.h"

#include <new>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/Trace.h"

namespace AdvFaceWindow {

namespace {

// Traces at the caller's source position and hands the code back, so a refusal is a single return
// statement.
HRESULT Refused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// Progress of a timed motion; a motion of no duration is at its end.
float Progress(u32 elapsed, u32 duration) {
  return duration == 0 ? 1.0f : static_cast<float>(elapsed) / static_cast<float>(duration);
}

}  // namespace

// ---- motions ----

HRESULT IFaceObjectMotion::Update(u32) { return hr::Ok; }

HRESULT IFaceObjectMotion::Start(CFaceObject* face) {
  face_ = face;
  return hr::Ok;
}

// Clearing face_ is what marks a motion finished. The type wait uses this version and the plain
// Start, having no time or target of its own.
HRESULT IFaceObjectMotion::Finish() {
  face_ = nullptr;
  return hr::Ok;
}

HRESULT CFaceMotion_Wait::Init(u32 durationMs) {
  duration_ = elapsed_ = durationMs;
  return hr::Ok;
}

HRESULT CFaceMotion_Wait::Start(CFaceObject* face) {
  face_ = face;
  elapsed_ = 0;
  return hr::Ok;
}

// Time beyond the end is dropped rather than deducted from what follows: a 100 ms wait standing at
// 90 that receives 16 ends, and the motion after it starts in that update and also receives the
// full 16.
HRESULT CFaceMotion_Wait::Update(u32 elapsedMs) {
  if (IsFinished()) return hr::Ok;
  elapsed_ += elapsedMs;
  if (elapsed_ >= duration_) return Finish();
  return hr::Ok;
}

HRESULT CFaceMotion_Wait::Finish() {
  if (IsFinished()) return hr::Ok;
  elapsed_ = duration_;
  face_ = nullptr;
  return hr::Ok;
}

HRESULT CFaceMotion_TypeWait::Init(u32 awaitedKind) {
  awaited_ = awaitedKind;
  return hr::Ok;
}

HRESULT CFaceMotion_TypeWait::Update(u32) {
  if (IsFinished()) return hr::Ok;
  // Motions update in list order, so an awaited motion ahead of this one that ends in this frame
  // already counts as ended here.
  if (!face_->IsKindRunning(awaited_)) return Finish();
  return hr::Ok;
}

HRESULT CFaceMotion_Position::Init(float x, float y, u32 durationMs) {
  targetX_ = x, targetY_ = y;
  duration_ = elapsed_ = durationMs;
  return hr::Ok;
}

HRESULT CFaceMotion_Position::Start(CFaceObject* face) {
  face_ = face;
  elapsed_ = 0;
  // The start point is read here and not in Init, so a motion queued behind a wait sets out from
  // wherever the earlier ones left the face.
  startX_ = face->PositionX(), startY_ = face->PositionY();
  return hr::Ok;
}

HRESULT CFaceMotion_Position::Update(u32 elapsedMs) {
  if (IsFinished()) return hr::Ok;
  elapsed_ += elapsedMs;
  // The last step goes through Finish, which writes the exact target, so t stays below 1 here.
  // Moving x from 0 to 80 over 200 ms gives t = 0.25 and x = 20 after 50 ms.
  if (elapsed_ >= duration_) return Finish();
  const float t = Progress(elapsed_, duration_);
  face_->SetPosition(startX_ + (targetX_ - startX_) * t, startY_ + (targetY_ - startY_) * t);
  return hr::Ok;
}

// Only a started motion jumps to its target; a pending one has no face and returns at once. The
// target has to be written before face_ is cleared.
HRESULT CFaceMotion_Position::Finish() {
  if (IsFinished()) return hr::Ok;
  elapsed_ = duration_;
  face_->SetPosition(targetX_, targetY_);
  face_ = nullptr;
  return hr::Ok;
}

HRESULT CFaceMotion_Scale::Init(float x, float y, u32 durationMs) {
  targetX_ = x, targetY_ = y;
  duration_ = elapsed_ = durationMs;
  return hr::Ok;
}

HRESULT CFaceMotion_Scale::Start(CFaceObject* face) {
  face_ = face;
  elapsed_ = 0;
  startX_ = face->ScaleX(), startY_ = face->ScaleY();
  return hr::Ok;
}

HRESULT CFaceMotion_Scale::Update(u32 elapsedMs) {
  if (IsFinished()) return hr::Ok;
  elapsed_ += elapsedMs;
  // With a duration of 0 this holds in the first update, even one of 0 ms, so the target scale
  // applies at once.
  if (elapsed_ >= duration_) return Finish();
  const float t = Progress(elapsed_, duration_);
  face_->SetScale(startX_ + (targetX_ - startX_) * t, startY_ + (targetY_ - startY_) * t);
  return hr::Ok;
}

HRESULT CFaceMotion_Scale::Finish() {
  if (IsFinished()) return hr::Ok;
  elapsed_ = duration_;
  face_->SetScale(targetX_, targetY_);
  face_ = nullptr;
  return hr::Ok;
}

HRESULT CFaceMotion_Angle::Init(float angle, u32 durationMs) {
  target_ = angle;
  duration_ = elapsed_ = durationMs;
  return hr::Ok;
}

HRESULT CFaceMotion_Angle::Start(CFaceObject* face) {
  face_ = face;
  elapsed_ = 0;
  start_ = face->Angle();
  return hr::Ok;
}

HRESULT CFaceMotion_Angle::Update(u32 elapsedMs) {
  if (IsFinished()) return hr::Ok;
  elapsed_ += elapsedMs;
  if (elapsed_ >= duration_) return Finish();
  // The number is interpolated as it stands, without seeking the shorter turn: from 350 to 10 it
  // runs down through 180.
  face_->SetAngle(start_ + (target_ - start_) * Progress(elapsed_, duration_));
  return hr::Ok;
}

HRESULT CFaceMotion_Angle::Finish() {
  if (IsFinished()) return hr::Ok;
  elapsed_ = duration_;
  face_->SetAngle(target_);
  face_ = nullptr;
  return hr::Ok;
}

HRESULT CFaceMotion_Opacity::Init(u16 opacity, u32 durationMs) {
  target_ = opacity;
  duration_ = elapsed_ = durationMs;
  return hr::Ok;
}

HRESULT CFaceMotion_Opacity::Start(CFaceObject* face) {
  face_ = face;
  elapsed_ = 0;
  start_ = face->Opacity();
  return hr::Ok;
}

HRESULT CFaceMotion_Opacity::Update(u32 elapsedMs) {
  if (IsFinished()) return hr::Ok;
  elapsed_ += elapsedMs;
  if (elapsed_ >= duration_) return Finish();
  // Taken as floats so that a falling opacity gives a negative difference: 255 to 0 over 200 ms is
  // 191.25 after 50 ms, stored as 191.
  const float start = start_, target = target_;
  const float v = start + (target - start) * Progress(elapsed_, duration_);
  // Converting a negative float to an unsigned integer is undefined, hence the floor at 0;
  // SetOpacity caps the upper end at 255.
  face_->SetOpacity(v <= 0 ? 0u : static_cast<u32>(v));
  return hr::Ok;
}

HRESULT CFaceMotion_Opacity::Finish() {
  if (IsFinished()) return hr::Ok;
  elapsed_ = duration_;
  face_->SetOpacity(target_);
  face_ = nullptr;
  return hr::Ok;
}

VibrateWaveParams FaceVibrationParams(u32 rate, u32 amplitudeX, u32 amplitudeY, u32 durationMs) {
  // One decay value serves all five decay fields: a quarter of the rate, but at least 50. A rate
  // of 120 gives 30 and is raised to 50; a rate of 400 gives 100.
  const u32 quarter = rate / 4 < 50 ? 50u : rate / 4;
  const u32 q = quarter * 0x10000u;
  VibrateWaveParams p{};
  p.amplitudeX = amplitudeX * 0x10000u;
  p.amplitudeYDecay = q;
  p.amplitudeY = amplitudeY * 0x10000u;
  p.amplitudeXDecay = q;
  p.scaleX = 0;
  p.scaleXDecay = q;
  p.scaleY = 0;
  p.scaleYDecay = q;
  p.rotation = 0;
  p.rotationDecay = q;
  p.keyRate = rate * 0x10000u;
  p.duration = durationMs;
  p.keyCount = 4;
  return p;
}

HRESULT CFaceMotion_Vibration::Init(u32 rate, u32 amplitudeX, u32 amplitudeY, u32 durationMs) {
  rate_ = rate, amplitudeX_ = amplitudeX, amplitudeY_ = amplitudeY;
  duration_ = durationMs;
  return hr::Ok;
}

// The curve is built here from the stored numbers, so each start begins a fresh one. If that
// fails, face_ is cleared again and Update will not step the unusable curve.
HRESULT CFaceMotion_Vibration::Start(CFaceObject* face) {
  face_ = face;
  const VibrateWaveParams p = FaceVibrationParams(rate_, amplitudeX_, amplitudeY_, duration_);
  if (HRESULT h = wave_.Init(&p); Failed(h)) {
    face_ = nullptr;
    return h;
  }
  return hr::Ok;
}

HRESULT CFaceMotion_Vibration::Update(u32 elapsedMs) {
  if (IsFinished()) return hr::Ok;
  if (wave_.Step(elapsedMs) == CVibrateWave::kStopped) return Finish();
  float sx = 1, sy = 1, rotation = 0;
  wave_.GetScaleRotation(&sx, &sy, &rotation);
  // The shake has its own offset, scale and angle in the face, so it can run beside position,
  // scale and angle motions without disturbing their values.
  face_->SetVibrationOffset(static_cast<float>(wave_.offsetX), static_cast<float>(wave_.offsetY));
  face_->SetVibrationScale(sx, sy);
  face_->SetVibrationAngle(rotation);
  return hr::Ok;
}

// Puts the shake values back to neutral, so the face rests exactly where its other motions placed
// it.
HRESULT CFaceMotion_Vibration::Finish() {
  if (IsFinished()) return hr::Ok;
  wave_ = CVibrateWave{};
  face_->SetVibrationOffset(0, 0);
  face_->SetVibrationScale(1.0f, 1.0f);
  face_->SetVibrationAngle(0);
  face_ = nullptr;
  return hr::Ok;
}

// The caller owns the new motion until AddMotion takes it, and out is written only on success. The
// motion classes inherit the interface virtually, so a static_cast cannot lead back to the
// concrete class whose Init is needed; CastFaceMotion does that with dynamic_cast.
HRESULT CreateFaceMotion(u32 kind, IFaceObjectMotion** out) {
  if (kind == 0 || kind > facemotion::Vibration || !out) return Refused(LW_HERE);
  IFaceObjectMotion* m = nullptr;
  switch (kind) {
    case facemotion::Wait: m = new (std::nothrow) CFaceMotion_Wait(); break;
    case facemotion::TypeWait: m = new (std::nothrow) CFaceMotion_TypeWait(); break;
    case facemotion::Position: m = new (std::nothrow) CFaceMotion_Position(); break;
    case facemotion::Scale: m = new (std::nothrow) CFaceMotion_Scale(); break;
    case facemotion::Angle: m = new (std::nothrow) CFaceMotion_Angle(); break;
    case facemotion::Opacity: m = new (std::nothrow) CFaceMotion_Opacity(); break;
    // The range check above leaves only Vibration for this branch.
    default: m = new (std::nothrow) CFaceMotion_Vibration(); break;
  }
  if (!m) return Refused(LW_HERE, hr::OutOfMemory);
  *out = m;
  return hr::Ok;
}

// ---- one face ----

CFaceObject::~CFaceObject() {
  id_ = 0;
  pictureId_ = 0;
  kind_ = kFacePicture;
  facePart_ = nullptr;
  motions_.clear();
  ReleasePicture();
}

// Only records the choice; the picture already loaded stays until LoadPicture runs.
HRESULT CFaceObject::SetPicture(u32 kind, u32 id) {
  if (kind >= 2) return Refused(LW_HERE);
  kind_ = kind;
  pictureId_ = id;
  return hr::Ok;
}

void CFaceObject::ReleasePicture() {
  // The video texture was attached to system_, so it goes before the system texture is released.
  if (video_) TheGraphics().ReleaseVideoTexture(video_);
  video_ = nullptr;
  system_.Release();
  width_ = height_ = 0;
}

Result CFaceObject::LoadPicture() {
  ReleasePicture();
  // Id 0 means no picture: the old one is gone by now, and Draw shows nothing.
  if (pictureId_ == 0) return hr::Ok;
  u32 size[2] = {};
  if (kind_ == kFacePicture) {
    if (Result r = LoadFaceWagToTexture(&system_, pictureId_, true, size, nullptr); Failed(r)) {
      return LogResultError(LW_HERE, r);
    }
    width_ = size[0], height_ = size[1];
    ComputeAnchor();
  } else {
    // Bust-up ids count from 1 while the loader counts from 0, so id 1 loads picture 0. Face
    // picture ids are passed unchanged.
    if (Result r = LoadBustupWagToTexture(&system_, pictureId_ - 1, true, size, nullptr, nullptr); Failed(r)) {
      return LogResultError(LW_HERE, r);
    }
    width_ = size[0], height_ = size[1];
    char16_t name[kWagNameUnits];
    u32 index = 0;
    FormatBustupWagName(name, &index, pictureId_ - 1);
    i32 centre[2] = {};
    // A bust-up takes its anchor from the centre stored with the image, not from the window skin.
    // If it cannot be read, the picture just loaded is dropped, so no half-prepared face remains.
    if (Result r = GetWagImageCenter(centre, name, index, nullptr, 0); Failed(r)) {
      ReleasePicture();
      return LogResultError(LW_HERE, r);
    }
    anchorX_ = centre[0], anchorY_ = centre[1];
  }
  HRESULT h = TheGraphics().CreateVideoTexture(&video_, system_.Size(), 1, 0, false, u"");
  if (Succeeded(h)) h = video_->AttachSystemTexture(&system_);
  if (Succeeded(h)) h = video_->UpdateFromSystemTexture(false);
  if (Failed(h)) {
    ReleasePicture();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// Needs the loaded size, so LoadPicture calls it once the size is known. Without a skin record the
// anchor is the middle of the bottom edge: a 200 by 300 picture gives (100, 300).
void CFaceObject::ComputeAnchor() {
  const i32 w = static_cast<i32>(width_), h = static_cast<i32>(height_);
  if (!facePart_) {
    anchorX_ = w / 2, anchorY_ = h;
    return;
  }
  AdvWindow::SkinAlignRecord ax, ay;
  facePart_->GetFaceOffset(&ax, &ay);
  anchorX_ = AdvWindow::SkinAlignPosition(0, w, ax);
  anchorY_ = AdvWindow::SkinAlignPosition(0, h, ay);
}

void CFaceObject::SetWindowInfo(const AdvWindow::CSkinInfo* facePart) {
  // The record is kept by pointer, so it must stay alive while the face may compute its anchor.
  facePart_ = facePart;
  if (kind_ == kFacePicture) ComputeAnchor();
}

HRESULT CFaceObject::AddMotion(IFaceObjectMotion* motion) {
  if (!motion) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Ok;
  }
  motions_.emplace_back(motion);
  // A cursor past the end matches no index in UpdateMotions, so nothing new starts until
  // StartMotions sets it back to 0.
  cursor_ = static_cast<u32>(motions_.size());
  return hr::Ok;
}

void CFaceObject::ClearMotions() {
  motions_.clear();
  cursor_ = 0;
}

HRESULT CFaceObject::StartMotions() {
  cursor_ = 0;
  if (motions_.empty()) return hr::Ok;
  return motions_[0]->Start(this);
}

// Ends the motions that are running. Those still behind a wait are pending, so they ignore the
// call, and cursor_ does not move.
HRESULT CFaceObject::FinishMotions() {
  for (auto& m : motions_) {
    if (HRESULT h = m->Finish(); Failed(h)) return h;
  }
  return hr::Ok;
}

// cursor_ is the motion whose end, or lack of blocking, lets the next one start. For position,
// wait, scale the first pass starts and updates the position and the wait and stops at the wait;
// in the frame where the wait ends, the cursor moves on and the scale starts and takes its first
// update.
HRESULT CFaceObject::UpdateMotions(u32 elapsedMs) {
  bool startNext = false;
  for (u32 i = 0; i < motions_.size(); ++i) {
    IFaceObjectMotion* m = motions_[i].get();
    HRESULT h;
    if (startNext) {
      startNext = false;
      if (Failed(h = m->Start(this))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
    if (!m->IsFinished() && Failed(h = m->Update(elapsedMs))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    // Tested after the update, so a wait that has just ended no longer blocks. Each step moves the
    // cursor by one, and the loop then reaches that motion in the same pass.
    if (i == cursor_ && !m->IsBlocking()) {
      ++cursor_;
      startNext = true;
    }
  }
  return hr::Ok;
}

bool CFaceObject::IsKindRunning(u32 kind) const {
  for (const auto& m : motions_) {
    if (m->GetKind() == kind && !m->IsFinished()) return true;
  }
  return false;
}

// An empty list or one not yet started also counts as finished. In a running list, pending motions
// are covered by the unfinished wait ahead of them.
bool CFaceObject::AreAllMotionsFinished() const {
  for (const auto& m : motions_) {
    if (!m->IsFinished()) return false;
  }
  return true;
}

HRESULT CFaceObject::Draw(i32 x, i32 y, u32 opacity) {
  if (!video_) return hr::Ok;
  const Rect src{0, 0, static_cast<i32>(width_), static_cast<i32>(height_)};
  const u32 frame = opacity > 255 ? 255 : opacity;
  // Face and window opacity multiply on a 0 to 255 scale: 128 and 128 give 16384 / 255 = 64.
  const u16 alpha = static_cast<u16>(opacity_ * frame / 255);
  const HRESULT h =
      DrawTextureSpriteF(&TheGraphics(), nullptr, static_cast<float>(x) + x_ + vibX_, static_cast<float>(y) + y_ + vibY_,
                         video_, &src, static_cast<float>(anchorX_), static_cast<float>(anchorY_),
                         vibScaleX_ * scaleX_, vibScaleY_ * scaleY_, angle_ + vibAngle_, 0xFFFFFF, alpha, 0, 0);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CFaceObject::Suspend() { return video_ ? video_->RequestEvict() : hr::Ok; }
HRESULT CFaceObject::Resume() { return video_ ? video_->Restore() : hr::Ok; }

void CFaceObject::ResetTransform() {
  x_ = y_ = 0;
  scaleX_ = scaleY_ = 1;
  angle_ = 0;
  opacity_ = 255;
  vibX_ = vibY_ = 0;
  vibScaleX_ = vibScaleY_ = 1;
  vibAngle_ = 0;
}

// ---- the faces of a window ----

HRESULT CFaceManager::CreateFace(i32 id, u32 kind, u32 pictureId) {
  if (kind >= 2) return Refused(LW_HERE);
  // An existing face of this id is destroyed with its picture and motions, and the new one starts
  // empty. The kind is checked first, so a bad kind leaves the old face in place.
  RemoveFace(id);
  std::unique_ptr<CFaceObject> face(new (std::nothrow) CFaceObject());
  if (!face) return Refused(LW_HERE, hr::OutOfMemory);
  face->SetId(id);
  face->SetPicture(kind, pictureId);
  face->SetWindowInfo(facePart_);
  if (!faces_.emplace(id, std::move(face)).second) return Refused(LW_HERE, hr::Fail);
  return hr::Ok;
}

HRESULT CFaceManager::RemoveFace(i32 id) { return faces_.erase(id) ? hr::Ok : hr::False; }

CFaceObject* CFaceManager::FindFace(i32 id) const {
  const auto it = faces_.find(id);
  return it == faces_.end() ? nullptr : it->second.get();
}

// Loads in ascending id order and stops at the first failure: faces before it have their new
// pictures, those after it are untouched.
Result CFaceManager::ReloadImages() {
  for (auto& [id, face] : faces_) {
    if (Result r = face->LoadPicture(); Failed(r)) return LogResultError(LW_HERE, r);
  }
  return hr::Ok;
}

void CFaceManager::SetWindowInfo(const AdvWindow::CSkinInfo* facePart) {
  facePart_ = facePart;
  for (auto& [id, face] : faces_) face->SetWindowInfo(facePart);
}

HRESULT CFaceManager::StartMotions() {
  for (auto& [id, face] : faces_) {
    if (HRESULT h = face->StartMotions(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  // An update of 0 ms starts the whole first group of each face at once and applies motions of
  // zero duration before the first timed frame.
  return UpdateAll(0);
}

HRESULT CFaceManager::FinishMotions() {
  for (auto& [id, face] : faces_) {
    if (HRESULT h = face->FinishMotions(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CFaceManager::UpdateAll(u32 elapsedMs) {
  for (auto& [id, face] : faces_) {
    if (HRESULT h = face->UpdateMotions(elapsedMs); Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT CFaceManager::DrawAll(i32 x, i32 y, u32 opacity) {
  TheGraphics().RestoreSamplerFilters(0);
  // The map is ordered by id, so faces with higher ids are drawn later.
  for (auto& [id, face] : faces_) {
    if (HRESULT h = face->Draw(x, y, opacity); Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT CFaceManager::SuspendAll() {
  for (auto& [id, face] : faces_) {
    if (HRESULT h = face->Suspend(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CFaceManager::ResumeAll() {
  for (auto& [id, face] : faces_) {
    if (HRESULT h = face->Resume(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

bool CFaceManager::AreAllFinished() const {
  for (const auto& [id, face] : faces_) {
    if (!face->AreAllMotionsFinished()) return false;
  }
  return true;
}

}  // namespace AdvFaceWindow
