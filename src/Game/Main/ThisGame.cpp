/*
 * Answers the engine's save and start-up calls over one shared state, the private data inside the
 * game's local-save object, which loading, writing and clearing all reach. A start request travels
 * through g_PendingStart: ApplyPendingStart carries its script and label into that state and
 * settles the header's flag bits, and ClearPendingStart empties the two strings. The rest stands
 * apart: a bit count, the pad flags, buffer readers, and a datagram receiver whose Open must
 * succeed before Receive, which has ReadMessage fetch one message and then splits it into texts.
 */
#include "Game/Main/ThisGame.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/DebugControl/DebugMenu.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"

namespace {

CLocalSavePrivateData& PrivateData() { return GetGameLocalSaveData().State(); }

// The job's cancel request, traced where it is seen.
bool Cancelled(IThreadJobHandlerInterface* handler) {
  // Without a handler nothing can ask for a cancel, so the job runs on.
  if (!handler || !handler->IsCancelRequested()) return false;
  TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
  return true;
}

}  // namespace

// The cancel request is polled on entry, before each trace in the loop and once more at the end,
// so one that arrives during the last trace still gives Cancelled instead of Ok.
HRESULT CThisGame::StartupJob(IThreadJobHandlerInterface* handler) {
  if (Cancelled(handler)) return hr::Cancelled;
  LogProcessMemory(LW_HERE);
  // This game has no start-up work of its own; the memory is traced around
  // where it would be.
  for (int i = 0; i < 3; ++i) {
    if (Cancelled(handler)) return hr::Cancelled;
    LogProcessMemory(LW_HERE);
  }
  if (Cancelled(handler)) return hr::Cancelled;
  return hr::Ok;
}

HRESULT CThisGame::RegisterSaveData() {
  const HRESULT h = RegisterLocalSaveData(&GetGameLocalSaveData());
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

ILocalSaveData* CThisGame::GameLocalSaveData() { return &GetGameLocalSaveData(); }

HRESULT CThisGame::ReleaseSaveData() {
  GetGameLocalSaveData().Release();
  PrivateData().Clear();
  return hr::Ok;
}

// Hands the loader the live state itself, the same object WriteGameSave writes out.
HRESULT CThisGame::LoadGameSave(u32 n) {
  const HRESULT h = LoadLocalSavePrivateData(n, &PrivateData(), 0);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

Result CThisGame::WriteGameSave(u32 n) {
  // Slot 0 is turned away with a message box before the writer is called.
  if (n == 0) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"ローカルセーブはインデックスゼロに出力できません。");
    return hr::InvalidArg;
  }
  // Every task stores its state first; the file is built in memory and
  // replaces the old one in one step, so a failed write keeps it.
  return LogResultError(LW_HERE, WriteLocalSavePrivateData(n, &PrivateData()));
}

bool CThisGame::IsMovieFlagSet() { return PrivateData().IsMovieFlagSet(); }

// A failed Initialize skips the publishing, so its own error is the one logged and returned.
HRESULT CThisGame::InitSaveData() {
  HRESULT h = GetGameLocalSaveData().Initialize();
  // The registered state's members are new: what points at the old ones
  // (the text state, the scenario variables) must follow.
  if (Succeeded(h) && GetRegisteredLocalSaveData() == &GetGameLocalSaveData()) h = PublishLocalSaveState();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

namespace {
MarkClearDataProc g_markClearData = nullptr;
}  // namespace

void SetMarkClearDataProc(MarkClearDataProc proc) { g_markClearData = proc; }

HRESULT CThisGame::MarkClearData(CTaskInfo* task) {
  if (g_markClearData) return g_markClearData(task);
  // Kept across calls: the trace appears once, while later calls still return NotImpl.
  static bool traced = false;
  if (!traced) TraceLog(LW_HERE, kTraceError, u"not available: GetAdventureWork");
  traced = true;
  return hr::NotImpl;
}

// Bit 1 of flagBits goes only for a fresh start, bit 0 at the end in either case: 0x07 becomes
// 0x04 with a fresh start and 0x06 without. A script or label that fails returns earlier, with bit
// 0 untouched and freshStart already used up.
HRESULT CThisGame::ApplyPendingStart(u32) {
  PendingStart& p = g_PendingStart;
  LocalSaveHeader& header = GetLocalSaveHeader();
  p.bonusStart = false;
  if (p.freshStart) {
    header.flagBits &= static_cast<u8>(~0x2u);
    p.freshStart = false;
  }
  // An empty script name leaves the scene record as it is. The name stays in g_PendingStart
  // afterwards, so another call applies it again until ClearPendingStart has run.
  if (!p.scriptName.empty()) {
    CLocalSavePrivateData& state = PrivateData();
    if (ISaveStateMember* m = state.Member(SaveStateSlot::Adventure))
      static_cast<CAdvSaveData*>(m->Object())->restoreMode = 3;
    HRESULT h = state.SceneParams().SetScriptName(p.scriptName.c_str());
    if (!Failed(h)) h = state.SceneParams().SetLabel(p.label.c_str());
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  header.flagBits &= static_cast<u8>(~0x1u);
  return hr::Ok;
}

HRESULT CThisGame::ClearPendingStart() {
  g_PendingStart.scriptName.clear();
  g_PendingStart.label.clear();
  return hr::Ok;
}

// ---- small game-side utilities ----

u32 BitCountLow(u32 word, u32 n) {
  // A mask for n = 32 would need a shift by the full width, which C++ leaves undefined, so the
  // word then stays whole. With word 0xFF and n = 4 the mask is 0xF and the count 4.
  if (n != 0 && n <= 31) word &= (1u << n) - 1;
  return static_cast<u32>(__builtin_popcount(word));
}

HRESULT GameHookOk() { return hr::Ok; }

u32 GetPadFlags() { return g_360Controller.Held(); }

bool ByteBuffer::Read(void* out, size_t n) {
  // The position is tested first because used - readPos is unsigned and would wrap to a huge
  // remainder. A refused read does not move the position.
  if (readPos > used || used - readPos < n) return false;
  if (n) std::memcpy(out, data.data() + readPos, n);
  readPos += n;
  return true;
}

bool ByteBuffer::ReadString(char16_t* out, size_t capacity) {
  if (!out || readPos > used || used - readPos < 4) return false;
  u32 length = 0;
  std::memcpy(&length, data.data() + readPos, 4);
  // length counts bytes, capacity counts characters: a length of 6 is three characters, needs a
  // capacity of 4 and moves readPos by 10.
  if (length % 2 != 0 || used - readPos - 4 < length || length / 2 + 1 > capacity) return false;
  std::memcpy(out, data.data() + readPos + 4, length);
  out[length / 2] = 0;
  readPos += 4 + length;
  return true;
}

COxaGFEReceiver::COxaGFEReceiver() = default;

COxaGFEReceiver::~COxaGFEReceiver() { Close(); }

HRESULT COxaGFEReceiver::Open(const std::string& path) {
  // Closing first lets an open receiver be opened again. The members are set only after bind
  // succeeds, so a failure leaves it closed.
  Close();
  std::string where = path;
  if (where.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    where = std::string(runtime) + "/OxaTestPlayCommand";
  }
  sockaddr_un addr{};
  // One byte of sun_path must stay free for the terminating zero, which comes from the zeroed
  // addr, not from the memcpy.
  if (where.size() >= sizeof(addr.sun_path)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, where.c_str(), where.size());
  const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  const int on = 1;
  // Each message carries its sender's user id, so that only this user's commands are taken.
  if (setsockopt(s, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    ::close(s);
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  // A socket left by an earlier run of this user goes; anything else stays and fails the bind.
  struct stat st{};
  // lstat looks at the name itself, so a symbolic link is not taken for the socket it points to.
  if (lstat(where.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid()) unlink(where.c_str());
  // The mask keeps group and others off the socket file as bind creates it. It belongs to the
  // whole process, so it is put back whether or not bind worked.
  const mode_t old = umask(0077);
  const int bound = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (bound != 0) {
    ::close(s);
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  socket_ = s;
  path_ = where;
  return hr::Ok;
}

void COxaGFEReceiver::Close() {
  if (socket_ < 0) return;
  ::close(socket_);
  unlink(path_.c_str());
  socket_ = -1;
  path_.clear();
}

HRESULT COxaGFEReceiver::ReadMessage() {
  buffer_.used = buffer_.readPos = 0;
  for (;;) {
    // The size of the next message, without taking it.
    const ssize_t size = recv(socket_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return hr::False;
      if (errno == EINTR) continue;
      return hr::FromWin32(win32err::ReadFault);
    }
    // The buffer only grows; used, not data.size(), tells how much of it is message. The spare
    // byte gives even an empty message a real buffer: 10 bytes into a fresh one make it 11.
    if (buffer_.data.size() < static_cast<size_t>(size) || buffer_.data.empty())
      buffer_.data.resize(static_cast<size_t>(size) + 1);
    iovec iov{buffer_.data.data(), buffer_.data.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket_, &msg, 0);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return hr::False;
      if (errno == EINTR) continue;
      return hr::FromWin32(win32err::ReadFault);
    }
    // Starts false, so a message that brings no credentials is refused as well.
    bool ownUser = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred cred{};
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        ownUser = cred.uid == getuid();
      }
    }
    if (!ownUser) {
      TraceLog(LW_HERE, kTraceError, u"test-play command from another user refused");
      // The refused message is already off the queue and used is still 0; the next message waits
      // for another call.
      return hr::False;
    }
    buffer_.used = static_cast<size_t>(got);
    return hr::Ok;
  }
}

HRESULT COxaGFEReceiver::Receive() {
  if (socket_ < 0) return static_cast<HRESULT>(0x8000000Au);
  // Emptied before reading, so a call that finds no message leaves no old text behind.
  for (auto& t : texts_) t[0] = 0;
  const HRESULT h = ReadMessage();
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (h != hr::Ok || buffer_.used < 2) return hr::False;
  // An odd last byte is dropped: 7 bytes give 3 characters.
  const size_t chars = buffer_.used / 2;
  size_t k = 0, pos = 0;
  while (k < kTexts && pos < chars) {
    size_t n = 0;
    while (pos < chars) {
      char16_t c;
      std::memcpy(&c, buffer_.data.data() + pos * 2, 2);
      ++pos;
      if (c == 0) break;
      // Characters past the 259th are read but not stored, so the next text still starts after its
      // NUL. Empty texts keep their place: "a", NUL, NUL, "b" fills texts 0, 1 and 2 with "a", ""
      // and "b".
      if (n + 1 < kTextChars) texts_[k][n++] = c;
    }
    texts_[k][n] = 0;
    ++k;
  }
  return hr::Ok;
}
