#pragma once
// What the extras screens share: the common pictures ("ApxCommon.wag": the
// button parts and the background), the common buttons (back, switch and
// the page row) that every screen hangs under its own full-screen root item,
// the cursor pulse, and the record the screens report to the extras task
// with task message 16.
#include <functional>

#include "Common/AnimationControl/CircularBlinkMotion.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/appendixpart/util/SZTexture.h"

namespace AppendixPart {

// Which screen the extras task opens (and what a screen asks for when done).
namespace mode {
constexpr i32 CgGallery = 0, SceneReplay = 1, Leave = 3, NamedReplay = 4, Default = -1;
}
// Task message 16 from a screen to the extras task: {sender, type, parameter}.
namespace apxnotice {
constexpr i32 Done = 0;       // the parameter is the next mode
constexpr i32 Changing = 1;   // the screen is about to change what it shows
constexpr i32 MayAppear = 2;  // nonzero answer: the cross-fade still runs, wait
}  // namespace apxnotice
struct AppendixNotice {
  CTaskInfo* sender = nullptr;
  i32 type = 0;
  i32 parameter = 0;
};
// Sends the notice to the screen's parent and answers the parent's answer.
int NotifyAppendix(CTaskInfo* screen, i32 type, i32 parameter = 0);

// System sounds the screens ask for.
namespace se {
constexpr u32 Cursor = 0, Decide = 1, Cancel = 2, Close = 4;
}
// Input actions the screens read.
namespace input {
constexpr u32 LeftClick = 0x1, RightClick = 0x2, Decide = 0x80, Cancel = 0x100, Previous = 0x400, Next = 0x800,
              FastForward = 0x1000;
}

// The pulse of the focused thumbnail or scene.
class CApxCursorMotion : public CCircularBlinkMotion {
 public:
  ~CApxCursorMotion() override = default;
};

class CAppendixCommonRes {
 public:
  CAppendixCommonRes() = default;
  virtual ~CAppendixCommonRes() = default;
  CAppendixCommonRes(const CAppendixCommonRes&) = delete;
  CAppendixCommonRes& operator=(const CAppendixCommonRes&) = delete;

  // Images 0 and 1 of "ApxCommon.wag"; the first failure is returned.
  // The extras' common pictures; one that cannot be read fails naming its entry.
  Result Load();
  // Gives both pictures back while no screen of the extras shows (a scene
  // of the replay plays); Load takes them again.
  void Release();
  HRESULT DrawBackground();

  CSZTexture parts;       // image 0: buttons, page row, digits, title plates
  CSZTexture background;  // image 1
  bool mouseMode = false;  // the last input on an extras screen came from the mouse
};

// The full-screen root item of an extras screen (id 1200, disabled, in the
// control's current focus group).
HRESULT CreateAppendixRootItem(GsUIF::CControl* control, GsUIF::CItem** out, GsUIF::ItemProc proc, void* owner);

// The notice of a child button from a root item's event (kind 9), or null.
const GsUIF::ItemNotice* ButtonNotice(u32 kind, void* event, GsUIF::CItem* root);

// What a child button's notice means to an extras screen.
enum class ButtonStep { None, Released, Pressed, Focused, Unfocused, Decided };
// The step of a notice's code. A focus (by pointer or key) or a decision (a
// click or the decide key) also sets the extras' mouse mode, on only for a
// click, and restarts the cursor pulse at half its period.
ButtonStep TakeButtonStep(u32 code, CAppendixCommonRes* pictures, CCircularBlinkMotion* cursor);

// The next mode a common button's command asks the extras task for, or
// mode::Default when the command switches nothing (the page commands).
i32 ModeOfCommand(i32 command);

// One frame of a screen's opening: nothing while the extras' cross-fade
// runs; then the screen is shown and its black cover lifted by one of
// `frameCount` frames. True once the cover is gone.
bool StepOpeningFade(CTaskInfo* screen, u32 frameCount, float* frames, i32* overlay);

// Tells the extras task that the screen is about to change what it shows,
// unless fast-forward is held (then the change comes without a cross-fade).
void AnnounceChange(CTaskInfo* screen);

// The neighbour ids (up, down, left, right) of cell i of a grid of buttons
// with ids first + i, filled row by row: the grid moves, where a move up
// that wraps goes to `upWrap` and one down that wraps to `downWrap`.
struct GridNav {
  u32 count, cols, rows;
  u16 first, upWrap, downWrap;
};
void GridNeighbours(const GridNav& grid, u32 i, u32 out[4]);
// A "Button" under `parent` with the record as its owner word and the grid's
// neighbour words; the control's failure is traced and returned.
HRESULT CreateGridButton(GsUIF::CItem** out, GsUIF::CItem* parent, const GridNav& grid, u32 i, const Rect& r,
                         u32 flags, const void* record);

class CAppendixCommonItems;

// Gives the keyboard focus back after a change, unless the mouse leads: to
// the remembered item (`focus` may be null) or else to `fallback`. An id of
// the screen's cells [first, first + places) takes cell id - first, clamped
// to the last of `count` cells (`cell` answers the cell's item); an id of a
// common button takes that button. False for any other id, which the screen
// places itself.
bool RestoreExtrasFocus(const CAppendixCommonRes* pictures, GsUIF::CItemFocus* focus, u16 fallback,
                        CAppendixCommonItems& common, u16 first, u32 places, u32 count,
                        const std::function<GsUIF::CItem*(u32)>& cell);

class CAppendixCommonItems {
 public:
  // Item ids of the buttons.
  static constexpr u16 kBackId = 0, kSwitchId = 1, kPreviousId = 2, kNextId = 3, kFirstPageId = 4;
  static constexpr u32 kMaxPages = 5;
  // Commands left for the owning screen.
  enum Command : i32 {
    None = -1, Leave = 0, ToGallery = 1, ToReplay = 2, PreviousPage = 4, NextPage = 5, FirstPage = 6
  };
  enum Look : u32 { Normal = 0, Highlighted = 1, Pressed = 2 };

  struct Button {
    GsUIF::CItem* item = nullptr;
    u32 look = Normal;
    const SpriteGlyph* parts = nullptr;  // one part per look
  };

  CAppendixCommonItems();
  virtual ~CAppendixCommonItems();
  CAppendixCommonItems(const CAppendixCommonItems&) = delete;
  CAppendixCommonItems& operator=(const CAppendixCommonItems&) = delete;

  // kind 0 on the CG gallery, 1 on the scene replay.
  HRESULT Init(CAppendixCommonRes* pictures, u32 kind, GsUIF::CControl* control, GsUIF::CItem* parent);
  HRESULT CreateItems();
  HRESULT SetPageCount(u32 count);
  HRESULT CreatePageButtons(u32 count, i32 x0, i32 y0);
  HRESULT SetCurrentPage(u32 page);
  u32 GetTargetPage(u32 current, i32 command) const;
  void FocusItem(u32 id);
  void SetNavigation(u32 a, u32 b);
  // Kind 9 of a common button: sets *result to 0 and answers true.
  bool HandleItemEvent(GsUIF::CItem* item, u32 kind, void* event, void* spare, i32* result);
  void Advance(u32 ms);
  HRESULT Draw();
  void DeleteItems();
  void DeletePageButtons();
  void Reset();

  // The last command, cleared as it is read.
  i32 TakeCommand() {
    const i32 c = command_;
    command_ = None;
    return c;
  }

  // ---- read by the tests ----
  u32 Kind() const { return kind_; }
  u32 PageCount() const { return pageCount_; }
  u32 CurrentPage() const { return currentPage_; }
  i32 SwitchTarget() const { return switchTarget_; }
  const Button& BackButton() const { return back_; }
  const Button& SwitchButton() const { return switch_; }
  const Button& PageButton(u32 i) const { return pages_[i]; }
  Point Row() const { return {rowX_, rowY_}; }

 private:
  HRESULT MakeButton(Button* b, u16 id, i32 x, i32 y, i32 w, i32 h, u32 flags, u32 left, u32 right);
  void DestroyButton(Button* b);
  HRESULT DrawButton(const Button& b, const SpriteGlyph* overlay);

  Button back_, switch_, previous_, next_;
  Button pages_[kMaxPages];
  i32 switchTarget_ = 0;
  u32 kind_ = 3;
  CAppendixCommonRes* pictures_ = nullptr;
  GsUIF::CControl* control_ = nullptr;
  GsUIF::CItem* parent_ = nullptr;
  i32 command_ = None;
  i32 rowX_ = 0, rowY_ = 0;
  u32 pageCount_ = 0;
  u32 currentPage_ = 0;
  CGsSprite digits_;
  CCircularBlinkMotion highlight_;
};

}  // namespace AppendixPart
