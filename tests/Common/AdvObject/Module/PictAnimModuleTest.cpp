#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module/PictAnimModule.h"
#include "Common/AdvObject/ModuleFixture.h"
#include "Common/HeadlessBoxes.h"
#include "Common/MainWindow.h"
#include "Common/Utilitys/PngUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/JobWait.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/posix/KeptBlocks.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/LargePages.h"
#include "platform/ui/HeadlessHost.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/BrokenForms.h"
#include "lwfixture/lib/FreshProcess.h"
#include "lwfixture/lib/UnbackedBlocks.h"
#include "lwfixture/lib/advobj/AdvStateWriter.h"

namespace advtest {
namespace {

class PictAnim : public ModuleScene {
 protected:
  CModule_Animation_PictAnim* Make(u32 flags, u32 first, u32 last, u32 interval, u32 id = 1, i32 w = 32, i32 h = 16) {
    CObject* o = MakeObject(id, w, h);
    auto* m = AddModule<CModule_Animation_PictAnim>(o, kAnimationSlot, kModulePictAnim);
    PictAnimParams p;
    p.flags = flags;
    std::u16string prefix = u"op";
    std::copy(prefix.begin(), prefix.end(), p.prefix);
    p.first = first, p.last = last, p.interval = interval;
    EXPECT_TRUE(m->SetParams(&p, sizeof(p)));
    return m;
  }
  // Frames of updates until no frame image has a pending job.
  static void Settle(CObject* o, CModule_Animation_PictAnim* m) {
    lwtest::FramesUntilLoaded(
        "the animation's frames", [m] { return m->IsAnimationFrameLoading(); }, [o] { (void)o->Update(0); });
  }
};

TEST_F(PictAnim, FramesAreNumberedFilesAndAdvanceEveryIntervalWhenLoaded) {
  WriteFrames("op", 1, 10);
  auto* m = Make(kPictAnimRunning | kPictAnimLoop, 1, 10, 100);
  ASSERT_EQ(m->Start(), hr::Ok);
  EXPECT_EQ(m->GetFrameCount(), 10u);
  for (u32 i = 0; i < 10; ++i) EXPECT_TRUE(m->Frame(i)->IsLoaded()) << "running: loaded at once";
  CObject* o = manager.FindObject(1);
  std::vector<u32> frames;
  for (int i = 0; i < 25; ++i) {
    (void)o->Update(20);
    frames.push_back(m->Params().current);
  }
  EXPECT_EQ(frames[3], 0u);
  EXPECT_EQ(frames[4], 1u);
  EXPECT_EQ(frames[9], 2u);
  EXPECT_EQ(frames[24], 5u);
}

TEST_F(PictAnim, ANonLoopingAnimationEndsOnItsLastFrame) {
  WriteFrames("op", 1, 3);
  auto* m = Make(kPictAnimRunning, 1, 3, 50);
  ASSERT_EQ(m->Start(), hr::Ok);
  CObject* o = manager.FindObject(1);
  for (int i = 0; i < 10; ++i) (void)o->Update(50);
  EXPECT_EQ(m->Params().current, 2u);
  EXPECT_FALSE(m->IsRunning());
  EXPECT_TRUE(m->Params().flags & kPictAnimEnded);
  EXPECT_EQ(o->FindModule(kAnimationSlot), m) << "an ended animation keeps showing its last image";
}

TEST_F(PictAnim, StreamModeKeepsAtMostTwoLoadsOutstanding) {
  WriteFrames("op", 1, 6);
  auto* m = Make(kPictAnimRunning | kPictAnimStream | kPictAnimLoop, 1, 6, 40);
  ASSERT_EQ(m->Start(), hr::Ok);
  CObject* o = manager.FindObject(1);
  for (int i = 0; i < 40; ++i) {
    u32 touched = 0;
    for (u32 f = 0; f < m->GetFrameCount(); ++f) touched += m->Frame(f)->jobId >= 0;
    EXPECT_LE(touched, 2u);
    Settle(o, m);
    (void)o->Update(20);
  }
  EXPECT_GT(m->Params().current + m->Params().elapsed, 0u);
}

// The first picture that reaches a canvas goes into tiles of their own (the
// uploaded ones keep showing; a canvas that holds nothing yet takes fresh
// ones): the worker that loads the start's last frame has backed them, so
// the frame that shows it takes backed memory instead of faulting fresh
// pages in. The object is drawn in the frame of its start, before any
// picture has loaded, as the script's command does. Later loads and loads
// done at once back nothing.
//
// Checked alone in a fresh process of this binary, on pixel blocks of the
// test's own that the kernel backs only where they are written: the heap of
// a sanitizer build clears a block by writing it, or hands out one it used
// before, and the C library's may serve a tile from a free chunk a test
// before left, so that tiles nothing wrote would come backed and be kept.
// The worker waits while the object is drawn first, so that the start's
// last load backs the tiles after that draw, as it does when the frames
// take longer to load than a frame lasts.
TEST_F(PictAnim, TheStartsLastLoadBacksTheTilesTheFirstChangeWrites) {
  if (!lwfix::RunningAlone("LW_TEST_FRESH_HEAP")) return;
  WriteFrames("op", 1, 3);
  lwfix::UnbackedBlocks& blocks = lwfix::InstallUnbackedBlocks();
  plat::DropKeptBlocks();
  const size_t tile = plat::gfx::PixelBuffer::BlockBytes(256, 256, TheGraphics().ResolveTextureFormat(0));
  auto* m = Make(kPictAnimLoop, 1, 3, 100, 1, 600, 300);  // 3 x 2 tiles of 256
  CObject* o = manager.FindObject(1);
  ASSERT_EQ(o->ApplyImage(), hr::Ok);  // the base and canvas, as an animation object has them
  ASSERT_GE(blocks.Taken(), 6u) << "the canvas's tiles are the test's blocks";
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  struct ResumeAtEnd {
    ~ResumeAtEnd() {
      if (g_ThreadWorker.IsSuspended()) g_ThreadWorker.Resume();
    }
  } resume;
  ASSERT_EQ(m->Start(), hr::Ok);
  ASSERT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);  // composed and uploaded, nothing loaded
  EXPECT_EQ(plat::KeptBlockBytes(), 0u) << "the tiles nothing wrote are not kept";
  ASSERT_EQ(g_ThreadWorker.Resume(), twr::kOk);
  Settle(o, m);
  EXPECT_EQ(plat::KeptBlockBytes(), 6 * tile);
  m->SetRunning(true);
  (void)o->Update(16);  // the first picture goes on the canvas, the update after the loads ended
  (void)o->Update(100);
  ASSERT_EQ(m->Params().current, 1u);
  ASSERT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
  EXPECT_EQ(plat::KeptBlockBytes(), 0u) << "the tiles written again are the backed ones";
  for (int i = 0; i < 4; ++i) {
    Settle(o, m);
    (void)o->Update(100);
    ASSERT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
  }
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
  manager.DeleteAllObjects();
  plat::DropKeptBlocks();
  // Loaded at once: no job, nothing backed.
  m = Make(kPictAnimRunning | kPictAnimLoop, 1, 3, 100, 2, 600, 300);
  ASSERT_EQ(manager.FindObject(2)->ApplyImage(), hr::Ok);
  ASSERT_EQ(m->Start(), hr::Ok);
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
  plat::DropKeptBlocks();
}

TEST_F(PictAnim, WithEffectsOffTheLastImageShowsAtTheFirstUpdate) {
  WriteFrames("op", 1, 4);
  auto* m = Make(0, 1, 4, 100);  // not running: loads in the background
  ASSERT_EQ(m->Start(), hr::Ok);
  m->SetRunning(true);
  SetEffects(false);
  CObject* o = manager.FindObject(1);
  (void)o->Update(16);
  EXPECT_EQ(m->Params().current, 3u);
  EXPECT_TRUE(m->Frame(3)->IsLoaded());
  EXPECT_FALSE(m->IsRunning());
}

// A still start's pictures load as jobs, and the script that waits for them
// places the object (the demo's close-up doubles it to fill the screen) in
// the frame it finds them ended. The first picture comes on screen where
// the script placed it, never for a frame where the object stood before,
// whichever runs first in that frame: the script (a scene played under the
// scene replay's task) or the object's update (the story's). The loads have
// all ended on the worker before either looks, as when they take less than
// a frame.
TEST_F(PictAnim, AStillStartsFirstPictureComesOnScreenWhereTheScriptPlacedIt) {
  namespace g = plat::gfx;
  WriteFrames("op", 1, 3);
  for (const bool scriptFirst : {true, false}) {
    SCOPED_TRACE(scriptFirst ? "the script looks before the object's update" : "the script looks after it");
    auto* m = Make(0, 1, 3, 100);
    CObject* o = manager.FindObject(1);
    g::Device* d = TheGraphics().GetDevice();
    const auto draw = [d, o] {
      d->Clear(0, nullptr, g::clearflag::Target, 0xFF203040u, 1, 0);
      AdvObjectDrawProc(o->GetTask());
      return g::ReadBackBuffer(d);
    };
    ASSERT_EQ(o->ApplyImage(), hr::Ok);  // the base and canvas, as an animation object has them
    ASSERT_EQ(m->Start(), hr::Ok);
    (void)draw();  // the frame of the start, nothing loaded yet, as the script's command draws it
    for (u32 f = 0; f < 3; ++f) {
      ASSERT_GE(m->Frame(f)->jobId, 0) << "a still start loads its pictures as jobs";
      ASSERT_EQ(g_ThreadWorker.WaitJob(static_cast<u32>(m->Frame(f)->jobId)), twr::kOk);
    }
    // The picture's point (8, 8), where the object first stood and 200, 100 from where it is placed.
    const u32 picture = m->Frame(0)->texture.DeviceTexture()->Level(0)->Pixels().Read(8, 8);
    const auto isPicture = [picture](u32 c) {
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((picture >> shift) & 0xFF)) > 8)
          return false;
      return true;
    };
    bool placed = false;
    const auto script = [&] {
      if (placed || m->IsAnimationFrameLoading()) return;
      o->SetPosition(200, 100);
      o->SetRuntimeFlags(kRtChanged);
      placed = true;
    };
    bool cameOn = false;
    for (int frame = 0; frame < 4 && !cameOn; ++frame) {
      if (scriptFirst) script();
      (void)o->Update(16);
      if (!scriptFirst) script();
      const g::Image screen = draw();
      EXPECT_FALSE(isPicture(screen.At(8, 8))) << "frame " << frame << " shows the picture where the object stood";
      cameOn = isPicture(screen.At(208, 108));
    }
    EXPECT_TRUE(placed);
    EXPECT_TRUE(cameOn) << "the first picture comes on screen once placed";
    manager.DeleteAllObjects();
  }
}

TEST_F(PictAnim, FrameCountsZeroAndNegative) {
  auto* m = Make(kPictAnimRunning, 5, 4, 100);
  EXPECT_EQ(m->Start(), hr::False);
  EXPECT_EQ(m->GetFrameCount(), 0u);
  auto* n = Make(kPictAnimRunning, 5, 2, 100, 2);
  EXPECT_EQ(n->Start(), hr::InvalidArg);
  PictAnimParams p;
  EXPECT_FALSE(n->SetParams(&p, sizeof(p))) << "interval 0";
}

// A record set after the start may name a frame past those the start made
// (they are made anew only by the next start): the animation has nothing
// to show there and ends, standing on its last picture.
TEST_F(PictAnim, ACurrentFramePastTheFramesMadeEndsTheAnimation) {
  WriteFrames("op", 1, 3);
  auto* m = Make(kPictAnimRunning, 1, 3, 100);
  ASSERT_EQ(m->Start(), hr::Ok);
  PictAnimParams p = m->Params();
  p.current = 50;
  ASSERT_TRUE(m->SetParams(&p, sizeof(p)));
  (void)manager.FindObject(1)->Update(16);
  EXPECT_FALSE(m->IsRunning());
  EXPECT_TRUE(m->Params().flags & kPictAnimEnded);
  EXPECT_EQ(m->Params().current, 2u);
}

// The frame archive broken in every way a disk or a packager breaks it, or
// a whole one that holds none of the frames asked for (another archive in
// its place): the player is told once in a run, in one box under the game's
// title, which file it is and what ails it, whether the frames load at the
// start or as jobs collected by the updates; the animations start and go on
// without the frames, and those that play end by themselves.
TEST_F(PictAnim, ABrokenFrameArchiveIsToldOnceNamingTheFileAndItsFault) {
  std::vector<lwfix::ArcEntry> entries;
  for (u32 i = 1; i <= 6; ++i) {
    lwfix::JpegParams p;
    p.width = 96, p.height = 64, p.seed = i;
    entries.push_back({plat::FormatString(u"op%03u.jpg", i), lwfix::MakeTestJpeg(p)});
  }
  const std::u16string archive = dir.Path() + u"ef.arc";
  ASSERT_TRUE(lwfix::WriteSingleArchive(archive, entries));
  const std::vector<u8> whole = lwfix::ReadWholeFile(archive);
  ASSERT_GT(whole.size(), 8192u);
  lwfix::TempDir outside;
  ASSERT_TRUE(outside.WriteFile(u"ef.arc", whole));
  const std::string native = plat::Utf16ToUtf8(archive);
  static constexpr const char16_t* kLeftOut = u"アニメーションを表示せずにゲームを続けます。";
  static constexpr const char16_t* kSkipped = u"読み込めなかった画像を飛ばしてアニメーションを続けます。";
  struct Form {
    std::string name;
    std::function<bool()> make;
    std::u16string file;  // the file the box names
    const char16_t* fault;
    const char16_t* goingOn;
    u32 first = 1, last = 6;
  };
  std::vector<Form> forms;
  for (const lwfix::BrokenFormInfo& b : lwfix::BrokenForms())
    forms.push_back({b.name,
                     [&, form = b.form] { return lwfix::MakeBrokenForm(archive, whole, form, outside.Path() + u"ef.arc"); },
                     archive, b.told, kLeftOut});
  forms.push_back({"whole, lacking every frame asked for", [] { return true; }, archive + u" (op007.jpg)",
                   u"ファイルが見つかりません。", kSkipped, 7, 9});
  lwtest::HeadlessBoxes boxes;
  plat::ui::HeadlessHost& host = boxes.host;
  u32 id = 0;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    // The loads the last form's animations asked for end before its archive goes.
    lwtest::WaitQueuedJobs();
    std::error_code ec;
    std::filesystem::remove_all(native, ec);
    ASSERT_TRUE(dir.WriteFile(u"ef.arc", whole));
    ASSERT_TRUE(f.make());
    ForgetDataFaults();  // a new run
    host.ClearRecords();
    // Two animations loading at their start, two loading as jobs.
    for (u32 flags : {kPictAnimRunning, kPictAnimRunning, 0u, 0u}) {
      auto* m = Make(flags, f.first, f.last, 50, ++id);
      EXPECT_EQ(m->Start(), hr::Ok) << "the animation starts without its frames";
      CObject* o = manager.FindObject(id);
      for (int i = 0; i < 3 || (i < 20 && m->IsRunning()); ++i) {
        lwtest::AwaitQueuedJobs();
        (void)o->Update(50);
      }
      EXPECT_FALSE(m->IsRunning()) << "a playing animation ends by itself on the frames it has";
    }
    EXPECT_EQ(host.Boxes().size(), 1u);
    if (host.Boxes().empty()) continue;
    EXPECT_EQ(host.Boxes()[0].text, u"アニメーション画像ファイルを読み込めませんでした。\n\n" + f.file + u"\n" + f.fault +
                                        u"\n\n" + f.goingOn);
    EXPECT_EQ(host.Boxes()[0].caption, kMainWindowTitle);
  }
  std::error_code ec;
  std::filesystem::remove_all(native, ec);
}

// One picture of a whole frame archive broken, cut to half its length or
// its first 64 bytes zeroed, or taken out of it, and the archive packed
// whole around it: the frame is left out (never drawn, neither half nor
// made up) and takes none of the animation's time, the player is told once
// in a run which entry it is and what ails it, and the animation runs on
// through the other frames to its end by itself, with no click to end its
// wait. Frame by frame with a fake clock, loading as jobs (all at the
// start, or streamed as it goes, the first frame loaded at once), the
// broken picture the first, in the middle or the last.
TEST_F(PictAnim, ABrokenPictureInAWholeArchiveIsLeftOutToldOnceAndTheAnimationEnds) {
  static constexpr u32 kFrames = 6, kWidth = 96, kHeight = 64, kInterval = 100, kTick = 16;
  std::vector<std::vector<u8>> pictures;
  for (u32 i = 1; i <= kFrames; ++i) {
    lwfix::JpegParams p;
    p.width = kWidth, p.height = kHeight, p.seed = i * 7;
    pictures.push_back(lwfix::MakeTestJpeg(p));
    ASSERT_TRUE(dir.WriteFile(plat::FormatString(u"whole\\op%03u.jpg", i), pictures.back()));
  }
  // What each frame looks like whole, decoded as the frames are.
  std::vector<CSTexture> whole(kFrames);
  for (u32 i = 0; i < kFrames; ++i) {
    u32 size[2] = {};
    ASSERT_EQ(LoadJpegFileToTexture(&whole[i], size, plat::FormatString(u"whole\\op%03u.jpg", i + 1).c_str(), 0, 1,
                                    nullptr, nullptr),
              hr::Ok);
  }
  const std::u16string archive = dir.Path() + u"ef.arc";
  lwtest::HeadlessBoxes boxes;
  plat::ui::HeadlessHost& host = boxes.host;
  struct Damage {
    const char* name;
    std::vector<u8> (*make)(std::vector<u8>);  // null: the entry is not packed
    const char16_t* fault;
  } damages[] = {
      {"cut to half its length",
       [](std::vector<u8> b) {
         b.resize(b.size() / 2);
         return b;
       },
       u"ファイルが壊れています。"},
      {"its first 64 bytes zeroed",
       [](std::vector<u8> b) {
         std::fill_n(b.begin(), 64, u8{0});
         return b;
       },
       u"ファイルが壊れています。"},
      {"taken out of the archive", nullptr, u"ファイルが見つかりません。"},
  };
  u32 id = 0;
  for (const Damage& damage : damages)
    for (u32 broken : {0u, 2u, kFrames - 1})
      for (u32 mode : {0u, kPictAnimStream}) {
        // One run; a failed check ends it, not the others.
        [&] {
          SCOPED_TRACE(testing::Message() << "picture " << broken + 1 << " " << damage.name
                                          << (mode ? ", streamed" : ", all loaded at the start"));
          std::vector<lwfix::ArcEntry> entries;
          for (u32 i = 0; i < kFrames; ++i) {
            if (i == broken && !damage.make) continue;
            entries.push_back({plat::FormatString(u"op%03u.jpg", i + 1), i == broken ? damage.make(pictures[i]) : pictures[i]});
          }
          ASSERT_TRUE(lwfix::WriteSingleArchive(archive, entries));
          ForgetDataFaults();  // a new run
          host.ClearRecords();
          auto* m = Make(mode, 1, kFrames, kInterval, ++id, kWidth, kHeight);
          CObject* o = manager.FindObject(id);
          ASSERT_EQ(o->ApplyImage(), hr::Ok);
          // The script's load: started still, waited on until no frame loads.
          ASSERT_EQ(m->Start(), hr::Ok);
          lwtest::FramesUntilLoaded(
              "the animation's frames", [m] { return m->IsAnimationFrameLoading(); }, [o] { (void)o->Update(kTick); });
          m->SetRunning(true);
          std::vector<u32> shown;
          u32 frames = 0;
          // Its wait: the frames run until the animation stops by itself.
          for (; frames < 200 && m->IsRunning(); ++frames) {
            lwtest::AwaitQueuedJobs();
            (void)o->Update(kTick);
            ASSERT_TRUE(AdvObjectDrawProc(o->GetTask()) == TASK_CONTINUE);
            const u32 current = m->Params().current;
            if (shown.empty() || shown.back() != current) shown.push_back(current);
            ASSERT_NE(current, broken) << "frame " << frames;
            ASSERT_TRUE(m->Frame(current)->IsLoaded()) << "frame " << frames;
            const plat::gfx::PixelBuffer& canvas = o->GetCanvas()->TileAt(0).system.DeviceTexture()->Level(0)->Pixels();
            const plat::gfx::PixelBuffer& want = whole[current].DeviceTexture()->Level(0)->Pixels();
            u32 differ = 0;
            for (u32 y = 0; y < kHeight; ++y)
              for (u32 x = 0; x < kWidth; ++x) differ += ((canvas.Read(x, y) ^ want.Read(x, y)) & 0xFFFFFF) != 0;
            ASSERT_EQ(differ, 0u) << "frame " << frames << " shows picture " << current + 1 << " not as it is whole";
          }
          EXPECT_FALSE(m->IsRunning()) << "the animation's wait does not end by itself";
          // Five shown frames of 100 ms, and none for the broken one.
          EXPECT_LT(frames * kTick, kFrames * kInterval);
          std::vector<u32> expected;
          for (u32 i = 0; i < kFrames; ++i)
            if (i != broken) expected.push_back(i);
          EXPECT_EQ(shown, expected);
          EXPECT_FALSE(m->Frame(broken)->IsLoaded());
          EXPECT_TRUE(m->Params().flags & kPictAnimEnded);
          ASSERT_EQ(host.Boxes().size(), 1u);
          EXPECT_EQ(host.Boxes()[0].text, u"アニメーション画像ファイルを読み込めませんでした。\n\n" + archive +
                                              plat::FormatString(u" (op%03u.jpg)", broken + 1) + u"\n" + damage.fault +
                                              u"\n\n読み込めなかった画像を飛ばしてアニメーションを続けます。");
          EXPECT_EQ(host.Boxes()[0].caption, kMainWindowTitle);
          // Another animation in the same run over the same broken picture: untold.
          auto* again = Make(0, 1, kFrames, kInterval, ++id, kWidth, kHeight);
          ASSERT_EQ(again->Start(), hr::Ok);
          CObject* other = manager.FindObject(id);
          lwtest::FramesUntilLoaded(
              "the second animation's frames", [again] { return again->IsAnimationFrameLoading(); },
              [other] { (void)other->Update(kTick); });
          EXPECT_EQ(host.Boxes().size(), 1u);
        }();
        manager.DeleteAllObjects();
      }
}

TEST_F(PictAnim, SavedMidAnimationResumesAtItsFrame) {
  WriteFrames("op", 1, 8);
  auto* m = Make(kPictAnimRunning | kPictAnimLoop, 1, 8, 100);
  ASSERT_EQ(m->Start(), hr::Ok);
  CObject* o = manager.FindObject(1);
  for (int i = 0; i < 33; ++i) (void)o->Update(10);  // frame 3, 30 ms into it
  ASSERT_EQ(m->Params().current, 3u);
  ASSERT_EQ(m->Params().elapsed, 30u);
  std::vector<u8> state;
  ASSERT_EQ(manager.Serialize(&state), hr::Ok);
  manager.DeleteAllObjects();
  ASSERT_EQ(manager.Deserialize(&state), hr::Ok);
  ASSERT_EQ(manager.RestoreAllObjects(), hr::Ok);
  auto* back = dynamic_cast<CModule_Animation_PictAnim*>(manager.FindObject(1)->FindModule(kAnimationSlot));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Params().current, 3u);
  EXPECT_EQ(back->Params().elapsed, 30u);
  EXPECT_EQ(std::u16string(back->Params().prefix), u"op");
  for (int i = 0; i < 7; ++i) (void)manager.FindObject(1)->Update(10);
  EXPECT_EQ(back->Params().current, 4u);
}

// Every frame is an object and a job when the animation starts: frame
// numbers end where three-digit file names do. A restored range past them
// refuses the state; a start past them is refused before anything is made.
TEST_F(PictAnim, FrameNumbersPastTheNumberedPicturesAreRefused) {
  auto* m = Make(kPictAnimRunning, 0, kPictAnimLastNumber + 1, 100);
  EXPECT_EQ(m->Start(), hr::InvalidArg);
  EXPECT_EQ(m->GetFrameCount(), 0u);
  for (u32 last : {1000u, 0x7FFFFFFFu, 0xFFFFFFFEu, 999u}) {
    PictAnimParams p;
    p.first = 1, p.last = last, p.interval = 100;
    u8 saved[kPictAnimSavedBytes];
    PackPictAnimState(p, saved);
    lwfix::AdvObjectParams a;
    a.id = 7, a.width = 16, a.height = 16;
    a.modules.push_back({kModulePictAnim, kAnimationSlot, 0, 0, std::vector<u8>(saved, saved + sizeof(saved))});
    std::vector<u8> state = lwfix::AdvStateImage::Of({}, {a}).Bytes();
    manager.DeleteAllObjects();
    EXPECT_EQ(manager.Deserialize(&state), last <= kPictAnimLastNumber ? hr::Ok : kHrBrokenData) << last;
  }
}

}  // namespace
}  // namespace advtest
