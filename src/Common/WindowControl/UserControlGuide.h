#pragma once
// The control guide: a one-line strip that shows, for each of up to six
// guide entries, the key caps of the keyboard keys assigned to the entry's
// commands followed by the entry's label. Caps and labels are cut from one
// picture ("ControlGuide.png" in "gd.arc") and drawn as sprites of one batch.
// The program holds one guide (g_UserControlGuide); no screen of the game
// loads or draws it.
//
//   g_UserControlGuide.Load();
//   GuideEntry e{0x80, 0, 0, -12, 60, 0, 0, 56, 13, labels};  // "decide", label cut from `labels`
//   g_UserControlGuide.AddEntry(&e);
//   g_UserControlGuide.SetPosition(640, 700);
//   g_UserControlGuide.SetAlign(guidealign::Centre);
//   ... in a draw pass: g_UserControlGuide.Draw(nullptr);
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/DebugHierarchy.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"

// One picture of a cap and how far it moves the pen; a part with a width or
// height of 0 or less is not drawn and does not advance.
struct KeyCapPart {
  i32 offsetX = 0, offsetY = 0, advance = 0;
  i32 srcX = 0, srcY = 0, width = 0, height = 0;
  bool Drawn() const { return width > 0 && height > 0; }
};

struct KeyCapRecord {
  i32 key = -1;  // virtual-key code; -1 the empty record
  KeyCapPart parts[2];
};

constexpr u32 kKeyCapCount = 110;
// The caps of the picture in the table's key order.
const KeyCapRecord* GetKeyCapTable();
// The cap of a key, or the empty record.
const KeyCapRecord* FindKeyCap(i32 key);
// The cap of the first keyboard key assigned to the commands, or null.
const KeyCapRecord* FindKeyCapForCommand(u64 mask);

// Where pasted labels go in the guide's picture (and where labels without
// their own picture are taken relative to).
constexpr i32 kGuideLabelX = 248, kGuideLabelY = 334;
constexpr u32 kGuideMaxEntries = 6;
constexpr u32 kGuideSprites = 18;
constexpr u32 kGuideMaxCaps = 4;
constexpr i32 kGuideEntryGap = 10;
constexpr HRESULT kHrGuideFull = static_cast<HRESULT>(0x80070103u);
constexpr HRESULT kHrGuideNotLoaded = static_cast<HRESULT>(0x8000000Au);

namespace guidealign {
constexpr u32 Left = 0, Right = 1, Centre = 2;
}

struct GuideEntry {
  u32 maskLow = 0, maskHigh = 0;  // command bits of the key assignment
  i32 labelOffsetX = 0, labelOffsetY = 0, labelAdvance = 0;
  i32 labelSrcX = 0, labelSrcY = 0, labelWidth = 0, labelHeight = 0;
  CTexture* picture = nullptr;  // the label's picture (the caller's), or null
};

class CUserControlGuide : public CDebugHierarchy {
 public:
  CUserControlGuide() = default;
  ~CUserControlGuide() override;
  CUserControlGuide(const CUserControlGuide&) = delete;
  CUserControlGuide& operator=(const CUserControlGuide&) = delete;

  // A picture that cannot be read ("gd.arc (ControlGuide.png)" cut,
  // overwritten or empty) fails naming it; the device's failure names none.
  Result Load();
  void Release();
  HRESULT SetPosition(i32 x, i32 y);
  HRESULT SetAlpha(u32 alpha);
  HRESULT SetAlign(u32 align);
  // A null-terminated list of entries; with a picture every entry takes it.
  HRESULT SetEntries(const GuideEntry* const* list, CTexture* picture);
  HRESULT SetEntryArray(const GuideEntry* entries, u32 count, CTexture* picture);
  HRESULT AddEntry(const GuideEntry* entry);
  void Clear();
  HRESULT Draw(const Rect* viewport);
  HRESULT DrawKeyCap(u32 position, i32 x, i32 y);
  CVTexture* GetTexture() const { return video_; }
  CSTexture* GetSystemTexture() { return &system_; }

  // Fills the sprite batch from the entries. Our batch empties itself when
  // drawn, so Draw refills it whenever it is empty too.
  void Rebuild();

  u32 EntryCount() const { return count_; }
  const GuideEntry& Entry(u32 i) const { return entries_[i]; }
  i32 PastedHeight() const { return pasted_; }
  const CGsSprite& Sprites() const { return sprite_; }

 private:
  // The caps of an entry in command-bit order, at most four; empty records count.
  u32 EntryCaps(const GuideEntry& e, const KeyCapRecord** caps) const;

  CGsSprite sprite_;
  i32 x_ = 0, y_ = 0;
  u16 alpha_ = 255;
  u32 align_ = guidealign::Left;
  GuideEntry entries_[kGuideMaxEntries];
  u32 count_ = 0;
  i32 pasted_ = 0;
  bool rebuild_ = true;
  CSTexture system_;
  CVTexture* video_ = nullptr;
};

// The program's guide: built with the globals, never loaded by the game.
extern CUserControlGuide g_UserControlGuide;
