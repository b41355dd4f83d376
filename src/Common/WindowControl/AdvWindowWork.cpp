/*
 * Builds, places, fills, fades and draws one message window with its name plate and face window,
 * and supplies the callbacks that style its text. Initialize has to come first, since it makes the
 * texture list that ApplySkin needs; ApplySkin then stores the skin pointers that Layout, the
 * style callbacks and the wait icon query read. SetMessage hands script lines to the text parts,
 * and the two task procedures drive Move and then Draw from the work object. The bits in flags_
 * decide which parts are drawn, restyled or counted as text, while state_ and motion_ together
 * carry a running fade from StartMotion through Move to its end.
 */
#include "Common/WindowControl/AdvWindowWork.h"

#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UIFItem.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/Trace.h"

using namespace AdvWindow;

namespace {

// The number of entries must agree with the count of 2 passed to glyphs_.Create in Initialize.
constexpr u32 kGlyphTextureEdges[2] = {512, 512};
constexpr i32 kMessageLinkId = 100, kNameLinkId = 200;
constexpr HRESULT kHrNoTextInfo = static_cast<HRESULT>(0x8007000Du);

// Logs a plain error line for the caller's position and hands the code back, so a check can log
// and return in one statement. The code itself is not part of the logged text; AdvWindowWorkTraced
// is the one that passes it to the log.
HRESULT AdvWindowWorkRefused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

HRESULT AdvWindowWorkTraced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

}  // namespace

// Gathers pointers into the skin and copies none of its records, so the skin and the image list
// must outlive each window the result is applied to. A null skin gives a default-made set, and
// null images are passed through here but refused by ApplySkin.
AdvWindowSkinParts MakeAdvWindowSkinParts(const CSkinInfo* skin, CSkinImageList* images) {
  AdvWindowSkinParts parts;
  if (!skin) return parts;
  parts.message = &skin->MessageWindow();
  parts.name = skin;
  parts.face = skin;
  parts.shownIcons = skin->WaitIcons(true);
  parts.hiddenIcons = skin->WaitIcons(false);
  parts.images = images;
  return parts;
}

// ---- life ----

HRESULT CTWork_AdvWindow::Initialize(CTaskInfo* task, const AdvWindowCreateInfo* info) {
  // The arguments are checked before Finalize runs, so a refused call leaves a window that was
  // already built as it was.
  if (!task || !info || info->skinTextureCount == 0 || !info->skinTextureEdges || info->lineCapacity == 0 ||
      !info->textInfo || !info->sceneParams) {
    return AdvWindowWorkRefused(LW_HERE);
  }
  // A repeated call tears the earlier build down first; otherwise the old item would stay in its
  // control once item_ is overwritten.
  Finalize();
  HRESULT h = skinTextures_.Create(&TheGraphics(), info->skinTextureCount, info->skinTextureEdges);
  // The control is optional. Without one, control_ and item_ stay null from Finalize, and the text
  // parts below are initialized with those nulls.
  if (Succeeded(h) && info->control) {
    GsUIF::ItemLayout layout;
    layout.id = info->itemId;
    layout.flags = 0;
    layout.x = 0, layout.y = 0, layout.width = 1280, layout.height = 720;
    layout.navUp = 0x20001, layout.navDown = 0x20000, layout.navLeft = 0x20001, layout.navRight = 0x20000;
    // The item is given this object's address, so the object must not move while the item exists.
    layout.owner10 = layout.owner11 = reinterpret_cast<uintptr_t>(this);
    layout.keyed = 0;
    h = info->control->CreateItem(&item_, info->parentItem, u"Item", &layout, nullptr);
    if (Succeeded(h)) {
      // control_ is stored after the item was made, because Finalize destroys the item when both
      // pointers are set.
      control_ = info->control;
      item_->SetFocusGroup(0);
    }
  }
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    Finalize();
    return h;
  }
  // What was built so far is left to the destructor here.
  if (Failed(h = glyphs_.Create(&TheGraphics(), 2, kGlyphTextureEdges))) return AdvWindowWorkTraced(LW_HERE, h);
  // The last argument is the context the callbacks receive: the style callbacks cast it back to
  // CTWork_AdvWindow, so it has to be this exact object.
  h = message_.Initialize(info->lineCapacity, info->textOption != 0, &TheGraphics(), control_, item_, kMessageLinkId,
                          &glyphs_, &AdvWindowMessageStyleProc, &AdvWindowGlyphParamProc, &AdvWindowCharColorProc,
                          this);
  if (Succeeded(h)) {
    // The name plate holds a single line and shares the glyph textures with the message text.
    h = name_.Initialize(1, info->textOption != 0, &TheGraphics(), control_, item_, kNameLinkId, &glyphs_,
                         &AdvWindowNameStyleProc, &AdvWindowGlyphParamProc, &AdvWindowCharColorProc, this);
  }
  // Both fields start at the full 1280 by 720. Layout later resizes the name field from the skin
  // but just moves the message field.
  if (Succeeded(h)) h = message_.Field().SetSize(1280, 720);
  if (Succeeded(h)) h = name_.Field().SetSize(1280, 720);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    Finalize();
    return h;
  }
  // The task and the outside pointers are stored after the last step that can fail. The window
  // starts fully transparent, with links off and Visible not raised, so it stays unseen until
  // ShowNow or a fade in.
  faces_.Clear();
  task_ = task;
  textInfo_ = info->textInfo;
  sceneParams_ = info->sceneParams;
  flags_ |= advwindowflag::Message | advwindowflag::Name;
  SetAllOpacity(0);
  SetLinks(false);
  return hr::Ok;
}

// The order matters. The motion goes first because it was given pointers to the frames and texts,
// and the text parts go before the item they were initialized with. ReleaseSkin detaches the
// images before the texture list is released, and it still needs task_ to hide the task, so task_
// is cleared last.
void CTWork_AdvWindow::Finalize() {
  motion_.reset();
  name_.Finalize();
  message_.Finalize();
  faces_.DeleteAllFaces();
  if (control_ && item_) control_->DestroyItem(item_);
  control_ = nullptr;
  item_ = nullptr;
  ReleaseSkin();
  skinTextures_.Release();
  parts_ = AdvWindowSkinParts{};
  task_ = nullptr;
}

// ---- skin and layout ----

Result CTWork_AdvWindow::ApplySkin(i32 skinNumber, const AdvWindowSkinParts* parts) {
  // Each pointer is required, because later code reads the others after testing just one of them,
  // as Layout does with message.
  if (!parts || !parts->message || !parts->name || !parts->face || !parts->shownIcons || !parts->hiddenIcons ||
      !parts->images) {
    return AdvWindowWorkRefused(LW_HERE);
  }
  // An empty texture list means Initialize has not built it yet, so there is nothing to attach
  // images to.
  if (skinTextures_.GetCount() == 0) return AdvWindowWorkRefused(LW_HERE, hr::NotReady);
  // A skin set of another shape fails as its file.
  if (const Result r = skinTextures_.AttachImages(parts->images); Failed(r)) return LogResultError(LW_HERE, r);
  // The textures are brought up to date before the frames are set, since each frame is handed this
  // list together with its part of the skin.
  HRESULT h = skinTextures_.UpdateAll(false);
  if (Succeeded(h)) h = messageFrame_.SetSkin(parts->message, &skinTextures_);
  if (Succeeded(h)) h = messageFrame_.Update();
  if (Succeeded(h)) h = nameFrame_.SetSkin(&parts->name->NameWindow(), &skinTextures_);
  if (Succeeded(h)) h = nameFrame_.Update();
  if (Succeeded(h)) h = faceFrame_.SetSkin(&parts->face->FaceWindow(), &skinTextures_);
  if (Succeeded(h)) h = faceFrame_.Update();
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  faces_.SetWindowInfo(parts->face);
  // The number and the parts are recorded once all the steps above have passed. parts_ keeps
  // pointers, so the skin must stay alive until ReleaseSkin or the next successful ApplySkin.
  // Nothing is placed here: the new margins and anchors take effect at the next Layout, through
  // SetPosition, SetSize or ShowNow.
  skinNumber_ = skinNumber;
  parts_ = *parts;
  return hr::Ok;
}

// The frames let go of the skin before the images are detached from the list they draw from.
// Afterwards -1 stands for no skin, and Layout places nothing but the message frame.
void CTWork_AdvWindow::ReleaseSkin() {
  messageFrame_.Clear();
  nameFrame_.Clear();
  faceFrame_.Clear();
  skinTextures_.DetachImages();
  skinNumber_ = -1;
  parts_ = AdvWindowSkinParts{};
  faces_.SetWindowInfo(nullptr);
  // A task being released after its end is past hiding.
  if (task_ && task_->IsActive()) TaskHide(task_);
}

// Places everything from x_, y_, width_ and height_, so it must run again after any of them or the
// skin changes. It stops at the first failure, leaving the parts after that point where they were.
HRESULT CTWork_AdvWindow::Layout() {
  HRESULT h = messageFrame_.SetPosition(x_, y_);
  if (Succeeded(h)) h = messageFrame_.SetSize(width_, height_);
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  if (!parts_.message) return hr::Ok;  // the rest is placed by the skin
  const SkinTextInfo& m = parts_.message->TextInfo();
  message_.SetPosition(x_ + m.marginLeft, y_ + m.marginTop);
  message_.Field().SetPosition(x_ + m.marginLeft, y_ + m.marginTop);  // text already laid out moves along

  const CSkinInfo& skin = *parts_.name;
  SkinAlignRecord ax, ay;
  skin.GetNamePosition(&ax, &ay);
  // The anchors are measured within the message window's rectangle. With x_ 100 and width_ 800, an
  // end alignment with offset -30 puts the plate's left edge at 900 - 30 = 870.
  namePlate_ = {SkinAlignPosition(x_, x_ + width_, ax), SkinAlignPosition(y_, y_ + height_, ay)};
  if (Failed(h = nameFrame_.SetPositionFrom(&namePlate_))) return AdvWindowWorkTraced(LW_HERE, h);
  const SkinTextInfo& n = skin.NameWindow().TextInfo();
  name_.SetPosition(namePlate_.x + n.marginLeft, namePlate_.y + n.marginTop);
  name_.Field().SetPosition(namePlate_.x + n.marginLeft, namePlate_.y + n.marginTop);
  // The text field gets the widest plate less its margins: a maximum width of 300 with margins of
  // 10 and 20 leaves 270. The height is worked out the same way.
  h = name_.Field().SetSize(skin.GetNameWidthMax() - n.marginRight - n.marginLeft,
                            skin.GetNameHeight() - n.marginBottom - n.marginTop);
  // The plate's frame is given the message window's size, not the text field's size from the step
  // above.
  if (Succeeded(h)) h = nameFrame_.SetSize(width_, height_);
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);

  // ax and ay are reused for the face window. The resulting faceWindow_ is also the origin that
  // Draw passes to the faces.
  parts_.face->GetFacePosition(&ax, &ay);
  faceWindow_ = {SkinAlignPosition(x_, x_ + width_, ax), SkinAlignPosition(y_, y_ + height_, ay)};
  if (Failed(h = faceFrame_.SetPositionFrom(&faceWindow_))) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::SetPosition(const Point* position) {
  if (!position) return AdvWindowWorkRefused(LW_HERE);
  // The position is stored before Layout, so it is kept even when Layout fails.
  x_ = position->x, y_ = position->y;
  return Layout();
}

HRESULT CTWork_AdvWindow::SetSize(const Size* size) {
  Size s;
  // One negative side discards the whole request: -1 by 200 takes both sides from the skin's
  // default size. Zero is accepted as a real size. Without a skin there is no default to fall back
  // on, so the call fails.
  if (!size || size->cx < 0 || size->cy < 0) {
    if (!parts_.message) return AdvWindowWorkRefused(LW_HERE, hr::Fail);
    parts_.message->GetDefaultSize(&s);
  } else {
    s = *size;
  }
  width_ = s.cx, height_ = s.cy;
  return Layout();
}

HRESULT CTWork_AdvWindow::GetPosition(Point* out) const {
  if (!out) return AdvWindowWorkRefused(LW_HERE);
  *out = {x_, y_};
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::GetSize(Size* out) const {
  if (!out) return AdvWindowWorkRefused(LW_HERE);
  *out = {width_, height_};
  return hr::Ok;
}

// ---- text ----

HRESULT CTWork_AdvWindow::SetMessage(u32 textNumber, u32 startLine, u32 startByte, bool hasName, u32 lineCount,
                                     const void* lines, const CTextFontInfoBuffer* font,
                                     const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* links,
                                     const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colours,
                                     u8 displayMode) {
  // A requested clear is carried out here, when the next message arrives, so the old text stays up
  // until there is something to replace it.
  if (flags_ & advwindowflag::ClearRequested) {
    name_.ClearText();
    message_.ClearText();
    flags_ &= ~(advwindowflag::ClearRequested | advwindowflag::Name);
  }
  const u8* line = static_cast<const u8*>(lines);
  HRESULT h;
  // With a name, the first line record is the speaker's name and the remaining ones are the
  // message, so at least one line is required.
  if (hasName) {
    if (!line || lineCount == 0) return AdvWindowWorkRefused(LW_HERE);
    flags_ |= advwindowflag::Name;
    name_.ClearText();
    name_.SetTextFlags(1);
    // The name is added with a feed time of 0 and without font, ruby, link or indent data; just
    // the colours are shared with the message.
    if (Failed(h = name_.AddScriptText(-1, 1, line, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, colours))) {
      return AdvWindowWorkTraced(LW_HERE, h);
    }
    // A line record is a four-byte length, lowest byte first, followed by that many bytes. Bytes
    // 12, 0, 0, 0 mean a length of 12, so the next record starts 16 bytes on. Reading byte by byte
    // works at any alignment. The caller must supply whole records, as no buffer size is passed.
    const u32 length = static_cast<u32>(line[0]) | static_cast<u32>(line[1]) << 8 | static_cast<u32>(line[2]) << 16 |
                       static_cast<u32>(line[3]) << 24;
    line += 4 + length;
    --lineCount;
  } else {
    // A message without a name lowers the flag, so a plate left from the previous speaker is no
    // longer drawn.
    flags_ &= ~advwindowflag::Name;
  }
  flags_ |= advwindowflag::Message;
  if (Failed(h = message_.SetDisplayMode(displayMode))) return AdvWindowWorkTraced(LW_HERE, h);
  // A call that brought just a name ends here: the plate and the display mode have changed, and
  // the message text stays.
  if (lineCount == 0) return hr::Ok;
  message_.SetTextFlags(0);
  // A skin feed time of 0 or more overrides the player's speed. With a player speed of 30, a skin
  // value of -1 gives 30 and a skin value of 0 gives 0. The clamp keeps a negative speed from
  // turning into a huge number in the cast to u32.
  i32 speed = g_SystemInf.GetTextSpeed();
  if (parts_.message && parts_.message->TextInfo().charFeedTime >= 0) speed = parts_.message->TextInfo().charFeedTime;
  if (speed < 0) speed = 0;
  h = message_.AddScriptText(static_cast<i32>(textNumber), lineCount, line, startLine, startByte,
                             static_cast<u32>(speed), font, ruby, links, indent, colours);
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

// Clears at once, unlike the request flag that SetMessage honours later, and drops a pending
// request so the next message is not cleared for a second time.
void CTWork_AdvWindow::ResetText() {
  name_.ClearText();
  message_.ClearText();
  flags_ &= ~(advwindowflag::ClearRequested | advwindowflag::Name);
}

HRESULT CTWork_AdvWindow::RefreshTextStyle() {
  HRESULT h = hr::Ok;
  // A part whose flag is down is skipped, so a hidden name plate keeps its former style.
  if (flags_ & advwindowflag::Message) h = message_.ApplyStyle(true);
  if (Succeeded(h) && (flags_ & advwindowflag::Name)) h = name_.ApplyStyle(true);
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::SetPlainText(bool on, bool reapply) {
  // The flag is set on both parts even without reapply, so later text can follow it while the text
  // on show is left alone.
  message_.SetSkipFlag(on);
  name_.SetSkipFlag(on);
  if (!reapply) return hr::Ok;
  HRESULT h = hr::Ok;
  // Just a part whose current style differs is redone. If the message is already in the wanted
  // style and the name is not, the name alone is restyled.
  if (message_.IsSkipStyled() != on) h = message_.ApplyStyle(false);
  if (Succeeded(h) && name_.IsSkipStyled() != on) h = name_.ApplyStyle(false);
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

bool CTWork_AdvWindow::HasText() {
  // Text left in a part whose flag is down does not count.
  return ((flags_ & advwindowflag::Message) && message_.HasText()) || ((flags_ & advwindowflag::Name) && name_.HasText());
}

HRESULT CTWork_AdvWindow::GetTextRect(Rect* out) {
  if (!out) return AdvWindowWorkRefused(LW_HERE);
  // The rectangle covers the message text alone, without the name plate.
  const HRESULT h = message_.Field().GetLayoutRect(out, true);
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

// Copies one icon record and lends the window's own texture list, which the caller must not free
// or keep beyond the window. Kinds run from 0 to 6, and a copied record with a frame count of 0
// means the skin has no icon of that kind.
HRESULT CTWork_AdvWindow::GetWaitIconSkin(bool shown, u32 kind, WaitIconRecord* outRecord,
                                          CSkinVTextureList** outTextures) {
  if (kind >= kWaitIconKinds || !outRecord || !outTextures) return AdvWindowWorkRefused(LW_HERE);
  if (!parts_.shownIcons || !parts_.hiddenIcons) return AdvWindowWorkRefused(LW_HERE, hr::NotReady);
  *outRecord = (shown ? parts_.shownIcons : parts_.hiddenIcons)[kind];
  *outTextures = &skinTextures_;
  return hr::Ok;
}

// ---- show and hide ----

void CTWork_AdvWindow::SetAllOpacity(u32 opacity) {
  // opacity_ keeps the last value set through this method. A fade is handed the five parts
  // directly, so the parts can differ from it while one runs.
  opacity_ = opacity;
  messageFrame_.SetAlpha(opacity);
  nameFrame_.SetAlpha(opacity);
  faceFrame_.SetAlpha(opacity);
  message_.SetAlpha(opacity);
  name_.SetAlpha(opacity);
}

void CTWork_AdvWindow::SetLinks(bool on) {
  message_.SetLinkEnable(on);
  name_.SetLinkEnable(on);
}

HRESULT CTWork_AdvWindow::StartMotion(u32 kind, const void* parameter) {
  if (kind > advwindowmotion::HideOther) return AdvWindowWorkRefused(LW_HERE);
  // A running motion is brought to its end before the new one starts, so two fades do not work on
  // the same parts.
  if (motion_ && (motion_->IsFinished() || Succeeded(motion_->Finish()))) motion_.reset();
  HRESULT h = hr::Ok;
  switch (kind) {
    case advwindowmotion::FadeIn:
    case advwindowmotion::FadeOut: {
      // For both fades the parameter must point to a u32, which is read during this call and need
      // not live longer.
      if (!parameter) {
        h = AdvWindowWorkRefused(LW_HERE);
        break;
      }
      // The non-throwing form turns a lack of memory into an error code like the other failures
      // here.
      std::unique_ptr<CAdvWindowMotion_Fade> fade(new (std::nothrow) CAdvWindowMotion_Fade());
      if (!fade) {
        h = hr::OutOfMemory;
        break;
      }
      const bool in = kind == advwindowmotion::FadeIn;
      h = fade->Init(in ? 1 : 0, *static_cast<const u32*>(parameter), &faceFrame_, &nameFrame_, &messageFrame_, &name_,
                     &message_);
      if (Failed(h)) break;
      // Visible changes at the start of the fade, after Init has succeeded. A fade in must raise
      // it now for Draw to show the rising opacity, and a fade out counts as hidden from this
      // moment.
      if (in)
        flags_ |= advwindowflag::Visible;
      else
        flags_ &= ~advwindowflag::Visible;
      motion_ = std::move(fade);
      state_ = 3;
      break;
    }
    case advwindowmotion::ShowOther:
      flags_ |= advwindowflag::Visible;
      state_ = 3;
      h = hr::NotImpl;
      break;
    default:
      flags_ &= ~advwindowflag::Visible;
      state_ = 4;
      h = hr::NotImpl;
      break;
  }
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

// With no motion it returns hr::False, so a caller can tell that nothing had to be ended. If
// Finish fails, the motion is kept and the call can be repeated.
HRESULT CTWork_AdvWindow::FinishMotion() {
  if (!motion_) return hr::False;
  if (!motion_->IsFinished()) {
    if (HRESULT h = motion_->Finish(); Failed(h)) return h;
  }
  motion_.reset();
  return hr::Ok;
}

// Wraps FinishMotion for ShowNow and HideNow: having no motion is plain success here, and a
// failure is logged.
HRESULT CTWork_AdvWindow::DropMotion() {
  if (!motion_) return hr::Ok;
  const HRESULT h = FinishMotion();
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::ShowNow() {
  // The motion has to end before the opacity is set, or the fade could write its own values over
  // the 255.
  HRESULT h = DropMotion();
  if (Failed(h)) return h;
  SetAllOpacity(255);
  // If Layout fails, the links stay as they were and Visible is not raised.
  if (Failed(h = Layout())) return h;
  SetLinks(true);
  flags_ |= advwindowflag::Visible;
  // Undoes the TaskHide of ReleaseSkin, provided the task is still active.
  if (task_ && task_->IsActive()) TaskShow(task_);
  return hr::Ok;
}

// Hides by opacity, links and flag but leaves the task shown, so its procedures keep running and
// Draw returns early.
HRESULT CTWork_AdvWindow::HideNow() {
  const HRESULT h = DropMotion();
  if (Failed(h)) return h;
  SetAllOpacity(0);
  SetLinks(false);
  flags_ &= ~advwindowflag::Visible;
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::SetStateIndex(u32 n) {
  // Move acts on states 3, 4 and 5 and leaves the others unchanged.
  if (n > 5) return AdvWindowWorkRefused(LW_HERE);
  state_ = n;
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::Suspend() {
  HRESULT h = skinTextures_.RequestEvictAll();
  // A glyph set with no textures is passed over, so this also works on a window that was not fully
  // built. Resume restores the three groups in the same order.
  if (Succeeded(h) && glyphs_.Count() != 0) h = glyphs_.ReleaseTextures();
  if (Succeeded(h)) h = faces_.SuspendAll();
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::Resume() {
  HRESULT h = skinTextures_.RestoreAll();
  if (Succeeded(h) && glyphs_.Count() != 0) h = glyphs_.RestoreTextures();
  if (Succeeded(h)) h = faces_.ResumeAll();
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

// ---- faces ----

void CTWork_AdvWindow::DeleteFaces() {
  faces_.DeleteAllFaces();
  // Lowering the flag makes Draw skip the face list.
  flags_ &= ~advwindowflag::Faces;
}

void CTWork_AdvWindow::SetFacesShown(bool on) {
  if (on)
    flags_ |= advwindowflag::Faces;
  else
    flags_ &= ~advwindowflag::Faces;
}

HRESULT CTWork_AdvWindow::StartFaceMotions() {
  // The flag follows the face count, so starting motions on an empty list also turns face drawing
  // off.
  SetFacesShown(faces_.FaceCount() != 0);
  return faces_.StartMotions();
}

// ---- frame ----

HRESULT CTWork_AdvWindow::Move(u32 elapsedMs) {
  HRESULT h;
  switch (state_) {
    case 3:
    case 4:
      // The first Move after StartMotion just steps to state 5 and does not advance the fade. At
      // 16 ms a frame, the fade gets its first 16 ms in the second Move, so its starting look can
      // be drawn once.
      state_ = 5;
      break;
    case 5:
      // The motion can be gone already when ShowNow or HideNow ended it between frames; the state
      // then returns to rest.
      if (!motion_) {
        state_ = 1;
        break;
      }
      if (Failed(h = motion_->Update(elapsedMs))) return AdvWindowWorkRefused(LW_HERE, h);
      if (motion_->IsFinished()) {
        state_ = 1;
        FinishMotion();
      }
      break;
    default:
      break;
  }
  // Text and faces advance in every state, even while the window is hidden.
  if (Failed(h = message_.Update(elapsedMs))) return AdvWindowWorkTraced(LW_HERE, h);
  if (Failed(h = name_.Update(elapsedMs))) return AdvWindowWorkTraced(LW_HERE, h);
  if (Failed(h = faces_.UpdateAll(elapsedMs))) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

HRESULT CTWork_AdvWindow::Draw() {
  // A fade out runs while the window already counts as hidden: it is drawn
  // at its falling opacity until the motion ends.
  const bool fadingOut = motion_ && !motion_->IsFinished();
  if (!(flags_ & advwindowflag::Visible) && !fadingOut) return hr::Ok;
  CGraphics* g = &TheGraphics();
  HRESULT h = hr::Ok;
  // Each frame is drawn before its text so that the text lies on top, and the name plate comes
  // after the message. The first failure skips the rest.
  if (flags_ & advwindowflag::Message) {
    h = messageFrame_.Draw(g, nullptr);
    if (Succeeded(h)) h = message_.Draw();
  }
  if (Succeeded(h) && (flags_ & advwindowflag::Name)) {
    h = nameFrame_.Draw(g, nullptr);
    if (Succeeded(h)) h = name_.Draw();
  }
  // The faces take the face frame's alpha, so they fade along with it. The face frame is drawn
  // after them, lies over their edges, and is drawn even when the Faces flag is down.
  if (Succeeded(h) && (flags_ & advwindowflag::Faces)) h = faces_.DrawAll(faceWindow_.x, faceWindow_.y, faceFrame_.Alpha());
  if (Succeeded(h)) h = faceFrame_.Draw(g, nullptr);
  if (Failed(h)) return AdvWindowWorkTraced(LW_HERE, h);
  return hr::Ok;
}

TaskResult AdvWindowMoveProc(CTaskInfo* task) {
  CTWork_AdvWindow* work = nullptr;
  HRESULT h = TaskGetWorkAs(task, &work);
  if (Succeeded(h)) h = work->Move(g_FrameTimer.cappedElapsed);
  // A failed move is fatal and ends with TASK_ERROR, whereas a failed draw costs just that frame.
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

TaskResult AdvWindowDrawProc(CTaskInfo* task) {
  CTWork_AdvWindow* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  CGraphics& g = TheGraphics();
  // States and viewport are set back first, so that whatever was drawn earlier does not affect
  // this window.
  g.RestoreDefaultStates();
  g.SetFullViewport();
  // When the scene cannot begin, this frame is skipped and the task goes on. EndScene has to
  // follow each successful BeginScene, even after a failed draw.
  if (Succeeded(g.BeginScene())) {
    work->Draw();  // a failed draw is traced there and dropped
    g.EndScene();
  }
  return TASK_CONTINUE;
}

// ---- text callbacks ----

bool AdvWindowMessageStyleProc(AdvTextBaseStyle* base, AdvTextStyle* style, void* window) {
  auto* w = static_cast<CTWork_AdvWindow*>(window);
  // Until a skin is applied there are no text settings to read, so the callback reports false and
  // leaves both outputs untouched.
  if (!w || !base || !style || !w->TextInfo() || !w->SkinParts().message || !w->SceneParams()) {
    AdvWindowWorkRefused(LW_HERE, kHrNoTextInfo);
    return false;
  }
  const SkinTextInfo& t = w->SkinParts().message->TextInfo();
  *base = AdvTextBaseStyle{};
  // The base style takes the skin's plain values with fixed colours, while the style below adds
  // the text's and the scene's own choices.
  base->faceId = static_cast<u32>(t.fontFace);
  base->size = t.textFontSize;
  base->reserved[0] = static_cast<u16>(t.charSpace);
  base->reserved[1] = static_cast<u16>(t.lineSpace);
  base->colour = 0xFFFFFF;
  base->subColour = 0x202020;
  *style = AdvTextStyle{};
  // A face of -1 in the text info means no override, so the skin's font is used.
  const i32 over = w->TextInfo()->faceId;
  style->faceId = over != -1 ? static_cast<u32>(over) : static_cast<u32>(t.fontFace);
  // The scene's font size is a percentage of the skin's: 120 with a skin size of 24 gives 2880 /
  // 100 = 28, rounded down. A negative skin size counts as 0 because the sum is unsigned, and the
  // cap at 0x7FFF keeps the result within i16.
  const u32 size = w->SceneParams()->GetFontSize() * static_cast<u32>(t.textFontSize < 0 ? 0 : t.textFontSize) / 100;
  style->size = static_cast<i16>(size > 0x7FFF ? 0x7FFF : size);
  // Ruby keeps the skin's size and does not follow the scene's percentage.
  style->rubySize = t.rubyFontSize;
  style->weight = static_cast<u16>(t.textFontWeight);
  style->rubyValue = static_cast<u16>(t.rubyFontWeight);
  style->letterSpacing = t.charSpace;
  style->lineSpacing = t.lineSpace;
  // A line height of -1, the font's own, passes through the cast as 0xFFFF.
  style->reserved = static_cast<u16>(t.lineHeight);
  style->alignment = static_cast<u32>(t.charAlign);
  style->colour = w->SceneParams()->GetFontColor();
  style->subColour = w->SceneParams()->GetFontSubColor();
  style->quality = g_SystemInf.GetAntialiasLevel();
  style->effectSwitch = g_SystemInf.IsTextDecorated() ? 1 : 0;
  return true;
}

bool AdvWindowNameStyleProc(AdvTextBaseStyle* base, AdvTextStyle* style, void* window) {
  auto* w = static_cast<CTWork_AdvWindow*>(window);
  if (!w || !base || !style || !w->SkinParts().name) {
    AdvWindowWorkRefused(LW_HERE, hr::Fail);
    return false;
  }
  // The name plate ignores the scene's font size and colours and the text's font override. Of the
  // player's settings, just antialiasing and decoration reach it.
  const SkinTextInfo& n = w->SkinParts().name->NameWindow().TextInfo();
  *base = AdvTextBaseStyle{};
  base->faceId = static_cast<u32>(n.fontFace);
  base->size = n.textFontSize;
  base->reserved[0] = static_cast<u16>(n.charSpace);
  base->reserved[1] = static_cast<u16>(n.lineSpace);
  base->colour = 0xFFFFFF;
  base->subColour = 0x202020;
  *style = AdvTextStyle{};
  style->faceId = static_cast<u32>(n.fontFace);
  style->size = n.textFontSize;
  style->rubySize = 0;
  style->weight = static_cast<u16>(n.textFontWeight);
  style->rubyValue = 0;
  style->letterSpacing = n.charSpace;
  style->lineSpacing = n.lineSpace;
  style->reserved = 0;
  style->alignment = static_cast<u32>(n.charAlign);
  style->colour = 0xFFFFFF;
  style->subColour = 0x202020;
  style->quality = g_SystemInf.GetAntialiasLevel();
  style->effectSwitch = g_SystemInf.IsTextDecorated() ? 1 : 0;
  return true;
}

u32 AdvWindowCharColorProc(i32 character, void*) {
  // kNoColour comes back when character colours are switched off or the line has no valid
  // character number.
  if (!g_SystemInf.IsCharacterColorEnabled() || character < 0) return kNoColour;
  return g_SystemInf.GetCharacterColor(static_cast<u32>(character), false);
}

bool AdvWindowGlyphParamProc(CharStyle* out, const AdvTextBaseStyle* inUse, const AdvTextStyle* style, void*) {
  if (!out || !inUse || !style) {
    AdvWindowWorkRefused(LW_HERE);
    return false;
  }
  out->colour = style->colour;
  // Keeps the shape bits already in the flags and sets shadow and outline together, or clears both
  // when effects are off. The offsets and colours below are filled in either way.
  out->flags = (out->flags & charstyle::ShapeMask) | (style->effectSwitch ? charstyle::Shadow | charstyle::Outline : 0);
  out->quality = style->quality;
  out->shadowX = 2, out->shadowY = 2;
  out->shadowColour = style->subColour;
  // At 0x80, or 128, the shadow gets half the outline's alpha of 256; both use the style's second
  // colour.
  out->shadowAlpha = 0x80;
  out->outlineX = 1, out->outlineY = 1;
  out->outlineColour = style->subColour;
  out->outlineAlpha = 256;
  return true;
}
