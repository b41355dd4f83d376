/*
 * Runs the popup menu task against a software graphics device, with simulated mouse, keyboard and
 * pad input. The fixture paints a menu picture and a label sheet, packs the picture into an
 * archive, builds a three-level menu and hangs the popup under a parent task. Input goes through
 * the driver, whose frames run the task controller; what the menu reports reaches ParentMessage
 * and collects in Seen(), where the tests read it. Items are addressed by identifiers counting
 * down from 0xFFFF, and the looks are compared with golden pictures.
 */
#include <gtest/gtest.h>

#include "lwfixture/lib/ArcWriter.h"
#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/Menu/MenuWork.h"
#include "Common/SoundControl/PendingSystemSeGuard.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/UserInterface/UiDriver.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/gfx/Image.h"
#include "platform/posix/Thread.h"
#include "lwfixture/lib/wag/TestPictures.h"

namespace {

using namespace GsMenu;
namespace g = plat::gfx;
namespace vk = plat::vk;
using uitest::PadInput;

// The menu picture: entry backgrounds (disabled, normal, highlighted,
// pressed) down the left, the separator below them, and the boxes, arrows
// and check marks of the four states to the right.
u32 MenuPixel(u32 x, u32 y) {
  const bool border = x == 0 || x == 143 || y % 22 == 0 || y % 22 == 21;
  if (x < 144 && y < 88) {
    const u32 fill[4] = {0xFF9A9A9A, 0xFFECECF4, 0xFF5A86E0, 0xFF2A4AA8};
    return border ? 0xFF303048 : fill[y / 22];
  }
  if (x < 144 && y < 100) return (y == 94 || y == 95) && x > 6 && x < 138 ? 0xFF606070 : 0x00000000;
  // The boxes start at row 0, the arrows at row 2 and the marks at row 1, but all repeat every 13
  // rows. An arrow is 9 rows high, so its second copy covers rows 15 to 23, which still divide to
  // state 1; no arrow is split between two states.
  const u32 state = y / 13;
  if (x >= 144 && x < 156 && y < 52) {
    const u32 bx = x - 144, by = y % 13;
    const bool edge = bx == 0 || bx == 11 || by == 0 || by == 12;
    return edge ? 0xFF202020 : (0xFFFFFFFF - state * 0x00202000);
  }
  if (x >= 159 && x < 166 && y >= 2 && y < 54) {
    const u32 ax = x - 159, ay = (y - 2) % 13;
    // Rows 0 to 8 are 1, 2, 3, 4, 5, 4, 3, 2 and 1 pixels wide, a triangle pointing right. The
    // state only raises the red channel, from 0x10 to 0xA0 at state 3.
    return ay < 9 && ax <= (ay < 5 ? ay : 8 - ay) ? 0xFF102060 + state * 0x00300000 : 0;
  }
  if (x >= 169 && x < 180 && y >= 1 && y < 53) {
    const u32 cx = x - 169, cy = (y - 1) % 13;
    return cy < 11 && (cx == cy || cx + cy == 10) ? 0xFFC02020 : 0;
  }
  return 0;
}

// Labels: one row of 16 pixels per command, a normal look on the left and a
// highlighted one at x 100.
u32 LabelPixel(u32 x, u32 y) {
  const u32 row = y / 16, in = y % 16, cx = x % 100;
  // The bar grows by 3 pixels per row and the gaps below shift with the row, so a label drawn from
  // the wrong row shows up in a golden picture. In row 1 the bar ends at 63 and the pixels 10 to
  // 14 are left out.
  if (x >= 200 || in < 4 || in > 11 || cx < 4 || cx > 60 + row * 3) return 0;
  if (((cx / 5) + row) % 3 == 0) return 0;
  return x < 100 ? 0xFF202030 + row * 0x00100000 : 0xFFFFFFFF;
}

struct Results {
  std::vector<PopupMenuResult> seen;
  int dismissAnswer = 0;
};
// The message procedure is a plain function without access to the fixture, so its results live in
// a static, which SetUp empties before each test.
Results& Seen() {
  static Results r;
  return r;
}

// Kind 1 asks whether the menu may be dismissed, and a nonzero answer keeps it open. Kind 0
// reports that it has closed. The result is copied because the message carries only a pointer to
// it.
int ParentMessage(CTaskInfo*, u32 message, uintptr_t parameter) {
  if (message != TASK_MSG_CHILD_RESULT) return 0;
  const auto* r = reinterpret_cast<const PopupMenuResult*>(parameter);
  Seen().seen.push_back(*r);
  return r->kind == 1 ? Seen().dismissAnswer : 0;
}

class PopupMenu : public ::testing::Test {
 protected:
  // The order matters: the textures need the device, the archive must exist under the data root
  // before the images are loaded, and the labels must be made before BuildMenu, because Entry
  // stores their pointer in each entry.
  void SetUp() override {
    plat::SetMainThreadId(plat::CurrentThreadId());
    ResetFatalErrorState();
    Seen() = Results{};
    system = g::CreateSoftSystem({});
    g::PresentParams p = dgtest::ShellParams();
    ASSERT_EQ(TheGraphics().CreateDevice(system.Get(), 0, g::DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                         g::fmt::X8R8G8B8, g::fmt::X8R8G8B8, 1280, 720, g::fmt::A8R8G8B8, 1, true, 0,
                                         false),
              hr::Ok);
    ASSERT_TRUE(control.Initialize());
    ASSERT_TRUE(controller.Initialize(&driver.Bridge(), &graphics));
    SetTaskController(&controller);
    controller.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    driver.SetFrameRunner([this] { controller.RunFrame(); });
    parent = CreateTask(&parentCell, u"parent");
    parent->SetMainProc(&TaskProcContinue, nullptr);
    parent->SetMessageProc(&ParentMessage);
    TaskAttach(nullptr, parent);

    std::vector<u8> rgba(256 * 256 * 4);
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) {
        const u32 c = MenuPixel(x, y);
        // The pixel is ARGB in one word while the PNG writer gets bytes in R, G, B, A order:
        // 0xFF5A86E0 becomes 5A 86 E0 FF.
        u8* px = &rgba[(y * 256 + x) * 4];
        px[0] = c >> 16 & 0xFF, px[1] = c >> 8 & 0xFF, px[2] = c & 0xFF, px[3] = c >> 24;
      }
    // Kept in the fixture so that a test can write the intact archive again after damaging it.
    menuBase = lwfix::EncodePng8(256, 256, 6, rgba.data());
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir / u"wnd.arc", {{u"MenuBase.png", menuBase, 0}}));
    SetDataRoot(dir.Path().c_str());
    ASSERT_EQ(LoadPopupMenuImages(), hr::Ok);
    labels = MakeLabels();
    BuildMenu();
  }
  // Tasks go first, while the control and textures they use still exist; the textures go before
  // the device. The label check covers a SetUp that stopped before making them.
  void TearDown() override {
    controller.ReleaseAll();
    SetTaskController(nullptr);
    control.Release();
    ReleasePopupMenuImages();
    if (labels) TheGraphics().ReleaseVideoTexture(labels);
    TheGraphics().Destroy();
    SetDataRoot(nullptr);
    ResetFatalErrorState();
  }
  CVTexture* MakeLabels() {
    if (Failed(CTexture::CreateSystemTexture(&labelSource, &TheGraphics(), 256, g::fmt::A8R8G8B8))) return nullptr;
    void* bits = nullptr;
    i32 pitch = 0;
    labelSource.LockRect(0, nullptr, 0, &bits, &pitch);
    // The pitch is counted in bytes and may exceed the row's width, so rows are stepped on a byte
    // pointer and only then indexed as pixels.
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) reinterpret_cast<u32*>(static_cast<u8*>(bits) + y * pitch)[x] = LabelPixel(x, y);
    labelSource.UnlockRect(0);
    CVTexture* t = nullptr;
    TheGraphics().CreateVideoTextureFor(&t, &labelSource, 1, false, u"labels", true);
    return t;
  }
  // The label row is the command modulo 16, so command 20 shares row 4, at y 64, with command 4.
  // States 1 and 2 take the highlighted half of the sheet, states 0 and 3 the normal one.
  // Separators return early, without a label.
  MenuItem Entry(u32 command, u32 flags = 0) {
    MenuItem e;
    e.command = command;
    e.flags = flags;
    if (flags & kMenuSeparator) return e;
    const i32 row = static_cast<i32>(command % 16) * 16;
    e.labelTexture = labels;
    e.labelPos[0] = {0, row}, e.labelPos[1] = {100, row}, e.labelPos[2] = {100, row}, e.labelPos[3] = {0, row};
    e.labelWidth = 100, e.labelHeight = 16;
    e.labelX = 18, e.labelY = 3;
    return e;
  }
  // Save, Load (disabled), a separator, Options (Sound checked, Voice, Text
  // with Fast and Slow) and Quit.
  void BuildMenu() {
    const MenuItem top[] = {Entry(1), Entry(2, kMenuDisabled), Entry(0, kMenuSeparator), Entry(3), Entry(4)};
    // An index past the end appends, so 99 keeps the entries in the order of the array.
    for (const MenuItem& e : top) menu.InsertItem(99, &e);
    CMenu* options = nullptr;
    // Index 3 is Options because the separator takes index 2. The call creates the empty sub-menu;
    // the menu owns it and the pointer is only borrowed.
    menu.GetSubMenu(3, &options);
    const MenuItem sub[] = {Entry(10, kMenuCheckable | kMenuChecked), Entry(11, kMenuCheckable), Entry(12)};
    for (const MenuItem& e : sub) options->InsertItem(99, &e);
    CMenu* text = nullptr;
    options->GetSubMenu(2, &text);
    const MenuItem speeds[] = {Entry(20), Entry(21)};
    for (const MenuItem& e : speeds) text->InsertItem(99, &e);
  }
  // The whole result is kept in opened, since the returned code drops the fault that names a
  // broken file. On failure work is left as it was, so Item must not be used then.
  HRESULT Open(i32 x, i32 y, bool focusFirst, bool rightButton = false) {
    PopupMenuParams p;
    p.x = x, p.y = y;
    p.control = &control;
    p.rootId = 900;
    p.movePriority = 5, p.drawPriority = 5;
    p.focusFirst = focusFirst;
    p.rightButton = rightButton;
    p.menu = &menu;
    const Result r = ShowPopupMenu(&menuCell, parent, &p);
    if (Succeeded(r)) work = dynamic_cast<CTWork_PopupMenu*>(menuCell->Work());
    opened = r;
    return r.Code();
  }
  Result opened;  // what the last Open answered
  std::vector<u8> menuBase;
  GsUIF::CItem* Item(u16 id) { return work->RootItem()->FindChild(id); }
  u32 Focused() {
    GsUIF::CItem* f = control.GetFocusedItem();
    return f ? f->GetId() : 0;
  }
  // Keeps only the closing reports. The value is the chosen command, or 0 when the menu was closed
  // without a choice.
  std::vector<u32> Closed() {
    std::vector<u32> out;
    for (const PopupMenuResult& r : Seen().seen)
      if (r.kind == 0) out.push_back(r.value);
    return out;
  }
  // Clears to a fixed colour and draws the menu's task alone, so nothing else of the scene gets
  // into the comparison.
  g::Image Shot() {
    g::Device* d = TheGraphics().GetDevice();
    d->Clear(0, nullptr, g::clearflag::Target, 0xFF283848u, 1, 0);
    EXPECT_EQ(menuCell->RunDraw(), TASK_CONTINUE);
    return g::ReadBackBuffer(d);
  }

  sndtest::PendingSystemSeGuard pendingSe;  // the menu asks for its sounds
  g::Ref<g::System> system;
  lwfix::TempDir dir;
  GsUIF::CControl control;
  uitest::UiDriver driver{&control};
  lwtest::RecordingGraphics graphics;
  CTaskController controller;
  CTaskInfo* parentCell = nullptr;
  CTaskInfo* parent = nullptr;
  CTaskInfo* menuCell = nullptr;
  CTWork_PopupMenu* work = nullptr;
  CSTexture labelSource;
  CVTexture* labels = nullptr;
  CMenu menu;
};

TEST_F(PopupMenu, ColumnsAreBuiltWithTheirIdentifiersAndPlaces) {
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  EXPECT_EQ(control.GetLockCount(false), 1);
  // Top column: bars 0xFFFF and 0xFFF9 around the five entries.
  EXPECT_EQ(Item(0xFFFF)->ScreenRect(), (Rect{201, 102, 345, 114}));
  // Entries are 22 high but advance by 20, overlapping by their frames; the separator advances by
  // 10. The tops are thus 112, 132, 152, 162 and 182, with the lower bar at 202.
  EXPECT_EQ(Item(0xFFFE)->ScreenRect(), (Rect{201, 112, 345, 134}));
  EXPECT_EQ(Item(0xFFFC)->ScreenRect(), (Rect{201, 152, 345, 164}));
  EXPECT_EQ(Item(0xFFF9)->ScreenRect().top, 202);
  EXPECT_EQ(std::u16string(Item(0xFFFE)->GetClassName()), u"Button");
  EXPECT_EQ(std::u16string(Item(0xFFFC)->GetClassName()), u"Item");
  EXPECT_NE(Item(0xFFFE)->GetFlags() & GsUIF::ItemGroupStop, 0u);
  // Options' column right of it (0xFFF8..0xFFF4), Text's beyond (0xFFF3..0xFFF0), closed.
  EXPECT_EQ(Item(0xFFF7)->ScreenRect(), (Rect{346, 162, 490, 184}));
  EXPECT_EQ(Item(0xFFF2)->ScreenRect(), (Rect{491, 202, 635, 224}));
  EXPECT_TRUE(Item(0xFFF7)->IsDisabled());
  EXPECT_FALSE(Item(0xFFFE)->IsDisabled());
  // The columns have 7, 5 and 4 items: their entries plus two bars each. Closed columns are built
  // too, just disabled.
  EXPECT_EQ(work->RootItem()->ChildCount(), 16u);
  EXPECT_EQ(PendingSystemSe(), 3);
}

TEST_F(PopupMenu, OpensLeftOfThePointWhenTheRightSideIsFull) {
  ASSERT_EQ(Open(1200, 100, true), hr::Ok);
  // To the right, 1201 + 144 = 1345 would pass the screen's width of 1280, so the column ends at
  // the point: 1200 - 144 = 1056.
  EXPECT_EQ(Item(0xFFFE)->ScreenRect().left, 1056);
  EXPECT_EQ(Item(0xFFF7)->ScreenRect().left, 1056 - 144);  // its sub-column opens left of it too
  driver.Frame();
  std::string report;
  // From Save over Load to Options, into its column, down twice to Text, then into the last
  // column, so that all three are open in the picture.
  driver.Key(vk::kDown), driver.Key(vk::kDown), driver.Key(vk::kRight), driver.Key(vk::kDown), driver.Key(vk::kDown);
  driver.Key(vk::kRight);
  EXPECT_EQ(Focused(), 0xFFF2);
  EXPECT_TRUE(g::MatchesGolden(Shot(), "ui/popupmenu_left.png", &report)) << report;
}

TEST_F(PopupMenu, KeysNavigateIntoSubMenusAndChoose) {
  ASSERT_EQ(Open(200, 100, true), hr::Ok);
  EXPECT_EQ(Focused(), 0xFFFE);
  // Despite the name this does not mean that the menu has ended: it is true here because one of
  // its items has the focus, and false for a menu opened without focus.
  EXPECT_TRUE(IsPopupMenuDone(menuCell));
  driver.Key(vk::kDown);  // Load: disabled in the menu, yet it takes the cursor
  EXPECT_EQ(Focused(), 0xFFFD);
  driver.Key(vk::kReturn);  // and chooses nothing
  EXPECT_TRUE(Closed().empty());
  driver.Key(vk::kDown);  // over the separator to Options: its column opens
  EXPECT_EQ(Focused(), 0xFFFB);
  EXPECT_FALSE(Item(0xFFF7)->IsDisabled());
  driver.Key(vk::kLeft);  // left in the top column stays put
  EXPECT_EQ(Focused(), 0xFFFB);
  driver.Key(vk::kRight);
  EXPECT_EQ(Focused(), 0xFFF7);
  driver.Key(vk::kLeft);  // back to the owning entry
  EXPECT_EQ(Focused(), 0xFFFB);
  driver.Key(vk::kRight), driver.Key(vk::kUp);  // wraps to Text, whose column opens
  EXPECT_EQ(Focused(), 0xFFF5);
  EXPECT_FALSE(Item(0xFFF2)->IsDisabled());
  driver.Key(vk::kRight), driver.Key(vk::kDown);
  EXPECT_EQ(Focused(), 0xFFF1);
  driver.Key(vk::kReturn);
  EXPECT_EQ(Closed(), (std::vector<u32>{21}));
  driver.Frame();  // the ended task is released at the end of the frame that ended it
  EXPECT_EQ(menuCell, nullptr);
  EXPECT_EQ(control.GetLockCount(false), 0);
  EXPECT_EQ(control.GetRootItem()->ChildCount(), 0u);
}

TEST_F(PopupMenu, PadNavigatesAndCancels) {
  ASSERT_EQ(Open(200, 100, true), hr::Ok);
  driver.Pad(PadInput::Up);  // wraps to Quit
  EXPECT_EQ(Focused(), 0xFFFA);
  driver.Pad(PadInput::Up);
  driver.Pad(PadInput::Right);
  EXPECT_EQ(Focused(), 0xFFF7);
  driver.Pad(PadInput::Cancel);
  EXPECT_EQ(Closed(), (std::vector<u32>{0}));
  EXPECT_EQ(Seen().seen.size(), 1u);  // the cancel is reported once, not again as a dismissal
}

TEST_F(PopupMenu, PressDragAndReleaseChoosesTheEntryUnderThePointer) {
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  driver.MoveTo(250, 120);
  driver.Press(vk::kLButton);
  // The entry is read only if the item has an owner; otherwise 9 stands in, which makes the
  // comparison fail instead of crashing. State 2 is pressed.
  EXPECT_EQ(Item(0xFFFE)->Layout().owner10 ? CTWork_PopupMenu::EntryOf(Item(0xFFFE))->displayState : 9, 2u);
  // The press was on Save, but y 190 lies in Quit (182 to 204): the entry under the release
  // counts, not the one pressed.
  driver.Move(250, 190);
  driver.Release(vk::kLButton);
  EXPECT_EQ(Closed(), (std::vector<u32>{4}));
}

TEST_F(PopupMenu, ClickOnADisabledEntryChoosesNothingAndAClickElsewhereDismisses) {
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  // The parent keeps the menu open when asked ...
  Seen().dismissAnswer = 1;
  // Value 1 marks a request made by the left button; the right button's carries 2. Both clicks
  // here send one request each, and the parent's answer keeps the menu alive for the next.
  driver.Click(250, 140);  // Load: hovered and pressed, but no choice; the release only asks
  EXPECT_EQ(CTWork_PopupMenu::EntryOf(Item(0xFFFD))->displayState, 1u);
  driver.Click(700, 500);
  ASSERT_EQ(Seen().seen.size(), 2u);
  for (const PopupMenuResult& r : Seen().seen) {
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.value, 1u);
  }
  // ... or lets it close.
  Seen().dismissAnswer = 0;
  driver.Click(700, 500);
  EXPECT_EQ(Closed(), (std::vector<u32>{0}));
}

TEST_F(PopupMenu, RightClickDismissesUnlessItOpenedTheMenu) {
  // The button goes down before the menu exists, as when a right click opens it.
  driver.Press(vk::kRButton);
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  driver.Frame();  // the menu's first frame: still held
  driver.Release(vk::kRButton);  // the release of the opening click only arms it
  EXPECT_TRUE(Seen().seen.empty());
  driver.Click(800, 600, vk::kRButton);
  ASSERT_EQ(Seen().seen.size(), 2u);
  EXPECT_EQ(Seen().seen[0].kind, 1u);
  EXPECT_EQ(Seen().seen[0].value, 2u);
  EXPECT_EQ(Closed(), (std::vector<u32>{0}));
}

// Stands in for the quit question: a modal task that does nothing and stays until the test ends
// it.
HRESULT OpenQuestion(CTaskInfo** modalCell, u32* answer) {
  CTaskInfo* modal = CreateTask(modalCell, u"Quit");
  modal->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, modal);
  *answer = 0;
  return hr::Ok;
}

TEST_F(PopupMenu, DoesNothingWhileTheQuitQuestionRuns) {
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  controller.SetQuitHook(&OpenQuestion);
  controller.RequestQuit();
  driver.Frame();
  ASSERT_TRUE(TaskIsModalActive());
  driver.Key(vk::kEscape);
  driver.Click(700, 500);
  EXPECT_TRUE(Seen().seen.empty());
  // Once the modal task has ended and a frame has passed, the same key that was ignored before
  // closes the menu.
  TaskEnd(controller.ModalTask());
  driver.Frame();
  driver.Key(vk::kEscape);
  EXPECT_EQ(Closed(), (std::vector<u32>{0}));
}

TEST_F(PopupMenu, EntryPointsOnOtherTasks) {
  lwtest::TraceCapture trace;
  EXPECT_FALSE(IsPopupMenuTask(nullptr));
  EXPECT_FALSE(IsPopupMenuTask(parent));
  EXPECT_FALSE(IsPopupMenuDone(parent));
  ClosePopupMenu(nullptr);
  ClosePopupMenu(parent);
  EXPECT_TRUE(trace.Has(u"error"));
  PopupMenuParams bad;
  EXPECT_EQ(ShowPopupMenu(&menuCell, parent, &bad), hr::InvalidArg);
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  EXPECT_TRUE(IsPopupMenuTask(menuCell));
  EXPECT_FALSE(IsPopupMenuDone(menuCell));  // nothing of it has the focus yet
  ClosePopupMenu(menuCell);
  EXPECT_EQ(Closed(), (std::vector<u32>{0}));
}

// The shared picture is read as the first menu opens, not before; an entry
// that cannot be read fails that opening with the entry named and opens
// nothing, and the next opening reads it again.
TEST_F(PopupMenu, TheSharedPictureIsReadByTheFirstMenuAndABrokenOneFailsItNamingTheEntry) {
  // SetUp has already loaded the picture; without this release the openings below would use that
  // copy and never read the damaged archive.
  ReleasePopupMenuImages();
  const std::u16string archive = dir / u"wnd.arc";
  const struct {
    lwfix::ArcEntryBreak form;
    DataFaultKind kind;
  } cases[] = {{lwfix::ArcEntryBreak::Cut, DataFaultKind::Broken},
               {lwfix::ArcEntryBreak::Zeroed, DataFaultKind::Broken},
               {lwfix::ArcEntryBreak::Empty, DataFaultKind::Empty}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    // Written afresh each round, so that every kind of damage is applied to an intact archive.
    ASSERT_TRUE(lwfix::WriteSingleArchive(archive, {{u"MenuBase.png", menuBase, 0}}));
    std::string error;
    ASSERT_TRUE(lwfix::BreakArchiveEntry(archive, u"MenuBase.png", c.form, &error)) << error;
    EXPECT_TRUE(Failed(Open(200, 100, false)));
    ASSERT_NE(opened.Fault(), nullptr);
    EXPECT_EQ(opened.Fault()->file, archive + u" (MenuBase.png)");
    EXPECT_EQ(opened.Fault()->kind, c.kind);
    EXPECT_EQ(PopupMenuTexture(), nullptr);
    EXPECT_FALSE(menuCell && IsTaskActive(menuCell));
  }
  ASSERT_TRUE(lwfix::WriteSingleArchive(archive, {{u"MenuBase.png", menuBase, 0}}));
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  EXPECT_NE(PopupMenuTexture(), nullptr);
}

TEST_F(PopupMenu, MenusInTheirStates) {
  ASSERT_EQ(Open(200, 100, false), hr::Ok);
  driver.Move(250, 120);  // Save highlighted
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Shot(), "ui/popupmenu_hover.png", &report)) << report;
  // Hovering is enough to open a column: y 170 is in Options (162 to 184), and y 210 is in both
  // Text and Fast (202 to 224), one column apart.
  driver.Move(250, 170);   // Options: its column opens
  driver.Move(400, 210);   // Text: its column opens
  driver.MoveTo(520, 210);
  driver.Press(vk::kLButton);  // Fast pressed
  EXPECT_TRUE(g::MatchesGolden(Shot(), "ui/popupmenu_cascade.png", &report)) << report;
  driver.Move(250, 120);  // back on Save, the click still held: the deeper columns close
  EXPECT_TRUE(Item(0xFFF7)->IsDisabled());
  driver.Move(250, 140);  // the disabled Load takes the cursor
  EXPECT_TRUE(g::MatchesGolden(Shot(), "ui/popupmenu_disabled.png", &report)) << report;
}

}  // namespace
