#pragma once
// The message window: one task per window whose work, CTWork_AdvWindow,
// shows the scenario's text in a skinned frame, the speaker's name on a name
// plate placed by the skin, and the speaker's faces in a face window. The
// message types itself out character by character as the move step feeds the
// elapsed time; showing and hiding may fade. The adventure part drives the
// window only through the functions of AdvWindow.h.
//
// A window is created hidden with no skin; it needs a skin, a position and a
// size before it is shown.
#include <memory>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TextControl/AdvText.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/WindowControl/AdvWindowMotion.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/AdvWindowSkinInfo.h"
#include "Common/WindowControl/Face/AdvFaceWindow.h"
#include "Common/WindowControl/PolyWindowSet.h"

class CAdvTextInfoPack;
class CLocalSceneParam;
class CTextFontInfoBuffer;
class CTextRubyInfoBuffer;
class CTextHyperlinkInfoBuffer;
class CTextIndentInfoBuffer;
class CTextCharDefColorInfoBuffer;
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

// What a window is created from.
struct AdvWindowCreateInfo {
  i32 movePriority = 0;
  i32 drawPriority = 0;
  u32 skinTextureCount = 0;              // not 0
  const u32* skinTextureEdges = nullptr;  // that many square edges
  GsUIF::CControl* control = nullptr;    // host of the window's item and the texts' links; may be null
  GsUIF::CItem* parentItem = nullptr;
  u16 itemId = 0;
  u8 textOption = 0;
  u32 lineCapacity = 0;  // lines of the message text, not 0
  CAdvTextInfoPack* textInfo = nullptr;       // not owned
  CLocalSceneParam* sceneParams = nullptr;    // font size and colours; not owned
  u32 facePictureEdge = 0;  // unused: face pictures keep textures of their own
};

// What a window takes of a skin: references into one skin record and the
// image list of its image set, never copies (the skin database outlives
// every window). The name-plate and face parts are the skin record itself,
// read for its name window and placement, and its face window and anchors.
struct AdvWindowSkinParts {
  const AdvWindow::CWindowSkinInfo* message = nullptr;
  const AdvWindow::CSkinInfo* name = nullptr;
  const AdvWindow::CSkinInfo* face = nullptr;
  const AdvWindow::WaitIconRecord* shownIcons = nullptr;   // seven
  const AdvWindow::WaitIconRecord* hiddenIcons = nullptr;  // seven
  AdvWindow::CSkinImageList* images = nullptr;
};
// The parts of a skin record, with the image list of its image set.
AdvWindowSkinParts MakeAdvWindowSkinParts(const AdvWindow::CSkinInfo* skin, AdvWindow::CSkinImageList* images);

namespace advwindowflag {
constexpr u32 Message = 0x1, Name = 0x2, Faces = 0x4, Visible = 0x10, ClearRequested = 0x100;
}

// Motion kinds of StartMotion.
namespace advwindowmotion {
constexpr u32 FadeIn = 0, ShowOther = 1, FadeOut = 2, HideOther = 3;
}

class CTWork_AdvWindow : public ITaskWork {
 public:
  CTWork_AdvWindow() = default;
  ~CTWork_AdvWindow() override { Finalize(); }
  CTWork_AdvWindow(const CTWork_AdvWindow&) = delete;
  CTWork_AdvWindow& operator=(const CTWork_AdvWindow&) = delete;

  HRESULT Initialize(CTaskInfo* task, const AdvWindowCreateInfo* info);
  void Finalize();
  Result ApplySkin(i32 skinNumber, const AdvWindowSkinParts* parts);
  void ReleaseSkin();
  HRESULT SetPosition(const Point* position);
  HRESULT SetSize(const Size* size);
  HRESULT GetPosition(Point* out) const;
  HRESULT GetSize(Size* out) const;
  // lines: the page's packed line records (u32 length, code page 932 bytes),
  // the name line first when hasName.
  HRESULT SetMessage(u32 textNumber, u32 startLine, u32 startByte, bool hasName, u32 lineCount, const void* lines,
                     const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                     const CTextHyperlinkInfoBuffer* links, const CTextIndentInfoBuffer* indent,
                     const CTextCharDefColorInfoBuffer* colours, u8 displayMode);
  void ResetText();
  void RequestClear() { flags_ |= advwindowflag::ClearRequested; }
  HRESULT CompleteReveal() { return message_.CompleteDisplay(); }
  bool IsRevealing() const { return message_.IsDisplaying(); }
  HRESULT RefreshTextStyle();
  HRESULT SetPlainText(bool on, bool reapply);
  bool HasText();
  u32 GetCharCount() const { return message_.AddedChars(); }
  HRESULT GetTextRect(Rect* out);
  HRESULT SetCharEffect(u32 preset) { return message_.SetCharEffect(preset); }
  HRESULT GetWaitIconSkin(bool shown, u32 kind, AdvWindow::WaitIconRecord* outRecord,
                          AdvWindow::CSkinVTextureList** outTextures);
  bool IsVisible() const { return (flags_ & advwindowflag::Visible) != 0; }
  HRESULT StartMotion(u32 kind, const void* parameter);
  HRESULT FinishMotion();
  HRESULT ShowNow();
  HRESULT HideNow();
  HRESULT SetStateIndex(u32 n);
  HRESULT Suspend();
  HRESULT Resume();

  // Faces.
  HRESULT CreateFace(i32 id, u32 kind, u32 pictureId) { return faces_.CreateFace(id, kind, pictureId); }
  void DeleteFaces();
  AdvFaceWindow::CFaceObject* FindFace(i32 id) const { return faces_.FindFace(id); }
  HRESULT StartFaceMotions();
  HRESULT FinishFaceMotions() { return faces_.FinishMotions(); }
  void SetFacesShown(bool on);
  Result ReloadFaceImages() { return faces_.ReloadImages(); }

  HRESULT Move(u32 elapsedMs);
  HRESULT Draw();

  // Read access for the API and tests.
  u32 Flags() const { return flags_; }
  u32 StateIndex() const { return state_; }
  i32 SkinNumber() const { return skinNumber_; }
  const AdvWindowSkinParts& SkinParts() const { return parts_; }
  CAdvTextInfoPack* TextInfo() const { return textInfo_; }
  IAdvWindowMotionBase* Motion() const { return motion_.get(); }
  bool IsMotionRunning() const { return motion_ && !motion_->IsFinished(); }
  CAdvText& MessageText() { return message_; }
  CAdvText& NameText() { return name_; }
  AdvWindow::CWindowRender& MessageFrame() { return messageFrame_; }
  AdvWindow::CWindowRender& NameFrame() { return nameFrame_; }
  AdvWindow::CWindowRender& FaceFrame() { return faceFrame_; }
  AdvFaceWindow::CFaceManager& Faces() { return faces_; }
  AdvWindow::CSkinVTextureList& SkinTextures() { return skinTextures_; }
  CTextFieldCharTextureBuffer& GlyphBuffer() { return glyphs_; }
  CLocalSceneParam* SceneParams() const { return sceneParams_; }
  CTaskInfo* Task() const { return task_; }

 private:
  HRESULT Layout();
  void SetAllOpacity(u32 opacity);
  void SetLinks(bool on);
  HRESULT DropMotion();

  u32 flags_ = 0;
  CTaskInfo* task_ = nullptr;
  CAdvText name_, message_;
  CTextFieldCharTextureBuffer glyphs_;
  AdvWindow::CSkinVTextureList skinTextures_;
  AdvWindowSkinParts parts_;
  i32 skinNumber_ = -1;
  AdvWindow::CWindowRender messageFrame_, nameFrame_, faceFrame_;
  i32 x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  u32 state_ = 0;
  std::unique_ptr<IAdvWindowMotionBase> motion_;
  GsUIF::CControl* control_ = nullptr;
  GsUIF::CItem* item_ = nullptr;
  AdvFaceWindow::CFaceManager faces_;
  CAdvTextInfoPack* textInfo_ = nullptr;
  CLocalSceneParam* sceneParams_ = nullptr;
  // Where the frames were put by the last layout (the renderers keep no getter).
  Point namePlate_, faceWindow_;
  u32 opacity_ = 0;
};

TaskResult AdvWindowMoveProc(CTaskInfo* task);
TaskResult AdvWindowDrawProc(CTaskInfo* task);

// The texts' callbacks; user data is the window.
bool AdvWindowMessageStyleProc(AdvTextBaseStyle* base, AdvTextStyle* style, void* window);
bool AdvWindowNameStyleProc(AdvTextBaseStyle* base, AdvTextStyle* style, void* window);
u32 AdvWindowCharColorProc(i32 character, void* window);
bool AdvWindowGlyphParamProc(CharStyle* out, const AdvTextBaseStyle* inUse, const AdvTextStyle* style, void* window);
