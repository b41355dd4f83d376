/*
 * Sets up the surroundings a scene-object test runs in and takes them down again. SetUp makes the
 * graphics device, then the composite texture, then binds the manager to both and to the task
 * controller; each step uses the one before it. Bind also registers the module factories by type,
 * and AddTestModule goes through them, so a test module reaches its object the way the manager
 * itself creates one. The module records calls in public fields, and other public fields let a
 * test choose its answers beforehand.
 */
#pragma once
// A bound scene-object manager on a headless graphics device and a task
// controller, with a test module whose parameters are plain bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/Utilitys/GeneralUtility.h"

namespace advtest {

using namespace AdvObject;

// Parameters: `declared` bytes announced, the first `written` of them saved.
class TestModule : public CModule {
 public:
  static constexpr u8 kType = 102;       // a pixel module
  static constexpr u8 kShortType = 103;  // declares 4 bytes more than it writes
  // Raised by the constructor and lowered by the destructor. It is static, so it counts the
  // modules of all managers together and shows whether one was really destroyed.
  static inline int live = 0;

  explicit TestModule(u8 type) : type_(type) {
    ++live;
    // With 7 bytes announced and written() fixed at 3, the last 4 bytes of a kShortType module are
    // never touched by ReadParams or WriteParams.
    params_.assign(type == kShortType ? 7 : 3, 0);
  }
  ~TestModule() override { --live; }

  u32 written() const { return 3; }
  u32 GetParamSize() override { return static_cast<u32>(params_.size()); }
  HRESULT ReadParams(const u8** c, u32* n, u16* crc) override {
    return ReadBytesWithCrc(c, n, params_.data(), written(), crc) ? hr::Ok : hr::Fail;
  }
  HRESULT WriteParams(u8** c, u32* n, u16* crc) override {
    return WriteBytesWithCrc(c, n, params_.data(), written(), crc) ? hr::Ok : hr::Fail;
  }
  HRESULT Start() override {
    ++starts;
    return startResult;
  }
  bool Describe(char16_t* text) override {
    text[0] = 0;
    return true;
  }
  u8 GetType() override { return type_; }
  const char16_t* GetName() override { return u"Test"; }
  u32 GetAttributes() override { return attributes; }
  int GetDirtyRect(Rect* out) override {
    *out = dirty;
    return dirtyAnswer;
  }
  // The block must have the announced size, not the saved one: 7 bytes for kShortType.
  bool SetParams(const void* block, u32 size) override {
    if (!block || size != params_.size()) return false;
    std::memcpy(params_.data(), block, size);
    return true;
  }
  bool GetParams(void* block, u32 size) override {
    if (!block || size != params_.size()) return false;
    std::memcpy(block, params_.data(), size);
    return true;
  }
  bool Update(u32 elapsed) override {
    updates.push_back(elapsed);
    // Counts down once per call: 2 sets the flag on the second Update, and 0 never sets it.
    if (finishAfter > 0 && --finishAfter == 0) SetState(GetState() | kModuleFinished);
    if (owner_ && moveBy) owner_->SetModuleOffset(moveBy, 0);
    return true;
  }

  std::vector<u8> params_;
  u32 attributes = 0;
  Rect dirty{};
  int dirtyAnswer = kDirtyRectNone;
  int finishAfter = 0;
  i32 moveBy = 0;
  int starts = 0;
  HRESULT startResult = hr::Ok;
  std::vector<u32> updates;

 private:
  u8 type_;
};

// Factory and deleter in one: null asks for a new module, while a given module is deleted and null
// returned.
inline CModule* MakeTestModule(CModule* m) {
  if (m) {
    delete m;
    return nullptr;
  }
  return new TestModule(TestModule::kType);
}
inline CModule* MakeShortModule(CModule* m) {
  if (m) {
    delete m;
    return nullptr;
  }
  return new TestModule(TestModule::kShortType);
}

class Scene : public lwtest::TaskSystemTest {
 protected:
  void SetUp() override {
    lwtest::TaskSystemTest::SetUp();
    controller.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    system = plat::gfx::CreateSoftSystem({});
    plat::gfx::PresentParams p = dgtest::ShellParams();
    ASSERT_EQ(TheGraphics().CreateDevice(system.Get(), 0, plat::gfx::DeviceType::Hal, dgtest::FakeWindow(), 0x24, &p,
                                         plat::gfx::fmt::X8R8G8B8, plat::gfx::fmt::X8R8G8B8, 1280, 720,
                                         plat::gfx::fmt::A8R8G8B8, 1, true, 0, false),
              hr::Ok);
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&composite, 2048, 1, plat::gfx::fmt::A8R8G8B8, true, u"composite"),
              hr::Ok);
    ASSERT_EQ(Bind(manager), hr::Ok);
  }
  void TearDown() override {
    // The manager was handed the controller, the texture and the device, so it is emptied while
    // they still exist.
    manager.Clear();
    lwtest::TaskSystemTest::TearDown();
    // Null when an ASSERT ended SetUp early, since gtest runs TearDown even then.
    if (composite) TheGraphics().ReleaseVideoTexture(composite);
    TheGraphics().Destroy();
  }
  HRESULT Bind(CManager& m) {
    HRESULT h = m.Initialize(1280, 720, &controller, &TheGraphics(), 10);
    if (h < 0) return h;
    m.SetCompositeTexture(composite);
    m.RegisterModuleFactory(TestModule::kType, &MakeTestModule);
    m.RegisterModuleFactory(TestModule::kShortType, &MakeShortModule);
    return hr::Ok;
  }
  TestModule* AddTestModule(CObject* o, u32 slot, u8 type, std::vector<u8> params, u32 apply = 0, u32 update = 0) {
    auto* m = static_cast<TestModule*>(manager.CreateModule(type));
    m->params_.assign(params.begin(), params.end());
    // Cuts or zero-fills to the announced size: {1, 2} becomes {1, 2, 0}, with four more zeros for
    // kShortType.
    m->params_.resize(type == TestModule::kShortType ? 7 : 3);
    m->SetApplyOrder(apply);
    m->SetUpdateOrder(update);
    EXPECT_EQ(o->AddModule(slot, m), m);
    return m;
  }

  plat::gfx::Ref<plat::gfx::System> system;
  CVTexture* composite = nullptr;
  CManager manager;
};

}  // namespace advtest
