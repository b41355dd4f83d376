#pragma once
// The game object of this game: the game's answers to the engine's start-up,
// saving, loading and shutdown, over the game's own local-save data. The
// program entry keeps one on its stack for the whole run.
#include <string>
#include <vector>

#include "Common/Game.h"

class CThisGame : public CGame {
 public:
  CThisGame() = default;
  ~CThisGame() override = default;
  CThisGame(const CThisGame&) = delete;
  CThisGame& operator=(const CThisGame&) = delete;

  HRESULT Initialize() override { return hr::Ok; }
  HRESULT OnStartupTask() override { return hr::Ok; }
  HRESULT StartupJob(IThreadJobHandlerInterface* handler) override;
  HRESULT PollStartup() override { return hr::Ok; }
  void OnShutdown() override {}
  HRESULT RegisterSaveData() override;
  HRESULT ReleaseSaveData() override;
  HRESULT LoadGameSave(u32 n) override;
  Result WriteGameSave(u32 n) override;
  bool IsMovieFlagSet() override;
  HRESULT InitSaveData() override;
  HRESULT MarkClearData(CTaskInfo* task) override;
  // Makes the pending start the current state's: the fresh start clears its
  // cleared-data mark, a pending script becomes the main scene record's
  // script and label (restored as a jump). The argument is not read.
  HRESULT ApplyPendingStart(u32 n) override;
  ILocalSaveData* GameLocalSaveData() override;
  HRESULT ClearPendingStart() override;
  HRESULT OnAdventureEnd() override { return hr::Ok; }
};

// The adventure part's clear-data mark on the adventure work of a scenario
// task; filled by the adventure part. Empty: traced "not available" once, E_NOTIMPL.
using MarkClearDataProc = HRESULT (*)(CTaskInfo* task);
void SetMarkClearDataProc(MarkClearDataProc proc);

// ---- small game-side utilities ----

// The number of set bits among the low n bits of `word`; n of 0 or above 31
// counts all 32.
u32 BitCountLow(u32 word, u32 n);
// The adventure command that asks the game before it goes on: always 0.
HRESULT GameHookOk();
// The flag word of the controller pad (its held buttons).
u32 GetPadFlags();

// The growable message buffer of the test-play receiver, with its readers.
struct ByteBuffer {
  std::vector<u8> data;
  size_t used = 0;
  size_t readPos = 0;

  // n bytes from the read position: only when that many remain.
  bool Read(void* out, size_t n);
  // A 32-bit byte length and that many bytes of UTF-16 text into out (room
  // for `capacity` characters with the terminator). Refused when fewer than 4
  // bytes remain, the length is odd or runs past the data, or the text and
  // its terminator do not fit.
  bool ReadString(char16_t* out, size_t capacity);
};

// The test-play command receiver: messages of up to five NUL-separated
// UTF-16 strings. The mailslot of the original is a datagram socket in the
// user's runtime folder, closed to other users (mode 0600, and each
// sender's user id is checked). Nothing in the program creates one.
class COxaGFEReceiver {
 public:
  static constexpr size_t kTexts = 5;
  static constexpr size_t kTextChars = 260;

  COxaGFEReceiver();
  ~COxaGFEReceiver();
  COxaGFEReceiver(const COxaGFEReceiver&) = delete;
  COxaGFEReceiver& operator=(const COxaGFEReceiver&) = delete;

  // At `path`, or at $XDG_RUNTIME_DIR/OxaTestPlayCommand when empty. E_FAIL
  // when it cannot be made.
  HRESULT Open(const std::string& path = {});
  void Close();
  bool IsOpen() const { return socket_ >= 0; }
  const std::string& Path() const { return path_; }
  // 0 with the texts filled, 1 without a message (or an empty one, or one
  // from another user), 0x8000000A when not open, an error when reading fails.
  HRESULT Receive();
  const char16_t* Text(size_t k) const { return k < kTexts ? texts_[k] : u""; }

 private:
  HRESULT ReadMessage();
  int socket_ = -1;
  std::string path_;
  char16_t texts_[kTexts][kTextChars] = {};
  ByteBuffer buffer_;
};
