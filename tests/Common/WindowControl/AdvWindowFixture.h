#pragma once
// Message windows on the program's graphics object, run by a real task
// controller on a virtual clock: the demo skin from a data folder in a
// temporary directory (loaded by the skin job), text in the box font of the
// text tests, and the window created as the adventure part creates it (one
// skin texture of edge 2048, four lines). Faces and bust-ups are image sets
// written into the data folder by the tests that need them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/GraphicsTaskDevice.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TaskSystem/TaskFixture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/WindowControl/AdvWindow.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Lib/app/FrameTimer.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/gfx/Image.h"

namespace advwintest {

namespace g = plat::gfx;

// Packed line records (u32 length, code page 932 bytes) of UTF-8 lines.
inline std::vector<u8> Lines(const std::vector<std::string>& utf8) {
  std::vector<u8> out;
  for (const std::string& line : utf8) {
    const std::string bytes = plat::Utf16ToCp932(plat::Utf8ToUtf16(line));
    const u32 n = static_cast<u32>(bytes.size());
    for (u32 i = 0; i < 4; ++i) out.push_back(static_cast<u8>(n >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// An RGBA picture as an image with a colour and an alpha stream, with an
// optional centre record.
inline lwfix::WagImage RgbaWagImage(const std::vector<u8>& rgba, u32 width, u32 height, const Point* centre) {
  std::vector<u8> rgb(static_cast<size_t>(width) * height * 3), alpha(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < alpha.size(); ++i) {
    rgb[i * 3] = rgba[i * 4], rgb[i * 3 + 1] = rgba[i * 4 + 1], rgb[i * 3 + 2] = rgba[i * 4 + 2];
    alpha[i] = rgba[i * 4 + 3];
  }
  lwfix::WagImage image;
  image.chunks.push_back(lwfix::WagColourChunk(lwfix::EncodePng8(width, height, 2, rgb.data()), 0, centre));
  image.chunks.push_back(lwfix::WagAlphaChunk(lwfix::EncodePng8(width, height, 0, alpha.data())));
  return image;
}

// A face picture: a disc of one colour on a see-through ground, with a
// darker band across its lower third so turns and anchors show.
inline std::vector<u8> FacePicture(u32 width, u32 height, u32 rgb) {
  std::vector<u8> p(static_cast<size_t>(width) * height * 4);
  const i32 cx = static_cast<i32>(width) / 2, cy = static_cast<i32>(height) / 2;
  const i32 r = static_cast<i32>(width < height ? width : height) / 2 - 2;
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      u8* q = &p[(static_cast<size_t>(y) * width + x) * 4];
      const i32 dx = static_cast<i32>(x) - cx, dy = static_cast<i32>(y) - cy;
      if (dx * dx + dy * dy > r * r) continue;
      const bool band = y > height * 2 / 3;
      q[0] = static_cast<u8>((rgb >> 16) / (band ? 2 : 1));
      q[1] = static_cast<u8>(((rgb >> 8) & 0xFF) / (band ? 2 : 1));
      q[2] = static_cast<u8>((rgb & 0xFF) / (band ? 2 : 1));
      q[3] = band ? 0xC0 : 0xFF;
    }
  }
  return p;
}

// The scene under the windows, drawn every frame: colour bands and a grid.
inline TaskResult StageDraw(CTaskInfo*) {
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.RestoreDefaultStates();
  graphics.SetFullViewport();
  static const u32 colours[6] = {0x503020, 0x205040, 0x302050, 0x505020, 0x204050, 0x402040};
  for (i32 i = 0; i < 6; ++i) {
    const Rect r{0, i * 120, 1280, i * 120 + 120};
    DrawRectSprite(&graphics, &r, 0, 0, 1, 1, 0, colours[i], 255, 0);
  }
  for (i32 x = 0; x < 1280; x += 128) {
    const Rect r{x, 0, x + 4, 720};
    DrawRectSprite(&graphics, &r, 0, 0, 1, 1, 0, 0x909090, 255, 0);
  }
  graphics.EndScene();
  return TASK_CONTINUE;
}

class AdvWindowTest : public imgtest::ImageLoadEnv {
 public:
  void SetUp() override {
    imgtest::ImageLoadEnv::SetUp();
    ResetFatalErrorState();
    ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
    u32 id = 0;
    ASSERT_EQ(AdvWindow::StartSkinDatabaseLoad(&id), hr::Ok);
    ASSERT_EQ(WaitJob(id), kJobSucceeded);
    ASSERT_TRUE(controller_.Initialize(&input_, &device_));
    SetTaskController(&controller_);
    controller_.SceneRoot()->SetMainProc(&TaskProcContinue, nullptr);
    g_SystemInf = CSystemInf{};
    g_SystemInf.SetWindowMotion(true);
    g_SystemInf.SetWindowOpacity(200);
    g_SystemInf.SetTextSpeed(20);
    scene_.Reset();
    stage_ = CreateTask(&stageCell_, u"stage");
    stage_->SetMainProc(&TaskProcContinue, nullptr);
    stage_->SetDrawProc(&StageDraw, nullptr);
    stage_->SetDrawPriority(0);
    TaskAttach(nullptr, stage_);
    TaskShow(stage_);
  }
  void TearDown() override {
    controller_.ReleaseAll();
    SetTaskController(nullptr);
    AdvWindow::ReleaseSkinDatabase();
    g_FrameTimer = FrameTimer{};
    ResetFatalErrorState();
    imgtest::ImageLoadEnv::TearDown();
  }

  // The window as the adventure part makes it, with the demo skin at its
  // default place and size.
  CTaskInfo* MakeWindow(bool skinned = true) {
    AdvWindowCreateInfo info;
    info.movePriority = 10;
    info.drawPriority = 10040 | 0x6000000;
    info.skinTextureCount = 1;
    info.skinTextureEdges = &kEdge;
    info.itemId = 200;
    info.lineCapacity = 4;
    info.textInfo = &pack_;
    info.sceneParams = &scene_;
    info.facePictureEdge = 256;
    EXPECT_EQ(CreateAdvWindowTask(&cell_, nullptr, &info), hr::Ok);
    Frame(0);  // tasks attached in a frame run from the next one
    if (skinned && cell_) {
      EXPECT_EQ(AdvWindowSetSkin(cell_, u"Normal"), hr::Ok);
      const Point at = AdvWindow::FindSkin(u"Normal")->GetDefaultPosition();
      EXPECT_EQ(AdvWindowSetPositionAndSize(cell_, &at, nullptr), hr::Ok);
      const Size keep{-1, -1};
      EXPECT_EQ(AdvWindowSetPositionAndSize(cell_, nullptr, &keep), hr::Ok);
    }
    return cell_;
  }
  CTWork_AdvWindow* WorkOf(CTaskInfo* task) {
    CTWork_AdvWindow* w = nullptr;
    EXPECT_EQ(GetAdvWindowWork(task, &w), hr::Ok);
    return w;
  }
  // One frame of `ms` milliseconds through the controller.
  void Frame(u32 ms) {
    g_FrameTimer.cappedElapsed = ms;
    ASSERT_TRUE(controller_.RunFrame());
  }
  void Frames(u32 n, u32 ms) {
    for (u32 i = 0; i < n; ++i) Frame(ms);
  }
  g::Image Screen() { return g::ReadBackBuffer(TheGraphics().GetDevice()); }
  // Sets a message of UTF-8 lines.
  HRESULT Say(CTaskInfo* task, const std::vector<std::string>& lines, bool hasName, u16 startLine = 0,
              u32 startByte = 0) {
    message_ = Lines(lines);
    return AdvWindowSetMessage(task, 7, startLine, startByte, hasName, static_cast<u32>(lines.size()),
                               message_.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  }
  // fa0000.wag: image i is a face picture of the colour colours[i].
  void PutFaces(const std::vector<u32>& colours, u32 width = 96, u32 height = 120) {
    lwfix::WagSet set;
    for (u32 c : colours) set.images.push_back(RgbaWagImage(FacePicture(width, height, c), width, height, nullptr));
    Put(u"fa0000.wag", lwfix::BuildWag(set));
  }
  // bu0000.wag: one bust-up with its centre record.
  void PutBustup(Point centre, u32 width = 160, u32 height = 200) {
    lwfix::WagSet set;
    set.images.push_back(RgbaWagImage(FacePicture(width, height, 0x40C0E0), width, height, &centre));
    Put(u"bu0000.wag", lwfix::BuildWag(set));
  }

  static constexpr u32 kEdge = 2048;
  texttest::FakeFonts fonts_;
  lwtest::SystemInfGuard settings_;
  lwtest::RecordingInput input_;
  CGraphicsTaskDevice device_;
  CTaskController controller_;
  CAdvTextInfoPack pack_;
  CLocalSceneParam scene_;
  CTaskInfo* cell_ = nullptr;
  CTaskInfo* stageCell_ = nullptr;
  CTaskInfo* stage_ = nullptr;
  std::vector<u8> message_;
};

}  // namespace advwintest
