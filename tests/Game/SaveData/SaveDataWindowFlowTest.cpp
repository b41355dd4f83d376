// What the save window does to the files: saves into slots with the title
// and the entered comment, questions and refusals that keep the earlier
// save, a folder in the slot's place, a full disk, deletion, broken and
// empty slots, the caller's filter, and jobs left behind by page changes.
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "Common/SaveControl/FileSizeLimit.h"
#include "Common/SaveControl/SystemFile.h"
#include "SaveWindowFixture.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace savewintest {
namespace {

using namespace savewin;

constexpr int kComment = 163, kCommentEdit = 1025, kCommentTick = 1188;

class SaveWindowFiles : public SaveWindowTest {
 public:
  LocalSaveHeader HeaderOf(u32 index) {
    CRWFile f;
    LocalSaveHeader h;
    EXPECT_EQ(OpenLocalSaveFile(&f, index), hr::Ok);
    EXPECT_EQ(ReadLocalSaveHeader(&f, &h, false, nullptr, nullptr), hr::Ok);
    return h;
  }
  // Save mode on page 3, then its slot 7 counted from 0 (item 8, file 38) chosen.
  void ChooseSlot38(u32 mode = ModeSave) {
    Open(mode);
    ClickItem(kFirstTabItem + 3);
    ASSERT_TRUE(Idle());
    ClickItem(8);
  }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> out;
    for (const auto& b : host_.Boxes()) out.push_back(b.text);
    return out;
  }
  std::vector<std::vector<u8>> WorkFiles() const {
    std::vector<std::vector<u8>> out;
    for (u32 i = 122; i <= 125; ++i) out.push_back(FileBytes(i));
    return out;
  }
};

TEST_F(SaveWindowFiles, ASaveWritesTheSlotWithTitleAndComment) {
  g_SystemInf.SetSaveCommentEnabled(true);
  host_.Type(kCommentEdit, u"灯の下で", kComment).Click(plat::ui::answer::Ok, kComment);
  ASSERT_TRUE(plat::DeleteFile(LocalSavePath(0)) || !plat::FileExists(LocalSavePath(0)));
  SetTitle(u"第三章　港");
  sounds_.clear();
  ChooseSlot38();
  ASSERT_TRUE(Idle());
  ASSERT_EQ(VerifyLocalSaveIndex(38), hr::Ok);
  const LocalSaveHeader h = HeaderOf(38);
  EXPECT_EQ(std::u16string(h.title), u"第三章　港");
  EXPECT_EQ(std::u16string(h.comment), u"灯の下で");
  EXPECT_EQ(h.flagBits & 1, 0);
  ASSERT_EQ(host_.Dialogs().size(), 1u);
  EXPECT_EQ(host_.Dialogs()[0].resourceId, kComment);
  EXPECT_EQ(host_.Dialogs()[0].caption, u"No.08 - 第三章　港");
  // The slot shows the new save; the settings and the global save are written.
  EXPECT_EQ(Window()->Panel(7).NameText(), u"no.38\n第三章　港\n灯の下で");
  EXPECT_EQ(g_SystemInf.GetLastSaveSlot(), 38);
  EXPECT_EQ(g_SystemInf.GetSaveWindowCursorSlot(), 38);
  EXPECT_TRUE(plat::FileExists(LocalSavePath(0)));
  EXPECT_TRUE(plat::FileExists(saves_.Path() + u"/lanternwakeSys.bin"));
  EXPECT_NE(std::find(sounds_.begin(), sounds_.end(), 6), sounds_.end());
  EXPECT_EQ(Window()->Page(), 3u);
}

TEST_F(SaveWindowFiles, ClearSavesMarkTheHeader) {
  Open(ModeSave, ClearSave);
  ClickItem(2);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(HeaderOf(2).flagBits & 3, 3);
  EXPECT_EQ(Window()->Panel(1).Colour(), 0x00FFFFu);  // a clear save shows in its own colour
  EXPECT_EQ(GetLocalSaveHeader().flagBits & 1, 0);
}

TEST_F(SaveWindowFiles, CancelledOverwriteAndReadOnlySlotKeepTheBytes) {
  Save({38, u"港の灯", u"前の記録", 1, 1000, 0x808080});
  const std::vector<u8> earlier = FileBytes(38);
  ChooseSlot38();
  ASSERT_TRUE(RunUntil([this] { return Question() != nullptr; }));
  EXPECT_EQ(Window()->LastQuestion(), u"no.38 のデータに上書きします。よろしいですか？");
  Answer(false);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(FileBytes(38), earlier);
  EXPECT_EQ(Window()->HelpLine(), u"");  // the question took the focus
  // Marked read-only: the refusal, and the slot still shows the save.
  ASSERT_EQ(chmod(plat::Utf16ToUtf8(LocalSavePath(38)).c_str(), 0444), 0);
  ClickItem(8);
  DismissNotice();
  EXPECT_EQ(Window()->LastQuestion(), u"no.38 のデータは上書きが禁止されています。\nセーブすることはできません。");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(FileBytes(38), earlier);
  EXPECT_EQ(Window()->Panel(7).NameText(), u"no.38\n港の灯\n前の記録");
}

TEST_F(SaveWindowFiles, AFolderInTheSlotsPlaceIsReportedAndNothingWritten) {
  ASSERT_TRUE(plat::CreateDirectoryTree(LocalSavePath(38)));
  ChooseSlot38();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(BoxTexts(),
            std::vector<std::u16string>{
                u"no.38 のデータと同名のフォルダが存在している為、セーブファイルを作成できませんでした。\n"});
  EXPECT_TRUE(plat::GetFileAttributes(LocalSavePath(38)).isDirectory);
}

TEST_F(SaveWindowFiles, AFullDiskKeepsTheOldSlotAndTheWindow) {
  Save({38, u"港の灯", u"前の記録", 1, 1000, 0x808080});
  const std::vector<u8> earlier = FileBytes(38);
  g_SystemInf.SetConfirmEnabled(1, false);
  Open(ModeSave);
  ClickItem(kFirstTabItem + 3);
  ASSERT_TRUE(Idle());
  {
    // Writes beyond 2 KiB fail as on a full disk, while the save runs.
    FileSizeLimit limit(2048);
    ClickItem(8);
    ASSERT_TRUE(RunUntil([this] { return Window()->StateIndex() == 11; }));
  }
  ASSERT_TRUE(Idle());
  ASSERT_FALSE(host_.Boxes().empty());
  const std::u16string text = host_.Boxes().back().text;
  const u32 state = Window()->StateIndex(), page = Window()->Page();
  EXPECT_EQ(text, u"セーブファイルの書き込みに失敗しました。\n保存先ディスクの容量が足りません。\nfile=38\n");
  EXPECT_EQ(state, 11u);
  EXPECT_EQ(page, 3u);
  EXPECT_EQ(FileBytes(38), earlier);
  EXPECT_EQ(VerifyLocalSaveIndex(38), hr::Ok);
}

TEST_F(SaveWindowFiles, TheDeletionStateRemovesTheFile) {
  Save({3, u"港の灯", u"", 1, 1000, 0x808080});
  Open(ModeLoad);
  Window()->SelectSlot(2);
  ASSERT_EQ(Window()->SetState(29), hr::InvalidArg);
  ASSERT_EQ(Window()->SetState(24), hr::Ok);
  Answer(true);
  EXPECT_EQ(Window()->LastQuestion(), u"no.03 のデータを削除します。よろしいですか？");
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(plat::FileExists(LocalSavePath(3)));
  EXPECT_EQ(Window()->Panel(2).NameText(), u"no.03 - はじめから");
  // The spare states lead back to the input.
  ASSERT_EQ(Window()->SetState(16), hr::Ok);
  ASSERT_TRUE(Idle());
}

TEST_F(SaveWindowFiles, ABrokenSlotShowsEmptyAndRefusesToLoad) {
  ThreeSaves();
  std::vector<u8> broken = FileBytes(2);
  broken[80] ^= 0x01;  // inside the header's title
  ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(LocalSavePath(2)), broken.data(), broken.size()));
  const std::vector<std::vector<u8>> work = WorkFiles();
  Open(ModeLoad);
  EXPECT_EQ(Window()->Panel(1).NameText(), u"no.02 - はじめから");
  EXPECT_EQ(Window()->Panel(1).SaveTimeText(), u"");
  ClickItem(2);
  Answer(true);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{
                            u"セーブファイルの読み込みに失敗しました。\nファイルが壊れている可能性があります。\nfile=2\n"});
  EXPECT_EQ(Window()->Page(), 0u);
  EXPECT_EQ(FileBytes(2), broken);
  EXPECT_EQ(WorkFiles(), work);
  // Its file exists: in save mode its help offers to overwrite it.
  driver_.Key(kToSaveKey);
  ASSERT_TRUE(Idle());
  GsUIF::g_UIFControl.SetFocus(Window()->Item(2).item, false);
  EXPECT_EQ(Window()->HelpLine(), u"データ no.02 に今迄のプレイ内容を上書き保存します。");
}

// A slot that passes its digest and head but whose game state the load
// refuses (damaged, then sealed again): listed as a save, refused with the
// broken-save box when chosen, and the window stays without a result.
TEST_F(SaveWindowFiles, ASlotWhoseStateIsRefusedIsRefusedBeforeTheWindowCloses) {
  ThreeSaves();
  lwfix::LocalSaveImage resealed = lwfix::LocalSaveImage::Parse(FileBytes(2));
  resealed.Image().FlipByte(resealed.BlobOffset(0), 0x10);
  resealed.RedoDigest();
  ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(LocalSavePath(2)), resealed.Bytes().data(), resealed.Bytes().size()));
  ASSERT_EQ(VerifyLocalSaveIndex(2), hr::Ok);
  const std::vector<std::vector<u8>> work = WorkFiles();
  Open(ModeLoad);
  EXPECT_NE(Window()->Panel(1).NameText(), u"no.02 - はじめから") << "listed as a save";
  ClickItem(2);
  Answer(true);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{
                            u"セーブファイルの読み込みに失敗しました。\nファイルが壊れている可能性があります。\nfile=2\n"});
  EXPECT_TRUE(InterAlive());
  EXPECT_EQ(Window()->Page(), 0u);
  EXPECT_EQ(request_.result, 0) << "no result yet";
  EXPECT_EQ(WorkFiles(), work);
  // Another slot still loads from the same window.
  ClickItem(1);
  Answer(true);
  ASSERT_TRUE(Closed(120));
  EXPECT_EQ(request_.result, 1);
}

TEST_F(SaveWindowFiles, TheCommentDialog) {
  g_SystemInf.SetSaveCommentEnabled(true);
  const std::u16string long33 = u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむ";
  ASSERT_EQ(long33.size(), 33u);
  // Cancel: nothing is saved.
  host_.Click(plat::ui::answer::Cancel, kComment);
  Open(ModeSave);
  ClickItem(1);
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(plat::FileExists(LocalSavePath(1)));
  // The 33rd character is refused; the tick switches the question off.
  host_.Type(kCommentEdit, long33, kComment).Click(kCommentTick, kComment).Click(plat::ui::answer::Ok, kComment);
  ClickItem(1);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(std::u16string(HeaderOf(1).comment), long33.substr(0, 32));
  EXPECT_FALSE(g_SystemInf.IsSaveCommentEnabled());
  // Unattended, the dialog takes OK with the slot's comment filled in.
  g_SystemInf.SetSaveCommentEnabled(true);
  g_SystemInf.SetConfirmEnabled(1, false);
  host_.ClearRecords();
  ClickItem(1);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(host_.Dialogs().size(), 1u);
  EXPECT_TRUE(host_.Dialogs()[0].unattended);
  EXPECT_EQ(std::u16string(HeaderOf(1).comment), long33.substr(0, 32));
}

// The key that answers the comment dialog stays down a while after the
// dialog has gone, as a player's does: it was the dialog's, so Escape closes
// the dialog alone (as a click on its "キャンセル" does) and leaves the window
// open, and Enter writes the slot once and decides nothing more in the
// window (not the slot the pointer has moved onto meanwhile).
TEST_F(SaveWindowFiles, TheKeyThatAnswersTheCommentDialogIsSpentThere) {
  struct Row {
    const char* name;
    u32 key;  // 0: a click on the button
    int button;
    bool saved;
  } rows[] = {{"Escape", vk::kEscape, plat::ui::answer::Cancel, false},
              {"a click on キャンセル", 0, plat::ui::answer::Cancel, false},
              {"Enter", vk::kReturn, plat::ui::answer::Ok, true}};
  g_SystemInf.SetSaveCommentEnabled(true);
  Open(ModeSave);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    host_.ClearRecords();
    // The pointer moves on to the next slot while the dialog is up.
    host_.SetStepObserver([&](plat::ui::Dialog& d) {
      if (d.ResourceId() != kComment) return;
      if (r.key) driver_.Hold(r.key);
      const Point p = Centre(2);
      driver_.MoveTo(p.x, p.y);
    });
    if (r.key) {
      host_.Key(r.key, 0, kComment);
    } else {
      host_.Click(r.button, kComment);
    }
    ClickItem(1);
    ASSERT_TRUE(RunUntil([this] { return !host_.Dialogs().empty(); }));
    host_.SetStepObserver(nullptr);
    EXPECT_EQ(host_.Dialogs()[0].result, r.button);
    for (int i = 0; i < 30; ++i) driver_.Frame();
    if (r.key) driver_.Release(r.key);
    for (int i = 0; i < 10; ++i) driver_.Frame();
    ASSERT_NE(Window(), nullptr) << "the window closed with the dialog";
    EXPECT_EQ(Window()->StateIndex(), 11u);
    EXPECT_EQ(Question(), nullptr);
    EXPECT_EQ(host_.Dialogs().size(), 1u) << "a second comment dialog";
    EXPECT_EQ(plat::FileExists(LocalSavePath(1)), r.saved);
  }
}

bool NoMist(const LocalSaveHeader* h) { return h && h->title[0] != u'霧'; }

TEST_F(SaveWindowFiles, AFilterDimsRefusedSlotsAndBlocksTheirLoad) {
  ThreeSaves();
  request_ = SaveDataWindowRequest{};
  request_.mode = ModeLoad;
  request_.filter = &NoMist;
  Start();
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(Window()->SlotRecord(0).selectable);
  EXPECT_FALSE(Window()->SlotRecord(1).selectable);  // "霧の朝"
  EXPECT_FALSE(Window()->SlotRecord(2).selectable);  // no save
  ClickItem(2);
  driver_.Frames(3);
  EXPECT_EQ(Question(), nullptr);
  EXPECT_EQ(Window()->StateIndex(), 11u);
  EXPECT_EQ(request_.result, 0);
}

// The filter of the first slot's job held on its header while the window
// draws: the job has written "refused" for the slot without data already.
std::atomic<bool> g_holdFilter{false};
std::atomic<bool> g_filterHeld{false};
bool HeldNoMist(const LocalSaveHeader* h) {
  if (h && g_holdFilter.load()) {
    g_filterHeld.store(true);
    while (g_holdFilter.load()) std::this_thread::yield();
  }
  return NoMist(h);
}

TEST_F(SaveWindowFiles, ASlotIsDimmedOnlyOnceItsJobHasAnswered) {
  ThreeSaves();
  request_ = SaveDataWindowRequest{};
  request_.mode = ModeLoad;
  request_.filter = &HeldNoMist;
  g_holdFilter.store(true);
  g_filterHeld.store(false);
  struct Release {
    ~Release() { g_holdFilter.store(false); }
  } release;
  Start();
  ASSERT_TRUE(RunUntil([this] { return Window() && g_filterHeld.load(); }));
  driver_.Frames(2);
  EXPECT_TRUE(Window()->SlotRecord(0).jobPending);
  EXPECT_FALSE(Window()->SlotDimmed(0));
  g_holdFilter.store(false);
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(Window()->SlotDimmed(0));
  EXPECT_TRUE(Window()->SlotDimmed(1));  // "霧の朝"
  EXPECT_TRUE(Window()->SlotDimmed(2));  // no save
}

TEST_F(SaveWindowFiles, JobsPendingAtAPageChangeOrTheEndAreCancelled) {
  ThreeSaves();
  g_ThreadWorker.Suspend();
  request_ = SaveDataWindowRequest{};
  request_.mode = ModeLoad;
  Start();
  ASSERT_TRUE(RunUntil([this] { return Window() && Window()->StateIndex() == 11; }));
  std::vector<u32> ids = Window()->JobIds();
  EXPECT_EQ(ids.size(), 100u);
  // A slot still being read ignores activation.
  ClickItem(1);
  driver_.Frames(2);
  EXPECT_EQ(Window()->StateIndex(), 11u);
  ClickItem(kFirstTabItem + 5);
  driver_.Frames(2);
  for (u32 id : ids) EXPECT_FALSE(g_ThreadWorker.HasJob(id)) << id;
  ids = Window()->JobIds();
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_TRUE(g_ThreadWorker.IsSuspended());  // suspended before: it stays so
  driver_.Key(vk::kEscape);
  ASSERT_TRUE(Closed());
  for (u32 id : ids) EXPECT_FALSE(g_ThreadWorker.HasJob(id)) << id;
  g_ThreadWorker.Resume();
}

}  // namespace
}  // namespace savewintest
