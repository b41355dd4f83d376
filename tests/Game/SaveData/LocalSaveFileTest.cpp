#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/File.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/TraceCapture.h"
#include "SaveTestEnv.h"
#include "lwfixture/lib/save/LocalSaveImage.h"
#include "platform/posix/FileSystem.h"

namespace {

using savetest::SaveEnv;

class LocalSaveFile : public SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    Populate(State());
    WriteSnapshots();
  }
  // The four work files as they stand.
  std::vector<std::vector<u8>> WorkFiles() const {
    std::vector<std::vector<u8>> out;
    for (u32 i = 122; i <= 125; ++i) out.push_back(FileBytes(i));
    return out;
  }
  static bool WriteBytes(const std::u16string& path, const std::vector<u8>& b) {
    return plat::WriteFileAtomically(path, b.data(), b.size());
  }
  static HRESULT ReadHeader(const std::vector<u8>& bytes, LocalSaveHeader* h) {
    CRWFile f;
    EXPECT_EQ(OpenMemoryFile(&f, bytes), hr::Ok);
    return ReadLocalSaveHeader(&f, h, false, nullptr, nullptr);
  }
};

TEST_F(LocalSaveFile, SaveVerifiesAndLoadRestoresTheStateAndTheWorkFiles) {
  GetLocalSaveHeader().playTime = 123456;
  ASSERT_EQ(SaveLocalSlot(7, nullptr), hr::Ok);
  EXPECT_EQ(VerifyLocalSaveIndex(7), hr::Ok);
  const std::vector<u8> savedState = StateBytes(State());
  const auto savedWork = WorkFiles();

  // Play on: the state and the snapshots change.
  State().SceneParams().SetScriptOffset(0x999);
  *State().Variables().At(1) = 1;
  State().SetMovie(0, 0);
  WriteSnapshots();
  GetLocalSaveHeader().playTime = 999;
  ASSERT_NE(StateBytes(State()), savedState);

  CLocalSceneParamList* list = State().Member(SaveStateSlot::SceneParams)
                                   ? static_cast<CLocalSceneParamList*>(State().Member(SaveStateSlot::SceneParams)->Object())
                                   : nullptr;
  ASSERT_EQ(list, &State().SceneParams());
  ASSERT_EQ(LoadLocalData(7), hr::Ok);
  EXPECT_EQ(StateBytes(State()), savedState);
  EXPECT_EQ(WorkFiles(), savedWork);
  EXPECT_EQ(GetLocalSaveHeader().playTime, 123456u);
  EXPECT_EQ(GetLocalSaveHeader().fileVersion, 0x10300u);
  // The members handed out before the load are the same objects.
  EXPECT_EQ(GetCurrentLocalSaveState()->SceneParamList(), list);
}

TEST_F(LocalSaveFile, LayoutIsTheFormatsByteForByte) {
  LocalSaveHeader& h = GetLocalSaveHeader();
  const std::u16string title = u"ABCDEFGHIJKLMNOPQRST", comment = u"abcdefghijklmnopqrstuvwxyz012345";
  std::copy(title.begin(), title.end(), h.title);
  std::copy(comment.begin(), comment.end(), h.comment);
  h.difficulty = 2;
  h.markBits = 0x80000001u;
  SystemTime local{2026, 3, 0, 29, 2, 30, 0, 0}, utc{2026, 3, 0, 29, 0, 30, 0, 0};
  clock_.SetLocalTime(local);
  clock_.SetUtcTime(utc);
  ASSERT_EQ(SaveLocalSlot(3, nullptr), hr::Ok);
  const std::vector<u8> engine = FileBytes(3);
  lwfix::LocalSaveImage parsed = lwfix::LocalSaveImage::Parse(engine);

  lwfix::LocalSaveParams p;
  p.reserved = plat::SystemTimeToFileTime(utc);
  p.saveTime = plat::SystemTimeToFileTime(local);
  p.difficulty = 2;
  p.markBits = 0x80000001u;
  p.title = title;
  p.comment = comment;
  const u32 n = engine[172] | engine[173] << 8;
  p.thumbnail.assign(engine.begin() + 176, engine.begin() + 176 + n);
  for (u32 i = 0; i < 4; ++i) p.blobs[i] = FileBytes(122 + i);
  EXPECT_EQ(lwfix::LocalSaveImage::Of(p).Bytes(), engine);
  EXPECT_EQ(parsed.DirectoryOffset(), 176 + n);
  EXPECT_EQ(parsed.BlobOffset(0), 210 + n);

  // Title and comment come back as far as the file holds them.
  LocalSaveHeader back;
  ASSERT_EQ(ReadHeader(engine, &back), hr::Ok);
  EXPECT_EQ(std::u16string(back.title), title.substr(0, 18));
  EXPECT_EQ(std::u16string(back.comment), comment);
  EXPECT_EQ(back.saveTime, p.saveTime);
  EXPECT_EQ(back.utcSaveTime, p.reserved);
}

TEST_F(LocalSaveFile, VersionsOfTheHead) {
  lwfix::LocalSaveParams p;
  p.thumbnail = {1, 2, 3};
  struct {
    u32 version, second;
    HRESULT expected;
  } cases[] = {{0x10000, 0x10000, hr::Ok},           {0x10100, 0x10000, hr::Ok},
               {0x10200, 0x10000, hr::Ok},           {0x10300, 0x10000, hr::Ok},
               {0x10301, 0x10000, hr::SaveVersion},  {0x0FFFF, 0x10000, hr::SaveVersion},
               {0x10300, 0x10001, kHrSaveDataBroken}};
  lwtest::TraceCapture trace;
  for (auto c : cases) {
    p.version = c.version;
    p.secondVersion = c.second;
    LocalSaveHeader h;
    EXPECT_EQ(ReadHeader(lwfix::LocalSaveImage::Of(p).Bytes(), &h), c.expected) << std::hex << c.version;
    if (c.expected == hr::Ok) {
      EXPECT_EQ(h.fileVersion, c.version);
    }
  }
  // Under 16 bytes: broken.
  ASSERT_TRUE(WriteBytes(LocalSavePath(9), {1, 2, 3}));
  EXPECT_EQ(VerifyLocalSaveIndex(9), kHrSaveDataBroken);
}

TEST_F(LocalSaveFile, EmptyWorkFilesGiveEmptyBlobs) {
  for (u32 i = 123; i <= 125; ++i) ASSERT_TRUE(WriteBytes(LocalSavePath(i), {}));
  ASSERT_EQ(SaveLocalSlot(2, nullptr), hr::Ok);
  lwfix::LocalSaveImage f = lwfix::LocalSaveImage::Parse(FileBytes(2));
  EXPECT_EQ(f.BlobSize(1), 0u);
  EXPECT_EQ(f.BlobOffset(1), f.BlobOffset(2));
  EXPECT_EQ(f.BlobOffset(2), f.BlobOffset(3));
  EXPECT_EQ(f.BlobOffset(3) + 16, f.Bytes().size());
}

TEST_F(LocalSaveFile, AFailedSaveKeepsTheEarlierSaveOfTheSlot) {
  ASSERT_EQ(SaveLocalSlot(5, nullptr), hr::Ok);
  const std::vector<u8> earlier = FileBytes(5);
  ASSERT_TRUE(plat::DeleteFile(LocalSavePath(124)));
  lwtest::TraceCapture trace;
  EXPECT_EQ(SaveLocalSlot(5, nullptr), hr::FileNotFound);
  EXPECT_EQ(FileBytes(5), earlier);
  EXPECT_FALSE(plat::FileExists(LocalSavePath(5) + u".tmp"));
  // Index 0 is never a local save.
  trace.Clear();
  EXPECT_EQ(SaveLocalSlot(0, nullptr), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"ローカルセーブはインデックスゼロに出力できません。"));
}

TEST_F(LocalSaveFile, DamageIsFoundAndAFailedLoadChangesNothing) {
  // A small save: the populated state, empty snapshots.
  for (u32 i = 123; i <= 125; ++i) ASSERT_TRUE(WriteBytes(LocalSavePath(i), {}));
  ASSERT_EQ(SaveLocalSlot(4, nullptr), hr::Ok);
  const std::vector<u8> good = FileBytes(4);
  // Play on, so that a load that went through would show.
  *State().Variables().At(7) = 1234;
  WriteSnapshots();
  const std::vector<u8> liveState = StateBytes(State());
  const auto liveWork = WorkFiles();
  lwtest::TraceCapture trace;
  ILocalSaveData* data = GetRegisteredLocalSaveData();
  // Every byte: the digest finds it; with the digest made to fit, the
  // blocks' own checks find it, or it is a byte nothing checks (a thumbnail
  // pixel, a spare field) and the state still reads.
  u32 readAnyway = 0;
  for (size_t i = 0; i + 16 < good.size(); ++i) {
    std::vector<u8> bad = good;
    bad[i] ^= 0x10;
    ASSERT_EQ(CheckLocalSaveImage(bad, nullptr, nullptr, nullptr), kHrSaveDataBroken) << "byte " << i;
    lwfix::LocalSaveImage resealed = lwfix::LocalSaveImage::Parse(bad);
    resealed.RedoDigest();
    LocalSaveBlob blobs[4];
    if (Failed(CheckLocalSaveImage(resealed.Bytes(), nullptr, nullptr, blobs))) continue;
    CRWFile state;
    ASSERT_EQ(OpenMemoryFile(&state, resealed.Bytes().data() + blobs[0].offset, blobs[0].size), hr::Ok);
    if (Succeeded(data->PrepareStateLoad(&state))) ++readAnyway;
    data->AbandonStateLoad();
  }
  EXPECT_LT(readAnyway, good.size() / 8);
  for (size_t n = 0; n < good.size(); ++n) {
    lwfix::LocalSaveImage cut = lwfix::LocalSaveImage::Parse(std::vector<u8>(good.begin(), good.begin() + n));
    cut.RedoDigest();
    LocalSaveBlob blobs[4];
    if (Failed(CheckLocalSaveImage(cut.Bytes(), nullptr, nullptr, blobs))) continue;
    CRWFile state;
    ASSERT_EQ(OpenMemoryFile(&state, cut.Bytes().data() + blobs[0].offset, blobs[0].size), hr::Ok);
    ASSERT_TRUE(Failed(data->PrepareStateLoad(&state))) << "cut at " << n;
  }
  // Through the files: a damaged slot changes neither the game nor the work files.
  for (size_t i = 0; i + 16 < good.size(); i += 211) {
    std::vector<u8> bad = good;
    bad[i] ^= 0x10;
    lwfix::LocalSaveImage resealed = lwfix::LocalSaveImage::Parse(bad);
    resealed.RedoDigest();
    for (const std::vector<u8>* file : {static_cast<const std::vector<u8>*>(&bad), &resealed.Bytes()}) {
      ASSERT_TRUE(WriteBytes(LocalSavePath(4), *file));
      if (Succeeded(LoadLocalData(4))) {
        ASSERT_EQ(file, &resealed.Bytes()) << "byte " << i;
        ASSERT_TRUE(WriteBytes(LocalSavePath(4), good));
        ASSERT_EQ(LoadLocalData(4), hr::Ok);
        *State().Variables().At(7) = 1234;
        WriteSnapshots();
        continue;
      }
      ASSERT_EQ(StateBytes(State()), liveState) << "byte " << i;
      ASSERT_EQ(WorkFiles(), liveWork) << "byte " << i;
    }
  }
}

// A slot whose digest and head are right but whose game state the load
// refuses (written so, or damaged and sealed again): the check made before a
// screen is left finds it as the load itself would, shows the broken-save
// box, and changes neither the game nor the work files.
TEST_F(LocalSaveFile, TheCheckBeforeALoadRefusesWhatTheLoadWouldRefuse) {
  ASSERT_EQ(SaveLocalSlot(4, nullptr), hr::Ok);
  const std::vector<u8> good = FileBytes(4);
  lwfix::LocalSaveImage resealed = lwfix::LocalSaveImage::Parse(good);
  resealed.Image().FlipByte(resealed.BlobOffset(0), 0x10);  // the state chunk's tag
  resealed.RedoDigest();
  lwfix::LocalSaveParams p;
  p.blobs[0] = std::vector<u8>(64, 'x');
  const lwfix::LocalSaveImage written = lwfix::LocalSaveImage::Of(p);
  *State().Variables().At(7) = 1234;
  WriteSnapshots();
  const std::vector<u8> liveState = StateBytes(State());
  const auto liveWork = WorkFiles();
  for (const std::vector<u8>* file : {&resealed.Bytes(), &written.Bytes()}) {
    ASSERT_TRUE(WriteBytes(LocalSavePath(4), *file));
    EXPECT_EQ(VerifyLocalSaveIndex(4), hr::Ok) << "the digest and the head pass";
    const HRESULT refused = CheckLocalSaveFile(4);
    EXPECT_TRUE(Failed(refused));
    savetest::Boxes().clear();
    EXPECT_FALSE(CheckSaveBeforeLoad(4));
    ASSERT_EQ(savetest::Boxes().size(), 1u);
    EXPECT_EQ(savetest::Boxes()[0].text,
              u"セーブファイルの読み込みに失敗しました。\nファイルが壊れている可能性があります。\nfile=4\n");
    EXPECT_EQ(LoadLocalData(4), refused);
    EXPECT_EQ(StateBytes(State()), liveState);
    EXPECT_EQ(WorkFiles(), liveWork);
  }
  // A good slot passes, holds nothing aside, and loads.
  ASSERT_TRUE(WriteBytes(LocalSavePath(4), good));
  savetest::Boxes().clear();
  EXPECT_TRUE(CheckSaveBeforeLoad(4));
  EXPECT_TRUE(savetest::Boxes().empty());
  EXPECT_EQ(StateBytes(State()), liveState);
  EXPECT_EQ(GetRegisteredLocalSaveData()->CommitStateLoad(), hr::NotReady);
  ASSERT_EQ(LoadLocalData(4), hr::Ok);
  EXPECT_NE(StateBytes(State()), liveState);
  // At the title no play has registered the game's data yet: the game
  // object's own reads the state.
  UnregisterLocalSaveData();
  EXPECT_EQ(CheckLocalSaveFile(4), hr::Ok);
  ASSERT_TRUE(WriteBytes(LocalSavePath(4), written.Bytes()));
  EXPECT_TRUE(Failed(CheckLocalSaveFile(4)));
  ASSERT_EQ(GetGameObject()->RegisterSaveData(), hr::Ok);
}

// ---- a load ended in the middle of its work-file swap ----
//
// The load runs in a fork that ends itself at one step of the swap, counted
// from the swap's start; the next start (InitLocalSaveUtility) must find the
// work files as one set: the old four when the load ended before the swap
// mark went, the new four after, and no kept file or mark left behind. The
// second round has no work file 124 before the load, so the load adds one.

struct SwapWatch {
  u32 steps = 0, endAt = 0;
  std::vector<std::string> seen;
};
SwapWatch g_swap;

void ObserveSwap(const char* step, u32 index) {
  ++g_swap.steps;
  if (g_swap.endAt == 0) g_swap.seen.push_back(std::string(step) + " " + std::to_string(index));
  if (g_swap.steps == g_swap.endAt) _exit(0);
}

TEST_F(LocalSaveFile, ALoadEndedMidSwapIsPutBackAtTheNextStart) {
  ASSERT_EQ(SaveLocalSlot(5, nullptr), hr::Ok);
  const auto newSet = WorkFiles();
  const auto leftovers = [&] {
    std::vector<std::u16string> names, left;
    plat::ListDirectory(dir_.Path(), &names);
    for (const std::u16string& n : names)
      if (n.find(u".old") != std::u16string::npos || n.find(u"Swap") != std::u16string::npos) left.push_back(n);
    return left;
  };
  for (const bool without124 : {false, true}) {
    SCOPED_TRACE(without124 ? "no file 124 before the load" : "four files before the load");
    // The game played on from the save: a state of its own in 122.
    const auto oldSet = [&] {
      *State().Variables().At(7) = 99;
      EXPECT_EQ(GetGameObject()->WriteGameSave(122), hr::Ok);
      WriteSnapshots();
      if (without124) {
        EXPECT_TRUE(plat::DeleteFile(LocalSavePath(124)));
      }
      const auto set = WorkFiles();
      EXPECT_NE(set[0], newSet[0]);
      return set;
    };
    // The steps of one whole load, watched.
    oldSet();
    g_swap = SwapWatch{};
    SetWorkFileSwapObserver(&ObserveSwap);
    ASSERT_EQ(LoadLocalData(5), hr::Ok);
    SetWorkFileSwapObserver(nullptr);
    ASSERT_EQ(WorkFiles(), newSet);
    const std::vector<std::string> steps = g_swap.seen;
    const auto unmarked = std::find(steps.begin(), steps.end(), "unmarked 0");
    ASSERT_NE(unmarked, steps.end());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "kept 124"), without124 ? 0 : 1);
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s.rfind("placed", 0) == 0; }), 4);
    for (u32 endAt = 1; endAt <= steps.size(); ++endAt) {
      SCOPED_TRACE("ended after " + steps[endAt - 1]);
      const auto before = oldSet();
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        g_swap = SwapWatch{};
        g_swap.endAt = endAt;
        SetWorkFileSwapObserver(&ObserveSwap);
        (void)LoadLocalData(5);
        _exit(3);  // the load outlived its step
      }
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(InitLocalSaveUtility(), hr::Ok);
      const bool isNew = steps.begin() + endAt > unmarked;
      EXPECT_EQ(WorkFiles(), isNew ? newSet : before);
      EXPECT_EQ(plat::FileExists(LocalSavePath(124)), isNew || !without124);
      EXPECT_TRUE(leftovers().empty());
    }
  }
}

TEST_F(LocalSaveFile, AFullDiskKeepsTheOldSlotAndTellsWhy) {
  ASSERT_EQ(SaveLocalSlot(6, nullptr), hr::Ok);
  const std::vector<u8> earlier = FileBytes(6);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writes beyond 2 KiB fail as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
    *State().Variables().At(1) = 7;
    HRESULT h = SaveLocalSlot(6, nullptr);
    if (Failed(h)) ShowSaveWriteError(nullptr, h, 5);
    const std::u16string text = savetest::Boxes().empty() ? u"" : savetest::Boxes().back().text;
    const u32 code = static_cast<u32>(h);
    ssize_t ignored = write(pipeFds[1], &code, 4);
    ignored = write(pipeFds[1], text.data(), text.size() * 2);
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);
  u32 code = 0;
  ASSERT_EQ(read(pipeFds[0], &code, 4), 4);
  std::u16string text;
  char16_t ch;
  while (read(pipeFds[0], &ch, 2) == 2) text += ch;
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(code, 0x80070070u);
  EXPECT_EQ(text, u"セーブファイルの書き込みに失敗しました。\n保存先ディスクの容量が足りません。\nfile=6\n");
  EXPECT_EQ(FileBytes(6), earlier);
  EXPECT_EQ(VerifyLocalSaveIndex(6), hr::Ok);
}

// ---- saves killed at counted steps ----
//
// A kill needs a process that dies in the middle of a save. Each killed
// saver is a fork, and a fork of this test binary late in a long run copies
// a large instrumented process every time; so one fresh process of the
// binary, started with only this test selected, forks the savers and this
// process checks the file after every kill. Each saver kills itself at a
// step of the file replacements counted from its start (a seeded choice),
// so a run kills at the same points every time.

constexpr char kKillServerVar[] = "LW_SAVE_KILL_SERVER";
constexpr int kServerIn = 200, kServerOut = 201;
constexpr int kSaverSaves = 4;  // a saver that outlives this many saves missed its step

// One observed step of a replacement: its name, whether it replaced the
// slot's file, and the value of the last save whose slot file was in place.
struct StepRecord {
  char name[12] = {};
  u8 slot = 0;
  i32 saved = -1;
};
struct KillOrder {
  i32 round;  // < 0: no more
  u32 step;   // the saver dies at this step, counted from 1
};
struct KillReport {
  u8 killed = 0;  // ended by SIGKILL
  u32 steps = 0;  // steps observed
  StepRecord last;
};

// Whole records over the pipes (the file layer goes on after short transfers).
bool ReadFull(int fd, void* data, size_t size) {
  u32 got = 0;
  return plat::ReadFile(fd, data, static_cast<u32>(size), &got) && got == size;
}
bool WriteFull(int fd, const void* data, size_t size) {
  u32 written = 0;
  return plat::WriteFile(fd, data, static_cast<u32>(size), &written) && written == size;
}

// What the observer of a saver (or of the save that counts the steps) keeps.
struct StepWatch {
  std::string slotPath;
  i32 current = -1, saved = -1;
  u32 steps = 0, killAt = 0;
  int out = -1;  // the saver's records go here
  std::vector<StepRecord> seen;
};
StepWatch g_steps;

void ObserveStep(const char* step, const std::string& target) {
  StepRecord r;
  std::snprintf(r.name, sizeof r.name, "%s", step);
  r.slot = target == g_steps.slotPath;
  if (r.slot && std::strcmp(step, "renamed") == 0) g_steps.saved = g_steps.current;
  r.saved = g_steps.saved;
  ++g_steps.steps;
  if (g_steps.out < 0) {
    g_steps.seen.push_back(r);
    return;
  }
  WriteFull(g_steps.out, &r, sizeof r);
  if (g_steps.steps == g_steps.killAt) kill(getpid(), SIGKILL);
}

// The saver: saves round after round of values until its step kills it.
[[noreturn]] void RunSaver(CLocalSavePrivateData& state, i32 round, u32 killAt, int out) {
  g_steps.out = out;
  g_steps.killAt = killAt;
  g_steps.steps = 0;
  g_steps.saved = -1;
  plat::SetAtomicWriteObserver(&ObserveStep);
  for (i32 i = 0; i < kSaverSaves; ++i) {
    g_steps.current = i;
    *state.Variables().At(1) = i;
    state.SceneParams().SetScriptOffset(static_cast<u32>(round * 1000 + i));
    SaveLocalSlot(8, nullptr);
  }
  _exit(3);
}

// The fresh process: takes the save folder, then forks a saver per order
// and reports how it ended.
void ServeKills(CLocalSavePrivateData& state) {
  u32 length = 0;
  ASSERT_TRUE(ReadFull(kServerIn, &length, sizeof length));
  std::u16string folder(length, u'\0');
  ASSERT_TRUE(ReadFull(kServerIn, folder.data(), length * sizeof(char16_t)));
  SetSystemFileFolder(folder);
  g_steps.slotPath = plat::NativePath(LocalSavePath(8));
  KillOrder order;
  while (ReadFull(kServerIn, &order, sizeof order) && order.round >= 0) {
    int records[2];
    ASSERT_EQ(pipe2(records, O_CLOEXEC), 0);
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      close(records[0]);
      RunSaver(state, order.round, order.step, records[1]);
    }
    close(records[1]);
    KillReport report;
    for (StepRecord r; ReadFull(records[0], &r, sizeof r);) {
      report.last = r;
      ++report.steps;
    }
    close(records[0]);
    int status = 0;
    while (waitpid(saver, &status, 0) < 0 && errno == EINTR) {
    }
    report.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(WriteFull(kServerOut, &report, sizeof report));
  }
}

// The fresh process of this binary, running only the current test, as the
// server. Its end is waited for when this goes: a test that stopped early
// closes the pipes, and the server ends on that.
class KillServer {
 public:
  KillServer() {
    // A server that ended would otherwise end this process on the next write.
    oldPipe_ = signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string exe = "/proc/self/exe";
    std::vector<char*> argv = {exe.data(), filter.data(), nullptr};
    // Run alone: no sharding, no report files of the run that started it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "GTEST_", 6) != 0 && std::strncmp(*e, kKillServerVar, sizeof kKillServerVar - 1) != 0)
        env.emplace_back(*e);
    env.push_back(std::string(kKillServerVar) + "=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], kServerIn);
    posix_spawn_file_actions_adddup2(&actions, out[1], kServerOut);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~KillServer() {
    End();
    signal(SIGPIPE, oldPipe_);
  }
  KillServer(const KillServer&) = delete;
  KillServer& operator=(const KillServer&) = delete;

  bool Started() const { return pid_ > 0; }
  int To() const { return to_; }
  int From() const { return from_; }
  // Closes the pipes and answers how the server ended (a wait status).
  int End() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    to_ = from_ = -1;
    if (pid_ > 0) {
      while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1, status_ = -1;
  sighandler_t oldPipe_ = SIG_DFL;
};

TEST_F(LocalSaveFile, KilledWhileSavingLeavesTheOldOrTheNewFile) {
  if (getenv(kKillServerVar)) return ServeKills(State());

  // The first save, watched: the steps of one save, in order.
  g_steps = StepWatch{};
  g_steps.slotPath = plat::NativePath(LocalSavePath(8));
  i32 wantValue = -7;
  u32 wantOffset = 7;
  *State().Variables().At(1) = wantValue;
  State().SceneParams().SetScriptOffset(wantOffset);
  plat::SetAtomicWriteObserver(&ObserveStep);
  const HRESULT first = SaveLocalSlot(8, nullptr);
  plat::SetAtomicWriteObserver(nullptr);
  ASSERT_EQ(first, hr::Ok);
  const std::vector<StepRecord> oneSave = g_steps.seen;
  const u32 perSave = static_cast<u32>(oneSave.size());
  u32 slotCreated = 0;
  for (u32 i = 0; i < perSave; ++i)
    if (oneSave[i].slot && std::strcmp(oneSave[i].name, "created") == 0) slotCreated = i + 1;
  ASSERT_GT(slotCreated, 0u) << "the slot's file is replaced";

  KillServer server;
  ASSERT_TRUE(server.Started());
  const std::u16string& folder = GetSystemFileFolder();
  const u32 length = static_cast<u32>(folder.size());
  ASSERT_TRUE(WriteFull(server.To(), &length, sizeof length));
  ASSERT_TRUE(WriteFull(server.To(), folder.data(), length * sizeof(char16_t)));

  // Kills anywhere in the first two saves of a saver (in the second, the
  // old file is the saver's own first save); the last one as the slot's
  // new file has just been created, which leaves it behind.
  constexpr i32 kRounds = 100;
  std::mt19937 random(20261214);
  std::set<std::pair<std::string, bool>> killedAt;
  for (i32 round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const u32 step = round == kRounds - 1 ? slotCreated : 1 + static_cast<u32>(random() % (2 * perSave));
    const KillOrder order{round, step};
    ASSERT_TRUE(WriteFull(server.To(), &order, sizeof order));
    KillReport report;
    ASSERT_TRUE(ReadFull(server.From(), &report, sizeof report)) << "the server ended";
    ASSERT_TRUE(report.killed) << "the saver outlived " << kSaverSaves << " saves";
    ASSERT_EQ(report.steps, step);
    const StepRecord& expected = oneSave[(step - 1) % perSave];
    ASSERT_STREQ(report.last.name, expected.name) << "step " << step;
    ASSERT_EQ(report.last.slot, expected.slot) << "step " << step;
    killedAt.insert({report.last.name, report.last.slot != 0});
    // The slot holds the last save whose file was in place, else the one before.
    if (report.last.saved >= 0) {
      wantValue = report.last.saved;
      wantOffset = static_cast<u32>(round * 1000 + report.last.saved);
    }
    ASSERT_EQ(VerifyLocalSaveIndex(8), hr::Ok);
    ASSERT_EQ(LoadLocalData(8), hr::Ok);
    ASSERT_EQ(*State().Variables().At(1), wantValue);
    ASSERT_EQ(State().SceneParams().GetScriptOffset(), wantOffset);
  }
  const KillOrder end{-1, 0};
  WriteFull(server.To(), &end, sizeof end);
  const int status = server.End();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server failed: status " << status;
  for (const char* step : {"created", "written", "closed", "renamed"})
    EXPECT_EQ(killedAt.count({step, true}), 1u) << "no kill at the slot's step " << step;

  // Stale temporary files of killed saves are cleared at the next start.
  const auto tempFiles = [&] {
    std::vector<std::u16string> names;
    plat::ListDirectory(dir_.Path(), &names);
    return std::count_if(names.begin(), names.end(),
                         [](const std::u16string& n) { return n.find(u".tmp") != std::u16string::npos; });
  };
  EXPECT_GT(tempFiles(), 0);
  EXPECT_EQ(InitLocalSaveUtility(), hr::Ok);
  EXPECT_EQ(tempFiles(), 0);
}

}  // namespace
