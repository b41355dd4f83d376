#include "Common/BackLogControl/BackLogWork.h"

#include <algorithm>

#include "Common/BackLogControl/BackLogImage.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/ScreenProcs.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/StringUtility.h"

using namespace GsUIF;

namespace {

constexpr i32 kFieldWidth = 880, kLineHeight = 24, kLinePitch = 32;
constexpr i32 kButtonX = 228, kButtonTop = 60, kButtonWidth = 920;
constexpr i32 kTextX = 268;
constexpr u32 kGlyphTextureSize = 256;
constexpr u32 kPreviousPage = 0x400, kNextPage = 0x800, kFastForward = 0x1000;
constexpr u32 kCloseActions = 0x8000 | 0x100 | 0x2;  // the backlog key, cancel, right click
constexpr u32 kStateColour[3] = {0x000000, 0x281414, 0x501E1E};

HRESULT Refused(const SourcePos* where, HRESULT code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// The text style of every backlog line: white with a soft shadow.
CharStyle LineStyle() {
  CharStyle s;
  InitCharStyle(&s, 0);
  s.colour = 0xFFFFFF;
  s.flags = charstyle::Shadow;
  s.quality = 6;
  s.shadowX = 2, s.shadowY = 2;
  s.shadowColour = 0x202020;
  s.shadowAlpha = 256;
  return s;
}

PolyWindowLayout HiddenLayout(CVTexture* texture) {
  PolyWindowLayout l;
  for (PolyWindowPart& p : l.parts) p.mode = polymode::Hidden;
  l.texture = texture;
  return l;
}

}  // namespace

const CTWork_Record::StateProc CTWork_Record::kStates[10] = {
    &CTWork_Record::StateIdle,  &CTWork_Record::StateStart,   &CTWork_Record::StateFadeIn,
    &CTWork_Record::StateShown, &CTWork_Record::StateReady,   &CTWork_Record::StateClose,
    &CTWork_Record::StateFadeOut, &CTWork_Record::StateHidden, &CTWork_Record::StateEnd,
    &CTWork_Record::StateRun};

CTWork_Record::CTWork_Record() { std::fill(std::begin(cache_), std::end(cache_), -1); }

CTWork_Record::~CTWork_Record() {
  if (root_) control_->DestroyItem(root_);
  root_ = nullptr;
  for (u32 s = 0; s < kLines; ++s) glyphs_[s].Detach(&fields_[s]);
  if (image_) TheGraphics().ReleaseVideoTexture(image_);
  image_ = nullptr;
}

HRESULT GetBackLogWork(CTaskInfo* task, CTWork_Record** out) { return TaskGetWorkAs(task, out); }

GsUIF::CScrollBarForm* CTWork_Record::ScrollBar() const {
  return scrollItem_ ? FormOf<CScrollBarForm>(scrollItem_->GetUserData()) : nullptr;
}

// ---- set-up ----

HRESULT CTWork_Record::Init(CTaskInfo* task, CTextRecord* history, u8 byPointer) {
  if (!history) return Refused(LW_HERE, hr::InvalidArg);
  task_ = task;
  history_ = history;
  byPointer_ = byPointer;
  focusedLine_ = hoverSerial_ = replaySerial_ = activePart_ = -1;
  pendingReplay_ = -1;
  fade_ = fadeTime_ = 0;
  std::fill(std::begin(cache_), std::end(cache_), -1);

  CSTexture* shared = GetBackLogImageTexture();
  if (!shared) return Refused(LW_HERE, hr::NotReady);
  if (HRESULT h = TheGraphics().CreateVideoTextureFor(&image_, shared, 1, false, u"", true); Failed(h)) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  for (u32 s = 0; s < kLines; ++s) {
    const u32 edge = kGlyphTextureSize;
    HRESULT h = glyphs_[s].Create(&TheGraphics(), 1, &edge);
    if (Succeeded(h)) h = fields_[s].Initialize(&TheGraphics(), nullptr, nullptr, 0);
    if (Succeeded(h)) h = glyphs_[s].Attach(&fields_[s]);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (HRESULT h = CreateItems(); Failed(h)) return h;
  const u32 lines = LineCount();
  top_ = lines > kLines ? lines - kLines : 0;
  openTop_ = top_;
  if (HRESULT h = RefreshAll(); Failed(h)) return h;
  if (HRESULT h = SetupWindows(); Failed(h)) return h;
  if (HRESULT h = blur_.Create(3); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  task_->Hide();
  state_ = BackLogStart;
  return hr::Ok;
}

HRESULT CTWork_Record::SetupWindows() {
  using namespace logimage;
  PolyWindowLayout backdrop = HiddenLayout(image_);
  backdrop.centerWidth = kBackdropWidth, backdrop.centerHeight = kBackdropHeight;
  backdrop.parts[polypart::Center] = {kBackdropX, kBackdropY, polymode::Stretch | polymode::VStretch};
  PolyWindowLayout title = HiddenLayout(image_);
  title.leftWidth = kTitleWidth, title.topHeight = kTitleHeight;
  title.parts[polypart::TopLeft] = {kTitleX, kTitleY, polymode::Stretch | polymode::VStretch};
  // The box keeps its one picture in every state.
  static const Point kBoxStates[8] = {};
  PolyWindowLayout box = HiddenLayout(image_);
  box.leftWidth = kBoxSize, box.topHeight = kBoxSize;
  box.parts[polypart::TopLeft] = {kBoxX, kBoxY, polymode::Fixed | polymode::VFixed};
  box.minHeight = box.maxHeight = kBoxSize;
  box.stateOffsets = kBoxStates;
  box.stateCount = 8;
  HRESULT h = backdrop_.Setup(&backdrop);
  if (Succeeded(h)) h = backdrop_.SetPosition(0, 0);
  if (Succeeded(h)) h = backdrop_.SetSize(1280, 720);
  if (Succeeded(h)) h = title_.Setup(&title);
  if (Succeeded(h)) h = title_.SetPosition(kTitleScreenX, kTitleScreenY);
  if (Succeeded(h)) h = title_.SetSize(kTitleWidth, kTitleHeight);
  if (Succeeded(h)) h = title_.SetAlpha(255);
  if (Succeeded(h)) h = box_.Setup(&box);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_Record::CreateItems() {
  ItemLayout rl;
  rl.id = kRootId;
  rl.width = kScreenWidth, rl.height = kScreenHeight;
  rl.navUp = kNavPrevSibling, rl.navDown = kNavNextSibling, rl.navLeft = kNavPrevSibling, rl.navRight = kNavNextSibling;
  if (HRESULT h = control_->CreateItem(&root_, nullptr, u"Item", &rl, nullptr); Failed(h)) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  root_->SetEventProc(&BackLogRootItemProc);
  root_->SetUserData(this);
  root_->SetFocusGroup(control_->GetLockCount(false));
  for (u32 k = 0; k < kLines; ++k) {
    ItemLayout bl;
    bl.id = static_cast<u16>(k);
    bl.flags = ItemFocusable | ItemGroupStop;
    bl.x = 168, bl.y = 50 + kLinePitch * static_cast<i32>(k);
    bl.width = kFieldWidth, bl.height = kLineHeight;
    bl.navUp = bl.navDown = bl.navLeft = bl.navRight = kNavStay;
    ButtonRecord& b = buttons_[k];
    if (HRESULT h = control_->CreateItem(&b.item, root_, u"Button", &bl, nullptr); Failed(h)) {
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
    b.work = this;
    b.classProc = b.item->GetEventProc();
    b.classData = b.item->GetUserData();
    b.item->SetEventProc(&BackLogButtonItemProc);
    b.item->SetUserData(&b);
  }
  ItemLayout sl;
  sl.id = kScrollBarId;
  sl.flags = ItemFocusable;
  sl.x = 1209, sl.y = 25, sl.width = 44, sl.height = 667;
  sl.navUp = sl.navDown = sl.navLeft = sl.navRight = kNavStay;
  ScrollBarCreateData data{sbopt::FixedBox | sbopt::Vertical | sbopt::PageLimited, 44, 20};
  if (HRESULT h = control_->CreateItem(&scrollItem_, root_, u"ScrollBar", &sl, &data); Failed(h)) {
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  CScrollBarForm* bar = ScrollBar();
  const u32 lines = LineCount();
  scale_ = ScrollBarPixelScale{0, static_cast<i32>(lines), 1, static_cast<i32>(kLines)};
  // An empty history has no range to give; its bar stays disabled.
  if (!bar || (lines > 0 && !ScrollBarSetRangeFromPixels(bar, &scale_))) return Refused(LW_HERE, hr::Fail);
  const Rect up{0, 0, 44, 44}, down{0, 623, 44, 667}, track{0, 44, 44, 623};
  bar->SetPartRect(0, &up);
  bar->SetPartRect(1, &down);
  bar->SetPartRect(2, &track);
  bar->Relayout();
  if (lines <= kLines) scrollItem_->Enable(false);
  return hr::Ok;
}

// ---- the list ----

HRESULT CTWork_Record::RefreshEntries() {
  const u32 lines = LineCount();
  const u32 end = std::min(top_ + kLines, lines);
  const CharStyle style = LineStyle();
  for (u32 i = top_; i < end; ++i) {
    const u32 slot = i % kLines;
    if (cache_[slot] == static_cast<i32>(i)) continue;
    const CTextLine* line = history_->GetLine(i);
    CTextField& f = fields_[slot];
    f.Clear();
    HRESULT h = f.SetSize(kFieldWidth, kLineHeight);
    if (Succeeded(h)) h = f.SetPosition(0, 0);
    if (Succeeded(h)) h = f.SetFlags(0);
    const SjisToWide wide(line->GetText().c_str());
    TextFieldText t;
    InitTextFieldStyle(&t, 0);
    t.text = wide;
    t.faceId = line->FontId();
    t.size = 24;
    t.weight = 400;
    t.style = style;
    if (Succeeded(h)) h = f.SetText(&t);
    if (Succeeded(h)) h = ApplyRubyToField(&line->Ruby(), &f, 0, 0, line->FontId(), 8, 400, &style);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    cache_[slot] = static_cast<i32>(i);
    if (h = glyphs_[slot].Update(); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CTWork_Record::LayoutButtons() {
  i32 focusedFirst = -1;
  for (const ButtonRecord& b : buttons_) {
    if (b.item && b.item->HasFocus()) focusedFirst = b.firstLine;
  }
  const u32 end = std::min(top_ + kLines, LineCount());
  u32 g = 0;
  i32 first = -1;
  for (u32 i = top_; i < end && g < kLines; ++i) {
    const CTextLine* line = history_->GetLine(i);
    if (line->Kind() == textline::Blank) continue;
    if (first < 0) first = static_cast<i32>(i);
    const CTextLine* next = i + 1 < end ? history_->GetLine(i + 1) : nullptr;
    if (next && next->Serial() == line->Serial()) continue;
    // The group [first, i] is one text on screen.
    ButtonRecord& b = buttons_[g++];
    b.item->SetPosition(kButtonX, kButtonTop + kLinePitch * (first - static_cast<i32>(top_)));
    b.item->SetSize(kButtonWidth, kLineHeight + kLinePitch * (static_cast<i32>(i) - first));
    b.item->Enable(true);
    b.firstLine = first;
    first = -1;
  }
  for (; g < kLines; ++g) {
    ButtonRecord& b = buttons_[g];
    b.item->SetPosition(0, 0);
    b.item->SetSize(10, 10);
    b.item->Enable(false);
    b.firstLine = -1;
  }
  if (focusedFirst >= 0) {
    for (ButtonRecord& b : buttons_) {
      if (b.firstLine == focusedFirst) control_->SetFocus(b.item, false);
    }
  }
  return hr::Ok;
}

void CTWork_Record::SetScrollValue() {
  if (CScrollBarForm* bar = ScrollBar(); bar && LineCount() > 0) {
    ScrollBarSetPosFromPixel(bar, &scale_, static_cast<i32>(top_));
  }
}

HRESULT CTWork_Record::RefreshAll() {
  if (HRESULT h = RefreshEntries(); Failed(h)) return h;
  if (HRESULT h = LayoutButtons(); Failed(h)) return h;
  SetScrollValue();
  return hr::Ok;
}

HRESULT CTWork_Record::Scroll(i32 delta, bool byWheel) {
  if (delta < 0 && static_cast<u32>(-delta) > top_) delta = -static_cast<i32>(top_);
  const i32 lines = static_cast<i32>(LineCount());
  const i32 bottom = std::max(lines - static_cast<i32>(kLines), 0);
  const u32 top = static_cast<u32>(std::min(static_cast<i32>(top_) + delta, bottom));
  if (top == top_) return hr::Ok;
  top_ = top;
  control_->SetFocus(nullptr, false);
  if (HRESULT h = RefreshAll(); Failed(h)) return h;
  if (!byWheel) {
    const i32 slot = delta <= 0 ? FirstFocusableButton() : LastFocusableButton();
    if (slot >= 0) control_->SetFocus(buttons_[slot].item, false);
  }
  RequestSystemSe(0);
  return hr::Ok;
}

bool CTWork_Record::IsFocusable(i32 slot) const {
  const CItem* item = buttons_[slot].item;
  return item && (item->GetFlags() & ItemFocusable) && !(item->GetFlags() & ItemDisabled) &&
         !(item->GetFlags() & ItemHiddenMark) && item->IsInFocusGroup();
}

i32 CTWork_Record::FirstFocusableButton() const {
  for (i32 s = 0; s < static_cast<i32>(kLines); ++s)
    if (IsFocusable(s)) return s;
  return -1;
}

i32 CTWork_Record::LastFocusableButton() const {
  for (i32 s = static_cast<i32>(kLines) - 1; s >= 0; --s)
    if (IsFocusable(s)) return s;
  return -1;
}

HRESULT CTWork_Record::FocusUp(u32 id) {
  if (id >= kLines) return Refused(LW_HERE, hr::InvalidArg);
  const ButtonRecord& self = buttons_[id];
  if (self.firstLine < 0) return Refused(LW_HERE, hr::Fail);
  const u16 serial = history_->GetLine(static_cast<u32>(self.firstLine))->Serial();
  const i32 above = self.firstLine - static_cast<i32>(top_);
  for (i32 k = static_cast<i32>(id) - 1; k >= 0 && k >= static_cast<i32>(id) - above; --k) {
    const ButtonRecord& b = buttons_[k];
    if (IsFocusable(k) && b.firstLine >= 0 && history_->GetLine(static_cast<u32>(b.firstLine))->Serial() != serial) {
      control_->SetFocus(b.item, false);
      return hr::Ok;
    }
  }
  if (top_ == 0) return hr::Ok;
  --top_;
  if (HRESULT h = RefreshAll(); Failed(h)) return h;
  if (const i32 s = FirstFocusableButton(); s >= 0) control_->SetFocus(buttons_[s].item, false);
  RequestSystemSe(0);
  return hr::Ok;
}

HRESULT CTWork_Record::FocusDown(u32 id) {
  if (id >= kLines) return Refused(LW_HERE, hr::InvalidArg);
  const ButtonRecord& self = buttons_[id];
  if (self.firstLine < 0) return Refused(LW_HERE, hr::Fail);
  const u32 lines = LineCount();
  const u16 serial = history_->GetLine(static_cast<u32>(self.firstLine))->Serial();
  const i32 end = static_cast<i32>(std::min(top_ + kLines, lines));
  const i32 below = end - 1 - self.firstLine;
  for (i32 k = static_cast<i32>(id) + 1; k < static_cast<i32>(kLines) && k <= static_cast<i32>(id) + below; ++k) {
    const ButtonRecord& b = buttons_[k];
    if (IsFocusable(k) && b.firstLine >= 0 && history_->GetLine(static_cast<u32>(b.firstLine))->Serial() != serial) {
      control_->SetFocus(b.item, false);
      return hr::Ok;
    }
  }
  if (top_ + kLines >= lines) return hr::Ok;
  top_ = std::min(top_ + 1, lines - kLines);
  if (HRESULT h = RefreshAll(); Failed(h)) return h;
  if (const i32 s = LastFocusableButton(); s >= 0) control_->SetFocus(buttons_[s].item, false);
  RequestSystemSe(0);
  return hr::Ok;
}

void CTWork_Record::RequestClose() {
  if (root_) root_->Enable(false);
  AdvSound::VoiceCommand(AdvSound::kSoundOpStop, 0, 0, false, 100);
  state_ = BackLogClose;
}

// ---- item events ----

void CTWork_Record::OnButtonNotice(const ItemNotice* n) {
  const u16 id = n->item->GetId();
  if (id >= kLines) return;
  ButtonRecord& b = buttons_[id];
  const CTextLine* line = b.firstLine >= 0 ? history_->GetLine(static_cast<u32>(b.firstLine)) : nullptr;
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
    case notice::Pressed:
      b.state = n->code == notice::Pressed ? 2 : 1;
      if (n->code != notice::Pressed) RequestSystemSe(0);
      focusedLine_ = b.firstLine;
      hoverSerial_ = line ? line->Serial() : -1;
      break;
    case notice::PressedLeft:
    case notice::FocusLost:
      b.state = 0;
      focusedLine_ = -1;
      hoverSerial_ = -1;
      break;
    case notice::Clicked:
    case notice::Decided:
      b.state = 1;
      pendingReplay_ = b.firstLine;
      replaySerial_ = line ? line->Serial() : -1;
      AdvSound::VoiceCommand(AdvSound::kSoundOpStop, 0, 0, false, 100);
      break;
    default:
      break;
  }
}

void CTWork_Record::OnScrollBarNotice(const ItemNotice* n) {
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      scrollState_ = 1;
      break;
    case notice::PressedLeft:
    case notice::FocusLost:
      scrollState_ = 0;
      break;
    case notice::FocusLeaving:
      activePart_ = -1;
      break;
    case notice::PartActive: {
      const i32 part = n->IntWord(0);
      if (part != activePart_ && part >= 0 && part <= 2) RequestSystemSe(0);
      activePart_ = part;
      scrollState_ = 1;
      break;
    }
    case notice::PartHeld:
      scrollState_ = 2;
      break;
    case notice::PartLeft:
    case notice::PartInactive:
      activePart_ = -1;
      scrollState_ = 0;
      break;
    case notice::ValueChanged: {
      const i32 value = n->IntWord(0);
      if (value >= 0 && static_cast<u32>(value) != top_) {
        top_ = static_cast<u32>(value);
        if (HRESULT h = RefreshEntries(); Failed(h)) LogHResultError(LW_HERE, h);
        if (HRESULT h = LayoutButtons(); Failed(h)) LogHResultError(LW_HERE, h);
        RequestSystemSe(0);
      }
      break;
    }
    default:
      break;
  }
}

i32 BackLogRootItemProc(CItem* item, u32 message, void* param, void* userData) {
  auto* w = static_cast<CTWork_Record*>(userData);
  if (!w) return DefaultItemProc(item, message, param, userData);
  switch (message) {
    case kMsgFocusLost:
    case kMsgFocusGot:
      return 0;
    case kMsgFocusEnter: {
      auto* p = static_cast<FocusEnterParam*>(param);
      if (p) {
        const i32 s = p->fromEnd ? w->LastFocusableButton() : w->FirstFocusableButton();
        p->target = s >= 0 ? w->Button(static_cast<u32>(s)).item : nullptr;
      }
      return 0;
    }
    case kMsgNotice: {
      const auto* n = static_cast<const ItemNotice*>(param);
      if (!n || !n->item || n->item->GetParent() != item) return 0;
      if (n->item->GetId() < CTWork_Record::kLines) {
        w->OnButtonNotice(n);
      } else if (n->item->GetId() == CTWork_Record::kScrollBarId) {
        w->OnScrollBarNotice(n);
      }
      return 0;
    }
    default:
      return DefaultItemProc(item, message, param, userData);
  }
}

i32 BackLogButtonItemProc(CItem* item, u32 message, void* param, void* userData) {
  auto* b = static_cast<CTWork_Record::ButtonRecord*>(userData);
  if (!b) return DefaultItemProc(item, message, param, userData);
  if (message == kMsgInput && item->HasFocus()) {
    const auto* in = static_cast<const InputWords*>(param);
    if (in && (in->repeat & (action::Up | action::Down))) {
      const HRESULT h = (in->repeat & action::Up) ? b->work->FocusUp(item->GetId()) : b->work->FocusDown(item->GetId());
      if (Failed(h)) LogHResultError(LW_HERE, h);
      return 0;
    }
  }
  const ItemProc proc = b->classProc ? b->classProc : &DefaultItemProc;
  return proc(item, message, param, b->classData);
}

// ---- states ----

HRESULT CTWork_Record::RunState(u32 ms) {
  if (state_ >= 10) return Refused(LW_HERE, hr::Unexpected);
  return (this->*kStates[state_])(ms);
}

HRESULT CTWork_Record::StateIdle(u32) { return hr::Ok; }

HRESULT CTWork_Record::StateStart(u32) {
  task_->Show();
  fade_ = fadeTime_ = 0;
  state_ = BackLogFadeIn;
  return hr::Ok;
}

// Advances a fade; true when it reached its end.
bool CTWork_Record::Fading(u32 ms) {
  fadeTime_ += ms;
  const bool fast = g_InputPlus.IsActionHeld(kFastForward, 0);
  if (fadeTime_ >= kFadeMs || !g_SystemInf.IsWindowMotionEnabled() || fast) {
    fadeTime_ = kFadeMs;
    return true;
  }
  return false;
}

HRESULT CTWork_Record::StateFadeIn(u32 ms) {
  if (Fading(ms)) state_ = BackLogShown;
  fade_ = fadeTime_ * 256 / kFadeMs;
  return hr::Ok;
}

HRESULT CTWork_Record::StateShown(u32) {
  state_ = BackLogReady;
  return hr::Ok;
}

HRESULT CTWork_Record::StateReady(u32) {
  root_->Enable(true);
  if (g_SystemInf.IsAlwaysTrue() && byPointer_ == 0) {
    // Opened by key or pad: the newest text takes the focus.
    if (const i32 s = LastFocusableButton(); s >= 0) control_->SetFocus(buttons_[s].item, false);
  } else {
    control_->Invalidate();
  }
  state_ = BackLogRun;
  return hr::Ok;
}

HRESULT CTWork_Record::StateClose(u32) {
  fade_ = 256;
  fadeTime_ = 0;
  RequestSystemSe(4);
  state_ = BackLogFadeOut;
  return hr::Ok;
}

HRESULT CTWork_Record::StateFadeOut(u32 ms) {
  if (Fading(ms)) state_ = BackLogHidden;
  fade_ = 256 - fadeTime_ * 256 / kFadeMs;
  return hr::Ok;
}

HRESULT CTWork_Record::StateHidden(u32) {
  state_ = BackLogEnd;
  return hr::Ok;
}

HRESULT CTWork_Record::StateEnd(u32) {
  task_->End();
  state_ = BackLogIdle;
  return hr::Ok;
}

HRESULT CTWork_Record::StateRun(u32 ms) {
  replayTimer_ += ms;
  while (replayTimer_ >= kReplayToggleMs) {
    replayTimer_ -= kReplayToggleMs;
    replayFrame_ ^= 1;
  }
  if (pendingReplay_ >= 0) {
    if (IsBackLogVoicePlaying()) return hr::Ok;
    PlayTextLineVoices(history_->GetLine(static_cast<u32>(pendingReplay_)));
    pendingReplay_ = -1;
  }
  if (TaskIsModalActive()) return hr::Ok;
  const i32 notches = GetWheelNotches();
  if (notches != 0 && !(scrollItem_ && scrollItem_->HasFocus()) && !control_->IsCaptured()) {
    const i32 delta = -(notches * static_cast<i32>(GetWheelScrollLines()));
    if (top_ >= openTop_ && delta > 0 && g_SystemInf.IsWheelClosesBacklog()) {
      RequestClose();
      return hr::Ok;
    }
    return Scroll(delta, true);
  }
  if (g_InputPlus.IsActionTriggered(kPreviousPage, 0)) return Scroll(-static_cast<i32>(kLines), false);
  if (g_InputPlus.IsActionTriggered(kNextPage, 0)) return Scroll(static_cast<i32>(kLines), false);
  if (g_InputPlus.IsActionPressed(kCloseActions, 0)) RequestClose();
  return hr::Ok;
}

// ---- drawing ----

u32 CTWork_Record::PartState(i32 part) const {
  if (!scrollItem_ || scrollItem_->IsDisabled() || (scrollItem_->GetFlags() & ItemHiddenMark)) return 3;
  return part == activePart_ ? scrollState_ : 0;
}

HRESULT CTWork_Record::DrawScrollBar(u8 alpha) {
  using namespace logimage;
  CScrollBarForm* bar = ScrollBar();
  if (!bar) return hr::Ok;
  const i32 x = scrollItem_->AbsoluteX(), y = scrollItem_->AbsoluteY();
  // The top arrow lowers the value (part "down"), the bottom one raises it.
  const struct {
    u32 index;
    i32 part;
    i32 srcY;
  } arrows[2] = {{0, sbpart::Down, kArrowTopY}, {1, sbpart::Up, kArrowBottomY}};
  for (const auto& a : arrows) {
    Rect r;
    bar->GetPartRect(a.index, &r);
    const u32 s = PartState(a.part);
    const i32 sx = (s == 1 || s == 2) ? kArrowActiveX : kArrowRestX;
    const Rect src{sx, a.srcY, sx + kArrowSize, a.srcY + kArrowSize};
    if (HRESULT h = DrawTextureSprite(&TheGraphics(), nullptr, x + r.left, y + r.top, image_, &src, 0, 0, 1, 1, 0,
                                      0xFFFFFF, alpha, 0, 0);
        Failed(h)) {
      return h;
    }
  }
  Rect track;
  bar->GetPartRect(2, &track);
  box_.SetPosition(x + track.left + 12, y + track.top + bar->GetBoxOffset());
  box_.SetSize(track.Width() - 12, bar->GetBoxSize());
  box_.SetStatus(PartState(sbpart::Box));
  box_.SetAlpha(alpha);
  return box_.Draw(&TheGraphics(), nullptr);
}

HRESULT CTWork_Record::DrawButtons(u8 alpha) {
  using namespace logimage;
  const u32 visible = std::min(top_ + kLines, LineCount()) - top_;
  const bool voiceOn = IsSoundRunning() && g_SystemInf.IsVoiceEnabled();
  const bool playing = IsBackLogVoicePlaying();
  for (u32 k = 0; k < visible; ++k) {
    const ButtonRecord& b = buttons_[k];
    if (b.firstLine < 0) continue;
    const CTextLine* line = history_->GetLine(static_cast<u32>(b.firstLine));
    if (!line) continue;
    const Rect r = b.item->ScreenRect();
    if (line->Kind() != textline::Blank && !b.item->IsDisabled() && !(b.item->GetFlags() & ItemHiddenMark) &&
        line->Serial() == hoverSerial_) {
      if (HRESULT h = DrawRectSprite(&TheGraphics(), &r, 0, 0, 1, 1, 0, kStateColour[std::min(b.state, 2u)],
                               alpha, 1);
          Failed(h)) {
        return h;
      }
    }
    if (line->Kind() == textline::First && line->VoiceCount() > 0) {
      i32 sx = kIconOffX;
      if (voiceOn) sx = line->Serial() == replaySerial_ && playing ? kIconReplayX[replayFrame_ & 1] : kIconVoiceX;
      const Rect src{sx, kIconY, sx + kIconSize, kIconY + kIconSize};
      if (HRESULT h = DrawTextureSprite(&TheGraphics(), nullptr, r.left, r.top, image_, &src, 0, 0, 1, 1, 0, 0xFFFFFF,
                                        alpha, 0, 0);
          Failed(h)) {
        return h;
      }
    }
  }
  for (u32 i = top_; i < top_ + visible; ++i) {
    CTextField& f = fields_[i % kLines];
    f.SetPosition(kTextX, kButtonTop + kLinePitch * static_cast<i32>(i - top_));
    if (HRESULT h = f.Draw(alpha); Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT CTWork_Record::Draw() {
  const u8 a = static_cast<u8>(fade_ * 255 / 256);
  const u8 b = static_cast<u8>(g_SystemInf.GetWindowOpacity() * fade_ * 255 / 65536);
  if (HRESULT h = blur_.Draw(1, fade_); Failed(h)) return h;
  backdrop_.SetAlpha(b);
  if (HRESULT h = backdrop_.Draw(&TheGraphics(), nullptr); Failed(h)) return h;
  title_.SetAlpha(a);
  if (HRESULT h = title_.Draw(&TheGraphics(), nullptr); Failed(h)) return h;
  if (HRESULT h = DrawScrollBar(a); Failed(h)) return h;
  return DrawButtons(a);
}

// ---- procedures ----

TaskResult BackLogMainProc(CTaskInfo* task) { return ScreenMainProc<CTWork_Record, &CTWork_Record::RunState>(task); }

TaskResult BackLogDrawProc(CTaskInfo* task) { return ScreenDrawProc<CTWork_Record, &CTWork_Record::Draw>(task); }
