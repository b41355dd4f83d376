// The leak check at a sanitized program's exit reports the blocks the
// program's own code loses on SDL's threads: the list of system libraries
// whose kept blocks it passes over names none that such a block's stack
// goes through.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(__SANITIZE_ADDRESS__)
#define LW_TEST_LEAK_CHECKED 1
#elif defined(LW_HAVE_SDL2) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_TEST_LEAK_CHECKED 1
#endif
#endif

#ifdef LW_TEST_LEAK_CHECKED

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/sdl/SdlInit.h"

namespace {

// The size of the block lost on purpose, odd enough to find in a report.
constexpr size_t kLostBytes = 4567;

std::mutex g_lock;
std::condition_variable g_ran;
bool g_lost = false;

// Loses one block: its only pointer goes when the function returns.
[[gnu::noinline]] void LoseABlockInTheAudioCallback() {
  auto* block = static_cast<volatile unsigned char*>(std::malloc(kLostBytes));
  if (block) block[kLostBytes - 1] = 1;
}

// The device's callback, on SDL's audio thread: silence, and the block lost
// the first time.
void Callback(void*, Uint8* stream, int len) {
  SDL_memset(stream, 0, static_cast<size_t>(len));
  std::lock_guard<std::mutex> g(g_lock);
  if (g_lost) return;
  LoseABlockInTheAudioCallback();
  g_lost = true;
  g_ran.notify_all();
}

// Whether the variable `entry` (NAME=value) is one of the test framework's
// or is set anew in `add`.
bool Replaced(const char* entry, const std::vector<std::string>& add) {
  if (std::strncmp(entry, "GTEST_", 6) == 0) return true;
  for (const std::string& a : add)
    if (std::strncmp(entry, a.c_str(), a.find('=') + 1) == 0) return true;
  return false;
}

// Runs this binary's test `test` with `add` set (and the test framework's
// variables of this run left out), its standard error into `errPath`;
// answers its exit code, or -1 when it could not start or did not exit.
int RunChild(const std::string& test, const std::vector<std::string>& add, const std::string& errPath) {
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test;
  std::vector<char*> argv = {exe.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!Replaced(*e, add)) env.emplace_back(*e);
  env.insert(env.end(), add.begin(), add.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child process of its own (the leak check runs at its exit), a block
// lost inside the audio device's callback on SDL's thread, under SDL's
// dummy driver: the child's leak report names the function that lost it
// and its size, and the check's exit code fails the child.
TEST(SdlAudioLeak, ABlockLostInTheAudioCallbackIsReported) {
  if (std::getenv("LW_TEST_LEAK_CHILD")) {
    ASSERT_TRUE(plat::sdl::InitSubsystems(SDL_INIT_AUDIO)) << SDL_GetError();
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &Callback;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    ASSERT_NE(device, 0u) << SDL_GetError();
    SDL_PauseAudioDevice(device, 0);
    {
      // The dummy driver calls back at the pace of play; the bound only
      // keeps a device that never calls from hanging the run.
      std::unique_lock<std::mutex> g(g_lock);
      ASSERT_TRUE(g_ran.wait_for(g, std::chrono::seconds(120), [] { return g_lost; })) << "no callback";
    }
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  lwfix::TempDir dir;
  const std::string err = plat::Utf16ToUtf8(dir.Path()) + "child.err";
  const int code = RunChild("SdlAudioLeak.ABlockLostInTheAudioCallbackIsReported",
                            {"LW_TEST_LEAK_CHILD=1", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=1", "LSAN_OPTIONS="}, err);
  std::string report;
  if (FILE* f = std::fopen(err.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) report.append(buf, n);
    std::fclose(f);
  }
  EXPECT_NE(code, 0) << "the leak check passed over the lost block:\n" << report;
  EXPECT_NE(report.find("LoseABlockInTheAudioCallback"), std::string::npos) << report;
  // And nothing else: SDL's audio under the dummy driver keeps nothing the
  // list would have to pass over.
  EXPECT_NE(report.find("SUMMARY: AddressSanitizer: " + std::to_string(kLostBytes) + " byte(s) leaked in 1 allocation(s)."),
            std::string::npos)
      << report;
}

}  // namespace

#else

TEST(SdlAudioLeak, ABlockLostInTheAudioCallbackIsReported) {
  GTEST_SKIP() << "this build has no leak check (or no SDL)";
}

#endif  // LW_TEST_LEAK_CHECKED
