/*
 * Draws a line of key caps with labels that tells the player which keys do what. Load reads the
 * picture into a system texture and mirrors it in a video texture; entries are then added, each
 * with a mask of commands and a label region. Rebuild looks up the keyboard key assigned to each
 * command, finds its cap in a fixed table and lays caps and labels out in a sprite batch. Setters
 * and entry changes only mark the layout as stale, and Draw rebuilds it when needed. Load has to
 * come before entries are added, because labels may be pasted into the loaded picture.
 */
#include "Common/WindowControl/UserControlGuide.h"

#include <map>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/Trace.h"

// Being a global, it is destroyed at program exit. Release calls the graphics object only while
// video_ is set, so an earlier Release keeps the destructor from needing it.
CUserControlGuide g_UserControlGuide;

namespace {

// {key, {{offset x, offset y, advance, source x, source y, width, height}, second part}}
const KeyCapRecord kKeyCaps[kKeyCapCount] = {
    {48, {{0, -12, 14, 14, 10, 14, 13}, {}}},  // 0
    {49, {{0, -12, 14, 29, 10, 14, 13}, {}}},  // 1
    {50, {{0, -12, 14, 44, 10, 14, 13}, {}}},  // 2
    {51, {{0, -12, 14, 59, 10, 14, 13}, {}}},  // 3
    {52, {{0, -12, 14, 74, 10, 14, 13}, {}}},  // 4
    {53, {{0, -12, 14, 89, 10, 14, 13}, {}}},  // 5
    {54, {{0, -12, 14, 104, 10, 14, 13}, {}}},  // 6
    {55, {{0, -12, 14, 119, 10, 14, 13}, {}}},  // 7
    {56, {{0, -12, 14, 134, 10, 14, 13}, {}}},  // 8
    {57, {{0, -12, 14, 149, 10, 14, 13}, {}}},  // 9
    {65, {{0, -12, 14, 14, 30, 14, 13}, {}}},  // A
    {66, {{0, -12, 14, 29, 30, 14, 13}, {}}},  // B
    {67, {{0, -12, 14, 44, 30, 14, 13}, {}}},  // C
    {68, {{0, -12, 14, 59, 30, 14, 13}, {}}},  // D
    {69, {{0, -12, 14, 74, 30, 14, 13}, {}}},  // E
    {70, {{0, -12, 14, 89, 30, 14, 13}, {}}},  // F
    {71, {{0, -12, 14, 104, 30, 14, 13}, {}}},  // G
    {72, {{0, -12, 14, 119, 30, 14, 13}, {}}},  // H
    {73, {{0, -12, 14, 134, 30, 14, 13}, {}}},  // I
    {74, {{0, -12, 14, 149, 30, 14, 13}, {}}},  // J
    {75, {{0, -12, 14, 164, 30, 14, 13}, {}}},  // K
    {76, {{0, -12, 14, 179, 30, 14, 13}, {}}},  // L
    {77, {{0, -12, 14, 194, 30, 14, 13}, {}}},  // M
    {78, {{0, -12, 14, 14, 50, 14, 13}, {}}},  // N
    {79, {{0, -12, 14, 29, 50, 14, 13}, {}}},  // O
    {80, {{0, -12, 14, 44, 50, 14, 13}, {}}},  // P
    {81, {{0, -12, 14, 59, 50, 14, 13}, {}}},  // Q
    {82, {{0, -12, 14, 74, 50, 14, 13}, {}}},  // R
    {83, {{0, -12, 14, 89, 50, 14, 13}, {}}},  // S
    {84, {{0, -12, 14, 104, 50, 14, 13}, {}}},  // T
    {85, {{0, -12, 14, 119, 50, 14, 13}, {}}},  // U
    {86, {{0, -12, 14, 134, 50, 14, 13}, {}}},  // V
    {87, {{0, -12, 14, 149, 50, 14, 13}, {}}},  // W
    {88, {{0, -12, 14, 164, 50, 14, 13}, {}}},  // X
    {89, {{0, -12, 14, 179, 50, 14, 13}, {}}},  // Y
    {90, {{0, -12, 14, 194, 50, 14, 13}, {}}},  // Z
    {8, {{0, -12, 30, 14, 170, 30, 13}, {}}},  // BS
    {9, {{0, -12, 30, 46, 170, 30, 13}, {}}},  // TAB
    {13, {{0, -12, 47, 120, 266, 47, 13}, {}}},  // ENTER
    {16, {{0, -12, 40, 78, 170, 40, 13}, {}}},  // SHIFT
    {17, {{0, -12, 34, 120, 170, 34, 13}, {}}},  // CTRL
    {19, {{0, -12, 36, 156, 170, 36, 13}, {}}},  // PAUSE
    {27, {{0, -12, 28, 194, 170, 28, 13}, {}}},  // ESC
    {28, {{0, -12, 30, 14, 190, 30, 13}, {}}},  // CONV
    {29, {{0, -12, 30, 46, 190, 30, 13}, {}}},  // NCNV
    {32, {{0, -12, 60, 78, 190, 60, 13}, {}}},  // SPACE
    {33, {{0, -12, 36, 140, 190, 36, 13}, {}}},  // PGUP
    {34, {{0, -12, 36, 178, 190, 36, 13}, {}}},  // PGDN
    {35, {{0, -12, 30, 14, 210, 30, 13}, {}}},  // END
    {36, {{0, -12, 34, 46, 210, 34, 13}, {}}},  // HOME
    {39, {{0, -12, 16, 82, 210, 16, 13}, {}}},  // >
    {37, {{0, -12, 16, 100, 210, 16, 13}, {}}},  // <
    {38, {{0, -12, 16, 118, 210, 16, 13}, {}}},  // ^
    {40, {{0, -12, 16, 136, 210, 16, 13}, {}}},  // v
    {45, {{0, -12, 30, 154, 210, 30, 13}, {}}},  // INS
    {46, {{0, -12, 30, 186, 210, 30, 13}, {}}},  // DEL
    {47, {{0, -12, 34, 14, 230, 34, 13}, {}}},  // HELP
    {93, {{0, -12, 30, 50, 230, 30, 13}, {}}},  // APPS
    {96, {{0, -12, 16, 14, 70, 16, 13}, {}}},  // 0
    {97, {{0, -12, 16, 31, 70, 16, 13}, {}}},  // 1
    {98, {{0, -12, 16, 48, 70, 16, 13}, {}}},  // 2
    {99, {{0, -12, 16, 65, 70, 16, 13}, {}}},  // 3
    {100, {{0, -12, 16, 82, 70, 16, 13}, {}}},  // 4
    {101, {{0, -12, 16, 99, 70, 16, 13}, {}}},  // 5
    {102, {{0, -12, 16, 116, 70, 16, 13}, {}}},  // 6
    {103, {{0, -12, 16, 133, 70, 16, 13}, {}}},  // 7
    {104, {{0, -12, 16, 150, 70, 16, 13}, {}}},  // 8
    {105, {{0, -12, 16, 167, 70, 16, 13}, {}}},  // 9
    {106, {{0, -12, 16, 184, 70, 16, 13}, {}}},  // *
    {107, {{0, -12, 16, 201, 70, 16, 13}, {}}},  // +
    {109, {{0, -12, 16, 14, 90, 16, 13}, {}}},  // -
    {110, {{0, -12, 16, 31, 90, 16, 13}, {}}},  // .
    {111, {{0, -12, 16, 48, 90, 16, 13}, {}}},  // /
    {112, {{0, -12, 20, 14, 110, 20, 13}, {}}},  // F1
    {113, {{0, -12, 20, 35, 110, 20, 13}, {}}},  // F2
    {114, {{0, -12, 20, 56, 110, 20, 13}, {}}},  // F3
    {115, {{0, -12, 20, 77, 110, 20, 13}, {}}},  // F4
    {116, {{0, -12, 20, 98, 110, 20, 13}, {}}},  // F5
    {117, {{0, -12, 20, 119, 110, 20, 13}, {}}},  // F6
    {118, {{0, -12, 20, 140, 110, 20, 13}, {}}},  // F7
    {119, {{0, -12, 20, 161, 110, 20, 13}, {}}},  // F8
    {120, {{0, -12, 20, 182, 110, 20, 13}, {}}},  // F9
    {121, {{0, -12, 20, 203, 110, 20, 13}, {}}},  // F10
    {122, {{0, -12, 20, 224, 110, 20, 13}, {}}},  // F11
    {123, {{0, -12, 20, 245, 110, 20, 13}, {}}},  // F12
    {124, {{0, -12, 20, 14, 130, 20, 13}, {}}},  // F13
    {125, {{0, -12, 20, 35, 130, 20, 13}, {}}},  // F14
    {126, {{0, -12, 20, 56, 130, 20, 13}, {}}},  // F15
    {127, {{0, -12, 20, 77, 130, 20, 13}, {}}},  // F16
    {128, {{0, -12, 20, 98, 130, 20, 13}, {}}},  // F17
    {129, {{0, -12, 20, 119, 130, 20, 13}, {}}},  // F18
    {130, {{0, -12, 20, 140, 130, 20, 13}, {}}},  // F19
    {131, {{0, -12, 20, 161, 130, 20, 13}, {}}},  // F20
    {132, {{0, -12, 20, 182, 130, 20, 13}, {}}},  // F21
    {133, {{0, -12, 20, 203, 130, 20, 13}, {}}},  // F22
    {134, {{0, -12, 20, 224, 130, 20, 13}, {}}},  // F23
    {135, {{0, -12, 20, 245, 130, 20, 13}, {}}},  // F24
    {145, {{0, -12, 36, 14, 150, 36, 13}, {}}},  // SCRL
    {186, {{0, -13, 14, 54, 150, 14, 14}, {}}},  // ;
    {187, {{0, -12, 14, 69, 150, 14, 13}, {}}},  // =
    {188, {{0, -13, 14, 84, 150, 14, 14}, {}}},  // ,
    {189, {{0, -12, 14, 99, 150, 14, 13}, {}}},  // -
    {190, {{0, -12, 14, 114, 150, 14, 13}, {}}},  // .
    {191, {{0, -12, 14, 129, 150, 14, 13}, {}}},  // /
    {192, {{0, -12, 14, 144, 150, 14, 13}, {}}},  // `
    {219, {{0, -13, 14, 159, 150, 14, 14}, {}}},  // [
    {220, {{0, -12, 14, 174, 150, 14, 13}, {}}},  // backslash
    {221, {{0, -12, 14, 189, 150, 14, 13}, {}}},  // ]
    {222, {{0, -12, 14, 204, 150, 14, 13}, {}}},  // '
    {226, {{0, -14, 14, 219, 148, 14, 16}, {}}},  // _
};

// Shared empty record for a key that has no cap in the table; callers can walk its parts without a
// null test.
const KeyCapRecord kNoCap{};

HRESULT UserControlGuideRefused(const SourcePos* where, HRESULT code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// The first keyboard key assigned to exactly this command set, or -1.
i32 FirstKeyboardKey(u64 mask) {
  // FindNext takes no argument, so the search position is kept in g_KeyAssignInfo: no other search
  // may start inside this loop. Placeholders and keys of other devices are passed over until a
  // keyboard key turns up.
  for (const KeyAssignEntry* e = g_KeyAssignInfo.FindFirst(mask); e; e = g_KeyAssignInfo.FindNext()) {
    if (!e->key.IsPlaceholder() && KeyCodeDevice(e->key.code) == kKeyDeviceKeyboard) {
      return static_cast<i32>(KeyCodeKey(e->key.code));
    }
  }
  return -1;
}

}  // namespace

// The order of the table matters to DrawKeyCap, which takes a position and not a key code:
// position 10 is key 65, the letter A.
const KeyCapRecord* GetKeyCapTable() { return kKeyCaps; }

const KeyCapRecord* FindKeyCap(i32 key) {
  // Built at first use.
  static const std::map<i32, const KeyCapRecord*> map = [] {
    std::map<i32, const KeyCapRecord*> m;
    // The map points into the static table, so its pointers stay valid for the whole run. If a key
    // were listed twice, emplace would keep the first record.
    for (const KeyCapRecord& r : kKeyCaps) m.emplace(r.key, &r);
    return m;
  }();
  const auto it = map.find(key);
  // Never null: an unknown key gets the empty record.
  return it == map.end() ? &kNoCap : it->second;
}

// Tells two cases apart: null means that no keyboard key is assigned to the command, while the
// empty record means that a key is assigned but has no cap.
const KeyCapRecord* FindKeyCapForCommand(u64 mask) {
  const i32 key = FirstKeyboardKey(mask);
  return key < 0 ? nullptr : FindKeyCap(key);
}

// ---- the guide ----

CUserControlGuide::~CUserControlGuide() { Release(); }

// Starts with Release, so it can be called again to reload. If a step fails, whatever was created
// before it stays until the next Release or Load.
Result CUserControlGuide::Load() {
  Release();
  // The result is not needed; the call builds the lookup map now instead of during the first draw.
  FindKeyCap(-1);
  auto fail = [&](const Result& r) { return LogResultError(LW_HERE, r); };
  HRESULT h = sprite_.Create(kGuideSprites);
  if (Failed(h)) return fail(h);
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, u"gd.arc", u"ControlGuide.png", nullptr); Failed(r)) return fail(r);
  u32 size[2] = {};
  // The picture is kept in a system texture because AddEntry later pastes labels into it and
  // uploads it again.
  if (Result r = LoadPngToTexture(&system_, size, file, 0, 1, nullptr, nullptr); Failed(r)) return fail(r);
  file.Close();
  CGraphics& g = TheGraphics();
  if (Failed(h = g.CreateVideoTexture(&video_, system_.Size(), 1, 0, false, u"ControlGuide"))) return fail(h);
  // The attachment must come before the update, which copies from the attached texture.
  if (Failed(h = video_->AttachSystemTexture(&system_))) return fail(h);
  if (Failed(h = video_->UpdateFromSystemTexture(true))) return fail(h);
  // Position, alpha and alignment return to their defaults, so values set before Load are lost and
  // must be set again afterwards.
  x_ = y_ = 0;
  alpha_ = 255;
  align_ = guidealign::Left;
  Clear();
  return hr::Ok;
}

void CUserControlGuide::Release() {
  Clear();
  sprite_.Release();
  // The video texture goes before the system texture it is attached to. Setting the pointer to
  // null makes a second Release harmless and lets AddEntry refuse entries.
  if (video_) TheGraphics().ReleaseVideoTexture(video_);
  video_ = nullptr;
  system_.Release();
}

HRESULT CUserControlGuide::SetPosition(i32 x, i32 y) {
  // An unchanged position answers hr::False, which is not a failure, and spares the rebuild;
  // SetAlpha and SetAlign do the same.
  if (x == x_ && y == y_) return hr::False;
  x_ = x, y_ = y;
  rebuild_ = true;
  return hr::Ok;
}

HRESULT CUserControlGuide::SetAlpha(u32 alpha) {
  // Clamped before the comparison, so 300 counts as 255 and changes nothing if alpha is already
  // 255.
  const u16 a = static_cast<u16>(alpha > 255 ? 255 : alpha);
  if (a == alpha_) return hr::False;
  alpha_ = a;
  rebuild_ = true;
  return hr::Ok;
}

HRESULT CUserControlGuide::SetAlign(u32 align) {
  // Centre is the highest value accepted; Rebuild has no branch for anything above it.
  if (align > guidealign::Centre) return UserControlGuideRefused(LW_HERE, hr::InvalidArg);
  if (align == align_) return hr::False;
  align_ = align;
  rebuild_ = true;
  return hr::Ok;
}

// Pasted label pixels stay in the picture, but with pasted_ at 0 the next labels are written over
// them from the top of the label area.
void CUserControlGuide::Clear() {
  count_ = 0;
  pasted_ = 0;
  rebuild_ = true;
}

// The list ends with a null pointer. The old entries are dropped first, and if one entry fails,
// those added before it remain.
HRESULT CUserControlGuide::SetEntries(const GuideEntry* const* list, CTexture* picture) {
  if (!list) return UserControlGuideRefused(LW_HERE, hr::InvalidArg);
  Clear();
  for (; *list; ++list) {
    // Works on a copy, so the caller's entry is not altered when the common picture replaces its
    // own. A null picture leaves each entry's own in force.
    GuideEntry e = **list;
    if (picture) e.picture = picture;
    if (HRESULT h = AddEntry(&e); Failed(h)) return h;
  }
  return hr::Ok;
}

HRESULT CUserControlGuide::SetEntryArray(const GuideEntry* entries, u32 count, CTexture* picture) {
  // A null array is allowed with count 0; the call then just clears the guide.
  if (!entries && count) return UserControlGuideRefused(LW_HERE, hr::InvalidArg);
  Clear();
  for (u32 i = 0; i < count; ++i) {
    GuideEntry e = entries[i];
    if (picture) e.picture = picture;
    if (HRESULT h = AddEntry(&e); Failed(h)) return h;
  }
  return hr::Ok;
}

// Takes a copy of the entry. The slot counts only once count_ is raised at the end, so a failed
// paste leaves the number of entries and pasted_ as they were.
HRESULT CUserControlGuide::AddEntry(const GuideEntry* entry) {
  if (!entry) return UserControlGuideRefused(LW_HERE, hr::InvalidArg);
  // Rebuild's local arrays have kGuideMaxEntries rows, so this limit also protects them.
  if (count_ >= kGuideMaxEntries) return UserControlGuideRefused(LW_HERE, kHrGuideFull);
  if (!video_) return UserControlGuideRefused(LW_HERE, kHrGuideNotLoaded);
  GuideEntry& e = entries_[count_];
  e = *entry;
  if (e.picture) {
    // The label joins the guide's own picture, below the labels pasted so far.
    const Rect src{e.labelSrcX, e.labelSrcY, e.labelSrcX + e.labelWidth, e.labelSrcY + e.labelHeight};
    HRESULT h = CopyTextureToTexture(system_.DeviceTexture(), kGuideLabelX, kGuideLabelY + pasted_,
                                     e.picture->DeviceTexture(), &src);
    // The paste changes only the system texture; without this upload the sprites would not show
    // the new label.
    if (Succeeded(h)) h = video_->UpdateFromSystemTexture(true);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
    // From here on the entry refers to the guide's own picture, and the caller's texture is no
    // longer needed for drawing. Two labels of height 20 land at kGuideLabelY and kGuideLabelY +
    // 20.
    e.labelSrcX = kGuideLabelX;
    e.labelSrcY = kGuideLabelY + pasted_;
    e.picture = nullptr;
    pasted_ += e.labelHeight;
  } else {
    // Without a picture the label is already in the guide's image, and its source is given
    // relative to the label area: 0, 0 means kGuideLabelX, kGuideLabelY.
    e.labelSrcX += kGuideLabelX;
    e.labelSrcY += kGuideLabelY;
  }
  ++count_;
  rebuild_ = true;
  return hr::Ok;
}

// Splits the mask into single commands, lowest bit first, and stops at kGuideMaxCaps. A low word
// of 0x5 with a high word of 0 gives the caps for commands 0x1 and 0x4, in that order.
u32 CUserControlGuide::EntryCaps(const GuideEntry& e, const KeyCapRecord** caps) const {
  u32 n = 0;
  for (u32 bit = 0; bit < 64 && n < kGuideMaxCaps; ++bit) {
    const u64 command = u64{1} << bit;
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high word of 1 becomes bit 32.
    const u64 mask = static_cast<u64>(e.maskHigh) << 32 | e.maskLow;
    if (!(mask & command)) continue;
    const i32 key = FirstKeyboardKey(command);
    // A command without a keyboard key still takes up a slot, filled with the empty record, so the
    // layout never meets a null pointer.
    caps[n++] = key < 0 ? &kNoCap : FindKeyCap(key);
  }
  return n;
}

// Works in two passes, because right and centre alignment need the full width before the first
// sprite is placed. Both passes must add the same gaps and advances, or the line would be shifted.
void CUserControlGuide::Rebuild() {
  sprite_.Clear();
  sprite_.SetTexture(video_);
  sprite_.SetBlendMode(0);
  const KeyCapRecord* caps[kGuideMaxEntries][kGuideMaxCaps] = {};
  u32 capCount[kGuideMaxEntries] = {};
  i32 width = 0;
  for (u32 i = 0; i < count_; ++i) {
    // The gap stands between entries only, not before the first.
    if (i) width += kGuideEntryGap;
    capCount[i] = EntryCaps(entries_[i], caps[i]);
    for (u32 c = 0; c < capCount[i]; ++c) {
      for (const KeyCapPart& p : caps[i][c]->parts) width += p.Drawn() ? p.advance : 0;
    }
    width += entries_[i].labelAdvance;
  }
  // x_ is the left edge, right edge or middle of the line. One letter cap (14) with a label
  // advance of 60 is 74 wide; at x_ 640 it starts at 640 when left, 566 when right and 603 when
  // centred.
  i32 x = x_;
  if (align_ == guidealign::Right) x -= width;
  if (align_ == guidealign::Centre) x -= width / 2;
  const auto add = [&](i32 px, i32 py, const Rect& src) {
    // A sprite that cannot be added is logged and left out, and the rest of the line is still laid
    // out.
    if (HRESULT h = sprite_.AddSimple(px, py, &src, alpha_); Failed(h)) LogHResultError(LW_HERE, h);
  };
  for (u32 i = 0; i < count_; ++i) {
    if (i) x += kGuideEntryGap;
    for (u32 c = 0; c < capCount[i]; ++c) {
      for (const KeyCapPart& p : caps[i][c]->parts) {
        if (!p.Drawn()) continue;
        // The vertical offsets in the table are negative, so y_ lies near the bottom of the cap:
        // at y_ 700 an offset of -12 puts the top at 688, and 13 rows reach down to 700.
        add(x + p.offsetX, y_ + p.offsetY, Rect{p.srcX, p.srcY, p.srcX + p.width, p.srcY + p.height});
        x += p.advance;
      }
    }
    const GuideEntry& e = entries_[i];
    add(x + e.labelOffsetX, y_ + e.labelOffsetY,
        Rect{e.labelSrcX, e.labelSrcY, e.labelSrcX + e.labelWidth, e.labelSrcY + e.labelHeight});
    x += e.labelAdvance;
  }
  rebuild_ = false;
}

HRESULT CUserControlGuide::Draw(const Rect* viewport) {
  // An empty batch is rebuilt at each draw, which costs little when there are no entries.
  if (rebuild_ || sprite_.GetCount() == 0) Rebuild();
  return sprite_.Draw(&TheGraphics(), viewport);
}

// Draws one cap straight away at full opacity, outside the batch and without regard to the guide's
// position or alpha. It uses video_, so Load comes first. A position past the table draws nothing
// and answers hr::False, which lets a caller count upwards until the end.
HRESULT CUserControlGuide::DrawKeyCap(u32 position, i32 x, i32 y) {
  if (position >= kKeyCapCount) return hr::False;
  HRESULT h = hr::Ok;
  for (const KeyCapPart& p : kKeyCaps[position].parts) {
    if (!p.Drawn()) continue;
    const Rect src{p.srcX, p.srcY, p.srcX + p.width, p.srcY + p.height};
    h = DrawTextureSprite(&TheGraphics(), nullptr, x + p.offsetX, y + p.offsetY, video_, &src, 0.0f, 0.0f, 1.0f, 1.0f,
                          0.0f, 0xFFFFFF, 255, 0, 0.0f);
    x += p.advance;
  }
  return h;
}
