#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "platform/posix/AtomicFile.h"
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

TEST_F(LocalSaveFile, KilledWhileSavingLeavesTheOldOrTheNewFile) {
  ASSERT_EQ(SaveLocalSlot(8, nullptr), hr::Ok);
  std::mt19937 random(20261214);
  std::vector<std::vector<u8>> seen;
  for (int round = 0; round < 100; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (i32 i = 0;; ++i) {
        *State().Variables().At(1) = i;
        State().SceneParams().SetScriptOffset(static_cast<u32>(round * 1000 + i));
        SaveLocalSlot(8, nullptr);
      }
    }
    usleep(random() % 20000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(VerifyLocalSaveIndex(8), hr::Ok) << "round " << round;
    ASSERT_EQ(LoadLocalData(8), hr::Ok) << "round " << round;
  }
  // Stale temporary files of killed saves are cleared at the next start.
  EXPECT_EQ(InitLocalSaveUtility(), hr::Ok);
  std::vector<std::u16string> names;
  plat::ListDirectory(dir_.Path(), &names);
  for (const auto& name : names) EXPECT_EQ(name.find(u".tmp"), std::u16string::npos);
}

}  // namespace
