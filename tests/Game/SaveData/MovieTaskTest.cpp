#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Common/EffectControl/TransitionFixture.h"
#include "Common/Tasks/Movie2Task.h"
#include "Common/Tasks/MovieTask.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TraceCapture.h"
#include "Common/Utilitys/DecodedMovie.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "Common/Utilitys/ScriptedMovie.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/user/DShowRender.h"
#include "Lib/user/MoviePlayback.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/BrokenForms.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "lwfixture/lib/movie/MovieWriter.h"
#include "platform/audio/FrameClockSink.h"
#include "platform/audio/SoundDevice.h"
#include "platform/movie/MovieDecoder.h"

namespace {

using savetest::SaveEnv;

// Movie tasks under a running task controller, with the game state that
// records the playing movie.
class MovieTask : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    ForgetDataFaults();  // each test is a run of its own: its movies are told of
    oldRoot_ = GetDataRoot();
    SetDataRoot(dir_.Path().c_str());
    ASSERT_TRUE(controller_.Initialize(&input_, &device_));
    SetTaskController(&controller_);
    controller_.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    lwfix::WagSet masks;
    std::vector<u8> grey(64 * 36, 200);
    for (int i = 0; i < 3; ++i) masks.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(64, 36, 0, grey.data())));
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mvmask.wag", lwfix::BuildWag(masks)}}));
    lwtest::ScriptedMovie::Calls() = {};
    lwtest::ScriptedMovie::NextScript() = {};
  }
  void TearDown() override {
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    SetDsMovieFactory(nullptr);
    SetDataRoot(oldRoot_.c_str());
    SaveEnv::TearDown();
  }
  void Frames(u32 n) {
    for (u32 i = 0; i < n; ++i) {
      g_FrameTimer.cappedElapsed = 16;
      ASSERT_TRUE(controller_.RunFrame());
    }
  }

  std::u16string oldRoot_;
  CGraphicsTaskDevice device_;
  lwtest::RecordingInput input_;
  CTaskController controller_;
  CTaskInfo* cell_ = nullptr;
};

TEST_F(MovieTask, TheStandInSkipsTheMovieAndClearsTheWords) {
  ASSERT_EQ(LoadMovieLibrary(dir_.Path().c_str()), hr::Ok);
  State().SetMovie(9, 1);
  lwtest::TraceCapture trace;
  savetest::Boxes().clear();
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 2, true, false), hr::Ok);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text, u"ムービーファイルを開くことができませんでした。スキップします。\n\n" +
                                           dir_.Path() + u"mv/mv0002.dat\nファイルが見つかりません。");
  EXPECT_EQ(savetest::Boxes()[0].caption, u"ランタンウェイク");
  Frames(2);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(State().GetMovieMode(), 0u);
  EXPECT_EQ(cell_, nullptr);
}

TEST_F(MovieTask, APlayingMovieIsRecordedInASaveAndClearedAtItsEnd) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 3, false, true), hr::Ok);
  EXPECT_EQ(State().GetMovieNumber(), 3u);
  EXPECT_EQ(State().GetMovieMode(), 2u);
  EXPECT_TRUE(game_.IsMovieFlagSet());
  Frames(3);
  EXPECT_EQ(lwtest::ScriptedMovie::Calls().play, 1u);
  EXPECT_GE(lwtest::ScriptedMovie::Calls().update, 2u);
  // A save taken meanwhile holds the movie; a state read from it too.
  CLocalSavePrivateData back;
  ASSERT_EQ(back.Initialize(), hr::Ok);
  ASSERT_EQ(ReadState(back, StateBytes(State())), hr::Ok);
  EXPECT_EQ(back.GetMovieNumber(), 3u);
  EXPECT_EQ(back.GetMovieMode(), 2u);
  // A looping movie runs until it is stopped.
  Frames(60);
  EXPECT_EQ(State().GetMovieNumber(), 3u);
  ASSERT_EQ(StopMovieTask(cell_), hr::Ok);
  Frames(2);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(lwtest::ScriptedMovie::Calls().destroy, 1u);
}

TEST_F(MovieTask, AMovieThatDoesNotLoopEndsByItself) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, true, false), hr::Ok);
  EXPECT_EQ(State().GetMovieMode(), 1u);
  Frames(60);  // four frames of 100 ms at 16 ms a call
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(cell_, nullptr);
  // A mask set without the movie's mask is the set's broken data: told once
  // naming it, and the movie plays unmasked.
  lwtest::TraceCapture trace;
  ForgetDataFaults();
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 9, true, false), hr::Ok);
  EXPECT_NE(cell_, nullptr);
  EXPECT_EQ(trace.Count(u"ムービーのマスク画像を読み込めませんでした。"), 1u);
  EXPECT_EQ(trace.Count(u"gd.arc (mvmask.wag)\nファイルが壊れています。"), 1u);
}

// A whole movie file that cannot be opened for a cause outside it is told
// with that cause, not as a broken file: memory ran short, or the system
// plays no movies. Once in a run for each file.
TEST_F(MovieTask, AMovieThatCannotOpenForACauseOutsideItsFileIsToldTheCause) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  ASSERT_TRUE(dir_.WriteFile(u"mv\\mv0001.dat", std::string_view("a whole movie")));
  struct Row {
    HRESULT open;
    const char16_t* cause;
  } rows[] = {{hr::OutOfMemory, u"メモリが足りません。"},
              {hr::FromWin32(win32err::NotEnoughMemory), u"メモリが足りません。"},
              {hr::NotImpl, u"この環境ではムービーを再生できません。"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.open);
    ForgetDataFaults();
    savetest::Boxes().clear();
    lwtest::ScriptedMovie::NextScript().openResult = r.open;
    lwtest::TraceCapture trace;
    for (int time = 0; time < 2; ++time) {
      ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, true, false), hr::Ok);
      Frames(2);
      EXPECT_EQ(cell_, nullptr);
    }
    ASSERT_EQ(savetest::Boxes().size(), 1u) << "once in a run";
    EXPECT_EQ(savetest::Boxes()[0].text,
              kMovieOpenFailedText + (u"\n\n" + dir_.Path()) + u"mv/mv0001.dat\n" + r.cause);
    EXPECT_EQ(savetest::Boxes()[0].caption, u"ランタンウェイク");
  }
}

// A cell that holds a task of another kind is not a movie that started: the
// call fails and leaves that task alone.
TEST_F(MovieTask, ACellHoldingAnotherKindOfTaskIsRefused) {
  SetDsMovieFactory(&lwtest::ScriptedMovie::Create);
  CTaskInfo* other = CreateTask(&cell_, u"");
  ASSERT_NE(other, nullptr);
  lwtest::TraceCapture trace;
  EXPECT_TRUE(Failed(CreateMovie2Task(&cell_, nullptr, 3, false, true)));
  EXPECT_EQ(cell_, other);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  EXPECT_EQ(lwtest::ScriptedMovie::Calls().play, 0u);
  TaskDelete(other, LW_HERE);
}

#if LW_HAVE_FFMPEG

namespace au = plat::audio;

// The system's own movie object on fixture movies: the task plays them
// headless on the frame clock, its sound mixed by a frame-clocked sink that
// the test advances with every frame (16 ms), so the picture follows the
// sound's cursor exactly.
class DecodedMovieTask : public MovieTask {
 protected:
  // Long frames keep the full-screen draws of a test few.
  static constexpr u32 kFrameMs = 50;
  static constexpr u32 kBackground = 0xFF2040E0u;

  void SetUp() override {
    MovieTask::SetUp();
    plat::movie::SetMovieStepMode(true);
    ASSERT_EQ(LoadMovieLibrary(dir_.Path().c_str()), hr::Ok);
    // Masks of the screen's shape (640 x 360, drawn twice its size), opaque.
    const std::vector<u8> opaque(size_t{kMaskW} * kMaskH, 255);
    lwfix::WagSet masks;
    for (int i = 0; i < 2; ++i)
      masks.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(kMaskW, kMaskH, 0, opaque.data())));
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mvmask.wag", lwfix::BuildWag(masks)}}));
    sink_ = std::make_shared<au::FrameClockSink>();
    ASSERT_EQ(sound_.Open(sink_), hr::Ok);
    au::SetCurrentDevice(&sound_);
    sink_->SetRecording(true);
  }
  void TearDown() override {
    controller_.ReleaseAll();
    au::SetCurrentDevice(nullptr);
    sound_.Close();
    plat::movie::SetMovieStepMode(false);
    plat::movie::SimulateMovieLibraryFailure(nullptr);
    MovieTask::TearDown();
  }
  void WriteMovie(u32 number, const lwfix::FixtureMovie& m, const char16_t* extension = u".dat") {
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(lwfix::EncodeFixtureMovie(m, &bytes, &error)) << error;
    char16_t name[32];
    for (u32 i = 0, n = number; i < 4; ++i, n /= 10) name[3 - i] = static_cast<char16_t>(u'0' + n % 10);
    ASSERT_TRUE(dir_.WriteFile(u"mv\\mv" + std::u16string(name, 4) + extension, bytes));
  }
  static lwfix::FixtureMovie ToneMovie() {
    lwfix::FixtureMovie m;
    m.toneHz = 440;
    return m;
  }
  // Frames of the game: the sound first, then the tasks.
  void Play(u32 frames) {
    for (u32 i = 0; i < frames; ++i) {
      sink_->Advance(kFrameMs);
      g_FrameTimer.cappedElapsed = kFrameMs;
      ASSERT_TRUE(controller_.RunFrame());
      ++played_;
    }
  }
  // Frames of the game with a window movie: the sound, the tasks, then the
  // main loop lays the movie over the frame.
  void PlayWindowMovie(u32 frames) {
    for (u32 i = 0; i < frames; ++i) {
      Play(1);
      ClearScreen();
      DrawMoviePlayer();
    }
  }
  static u32 Screen(u32 x, u32 y) {
    return TheGraphics().GetDevice()->BackBufferRaw()->Pixels().Read(x, y) | 0xFF000000u;
  }
  // The fixture frame the screen shows at (x, y), or -1.
  static int ShownFrame(u32 x, u32 y) {
    for (u32 i = 0; i < 64; ++i)
      if (Screen(x, y) == lwfix::FixtureMovieColor(i)) return static_cast<int>(i);
    return -1;
  }
  void ClearScreen() {
    TheGraphics().GetDevice()->Clear(0, nullptr, plat::gfx::clearflag::Target, kBackground, 1.0f, 0);
  }

  static constexpr u32 kMaskW = 640, kMaskH = 360;
  std::shared_ptr<au::FrameClockSink> sink_;
  au::SoundDevice sound_;
  u32 played_ = 0;
};

TEST_F(DecodedMovieTask, FramesAreTheGoldensAndTheToneIsHeardAtTheVolume) {
  const lwfix::FixtureMovie m = ToneMovie();
  WriteMovie(2, m);
  g_SystemInf.SetVolume(0, 60);
  const i32 millibels = VolumeToMillibel(g_SystemInf.GetVolume(0));
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 2, false, false), hr::Ok);
  EXPECT_TRUE(savetest::Boxes().empty());
  EXPECT_EQ(State().GetMovieNumber(), 2u);
  // The sound's cursor after n frames of 50 ms: frame n / 2 of the movie.
  for (u32 frame : {1u, 2u, 5u, 8u, 11u}) {
    SCOPED_TRACE(frame);
    ClearScreen();
    Play(frame - played_);
    // The movie fills the screen.
    const u32 want = lwfix::FixtureMovieColor(frame / 2);
    for (u32 x : {0u, 320u, 700u, 1270u})
      for (u32 y : {0u, 360u, 710u}) EXPECT_EQ(Screen(x, y), want) << x << "," << y;
    // Each picture is held once: one block of the movie's 2048 square, not
    // a staging copy beside the texture drawn.
    const auto blocks = TheGraphics().GetDevice()->Testing().PixelBlocks();
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                            [](const auto& b) { return b.bytes == size_t{2048} * 2048 * 4; }),
              1);
  }
  ASSERT_NE(cell_, nullptr);
  Play(2);  // 12 frames are 600 ms: the movie is over, and the task ends
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  // The tone at its place and the volume's gain, then silence.
  i32 gain = 0, right = 0;
  au::SoftMixer::ComputeGains(millibels, 0, &gain, &right);
  ASSERT_LT(gain, 32768);
  const std::vector<i16> heard = sink_->TakeRecording();
  ASSERT_GE(heard.size(), size_t{2 * 27000});
  for (u32 i = 0; i < heard.size() / 2; ++i) {
    const i16 want = i < 26460 ? static_cast<i16>((lwfix::FixtureToneSample(m, i) * gain) >> 15) : 0;
    ASSERT_EQ(heard[i * 2], want) << i;
    ASSERT_EQ(heard[i * 2 + 1], want) << i;
  }
}

TEST_F(DecodedMovieTask, ASilentMovieRunsOnTheFrameClockAndALoopingOneStartsAgain) {
  lwfix::FixtureMovie m;  // no sound
  m.frames = 3;
  WriteMovie(1, m);
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, false, true), hr::Ok);
  EXPECT_EQ(State().GetMovieMode(), 2u);
  // 50 ms a frame from the task's first move, in the frame after its
  // creation: the last frame at 250 ms, frame 0 of the second pass at 300
  // ms, frame 1 of the third pass at 700 ms.
  for (const auto& [frames, want] : {std::pair{6, 2}, {7, 0}, {15, 1}}) {
    Play(static_cast<u32>(frames) - played_);
    EXPECT_EQ(ShownFrame(10, 10), want) << frames;
  }
  ASSERT_NE(cell_, nullptr);
  ASSERT_EQ(StopMovieTask(cell_), hr::Ok);
  Play(2);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(State().GetMovieMode(), 0u);
}

TEST_F(DecodedMovieTask, EverySkipActionEndsASkippableMovieAndClearsTheWords) {
  WriteMovie(1, ToneMovie());
  for (u32 action : {0x1u, 0x2u, 0x80u, 0x100u, 0x1000u}) {
    SCOPED_TRACE(action);
    ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, true, true), hr::Ok);
    Play(2);
    // A save taken now keeps the movie.
    CLocalSavePrivateData back;
    ASSERT_EQ(back.Initialize(), hr::Ok);
    ASSERT_EQ(ReadState(back, StateBytes(State())), hr::Ok);
    EXPECT_EQ(back.GetMovieNumber(), 1u);
    EXPECT_EQ(back.GetMovieMode(), 1u);
    g_InputPlus.AddActionBits(0, 0, 0, 0, action, 0, 0, 0);
    Play(1);
    g_InputPlus.ClearFrame();
    Play(1);
    EXPECT_EQ(cell_, nullptr);
    EXPECT_EQ(State().GetMovieNumber(), 0u);
    EXPECT_EQ(State().GetMovieMode(), 0u);
  }
}

bool LostToController(CGraphics*, u32) { return GetTaskController()->OnDeviceLost(); }
bool ResetToController(CGraphics*, u32) { return GetTaskController()->OnDeviceReset(); }

TEST_F(DecodedMovieTask, ADeviceLostMidMovieComesBackAtTheSameFrame) {
  lwfix::FixtureMovie m;
  m.frames = 20;
  WriteMovie(1, m);
  TheGraphics().SetDeviceCallbacks(&LostToController, &ResetToController, 0);
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, false, false), hr::Ok);
  Play(7);
  EXPECT_EQ(ShownFrame(100, 100), 3);
  plat::gfx::Device* device = TheGraphics().GetDevice();
  device->Testing().SetAutoAllowAfterTests(1);
  device->Testing().LoseDevice();
  // Two frames without time while the device comes back, which show the
  // frame the loss interrupted (3, at 350 ms) again; then the movie goes on
  // from there: 400 and 450 ms are frame 4.
  g_FrameTimer.cappedElapsed = 0;
  ASSERT_TRUE(controller_.RunFrame());
  ASSERT_TRUE(controller_.RunFrame());
  ASSERT_FALSE(device->IsLost());
  ASSERT_NE(cell_, nullptr);
  EXPECT_EQ(ShownFrame(100, 100), 3);
  for (int i = 0; i < 2 && ShownFrame(100, 100) == 3; ++i) Play(1);
  EXPECT_EQ(ShownFrame(100, 100), 4);
  TheGraphics().SetDeviceCallbacks(nullptr, nullptr, 0);
}

TEST_F(DecodedMovieTask, AFileNoLibraryReadsIsSkippedWithTheBoxAndACutOneEndsAsFinishedAndIsTold) {
  ASSERT_TRUE(dir_.WriteFile(u"mv\\mv0001.dat", std::string_view("this is no movie")));
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, true, false), hr::Ok);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text,
            kMovieOpenFailedText + (u"\n\n" + dir_.Path()) + u"mv/mv0001.dat\nファイルが壊れています。");
  Play(2);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(State().GetMovieNumber(), 0u);

  lwfix::FixtureMovie m = ToneMovie();
  m.frames = 12;
  m.picture = lwfix::MoviePicture::Mpeg4;
  std::vector<u8> bytes;
  ASSERT_TRUE(lwfix::EncodeFixtureMovie(m, &bytes));
  bytes.resize(bytes.size() * 2 / 3);
  ASSERT_TRUE(dir_.WriteFile(u"mv\\mv0001.dat", bytes));
  savetest::Boxes().clear();
  ForgetDataFaults();  // a new run: the file is told of again
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, false, false), hr::Ok);
  EXPECT_TRUE(savetest::Boxes().empty()) << "it opens and plays what it has";
  Play(40);  // well past the 1.2 seconds the movie would have lasted
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  // Where it breaks off, the player is told once which file and what ails it.
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text,
            kMoviePlayFailedText + (u"\n\n" + dir_.Path()) + u"mv/mv0001.dat\nファイルが壊れています。");
  EXPECT_EQ(savetest::Boxes()[0].caption, u"ランタンウェイク");
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, false, false), hr::Ok);
  Play(40);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(savetest::Boxes().size(), 1u) << "once in a run";
}

// A movie file in each form a disk or a packager leaves it in, for the
// scene's movie and the window movie: the movie is skipped (or, where it
// opens, played as far as it reads), and the player is told once in the
// run which file it is and what ails it.
TEST_F(DecodedMovieTask, EveryBrokenFormOfAMovieFileIsToldOnceAndTheMovieSkipped) {
  lwfix::FixtureMovie m = ToneMovie();
  m.frames = 12;
  m.picture = lwfix::MoviePicture::Mpeg4;
  std::vector<u8> whole;
  ASSERT_TRUE(lwfix::EncodeFixtureMovie(m, &whole));
  ASSERT_GT(whole.size(), 8192u) << "more than the 4 KiB zeroed";
  lwfix::TempDir outside;
  ASSERT_TRUE(outside.WriteFile(u"movie", whole));
  ASSERT_TRUE(dir_.WriteFile(u"mv/placed", whole));  // the movies' folder
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "the window movie" : "the scene's movie");
    const std::u16string path = dir_.Path() + (window ? u"mv/mv0001.bin" : u"mv/mv0001.dat");
    for (const lwfix::BrokenFormInfo& b : lwfix::BrokenForms()) {
      SCOPED_TRACE(b.name);
      ASSERT_TRUE(lwfix::MakeBrokenForm(path, whole, b.form, outside / u"movie"));
      ForgetDataFaults();
      savetest::Boxes().clear();
      for (int time = 0; time < 2; ++time) {
        ASSERT_EQ(window ? CreateMovieTask(&cell_, nullptr, 1, false) : CreateMovie2Task(&cell_, nullptr, 1, false, false),
                  hr::Ok);
        // Well past the 1.2 seconds the movie would last.
        if (window)
          PlayWindowMovie(40);
        else
          Play(40);
        EXPECT_EQ(cell_, nullptr);
      }
      ASSERT_EQ(savetest::Boxes().size(), 1u) << "once in a run";
      // A cut movie opens and plays what it has.
      const char16_t* text = b.form == lwfix::BrokenForm::Cut ? kMoviePlayFailedText : kMovieOpenFailedText;
      EXPECT_EQ(savetest::Boxes()[0].text, text + (u"\n\n" + path) + u"\n" + b.told);
      EXPECT_EQ(savetest::Boxes()[0].caption, u"ランタンウェイク");
    }
  }
}

// A window movie whose file is gone when it opens again after a change of
// the screen mode ends there, and the player is told which file it is.
TEST_F(DecodedMovieTask, AWindowMovieThatCannotOpenAgainAfterAModeChangeIsTold) {
  WriteMovie(4, lwfix::FixtureMovie{}, u".bin");
  ASSERT_EQ(CreateMovieTask(&cell_, nullptr, 4, false), hr::Ok);
  ASSERT_TRUE(controller_.RunFrame());
  PlayWindowMovie(3);
  ASSERT_TRUE(IsMoviePlaying());
  PauseMoviePlayer();
  const std::u16string path = dir_.Path() + u"mv/mv0004.bin";
  ASSERT_TRUE(lwfix::MakeBrokenForm(path, {}, lwfix::BrokenForm::Missing, {}));
  ResumeMoviePlayer();
  EXPECT_FALSE(IsMoviePlaying());
  PlayWindowMovie(2);
  EXPECT_EQ(cell_, nullptr);
  ASSERT_EQ(savetest::Boxes().size(), 1u);
  EXPECT_EQ(savetest::Boxes()[0].text, kMoviePlayFailedText + (u"\n\n" + path) + u"\nファイルが見つかりません。");
}

// The decoder's libraries refused by the loader: the box names the library,
// and says memory ran short when the system would not map it, never that
// the whole movie file is broken.
TEST_F(DecodedMovieTask, AMovieWhoseLibraryCannotBeLoadedIsToldByTheLibrary) {
  WriteMovie(1, ToneMovie());
  struct Row {
    const char* loaderText;
    const char16_t* cause;
  } rows[] = {
      {"libcodec2.so.1.0: failed to map segment from shared object",
       u"ムービーの再生に使うライブラリ libcodec2.so.1.0 を読み込めませんでした。\nメモリが足りません。"},
      {"libavformat.so.59: cannot open shared object file: No such file or directory",
       u"ムービーの再生に使うライブラリ libavformat.so.59 を読み込めませんでした。"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.loaderText);
    ForgetDataFaults();
    savetest::Boxes().clear();
    plat::movie::SimulateMovieLibraryFailure(r.loaderText);
    for (int time = 0; time < 2; ++time) {
      ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, true, false), hr::Ok);
      Play(2);
      EXPECT_EQ(cell_, nullptr);
    }
    plat::movie::SimulateMovieLibraryFailure(nullptr);
    ASSERT_EQ(savetest::Boxes().size(), 1u) << "once in a run";
    EXPECT_EQ(savetest::Boxes()[0].text,
              kMovieOpenFailedText + (u"\n\n" + dir_.Path()) + u"mv/mv0001.dat\n" + r.cause);
  }
  // Loadable again, the same file plays.
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, false, false), hr::Ok);
  Play(2);
  EXPECT_NE(cell_, nullptr);
  EXPECT_EQ(savetest::Boxes().size(), 1u);
}

TEST_F(DecodedMovieTask, TheMaskImagesAlphaShowsTheMovieOnlyWhereItIsOpaque) {
  // Image 0 of the masks: see-through on its left half, opaque on its right.
  const std::vector<u8> white(size_t{kMaskW} * kMaskH, 255);
  std::vector<u8> alpha(white.size());
  for (u32 y = 0; y < kMaskH; ++y)
    for (u32 x = 0; x < kMaskW; ++x) alpha[y * kMaskW + x] = x < kMaskW / 2 ? 0 : 255;
  const std::vector<u8> alphaPng = lwfix::EncodePng8(kMaskW, kMaskH, 0, alpha.data());
  lwfix::WagSet masks;
  masks.images.push_back(lwfix::WagSimpleImage(lwfix::EncodePng8(kMaskW, kMaskH, 0, white.data()), &alphaPng));
  ASSERT_TRUE(lwfix::WriteSingleArchive(dir_ / u"gd.arc", {{u"mvmask.wag", lwfix::BuildWag(masks)}}));
  lwfix::FixtureMovie m;
  m.frames = 3;
  WriteMovie(1, m);
  ASSERT_EQ(CreateMovie2Task(&cell_, nullptr, 1, false, false), hr::Ok);
  ClearScreen();
  Play(2);
  for (u32 y : {0u, 360u, 719u}) {
    for (u32 x : {0u, 320u, 638u}) EXPECT_EQ(Screen(x, y), kBackground) << x << "," << y;
    for (u32 x : {642u, 960u, 1279u}) EXPECT_EQ(ShownFrame(x, y), 0) << x << "," << y;
  }
}

// The decoding thread runs beside the game's frames: a movie may be drawn
// before it has handed over its first picture. Opened and not yet played,
// the movie is in that state for certain. Its frame is then empty, drawn
// without an error, and the same frame carries the first picture once it
// has come.
TEST_F(DecodedMovieTask, AMovieDrawnBeforeItsFirstPictureShowsAnEmptyFrameWithoutAnError) {
  lwfix::FixtureMovie m;
  m.frames = 3;
  WriteMovie(1, m);
  IDsMovie* movie = nullptr;
  ASSERT_EQ(CreateDecodedMovie(0, &movie), hr::Ok);
  plat::gfx::Device* device = TheGraphics().GetDevice();
  const std::u16string path = std::u16string(GetDataRoot()) + u"mv\\mv0001.dat";
  ASSERT_EQ(movie->Open(device, TheGraphics().ResolveTextureFormat(0), path.c_str(), 1, false), hr::Ok);
  const auto draw = [&] {
    ClearScreen();
    EXPECT_EQ(TheGraphics().BeginScene(), hr::Ok);
    const HRESULT h = DrawDsMovieFrame(device, movie, 0, 0);
    TheGraphics().EndScene();
    return h;
  };
  lwtest::TraceCapture trace;
  EXPECT_EQ(draw(), hr::Ok);
  EXPECT_EQ(trace.Count(u"error"), 0u);
  for (u32 x : {0u, 640u, 1279u}) EXPECT_EQ(ShownFrame(x, 360), -1) << x;
  ASSERT_EQ(movie->Play(), hr::Ok);
  EXPECT_EQ(draw(), hr::Ok);
  for (u32 x : {0u, 640u, 1279u}) EXPECT_EQ(ShownFrame(x, 360), 0) << x;
  EXPECT_EQ(trace.Count(u"error"), 0u);
  movie->Destroy();
}

TEST_F(DecodedMovieTask, AWindowMoviePlaysOverTheWindowThroughTheHooksAndEnds) {
  // Silent, so the frame clock drives it: 50 ms a frame from its first move.
  WriteMovie(4, lwfix::FixtureMovie{}, u".bin");
  ASSERT_EQ(CreateMovieTask(&cell_, nullptr, 4, false), hr::Ok);
  // The task opens and plays the movie in its first move, in the frame after
  // the one it was made in.
  ASSERT_TRUE(controller_.RunFrame());
  EXPECT_FALSE(IsMoviePlaying());
  PlayWindowMovie(1);
  EXPECT_TRUE(savetest::Boxes().empty());
  ASSERT_TRUE(IsMoviePlaying());
  CDShowRender* player = CurrentMoviePlayer();
  ASSERT_NE(player, nullptr);
  // The window movie leaves the game state's movie words alone.
  EXPECT_EQ(State().GetMovieNumber(), 0u);
  PlayWindowMovie(4);
  EXPECT_EQ(ShownFrame(640, 360), 2);
  const i64 at = player->CurrentPosition();
  EXPECT_EQ(at, 250000);
  // Deactivation stops it (the game's own frame shows), activation goes on.
  StopMoviePlayer();
  EXPECT_FALSE(IsMoviePlaying());
  PlayWindowMovie(2);
  EXPECT_EQ(Screen(640, 360), kBackground);
  RestartMoviePlayer();
  // A change of the screen mode: paused, opened anew, at the same place.
  PauseMoviePlayer();
  EXPECT_FALSE(IsMoviePlaying());
  ResumeMoviePlayer();
  ASSERT_TRUE(IsMoviePlaying());
  EXPECT_EQ(CurrentMoviePlayer(), player);
  EXPECT_EQ(player->CurrentPosition(), at);
  PlayWindowMovie(1);
  EXPECT_EQ(ShownFrame(640, 360), 3);
  // 300 ms; the movie is over at 600 and the task closes the player.
  PlayWindowMovie(6);
  EXPECT_EQ(ShownFrame(0, 0), 5);
  ASSERT_NE(cell_, nullptr);
  PlayWindowMovie(3);
  EXPECT_EQ(cell_, nullptr);
  EXPECT_EQ(CurrentMoviePlayer(), nullptr);
  EXPECT_FALSE(IsMoviePlaying());
}

// Real time: the decoding thread runs beside the game's frames (no step
// mode), and a movie played at once after it was opened has nothing decoded
// yet. It waits for the decoder's first picture and sound with its clock
// and its voice at 0, however long the thread takes on the machine (these
// frames pass none of the game's time, so the wait never runs out); the
// first frame of the game after it then sounds the tone from its first
// sample and moves the clock by that frame. A few openings, since the
// thread's pace differs each time; a silent movie waits for its picture.
class RealTimeMovie : public DecodedMovieTask {
 protected:
  void SetUp() override {
    DecodedMovieTask::SetUp();
    plat::movie::SetMovieStepMode(false);
  }
  // Frames of no time until the movie is ready (false when the decoder
  // delivered nothing in a minute of the machine's time).
  static bool Prerolled(CMoviePlayback& movie) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (movie.IsPrerolling() && std::chrono::steady_clock::now() < limit) {
      movie.Advance(0);
      std::this_thread::yield();
    }
    return !movie.IsPrerolling();
  }
};

TEST_F(RealTimeMovie, TheOpeningToneIsHeardFromItsFirstSampleAndTheClockStartsWithIt) {
  const lwfix::FixtureMovie tone = ToneMovie();
  lwfix::FixtureMovie silent;
  WriteMovie(1, tone);
  WriteMovie(2, silent);
  i32 gain = 0, right = 0;
  au::SoftMixer::ComputeGains(0, 0, &gain, &right);
  constexpr u32 kFrameFrames = 44100 * kFrameMs / 1000;
  for (u32 number : {1u, 2u}) {
    for (int opening = 0; opening < 4; ++opening) {
      SCOPED_TRACE(testing::Message() << "movie " << number << ", opening " << opening);
      const std::u16string path = std::u16string(GetDataRoot()) + (number == 1 ? u"mv\\mv0001.dat" : u"mv\\mv0002.dat");
      CMoviePlayback movie;
      ASSERT_EQ(movie.Open(path.c_str(), false, true), hr::Ok);
      ASSERT_EQ(movie.HasSound(), number == 1);
      sink_->TakeRecording();
      movie.Play();
      ASSERT_TRUE(Prerolled(movie));
      EXPECT_EQ(movie.ClockUs(), 0);
      ASSERT_TRUE(movie.Decoder()->HasPicture());
      EXPECT_EQ(movie.Decoder()->PictureTime(), 0);
      sink_->Advance(kFrameMs);
      movie.Advance(kFrameMs);
      EXPECT_EQ(movie.ClockUs(), i64{kFrameMs} * 1000);
      const std::vector<i16> heard = sink_->TakeRecording();
      ASSERT_EQ(heard.size(), size_t{2} * kFrameFrames);
      for (u32 i = 0; i < kFrameFrames; ++i) {
        const i16 want = number == 1 ? static_cast<i16>((lwfix::FixtureToneSample(tone, i) * gain) >> 15) : 0;
        ASSERT_EQ(heard[2 * i], want) << i;
        ASSERT_EQ(heard[2 * i + 1], want) << i;
      }
    }
  }
}

#endif

}  // namespace
