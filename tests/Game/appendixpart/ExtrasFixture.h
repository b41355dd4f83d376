#pragma once
// The extras part on the title's fixture: the title, the extras' pictures
// and the replay script in the data folder, the title's extras entries
// filled, and helpers that reach the extras part, its task and its current
// screen, start the extras straight from the root task and read what the
// screens drew.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/SaveControl/GlobalSave.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Game/appendixpart/AppendixPart.h"
#include "Game/appendixpart/cg/CgGallery.h"
#include "Game/appendixpart/cg/CgViewer.h"
#include "Game/appendixpart/rm/SceneReplay.h"
#include "Game/appendixpart/song/MusicRoom.h"
#include "Game/title/TitleFixture.h"
#include "lwfixture/lib/extras/ExtrasFixture.h"

namespace extrastest {

using namespace titletest;
using namespace AppendixPart;
namespace al = ApxLayout;

class ExtrasTest : public TitleTest {
 public:
  void SetUp() override {
    TitleTest::SetUp();
    WriteExtrasPictures();
    InstallAppendixPart(true);
  }
  void TearDown() override {
    TitleTest::TearDown();
    InstallAppendixPart(false);
  }

  // The extras' files, drawn once per run of the tests.
  void WriteExtrasPictures() {
    static std::vector<lwfix::NamedFile> files;
    if (files.empty()) {
      std::string error;
      ASSERT_TRUE(lwfix::BuildExtrasFiles(&files, &error)) << error;
    }
    const std::string root = plat::Utf16ToUtf8(dir_.Path());
    for (const lwfix::NamedFile& f : files) {
      const std::string folder = root + "/" + f.archive.substr(0, f.archive.find('.'));
      ASSERT_TRUE(plat::CreateDirectoryTree(plat::Utf8ToUtf16(folder)));
      ASSERT_TRUE(lwfix::WriteFileBytes(folder + "/" + f.name, f.bytes.data(), f.bytes.size()));
    }
  }
  // bg0000.wag with CG pictures of the sizes given (the others small placeholders).
  void WriteCgPictures(const std::map<u32, Point>& sizes) {
    const std::vector<u8> set = lwfix::BuildCgPictureSet(sizes);
    ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(dir_.Path()) + "/bg0000.wag", set.data(), set.size()));
  }
  void RemoveData(const std::string& relative) {
    std::remove((plat::Utf16ToUtf8(dir_.Path()) + "/" + relative).c_str());
  }

  // The extras straight from the root task (as the title's switch leaves them).
  void Enter(TaskProc start) {
    part_->SetMainProc(start, nullptr);
    driver_.Frame();
  }
  CTWork_AppendixPart* PartWork() const { return dynamic_cast<CTWork_AppendixPart*>(part_->Work()); }
  CTaskInfo* ExtrasTask() const { return PartWork() ? PartWork()->extrasTask : nullptr; }
  CTWork_Appendix* Extras() const {
    CTaskInfo* t = ExtrasTask();
    return t ? dynamic_cast<CTWork_Appendix*>(t->Work()) : nullptr;
  }
  template <class W>
  W* ScreenWork() const {
    CTWork_Appendix* e = Extras();
    return e && e->screenTask ? dynamic_cast<W*>(e->screenTask->Work()) : nullptr;
  }
  CTWork_AppendixCg* Gallery() const { return ScreenWork<CTWork_AppendixCg>(); }
  CTWork_AppendixRm* Replay() const { return ScreenWork<CTWork_AppendixRm>(); }
  CTWork_AppendixCgViewer* Viewer() const {
    CTWork_AppendixCg* g = Gallery();
    return g && g->ViewerTask() ? dynamic_cast<CTWork_AppendixCgViewer*>(g->ViewerTask()->Work()) : nullptr;
  }
  bool GalleryReady(u32 limit = 100) { return RunUntil([this] { return Gallery() && Gallery()->State() == 6; }, limit); }
  bool ReplayReady(u32 limit = 100) { return RunUntil([this] { return Replay() && Replay()->State() == 6; }, limit); }
  // The gallery's first picture clicked where its viewer cannot open it:
  // the gallery goes through its state of going back (11) and takes input
  // again, with no viewer.
  void ClickTheFirstPictureAndComeBack() {
    ClickItem(Gallery()->ThumbnailAt(0).item);
    ASSERT_TRUE(RunUntil([this] { return Gallery() && Gallery()->State() == 11; }, 10));
    ASSERT_TRUE(GalleryReady(20));
    EXPECT_EQ(Viewer(), nullptr);
  }
  // Frames until the root task runs the title again.
  bool BackAtTitle(u32 limit = 100) {
    return RunUntil([this] { return part_->MainProc() == &::TitlePartStart || Title() != nullptr; }, limit);
  }
  // The music room under the parked root task (nothing in the game opens
  // it), on common pictures of its own, once it takes input.
  CTWork_AppendixSong* OpenMusicRoom() {
    Park();
    driver_.Frame();
    roomPictures_ = std::make_unique<CAppendixCommonRes>();
    if (Failed(roomPictures_->Load()) || Failed(StartMusicRoom(&room_, part_, roomPictures_.get()))) return nullptr;
    return RunUntil([this] { return Room() && Room()->State() == 5; }) ? Room() : nullptr;
  }
  CTWork_AppendixSong* Room() const { return room_ ? dynamic_cast<CTWork_AppendixSong*>(room_->Work()) : nullptr; }
  void CloseMusicRoom() {
    TaskReset(room_);
    driver_.Frame();
  }
  void ClickAt(const Rect& r) {
    const i32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    driver_.Move(x, y);
    driver_.Click(x, y);
  }
  void ClickItem(const GsUIF::CItem* item) { ClickAt(item->ScreenRect()); }
  // Sounds asked for since the mark.
  std::vector<i32> SoundsSince(size_t mark) const { return {sounds_.begin() + static_cast<long>(mark), sounds_.end()}; }

  CTaskInfo* room_ = nullptr;
  std::unique_ptr<CAppendixCommonRes> roomPictures_;
};

}  // namespace extrastest
