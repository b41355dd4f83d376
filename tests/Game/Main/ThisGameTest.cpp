/*
 * Tests the game object's handling of local saves and pending starts, two small utilities, the
 * message buffer's readers and a receiver of messages on a local datagram socket. The fixture's
 * tests run in the save environment with their own game object installed through SetGameObject.
 * They work on global state such as the current save state and g_PendingStart, which is cleared
 * before and after each test. The remaining tests need no fixture: the receiver's test builds its
 * payloads with Utf16Message, delivers them with SendTo and then calls Receive.
 */
#include "Game/Main/ThisGame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Game/SaveData/SaveTestEnv.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {

class ThisGameTest : public savetest::SaveEnv {
 protected:
  void SetUp() override {
    SaveEnv::SetUp();
    SetGameObject(&game_);
    // g_PendingStart is a global and outlives a test, so it is emptied here and again in TearDown.
    // A start left over from one test would otherwise be applied in the next.
    g_PendingStart = PendingStart{};
  }
  void TearDown() override {
    g_PendingStart = PendingStart{};
    SaveEnv::TearDown();
  }
  CThisGame game_;
  lwtest::TraceCapture trace_;
};

TEST_F(ThisGameTest, LocalSaveZeroIsRefusedAndNothingIsWritten) {
  EXPECT_EQ(game_.WriteGameSave(0), hr::InvalidArg);
  EXPECT_TRUE(trace_.Has(u"ローカルセーブはインデックスゼロに出力できません。"));
  EXPECT_TRUE(savetest::Boxes().empty());  // traced only
  EXPECT_FALSE(plat::FileExists(LocalSavePath(0)));
}

TEST_F(ThisGameTest, AWrittenStateReadsBackThroughTheSameSlots) {
  ASSERT_EQ(game_.InitSaveData(), hr::Ok);
  Populate(State());
  ASSERT_EQ(game_.WriteGameSave(122), hr::Ok);
  EXPECT_TRUE(plat::FileExists(LocalSavePath(122)));
  // The name in memory is changed after the write, so the chapter02 expected below can only have
  // come from the file.
  State().SceneParams().SetScriptName(u"other");
  ASSERT_EQ(game_.LoadGameSave(122), hr::Ok);
  EXPECT_EQ(std::u16string(State().SceneParams().GetScriptName()), u"chapter02");
  EXPECT_NE(game_.LoadGameSave(77), hr::Ok);  // no such file
}

// The return to the title registers the save data and then initialises it
// again, which makes its members anew: the current text state and scenario
// variables must be the new ones (the old were freed).
TEST_F(ThisGameTest, InitialisingTheRegisteredDataAgainPublishesItsNewMembers) {
  ASSERT_EQ(game_.RegisterSaveData(), hr::Ok);
  ASSERT_EQ(game_.InitSaveData(), hr::Ok);
  ILocalSavePrivateData* state = GetCurrentLocalSaveState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(GetCurrentTextInfoPack(), state->TextInfoPack());
  EXPECT_EQ(GetCurrentLocalScenarioVariables(), state->ScenarioVariables());
  // Reset goes through the published pointer, so it would work on freed memory if the getter still
  // gave the old text state.
  EXPECT_EQ(GetCurrentTextInfoPack()->Reset(), hr::Ok);
  UnregisterLocalSaveData();
}

// The table pins three rules. A fresh start clears both flag bits (0x3 to 0x0), any other start
// clears bit 0 alone (0x3 to 0x2, while 0x2 stays). A start that names a script sets restoreMode
// to 3, and one without leaves it at 1.
TEST_F(ThisGameTest, PendingStartCases) {
  ASSERT_EQ(game_.InitSaveData(), hr::Ok);
  auto* adv = static_cast<CAdvSaveData*>(State().Member(SaveStateSlot::Adventure)->Object());
  struct Case {
    const char* what;
    const char16_t* script;
    const char16_t* label;
    bool fresh, bonus;
    u8 flagsBefore, flagsAfter;
    u8 restoreMode;
  } cases[] = {
      // A new game: no script; only the flags.
      {"new game", u"", u"", true, false, 0x3, 0x0, 1},
      {"load", u"", u"", false, false, 0x3, 0x2, 1},
      {"carry-over", u"main2", u"_begin", true, false, 0x3, 0x0, 3},
      {"bonus", u"main", u"root.おまけダンジョン", false, true, 0x2, 0x2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round begins from known values, so a field that ApplyPendingStart must leave alone
    // shows up as "before", "start" or 1, and not as a leftover of the previous case.
    adv->restoreMode = 1;
    State().SceneParams().SetScriptName(u"before");
    State().SceneParams().SetLabel(u"start");
    GetLocalSaveHeader().flagBits = c.flagsBefore;
    g_PendingStart = {c.script, c.label, c.fresh, c.bonus};
    ASSERT_EQ(game_.ApplyPendingStart(12345), hr::Ok);
    EXPECT_EQ(GetLocalSaveHeader().flagBits, c.flagsAfter);
    EXPECT_FALSE(g_PendingStart.freshStart);
    EXPECT_FALSE(g_PendingStart.bonusStart);
    EXPECT_EQ(adv->restoreMode, c.restoreMode);
    // An empty script or label in the pending start means that the scene keeps the one it has.
    const std::u16string wantScript = *c.script ? c.script : u"before";
    const std::u16string wantLabel = *c.label ? c.label : u"start";
    EXPECT_EQ(std::u16string(State().SceneParams().GetScriptName()), wantScript);
    EXPECT_EQ(std::u16string(State().SceneParams().GetLabel()), wantLabel);
    ASSERT_EQ(game_.ClearPendingStart(), hr::Ok);
    EXPECT_TRUE(g_PendingStart.scriptName.empty());
    EXPECT_TRUE(g_PendingStart.label.empty());
  }
}

TEST_F(ThisGameTest, TheClearDataMarkWaitsForTheAdventurePart) {
  EXPECT_EQ(game_.MarkClearData(nullptr), hr::NotImpl);
  EXPECT_EQ(game_.MarkClearData(nullptr), hr::NotImpl);
  // Both calls answer NotImpl, but the message is traced once, not once per call.
  EXPECT_EQ(trace_.Count(u"not available: GetAdventureWork"), 1u);
}

// A count of 0 means the whole word, the same as 32. For 0xF0 the set bits are 4 to 7, so the low
// 4 bits hold none and the low 8 hold four.
TEST(GameUtilities, BitCountLowCountsTheLowBits) {
  const struct {
    u32 word, n, count;
  } cases[] = {{0xFFFFFFFFu, 0, 32}, {0xFFFFFFFFu, 32, 32}, {0xFFFFFFFFu, 31, 31}, {0xF0u, 4, 0},
               {0xF0u, 8, 4},        {0x80000001u, 1, 1},   {0, 17, 0}};
  for (const auto& c : cases) EXPECT_EQ(BitCountLow(c.word, c.n), c.count) << c.word << " " << c.n;
  EXPECT_EQ(GameHookOk(), hr::Ok);
}

TEST(GameUtilities, TheMessageBuffersReadersRefuseWhatIsNotThere) {
  ByteBuffer b;
  // Two strings, each behind a 4-byte little-endian length in bytes. The first has length 6 and
  // holds "abc" without a terminator; the second, at offset 10, claims 5 bytes with only one left
  // of the 15.
  const u8 bytes[] = {6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 5, 0, 0, 0, 'x'};
  b.data.assign(bytes, bytes + sizeof bytes);
  b.used = sizeof bytes;
  char16_t text[8];
  ASSERT_TRUE(b.ReadString(text, 8));
  EXPECT_EQ(std::u16string(text), u"abc");
  // An odd length is refused, and so is a string past the data.
  EXPECT_FALSE(b.ReadString(text, 8));
  b.readPos = 0;
  EXPECT_FALSE(b.ReadString(text, 3));  // "abc" and its terminator need 4
  u8 four[4];
  // Three bytes remain from offset 12. The refused read of 4 must not move the position, or the
  // read of 3 after it would fail; that one ends exactly at the data's end.
  b.readPos = 12;
  EXPECT_FALSE(b.Read(four, 4));
  EXPECT_TRUE(b.Read(four, 3));
  EXPECT_FALSE(b.Read(four, 1));
  EXPECT_FALSE(b.ReadString(text, 8));  // fewer than 4 bytes
}

// Lays the strings one after another as little-endian UTF-16, each closed by a zero unit, with no
// count or length in front. "one" takes 8 bytes.
std::vector<u8> Utf16Message(const std::vector<std::u16string>& parts) {
  std::vector<u8> out;
  for (const auto& p : parts) {
    for (char16_t c : p) {
      out.push_back(static_cast<u8>(c));
      out.push_back(static_cast<u8>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

// Sends the bytes as one datagram, so a message arrives whole or not at all. The zeroed address
// and the copy of one byte less than sun_path keep the path terminated.
bool SendTo(const std::string& path, const std::vector<u8>& bytes) {
  const int s = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  const bool ok = sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
                  static_cast<ssize_t>(bytes.size());
  close(s);
  return ok;
}

TEST(TestPlayReceiver, SixStringsFillTheFiveTextsAndOtherUsersAreRefused) {
  lwfix::TempDir dir;
  COxaGFEReceiver r;
  EXPECT_EQ(r.Receive(), static_cast<HRESULT>(0x8000000Au));
  ASSERT_EQ(r.Open(plat::Utf16ToUtf8(dir / u"cmd")), hr::Ok);
  EXPECT_EQ(r.Receive(), hr::False);  // nothing waiting
  ASSERT_TRUE(SendTo(r.Path(), Utf16Message({u"one", u"two", u"three", u"four", u"five", u"six"})));
  ASSERT_EQ(r.Receive(), hr::Ok);
  EXPECT_EQ(std::u16string(r.Text(0)), u"one");
  EXPECT_EQ(std::u16string(r.Text(4)), u"five");
  // A text longer than its place is cut, leaving room for the terminator. A message of one string
  // also empties the other texts: Text(1) held "two" before.
  ASSERT_TRUE(SendTo(r.Path(), Utf16Message({std::u16string(300, u'x')})));
  ASSERT_EQ(r.Receive(), hr::Ok);
  EXPECT_EQ(std::u16string(r.Text(0)).size(), COxaGFEReceiver::kTextChars - 1);
  EXPECT_EQ(std::u16string(r.Text(1)), u"");

  // Only root may change to another user, so this part is skipped in an ordinary run.
  if (getuid() == 0) {
    // A peer of another user: its message is taken off and refused.
    const pid_t child = fork();
    if (child == 0) {
      // The child leaves with _exit, so it runs neither the destructors nor the test framework's
      // exit code it shares with the parent. Status 2 means the change of user failed, 1 that the
      // send failed, 0 that it went through; the parent accepts both of the last two.
      if (setuid(65534) != 0) _exit(2);
      _exit(SendTo(r.Path(), Utf16Message({u"evil"})) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The socket is the owner's alone (mode 0600): the other user cannot even send.
    EXPECT_NE(WEXITSTATUS(status), 2);
    EXPECT_EQ(r.Receive(), hr::False);
    // Text(0) held the cut string of x until now, so a Receive that yields no message empties the
    // texts too.
    EXPECT_EQ(std::u16string(r.Text(0)), u"");
  }
  r.Close();
  // Closing a bound Unix socket does not remove its path, so Close has to delete the file itself.
  EXPECT_FALSE(plat::FileExists(dir / u"cmd"));
}

}  // namespace
