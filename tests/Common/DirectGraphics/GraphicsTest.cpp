/*
 * Runs CGraphics and the textures and surfaces it creates on the software device, and judges them
 * by pixels read back, state flags and return codes. Most tests build a GraphicsFixture, make
 * resources, provoke a failure through the device's Testing() interface and then look at what
 * survived. Device loss follows a fixed path: the loss is noticed, a reset is allowed, CheckDevice
 * resets and the registered resources come back. The screen-mode tests log window, cursor, present
 * and reset events into one shared list to check their order. That list, the window hooks and the
 * thread id provider are global, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Common/DirectGraphics/DeviceInfo.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TraceCapture.h"
#include "GraphicsTestUtil.h"
#include "platform/gfx/Image.h"
#include "platform/posix/ProcessMemory.h"
#include "platform/posix/Thread.h"
#include "lwfixture/lib/SanitizerHeap.h"

namespace {

using namespace dgtest;

// OtherThreadId takes no arguments, so the id it reports has to come from a global.
u32 g_otherThread = 0;
u32 OtherThreadId() { return g_otherThread; }

// Pretends the caller is another thread while alive.
struct AsOtherThread {
  // The pretended id is worked out before the provider goes in, so it lies 1000 away from the id
  // reported until then.
  AsOtherThread() {
    g_otherThread = plat::CurrentThreadId() + 1000;
    plat::SetThreadIdProvider(OtherThreadId);
  }
  // A null provider ends the pretence. Being in the destructor, this also happens when a failed
  // ASSERT leaves the test early.
  ~AsOtherThread() { plat::SetThreadIdProvider(nullptr); }
};

TEST(CGraphics, WithoutDeviceEverythingAnswersForAMissingDevice) {
  CGraphics gr;
  EXPECT_EQ(gr.BeginScene(), hr::Fail);
  EXPECT_EQ(gr.EndScene(), hr::Fail);
  // The missing device is not reported alike everywhere: the scene calls give plain Fail, this
  // query gives Ok, and Clear and Present give kHrNoDevice.
  EXPECT_EQ(gr.TestCooperativeLevel(), hr::Ok);
  EXPECT_EQ(gr.Clear(), kHrNoDevice);
  EXPECT_EQ(gr.Present(nullptr, nullptr, nullptr, nullptr, false), kHrNoDevice);
  EXPECT_FALSE(gr.SetFullViewport());
  EXPECT_EQ(gr.SetPointFilter(0), kHrNoDevice);
  gr.RestoreDefaultStates();
  gr.SetDefaultProjection();
  // Any thread passes the owner-thread rule before the device exists.
  AsOtherThread other;
  EXPECT_TRUE(gr.IsOwnerThread());
  EXPECT_EQ(gr.ChangeScreenMode(1, false), kHrNoDevice);
  // The mode is recorded although the call reported the missing device. Mode 2 is then refused as
  // an argument, not for want of a device, so the argument check comes first.
  EXPECT_EQ(gr.GetScreenMode(), 1u);
  EXPECT_EQ(gr.ChangeScreenMode(2, false), hr::InvalidArg);
}

TEST(CGraphics, CreateDeviceRefusesBadArgumentsAndKeepsTheOldDevice) {
  GraphicsFixture f;
  ASSERT_EQ(f.result, hr::Ok);
  g::PresentParams p = ShellParams();
  // The argument at fault is the 7: the Ref call below passes the same formats and sizes with 1 in
  // its place. TextureFilterSettings likewise accepts 6 and refuses 7.
  EXPECT_EQ(f.graphics.CreateDevice(f.system.Get(), 0, g::DeviceType::Hal, FakeWindow(), 0x24, &p, 22, 22, 1280, 720, 21,
                                    7, true, 0, false),
            hr::InvalidArg);
  // A refused argument is found before anything is torn down, so the device made by the fixture is
  // still there.
  EXPECT_NE(f.graphics.GetDevice(), nullptr);
  u32 mag, min, aniso;
  ASSERT_EQ(TextureFilterSettings(6, &mag, &min, &aniso), hr::Ok);
  EXPECT_EQ(mag, g::filter::Linear);
  EXPECT_EQ(min, g::filter::Anisotropic);
  EXPECT_EQ(aniso, 32u);
  EXPECT_EQ(TextureFilterSettings(7, &mag, &min, &aniso), hr::InvalidArg);
  // The software platform has no reference device.
  EXPECT_EQ(f.graphics.CreateDevice(f.system.Get(), 0, g::DeviceType::Ref, FakeWindow(), 0x84, &p, 22, 22, 1280, 720, 21,
                                    1, true, 0, false),
            g::gerr::NotAvailable);
  EXPECT_EQ(p.presentationInterval, g::present::IntervalDefault);
  // These arguments were acceptable and the platform itself said no. By then the old device has
  // been given up, so a caller is left with none, unlike after a refused argument.
  EXPECT_EQ(f.graphics.GetDevice(), nullptr);
}

TEST(CGraphics, ClearColourFormatsAndResolution) {
  GraphicsFixture f;
  CGraphics& gr = f.graphics;
  gr.SetClearColor(0x12, 0x34, 0x56);
  COLORREF ref = 0;
  u32 argb = 0;
  gr.GetClearColorRef(&ref);
  gr.GetClearColorValue(&argb);
  // The same colour in two byte orders: a COLORREF keeps red 0x12 in the lowest byte, while the
  // device value keeps red in bits 16 to 23 and gets an opaque alpha of 0xFF.
  EXPECT_EQ(ref, 0x00563412u);
  EXPECT_EQ(argb, 0xFF123456u);
  EXPECT_EQ(gr.GetClearColorRef(nullptr), hr::InvalidArg);
  // Format 0 stands for a default that depends on the resource: A8R8G8B8 with alpha for textures,
  // the back buffer's X8R8G8B8 for surfaces. An explicit format such as 21 passes through
  // unchanged.
  EXPECT_EQ(gr.ResolveTextureFormat(0), g::fmt::A8R8G8B8);
  EXPECT_EQ(gr.ResolveTextureFormat(kFormatBackBuffer), g::fmt::X8R8G8B8);
  EXPECT_EQ(gr.ResolveSurfaceFormat(0), g::fmt::X8R8G8B8);
  EXPECT_EQ(gr.ResolveTextureFormat(21), 21u);
  PixelFormatDesc d;
  // A size of zero does not mean failure by itself. A1R5G5B5 is refused with 0 bytes, while format
  // 0 is accepted with 0 bytes; only the return value tells them apart. D16 has a size but no
  // colour masks.
  EXPECT_FALSE(PixelFormatMasks(g::fmt::A1R5G5B5, &d));
  EXPECT_EQ(d.bytesPerPixel, 0u);
  EXPECT_TRUE(PixelFormatMasks(g::fmt::D16, &d));
  EXPECT_EQ(d.bytesPerPixel, 2u);
  EXPECT_EQ(d.redMask | d.alphaMask, 0u);
  EXPECT_TRUE(PixelFormatMasks(0, &d));
  EXPECT_EQ(d.bytesPerPixel, 0u);

  // A frame: clear with the colour, present.
  ASSERT_EQ(gr.BeginScene(), hr::Ok);
  gr.RestoreDefaultStates();
  // A clear without rectangles fills the current viewport, so the viewport has to span the whole
  // back buffer before Clear.
  EXPECT_TRUE(gr.SetFullViewport());
  gr.SetDefaultProjection();
  ASSERT_EQ(gr.Clear(), hr::Ok);
  ASSERT_EQ(gr.EndScene(), hr::Ok);
  ASSERT_EQ(gr.Present(nullptr, nullptr, nullptr, nullptr, false), hr::Ok);
  EXPECT_EQ(g::ReadBackBuffer(gr.GetDevice()).At(640, 360), 0xFF123456u);
  EXPECT_FALSE(gr.IsVSyncEnabled());
}

TEST(CGraphics, OtherThreadsAreTurnedAway) {
  GraphicsFixture f;
  AsOtherThread other;
  EXPECT_EQ(f.graphics.BeginScene(), kHrWrongThread);
  EXPECT_EQ(f.graphics.Clear(), kHrWrongThread);
  EXPECT_EQ(f.graphics.TestCooperativeLevel(), kHrWrongThread);
  EXPECT_EQ(f.graphics.CheckDevice(true), kHrWrongThread);
  EXPECT_FALSE(f.graphics.SetFullViewport());
  // This call returns nothing, so the only sign that it was turned away is the flag, which stays
  // clear.
  f.graphics.SetEvictPending(true);
  EXPECT_EQ(f.graphics.GetStateFlags() & CGraphics::kEvictPending, 0u);
}

TEST(CGraphics, OwnerLockMakesOtherThreadsWait) {
  GraphicsFixture f;
  OwnerLockState& lock = f.graphics.LockState();
  std::atomic<bool> entered{false};
  // Declared outside the locked block so that it can be joined after the lock is let go. Joining
  // inside the block would deadlock: the worker waits for the lock and this thread for the worker.
  std::thread worker;
  {
    ScopedOwnerLock held(CGraphics::LockClass(), lock);
    worker = std::thread([&] {
      f.graphics.GetStateFlags();  // takes the lock
      entered = true;
    });
    // The worker cannot get in while this thread holds the lock; a few
    // re-entries of our own only count up.
    ScopedOwnerLock again(CGraphics::LockClass(), lock);
    // The count is 2 because held and again each add one for the same thread; it drops back to 0
    // only when both have gone.
    EXPECT_EQ(lock.Count(CGraphics::LockClass()), 2u);
    EXPECT_FALSE(entered.load());
  }
  worker.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(lock.Count(CGraphics::LockClass()), 0u);
}

TEST(CGraphics, ResetListRegistersOnceAndEvictPendingToggles) {
  GraphicsFixture f;
  struct Res : CVideoMemRes {
    HRESULT OnLost(CGraphics*) override { return 0; }
    HRESULT OnReset(CGraphics*) override { return 0; }
    // The comma expression stores state 0 and yields 0, which is success. A null pointer is
    // answered with InvalidArg and nothing is written.
    HRESULT QueryState(u16* out) override { return out ? (*out = 0, 0) : hr::InvalidArg; }
    u32 GetMemorySize() override { return 0; }
  };
  {
    // The inner block ends the life of r while the graphics object still exists, since its
    // destructor has to take it off that object's list.
    Res r;
    EXPECT_EQ(f.graphics.RegisterVideoMemRes(&r), hr::Ok);
    // A second registration of the same pointer fails and adds no second entry. Removing a
    // resource that was not registered fails in the same way.
    EXPECT_EQ(f.graphics.RegisterVideoMemRes(&r), hr::Fail);
    EXPECT_TRUE(f.graphics.IsRegisteredVideoMemRes(&r));
    Res never;
    EXPECT_EQ(f.graphics.UnregisterVideoMemRes(&never), hr::Fail);
  }  // the destructor unregisters
  f.graphics.SetEvictPending(true);
  EXPECT_NE(f.graphics.GetStateFlags() & CGraphics::kEvictPending, 0u);
  f.graphics.SetEvictPending(false);
  EXPECT_EQ(f.graphics.GetStateFlags() & CGraphics::kEvictPending, 0u);
}

// A 4x4 system texture with distinct pixels.
void FillSystem(CSTexture* t, u32 base) {
  void* bits;
  i32 pitch;
  // A failed ASSERT returns from this helper only; the calling test runs on.
  ASSERT_EQ(t->LockRect(0, nullptr, 0, &bits, &pitch), hr::Ok);
  for (u32 y = 0; y < t->Size(); ++y)
    for (u32 x = 0; x < t->Size(); ++x) {
      // Row and column land in separate hex digits, so a wrong pixel shows where it came from: (3,
      // 2) holds base + 0x23.
      const u32 v = base + y * 16 + x;
      // Rows are stepped by the pitch the lock returned, which may be larger than width times 4.
      std::memcpy(static_cast<u8*>(bits) + y * pitch + x * 4, &v, 4);
    }
  ASSERT_EQ(t->UnlockRect(0), hr::Ok);
}

// Reads level 0 of the device's own texture, not the system copy, so it shows what an upload
// really delivered. It needs a device texture, which an evicted one does not have.
u32 DevicePixel(CTexture* t, u32 x, u32 y) { return t->DeviceTexture()->Level(0)->Pixels().Read(x, y); }

TEST(CTexture, UploadProtocolAttachRulesAndSkippedUploads) {
  GraphicsFixture f;
  CSTexture sys;
  ASSERT_EQ(CTexture::CreateSystemTexture(&sys, &f.graphics, 4, 0), hr::Ok);
  FillSystem(&sys, 0xFF000000u);
  CVTexture* vid = nullptr;
  // Creating a texture for a source attaches it and uploads at once: pixel (3, 2) is there without
  // a call to UpdateFromSystemTexture.
  ASSERT_EQ(f.graphics.CreateVideoTextureFor(&vid, &sys, 1, false, u"pic", true), hr::Ok);
  EXPECT_EQ(DevicePixel(vid, 3, 2), 0xFF000023u);
  EXPECT_EQ(sys.GetAttachedCount(), 1u);

  // While the source is locked an upload is skipped (1) and copies nothing.
  void* bits;
  i32 pitch;
  ASSERT_EQ(sys.LockRect(0, nullptr, 0, &bits, &pitch), hr::Ok);
  const u32 v = 0xFFABCDEFu;
  std::memcpy(bits, &v, 4);
  // False is a success code, so a test for failure alone would not notice that the upload was
  // skipped. The old pixel stays until an update is asked for after the unlock.
  EXPECT_EQ(vid->UpdateFromSystemTexture(true), hr::False);
  EXPECT_EQ(DevicePixel(vid, 0, 0), 0xFF000000u);
  sys.UnlockRect(0);
  EXPECT_EQ(vid->UpdateFromSystemTexture(true), hr::Ok);
  EXPECT_EQ(DevicePixel(vid, 0, 0), 0xFFABCDEFu);

  // Another thread may not lock a source whose video texture is ours.
  {
    AsOtherThread other;
    EXPECT_EQ(sys.LockRect(0, nullptr, 0, &bits, &pitch), g::gerr::InvalidCall);
    // Nothing is attached to this texture, so the same foreign thread may lock it. It is the
    // attached video texture that ties a source to the owner thread.
    CSTexture loose;
    ASSERT_EQ(CTexture::CreateSystemTexture(&loose, &f.graphics, 4, 0), hr::Ok);
    EXPECT_EQ(loose.LockRect(0, nullptr, 0, &bits, &pitch), hr::Ok);
    loose.UnlockRect(0);
  }

  // Size or format mismatches are refused and change nothing.
  CSTexture big, other;
  ASSERT_EQ(CTexture::CreateSystemTexture(&big, &f.graphics, 8, 0), hr::Ok);
  ASSERT_EQ(CTexture::CreateSystemTexture(&other, &f.graphics, 4, g::fmt::A4R4G4B4), hr::Ok);
  // The first has the wrong size, 8 against 4, the second the right size but 16-bit pixels. Both
  // give BadFormat, and the earlier source stays attached.
  EXPECT_EQ(vid->AttachSystemTexture(&big), g::gerr::BadFormat);
  EXPECT_EQ(vid->AttachSystemTexture(&other), g::gerr::BadFormat);
  EXPECT_EQ(vid->Source(), &sys);
  CVTexture* vid2 = nullptr;
  // Creation succeeds and only the attaching is refused, so an error code here does not mean that
  // there is nothing to release.
  EXPECT_EQ(f.graphics.CreateVideoTextureFor(&vid2, &other, 1, false, nullptr, true), g::gerr::BadFormat);
  ASSERT_NE(vid2, nullptr);  // created, left to the caller
  EXPECT_TRUE(f.graphics.ReleaseVideoTexture(vid2));
  // The address of a system texture cannot be in the list of video textures. It may only be
  // compared with the entries, since the object behind it is not of the type the cast claims.
  EXPECT_FALSE(f.graphics.ReleaseVideoTexture(vid2 == vid ? nullptr : reinterpret_cast<CVTexture*>(&big)));

  // Attaching again keeps one entry; releasing the source detaches all.
  ASSERT_EQ(vid->AttachSystemTexture(&sys), hr::Ok);
  EXPECT_EQ(sys.GetAttachedCount(), 1u);
  sys.Release();
  EXPECT_EQ(vid->Source(), nullptr);
}

TEST(CTexture, MipmapUsageAndAlphaAt) {
  GraphicsFixture f;
  CVTexture* t = nullptr;
  ASSERT_EQ(f.graphics.CreateVideoTexture(&t, 16, 0, 0, false, u"mip"), hr::Ok);
  // Level count 0 asks for the whole mipmap chain, which the device generates itself; with one
  // level, as below, the usage bit is absent.
  EXPECT_NE(t->DeviceTexture()->Usage() & g::usage::AutoGenMipMap, 0u);
  CVTexture* one = nullptr;
  ASSERT_EQ(f.graphics.CreateVideoTexture(&one, 16, 1, 0, false, u"one"), hr::Ok);
  EXPECT_EQ(one->DeviceTexture()->Usage() & g::usage::AutoGenMipMap, 0u);

  struct Case {
    D3DFORMAT format;
    u32 pixel;
    u16 alpha;
  };
  // Alpha is widened by shifting, not by repeating bits: the top digit 7 of 0x7ABC becomes 0x70,
  // not 0x77. A format without alpha answers 0, not 255.
  const Case cases[] = {{g::fmt::A4R4G4B4, 0x7ABC, 0x70}, {g::fmt::R5G6B5, 0xFFFF, 0}, {g::fmt::A8R8G8B8, 0x80123456u, 0x80}};
  for (const Case& c : cases) {
    CSTexture s;
    ASSERT_EQ(CTexture::CreateSystemTexture(&s, &f.graphics, 2, c.format), hr::Ok);
    void* bits;
    i32 pitch;
    s.LockRect(0, nullptr, 0, &bits, &pitch);
    // Adding one pitch reaches pixel (0, 1). For the 16-bit formats only the first two bytes are
    // copied, which on a little-endian machine are the low half of the value.
    std::memcpy(static_cast<u8*>(bits) + pitch, &c.pixel, c.format == g::fmt::A8R8G8B8 ? 4 : 2);
    s.UnlockRect(0);
    EXPECT_EQ(s.GetAlphaAt(0, 1), c.alpha) << c.format;
    EXPECT_EQ(s.GetAlphaAt(5, 1), 0);  // outside: 0, nothing read
  }
  // Fill with opaque blue reaches every level.
  CSTexture blue;
  // With level count 0 a texture of size 8 gets the levels 8, 4, 2 and 1, and Fill has to reach
  // each of them.
  ASSERT_EQ(blue.Create(f.graphics.GetDevice(), 8, 0, 0, g::fmt::A8R8G8B8, g::pool::SystemMem), hr::Ok);
  ASSERT_EQ(blue.Fill(0xFF0000FFu), hr::Ok);
  for (u32 i = 0; i < blue.GetLevelCount(); ++i) EXPECT_EQ(blue.DeviceTexture()->Level(i)->Pixels().Read(0, 0), 0xFF0000FFu);
}

TEST(CSurface, ColourCodingFillsAndLossRules) {
  EXPECT_EQ(ColorToPixel(g::fmt::X8R8G8B8, 0xFF112233u), 0x00112233u);
  // Each channel keeps its top bits: 0x11 >> 3 is 2, 0x22 >> 2 is 8 and 0x33 >> 3 is 6. Nothing is
  // rounded.
  EXPECT_EQ(ColorToPixel(g::fmt::R5G6B5, 0xFF112233u), (2u << 11) | (8u << 5) | 6u);
  EXPECT_EQ(ColorToPixel(g::fmt::A4R4G4B4, 0x80FF8040u), 0x8F84u);
  // A format the coding does not handle gives 0, which cannot be told from a real black pixel.
  EXPECT_EQ(ColorToPixel(g::fmt::A1R5G5B5, 0xFFFFFFFFu), 0u);
  // Red comes from the low byte of the COLORREF, and alpha from the separate argument because a
  // COLORREF carries none.
  EXPECT_EQ(ColorRefToPixel(g::fmt::A8R8G8B8, 0x00332211u, 0x40), 0x40112233u);

  GraphicsFixture f;
  CSSurface s;
  // The first flag is refused together with system memory; the next call uses the same pool with
  // the flag off and succeeds.
  EXPECT_EQ(s.Create(f.graphics.GetDevice(), 4, 4, g::fmt::X8R8G8B8, g::pool::SystemMem, true, false, 0), hr::InvalidArg);
  ASSERT_EQ(s.Create(f.graphics.GetDevice(), 3, 2, g::fmt::R5G6B5, g::pool::SystemMem, false, false, 0), hr::Ok);
  ASSERT_EQ(s.ColorFill(static_cast<COLORREF>(0x00332211u), 0xFF), hr::Ok);
  EXPECT_EQ(g::LoadPixel(s.DeviceSurface()->Pixels().At(2, 1), 2), (2u << 11) | (8u << 5) | 6u);
  EXPECT_EQ(s.OnDeviceLost(f.graphics.GetDevice()), hr::Ok);
  EXPECT_NE(s.DeviceSurface(), nullptr);  // system memory survives
  CSSurface empty;
  // A surface that was never created has nothing to lose and says so with False, which is still a
  // success code.
  EXPECT_EQ(empty.OnDeviceLost(f.graphics.GetDevice()), hr::False);
  EXPECT_EQ(s.OnDeviceReset(f.graphics.GetDevice()), hr::Ok);

  CVSurface* v = nullptr;
  ASSERT_EQ(f.graphics.CreateVideoSurface(&v, 8, 8, 0, true, false, u"rt"), hr::Ok);
  EXPECT_EQ(v->Format(), g::fmt::X8R8G8B8);
  EXPECT_EQ(v->ColorFill(1.0f, 0.5f, 0.0f, 1.0f), hr::Ok);
  // 0.5 * 255 is 127.5 and is cut to 0x7F, not rounded up to 0x80.
  EXPECT_EQ(v->DeviceSurface()->Pixels().Read(0, 0), 0xFFFF7F00u);
  // The request only marks the surface and raises the pending flag. The memory goes when
  // ProcessPendingEvictions runs, and a request for a surface already evicted answers False.
  EXPECT_EQ(v->RequestEvict(), hr::Ok);
  EXPECT_NE(f.graphics.GetStateFlags() & CGraphics::kEvictPending, 0u);
  ASSERT_EQ(f.graphics.ProcessPendingEvictions(), hr::Ok);
  EXPECT_TRUE(v->IsEvicted());
  EXPECT_EQ(v->RequestEvict(), hr::False);
  EXPECT_EQ(v->Restore(), hr::Ok);
  // The alpha still reads as 0xFF because X8R8G8B8 stores none. The orange from before is gone:
  // eviction does not save contents.
  EXPECT_EQ(v->DeviceSurface()->Pixels().Read(0, 0), 0xFF000000u);  // cleared to transparent black
  // Restoring a surface that is already present is accepted and reports success.
  EXPECT_EQ(v->Restore(), hr::Ok);
}

TEST(CGraphics, StateValuesTheDeviceDoesNotDrawAreTracedOnce) {
  GraphicsFixture f;
  ASSERT_EQ(f.result, hr::Ok);
  lwtest::TraceCapture trace;
  // The same value is set five times, as a game would once a frame, and must leave one warning
  // rather than five.
  for (int frame = 0; frame < 5; ++frame) f.graphics.GetDevice()->SetRenderState(g::RS::FogEnable, 1);
  EXPECT_EQ(trace.Count(kTraceWarning, u"state not drawn : FogEnable = 0x00000001"), 1u);
  f.graphics.GetDevice()->SetRenderState(g::RS::FogEnable, 0);
}

TEST(OwnerLock, FailedCreationLeavesNoLockBehind) {
  GraphicsFixture f;
  g::Device* dev = f.graphics.GetDevice();
  CSSurface s;
  EXPECT_EQ(s.Create(dev, 4, 4, g::fmt::X8R8G8B8, g::pool::SystemMem, true, false, 0), hr::InvalidArg);
  EXPECT_FALSE(s.LockState().IsActive(CSurface::LockClass()));
  // The injected failure is used up by a single creation, so it is set again before the texture
  // below.
  dev->Testing().FailNextCreate(g::gerr::OutOfVideoMemory, 1);
  EXPECT_EQ(s.CreateDepthStencil(dev, 8, 8, g::fmt::D16, 0), g::gerr::OutOfVideoMemory);
  EXPECT_FALSE(s.LockState().IsActive(CSurface::LockClass()));
  CSTexture t;
  dev->Testing().FailNextCreate(g::gerr::OutOfVideoMemory, 1);
  EXPECT_EQ(t.Create(dev, 16, 1, 0, g::fmt::A8R8G8B8, g::pool::SystemMem), g::gerr::OutOfVideoMemory);
  EXPECT_FALSE(t.LockState().IsActive(CTexture::LockClass()));
  // The size set for the failed attempt must not remain, or the texture would claim pixels it does
  // not have.
  EXPECT_EQ(t.Size(), 0u);
  // A later creation works and holds its lock as usual.
  ASSERT_EQ(t.Create(dev, 16, 1, 0, g::fmt::A8R8G8B8, g::pool::SystemMem), hr::Ok);
  EXPECT_TRUE(t.LockState().IsActive(CTexture::LockClass()));
}

// Device loss in the middle of a sequence of frames: every video resource is
// released and made again, contents come back as they should, and the next
// frame draws.
TEST(DeviceLoss, RecoveryRestoresResourcesAndDrawingResumes) {
  GraphicsFixture f;
  CGraphics& gr = f.graphics;
  // The callbacks capture nothing, so their counters must be static. They are zeroed by hand
  // because statics keep their values if the test is repeated in one process.
  static int lostCalls, resetCalls;
  lostCalls = resetCalls = 0;
  // Each callback counts itself, then returns whether it was handed the 7 registered here, so a
  // wrong user value turns into a false result.
  gr.SetDeviceCallbacks([](CGraphics*, u32 user) { return ++lostCalls, user == 7; },
                        [](CGraphics*, u32 user) { return ++resetCalls, user == 7; }, 7);
  CSTexture sys;
  ASSERT_EQ(CTexture::CreateSystemTexture(&sys, &gr, 4, 0), hr::Ok);
  FillSystem(&sys, 0xFF102030u);
  // Three ways through a loss: withSource is uploaded again from system memory, target comes back
  // blank, and evicted stays without a device texture until it is restored.
  CVTexture *withSource = nullptr, *target = nullptr, *evicted = nullptr;
  ASSERT_EQ(gr.CreateVideoTextureFor(&withSource, &sys, 1, false, u"src", true), hr::Ok);
  ASSERT_EQ(gr.CreateVideoTexture(&target, 4, 1, 0, true, u"rt"), hr::Ok);
  ASSERT_EQ(gr.CreateVideoTexture(&evicted, 4, 1, 0, false, u"ev"), hr::Ok);
  // White, so that the zero read after the reset proves the target was made again and not merely
  // kept.
  target->Fill(0xFFFFFFFFu);
  evicted->RequestEvict();
  gr.ProcessPendingEvictions();

  g::Device* dev = gr.GetDevice();
  dev->Testing().LoseDevice();
  // After this call the kDeviceLost flag is set. CheckDevice then still answers Ok while no reset
  // is possible, so its result alone does not mean that the device is back; the callbacks have not
  // run either.
  EXPECT_EQ(gr.TestCooperativeLevel(), g::gerr::DeviceLost);
  EXPECT_NE(gr.GetStateFlags() & CGraphics::kDeviceLost, 0u);
  EXPECT_EQ(gr.CheckDevice(true), hr::Ok);  // cannot reset yet
  EXPECT_EQ(lostCalls, 0);
  dev->Testing().AllowReset();
  ASSERT_EQ(gr.CheckDevice(true), hr::Ok);
  EXPECT_EQ(lostCalls, 1);
  EXPECT_EQ(resetCalls, 1);
  const u32 flags = gr.GetStateFlags();
  EXPECT_EQ(flags & (CGraphics::kDeviceLost | CGraphics::kResetting), 0u);
  EXPECT_NE(flags & CGraphics::kResetDone, 0u);
  // Pixel (1, 1) of the source is 0xFF102030 + 0x11.
  EXPECT_EQ(DevicePixel(withSource, 1, 1), 0xFF102041u);
  EXPECT_EQ(DevicePixel(target, 0, 0), 0x00000000u);
  EXPECT_TRUE(evicted->IsEvicted());
  EXPECT_EQ(evicted->DeviceTexture(), nullptr);

  // The next frame draws the restored texture.
  ASSERT_EQ(gr.BeginScene(), hr::Ok);
  gr.RestoreDefaultStates();
  gr.SetFullViewport();
  gr.Clear();
  g::Device* d = gr.GetDevice();
  d->SetRenderState(g::RS::CullMode, g::cull::None);
  d->SetTexture(0, withSource->DeviceTexture());
  // The member order has to match the vertex format set below: position with w, diffuse colour,
  // then one texture coordinate pair. sizeof(V), 28 bytes, is the stride.
  struct V {
    float x, y, z, w;
    u32 c;
    float u, v;
  };
  // Pixel centres lie on whole coordinates in Direct3D 9, so the shift by half a pixel maps the
  // 4x4 texture one to one onto pixels 100 to 103.
  const V q[6] = {{99.5f, 99.5f, 0, 1, 0xFFFFFFFFu, 0, 0}, {103.5f, 99.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                  {99.5f, 103.5f, 0, 1, 0xFFFFFFFFu, 0, 1}, {103.5f, 99.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                  {103.5f, 103.5f, 0, 1, 0xFFFFFFFFu, 1, 1}, {99.5f, 103.5f, 0, 1, 0xFFFFFFFFu, 0, 1}};
  d->SetFVF(g::fvf::XyzRhw | g::fvf::Diffuse | g::fvf::Tex1);
  ASSERT_EQ(d->DrawPrimitiveUP(g::PrimitiveType::TriangleList, 2, q, sizeof(V)), hr::Ok);
  d->SetTexture(0, nullptr);
  ASSERT_EQ(gr.EndScene(), hr::Ok);
  ASSERT_EQ(gr.Present(nullptr, nullptr, nullptr, nullptr, false), hr::Ok);
  // Screen pixel (102, 101) shows texel (2, 1): 0x30 + 1 * 16 + 2 gives 0x42.
  EXPECT_EQ(g::ReadBackBuffer(d).At(102, 101), 0xFF102042u);

  // The reset did not bring this texture back, but it can still be restored afterwards on the new
  // device state, blank because it has no source.
  EXPECT_EQ(evicted->Restore(), hr::Ok);
  EXPECT_EQ(DevicePixel(evicted, 0, 0), 0u);
}

TEST(DeviceLoss, ResetRetriesNineTimesAndGivesUpAtTheTenth) {
  GraphicsFixture f;
  g::Device* dev = f.graphics.GetDevice();
  // Nine failures use up nine attempts and the tenth succeeds. With ten failures the last attempt
  // fails too, and its code is what the caller gets.
  dev->Testing().FailNextResets(9, g::gerr::DeviceLost);
  // The screen mode is already 0; with true as the second argument a reset is done all the same,
  // which makes this a handy way to trigger one.
  EXPECT_EQ(f.graphics.ChangeScreenMode(0, true), hr::Ok);
  dev->Testing().FailNextResets(10, g::gerr::DeviceLost);
  EXPECT_EQ(f.graphics.ChangeScreenMode(0, true), g::gerr::DeviceLost);
  EXPECT_EQ(f.graphics.GetStateFlags() & CGraphics::kResetting, 0u);
  // The next attempt works again.
  EXPECT_EQ(f.graphics.ChangeScreenMode(0, true), hr::Ok);
}

TEST(DeviceLoss, ModeChangeFailingAfterTheResetRecordsTheNewMode) {
  GraphicsFixture f;
  g::Device* dev = f.graphics.GetDevice();
  CVTexture* t = nullptr;
  // The target has to be created again after the reset, which gives the injected creation failure
  // something to hit.
  ASSERT_EQ(f.graphics.CreateVideoTexture(&t, 64, 64, g::fmt::A8R8G8B8, true, u"target"), hr::Ok);
  ASSERT_EQ(f.graphics.GetScreenMode(), 0u);
  // The reset to full screen succeeds; re-creating the resources after it fails.
  dev->Testing().FailNextCreate(g::gerr::OutOfVideoMemory, 1);
  EXPECT_TRUE(Failed(f.graphics.ChangeScreenMode(1, true)));
  EXPECT_FALSE(dev->CurrentParams().windowed);
  // The call failed, yet the device really is full screen now. Recording the old mode would put
  // GetScreenMode at odds with the device.
  EXPECT_EQ(f.graphics.GetScreenMode(), 1u);
  // A reset that fails outright keeps the mode the device still has.
  dev->Testing().FailNextResets(10, g::gerr::DeviceLost);
  EXPECT_EQ(f.graphics.ChangeScreenMode(0, true), g::gerr::DeviceLost);
  EXPECT_EQ(f.graphics.GetScreenMode(), 1u);
  f.graphics.ReleaseVideoTexture(t);
}

TEST(DeviceLoss, MultisampledTargetIsResolvedAtPresentAndSurvivesAReset) {
  g::SoftOptions o;
  // The platform has to offer sample type 2 before the fixture asks for it, so the options are
  // filled in first.
  o.extraMultisampleTypes = {2};
  GraphicsFixture f(2, o);
  ASSERT_EQ(f.result, hr::Ok);
  CGraphics& gr = f.graphics;
  ASSERT_NE(gr.GetRenderTargetSurface(), nullptr);
  gr.SetClearColorValue(0xFF336699u);
  gr.BeginScene();
  gr.Clear();
  gr.EndScene();
  ASSERT_EQ(gr.Present(nullptr, nullptr, nullptr, nullptr, false), hr::Ok);
  // The clear went to the separate multisampled surface, so its colour in the back buffer shows
  // that Present resolved one into the other.
  EXPECT_EQ(g::ReadBackBuffer(gr.GetDevice()).At(5, 5), 0xFF336699u);
  gr.GetDevice()->Testing().LoseDevice();
  gr.GetDevice()->Testing().AllowReset();
  // The loss has to be noticed before CheckDevice is asked to recover, the same order as in the
  // recovery test.
  gr.TestCooperativeLevel();
  ASSERT_EQ(gr.CheckDevice(true), hr::Ok);
  ASSERT_NE(gr.GetRenderTargetSurface()->DeviceSurface(), nullptr);
  // A second colour, so that a frame left over from before the reset cannot pass the check.
  gr.SetClearColorValue(0xFF00FF00u);
  gr.BeginScene();
  gr.Clear();
  gr.EndScene();
  ASSERT_EQ(gr.Present(nullptr, nullptr, nullptr, nullptr, false), hr::Ok);
  EXPECT_EQ(g::ReadBackBuffer(gr.GetDevice()).At(5, 5), 0xFF00FF00u);
}

TEST(CGraphics, CapturesRefuseOtherFormatsOnTheStretchPath) {
  GraphicsFixture f;
  CGraphics& gr = f.graphics;
  gr.SetClearColorValue(0xFF445566u);
  gr.BeginScene();
  gr.Clear();
  gr.EndScene();
  CVTexture* same = nullptr;
  CVTexture* other = nullptr;
  // A 2048 square is large enough for the 1280x720 screen. kFormatBackBuffer gives this one the
  // screen's X8R8G8B8, which is what the stretch path needs; the other differs only in having
  // alpha.
  ASSERT_EQ(gr.CreateVideoTexture(&same, 2048, 1, kFormatBackBuffer, true, u"screen"), hr::Ok);
  ASSERT_EQ(gr.CreateVideoTexture(&other, 2048, 1, g::fmt::A8R8G8B8, true, u"other"), hr::Ok);
  ASSERT_EQ(gr.CaptureBackBufferToTexture(same), hr::Ok);
  EXPECT_EQ(DevicePixel(same, 1279, 719), 0xFF445566u);
  EXPECT_EQ(gr.CaptureBackBufferToTexture(other), g::gerr::BadFormat);
  // The D3DX path converts between formats, so the texture just refused is accepted here.
  ASSERT_EQ(gr.CaptureBackBufferD3DXToTexture(other), hr::Ok);
  EXPECT_EQ(DevicePixel(other, 1279, 719), 0xFF445566u);
  EXPECT_EQ(DevicePixel(other, 1280, 0), 0u);  // beyond the source: transparent black
  EXPECT_EQ(gr.CaptureBackBufferToTexture(nullptr), hr::InvalidArg);
}

// A save's screen capture goes into a system-memory surface, which a
// stretch copy cannot reach: it takes the plain copy and holds the screen.
TEST(CGraphics, CaptureIntoASystemSurfaceCopiesTheScreen) {
  GraphicsFixture f;
  CGraphics& gr = f.graphics;
  gr.SetClearColorValue(0xFF445566u);
  gr.BeginScene();
  gr.Clear();
  gr.EndScene();
  CSSurface capture;
  ASSERT_EQ(CSurface::CreateSystemSurface(&capture, &gr, 1280, 720, 0), hr::Ok);
  ASSERT_EQ(gr.CaptureBackBufferToSurface(&capture), hr::Ok);
  const g::Image image = g::ReadPixels(capture.DeviceSurface());
  // The top byte is masked off because the screen's format has no alpha to compare.
  EXPECT_EQ(image.At(0, 0) & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(image.At(1279, 719) & 0xFFFFFF, 0x445566u);
}

TEST(CGraphics, CaptureOfAPartCopiesThatPartAloneClippedToTheScreen) {
  GraphicsFixture f;
  CGraphics& gr = f.graphics;
  // Paints the whole back buffer in one colour. No present is needed, since the captures read the
  // back buffer itself.
  auto clear = [&](u32 argb) {
    gr.SetClearColorValue(argb);
    gr.BeginScene();
    gr.Clear();
    gr.EndScene();
  };
  CVTexture* screen = nullptr;
  ASSERT_EQ(gr.CreateVideoTexture(&screen, 2048, 1, kFormatBackBuffer, true, u"screen"), hr::Ok);
  // The first colour fills the screen part of the texture through a full capture; whatever still
  // shows it later was left alone by the partial ones.
  clear(0xFF112233u);
  ASSERT_EQ(gr.CaptureBackBufferToTexture(screen), hr::Ok);
  clear(0xFF445566u);
  const Rect part{10, 20, 300, 200};
  ASSERT_EQ(gr.CaptureBackBufferToTexture(screen, &part), hr::Ok);
  struct Probe {
    u32 x, y, expected;
  };
  // Right and bottom are exclusive: for {10, 20, 300, 200} the last pixel copied is (299, 199),
  // and column 300 and row 200 keep the old colour. The probes sit on both sides of each edge.
  const Probe inside[] = {{10, 20, 0xFF445566u}, {299, 199, 0xFF445566u}, {9, 20, 0xFF112233u},
                          {10, 19, 0xFF112233u}, {300, 199, 0xFF112233u}, {299, 200, 0xFF112233u},
                          {1279, 719, 0xFF112233u}};
  for (const Probe& p : inside) EXPECT_EQ(DevicePixel(screen, p.x, p.y), p.expected) << p.x << "," << p.y;
  // A part beyond the screen is cut at its edge; one wholly outside copies
  // nothing and is no error.
  clear(0xFF778899u);
  const Rect over{1200, 700, 1400, 800}, outside{1300, 0, 1400, 10};
  ASSERT_EQ(gr.CaptureBackBufferToTexture(screen, &over), hr::Ok);
  ASSERT_EQ(gr.CaptureBackBufferToTexture(screen, &outside), hr::Ok);
  // The first part is cut to columns 1200 to 1279 and rows 700 to 719. Column 1199 and row 0 keep
  // the first colour, so neither call wrote beyond its share.
  EXPECT_EQ(DevicePixel(screen, 1279, 719), 0xFF778899u);
  EXPECT_EQ(DevicePixel(screen, 1199, 719), 0xFF112233u);
  EXPECT_EQ(DevicePixel(screen, 1279, 0), 0xFF112233u);
}

}  // namespace

namespace {

using namespace dgtest;

// Points at the running test's own list, or is null when nobody records. It must be null again
// before that list goes out of scope.
std::vector<std::string>* g_events = nullptr;

void RecordWindowMode(g::WindowRef, u32 mode, const WindowStyle& style, i32 x, i32 y, u32 w, u32 h, bool) {
  // The hook may run while no test is recording, so the list is checked first.
  if (g_events)
    g_events->push_back("window mode " + std::to_string(mode) + " style " + std::to_string(style.style) + " at " +
                        std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
}

struct OrderRes : CVideoMemRes {
  explicit OrderRes(std::string n) : name(std::move(n)) {}
  HRESULT OnLost(CGraphics*) override { return 0; }
  // Only the reset is logged; together with the window events this shows the order of the whole
  // change.
  HRESULT OnReset(CGraphics*) override {
    if (g_events) g_events->push_back("reset " + name);
    return 0;
  }
  HRESULT QueryState(u16* out) override { return out ? (*out = 0, 0) : hr::InvalidArg; }
  u32 GetMemorySize() override { return 0; }
  std::string name;
};

TEST(ScreenMode, WindowIsStyledAroundTheResetAndResourcesComeBackInCreationOrder) {
  std::vector<std::string> events;
  g_events = &events;
  GraphicsWindowHooks hooks;
  hooks.applyWindowMode = RecordWindowMode;
  SetGraphicsWindowHooks(hooks);
  {
    // The fixture lives in an inner block so that it is gone before the hooks and the event list
    // are taken away.
    GraphicsFixture f;
    CGraphics& gr = f.graphics;
    gr.SetWindowStyle(0, WindowStyle{0x02CB0000u, 0});
    gr.SetWindowStyle(1, WindowStyle{0x82000000u, kWsExTopmost});
    // Styles exist for modes 0 and 1 only.
    EXPECT_FALSE(gr.SetWindowStyle(2, WindowStyle{}));
    gr.SetWindowPosition(30, 40);
    // Registered in the order b, a, c: made again in that order.
    OrderRes b("b"), a("a"), c("c");
    gr.RegisterVideoMemRes(&b);
    gr.RegisterVideoMemRes(&a);
    gr.RegisterVideoMemRes(&c);
    // Creating the device may have logged events too; dropping them makes index 0 the first event
    // of the change itself.
    events.clear();
    ASSERT_EQ(gr.ChangeScreenMode(1, false), hr::Ok);
    ASSERT_GE(events.size(), 4u);
    // 2181038080 is 0x82000000, the style set for mode 1. Going to full screen, the window is
    // styled first and the device reset after it.
    EXPECT_EQ(events[0], "window mode 1 style 2181038080 at 30,40 1280x720");  // before the reset
    EXPECT_EQ(events[1], "reset b");
    EXPECT_EQ(events[2], "reset a");
    EXPECT_EQ(events[3], "reset c");
    EXPECT_EQ(gr.GetScreenMode(), 1u);
    events.clear();
    ASSERT_EQ(gr.ChangeScreenMode(0, false), hr::Ok);
    ASSERT_GE(events.size(), 1u);
    // 46858240 is 0x02CB0000, the style set for mode 0. Going back, the window is styled only once
    // the device has left full screen.
    EXPECT_EQ(events[0], "window mode 0 style 46858240 at 30,40 1280x720");  // after the reset, before restoring
    // A failed change leaves the recorded mode as it was.
    gr.GetDevice()->Testing().FailNextResets(10, g::gerr::DeviceLost);
    EXPECT_EQ(gr.ChangeScreenMode(1, true), g::gerr::DeviceLost);
    EXPECT_EQ(gr.GetScreenMode(), 0u);
    gr.Destroy();
  }
  SetGraphicsWindowHooks(GraphicsWindowHooks{});
  g_events = nullptr;
}

// The window's side of the device: its background colour (a COLORREF) and
// the wait cursor, recorded in order with the frames the device shows.
COLORREF g_windowBackground = 0;
// When false, RecordBackground reports failure, standing in for a window whose colour cannot be
// read.
bool g_backgroundReadable = true;

bool RecordBackground(g::WindowRef window, COLORREF* color) {
  // Logged before the check, so that a failed read appears in the list as well.
  if (g_events) g_events->push_back("background read");
  if (!g_backgroundReadable || window != FakeWindow()) return false;
  *color = g_windowBackground;
  return true;
}

void RecordWaitCursor(bool on) {
  if (g_events) g_events->push_back(on ? "wait cursor on" : "wait cursor off");
}

// What each present shows: the colours of two far corners of the back buffer.
class CornerPresenter : public g::Presenter {
 public:
  HRESULT Present(const g::PixelBuffer& bb, const g::PresentParams&) override {
    char line[64];
    // The second read is the last pixel of the buffer, so a fill that stops short shows up as two
    // different colours. The text takes 23 characters of the 64.
    std::snprintf(line, sizeof line, "shown %08x %08x", bb.Read(0, 0), bb.Read(bb.Width() - 1, bb.Height() - 1));
    if (g_events) g_events->push_back(line);
    return hr::Ok;
  }
};

// The device shows the window's background once when it is made, and
// after the reset and after the restore of each screen-mode change, all of
// it under the wait cursor; a failed change takes the cursor away too. A
// background that cannot be read shows nothing.
TEST(ScreenMode, AChangeRunsUnderTheWaitCursorAndShowsTheWindowBackground) {
  std::vector<std::string> events;
  g_events = &events;
  g_windowBackground = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  g_backgroundReadable = true;
  GraphicsWindowHooks hooks;
  hooks.applyWindowMode = RecordWindowMode;
  hooks.backgroundColor = RecordBackground;
  hooks.waitCursor = RecordWaitCursor;
  SetGraphicsWindowHooks(hooks);
  {
    g::SoftOptions options;
    // Each frame the device shows passes through this presenter, which puts presents into the same
    // list as the window events.
    options.presenter = [](g::WindowRef) { return std::make_unique<CornerPresenter>(); };
    GraphicsFixture f(0, options);
    ASSERT_EQ(f.result, hr::Ok);
    CGraphics& gr = f.graphics;
    // The background 0x00336699 with red and blue swapped into device order and made opaque.
    const std::string shown = "shown ff996633 ff996633";
    // Creating the device styles the window and shows the background once, without touching the
    // wait cursor.
    EXPECT_EQ(events, (std::vector<std::string>{"window mode 0 style 0 at 0,0 1280x720", "background read", shown}));

    OrderRes r("r");
    gr.RegisterVideoMemRes(&r);
    events.clear();
    ASSERT_EQ(gr.ChangeScreenMode(1, false), hr::Ok);
    // The background is shown twice: right after the reset, before r is made again, and once more
    // when r is back. The wait cursor encloses all of it.
    EXPECT_EQ(events, (std::vector<std::string>{"wait cursor on", "window mode 1 style 0 at 0,0 1280x720",
                                                "background read", shown, "reset r", "background read", shown,
                                                "wait cursor off"}));

    events.clear();
    gr.GetDevice()->Testing().FailNextResets(10, g::gerr::DeviceLost);
    EXPECT_EQ(gr.ChangeScreenMode(0, false), g::gerr::DeviceLost);
    // No window event appears: towards mode 0 the window is styled after the reset, and the reset
    // never succeeded. The cursor is still taken away.
    EXPECT_EQ(events, (std::vector<std::string>{"wait cursor on", "wait cursor off"}));

    lwtest::TraceCapture trace;
    g_backgroundReadable = false;
    events.clear();
    ASSERT_EQ(gr.ChangeScreenMode(0, false), hr::Ok);
    // Both reads fail and no frame is shown, but the change itself goes through. Towards mode 0
    // the first read comes before the window is styled, the reverse of the order towards mode 1.
    EXPECT_EQ(events, (std::vector<std::string>{"wait cursor on", "background read", "window mode 0 style 0 at 0,0 1280x720",
                                                "reset r", "background read", "wait cursor off"}));
    // One error for each of the two failed reads.
    EXPECT_EQ(trace.Count(kTraceError, u"error"), 2u);
    gr.UnregisterVideoMemRes(&r);
    gr.Destroy();
  }
  SetGraphicsWindowHooks(GraphicsWindowHooks{});
  g_events = nullptr;
}

// The screen-sized render targets the game keeps (2048-square textures and
// a screen-sized surface, drawn into only where the screen lies, if at all)
// are made again at each switch to or from full screen and read transparent
// black, as new ones: memory backs none of their pages until they are drawn
// into again (each switch cost the game three whole 16 MiB squares and the
// surface's 4 MiB, which stayed for the rest of the run).
TEST(ScreenMode, TargetsMadeAgainAtAChangeCostNoMemoryUntilDrawnInto) {
  GraphicsFixture f;
  CGraphics& gr = f.graphics;
  CVTexture* targets[3] = {};
  for (CVTexture*& t : targets) ASSERT_EQ(gr.CreateVideoTexture(&t, 2048, 1, 0, true, u"screen"), hr::Ok);
  CVSurface* capture = nullptr;
  ASSERT_EQ(gr.CreateVideoSurface(&capture, 1280, 720, 0, true, true, u"capture"), hr::Ok);
  const Rect screen{0, 0, 1280, 720};
  // The middle target is left undrawn, so the change is checked for targets with and without
  // contents.
  for (CVTexture* t : {targets[0], targets[2]}) {
    g::Surface* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), hr::Ok);
    ASSERT_EQ(gr.GetDevice()->ColorFill(level, &screen, 0xFF405060u), hr::Ok);
    // GetSurfaceLevel hands out a reference. It has to be given back before the mode change,
    // because a Direct3D 9 reset requires video memory resources to be let go.
    level->Release();
  }
  ASSERT_EQ(gr.GetDevice()->ColorFill(capture->DeviceSurface(), nullptr, 0xFF405060u), hr::Ok);
  ASSERT_EQ(DevicePixel(targets[0], 1279, 719), 0xFF405060u);
  // Goes to full screen and back, so the resources are made again twice and the second pass starts
  // from ones that were themselves re-created.
  for (const u32 mode : {1u, 0u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(gr.ChangeScreenMode(mode, true), hr::Ok);
    ASSERT_NE(capture->DeviceSurface(), nullptr);
    // Fetched anew in each pass, since the change replaces the device surface and with it the
    // pixel buffer.
    const g::PixelBuffer& shot = capture->DeviceSurface()->Pixels();
#ifndef LW_TEST_SANITIZER_HEAP
    EXPECT_FALSE(plat::TouchedPages(shot.Block(), shot.Bytes()).Any(shot.Block(), shot.Bytes()));
#endif
    // Alpha is masked because format 0 gives a surface X8R8G8B8, whose alpha reads as opaque even
    // when the memory is zero.
    EXPECT_EQ(shot.Read(1279, 719) & 0x00FFFFFFu, 0u);
    for (CVTexture* t : targets) {
      ASSERT_NE(t->DeviceTexture(), nullptr);
#ifndef LW_TEST_SANITIZER_HEAP  // the sanitizers' heap clears its blocks whole
      // Before the reads, which map the kernel's zero page.
      const g::PixelBuffer& px = t->DeviceTexture()->Level(0)->Pixels();
      EXPECT_FALSE(plat::TouchedPages(px.Block(), px.Bytes()).Any(px.Block(), px.Bytes()));
#endif
      // The first pixel, the last one on the screen and the last one of the square, so both the
      // drawn part and the part beyond it are covered.
      for (const auto& [x, y] : {std::pair<u32, u32>{0, 0}, {1279, 719}, {2047, 2047}})
        EXPECT_EQ(DevicePixel(t, x, y), 0u) << x << "," << y;
    }
  }
  for (CVTexture* t : targets) gr.ReleaseVideoTexture(t);
  gr.ReleaseVideoSurface(capture);
}

TEST(VideoSurfaces, ReleaseAllDeletesEachOnceAndEmptiesTheResetList) {
  GraphicsFixture f;
  CVSurface *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(f.graphics.CreateVideoSurface(&a, 4, 4, 0, false, true, u"a"), hr::Ok);
  ASSERT_EQ(f.graphics.CreateVideoSurface(&b, 4, 4, 0, true, false, u"b"), hr::Ok);
  ASSERT_EQ(f.graphics.CreateDepthStencilSurface(&c, 4, 4, g::fmt::D16, u"c"), hr::Ok);
  EXPECT_TRUE(c->IsDepthStencil());
  EXPECT_TRUE(f.graphics.IsRegisteredVideoMemRes(b));
  f.graphics.ReleaseAllVideoSurfaces();
  // The pointer no longer refers to a living surface here; HasVideoSurface may only look the
  // address up.
  EXPECT_FALSE(f.graphics.HasVideoSurface(a));
  EXPECT_FALSE(f.graphics.HasVideoSurface(b));
  // Out of video memory: the half-made surface is released, the code returned.
  f.graphics.GetDevice()->Testing().SetTextureMemoryBudget(10);
  CVSurface* d = nullptr;
  EXPECT_EQ(f.graphics.CreateVideoSurface(&d, 64, 64, 0, true, false, u"big"), g::gerr::OutOfVideoMemory);
  // When memory runs out the caller gets null and has nothing to release, unlike a refused
  // attachment, which leaves a created texture behind.
  EXPECT_EQ(d, nullptr);
  CVTexture* t = nullptr;
  EXPECT_EQ(f.graphics.CreateVideoTexture(&t, 64, 1, 0, false, u"big"), g::gerr::OutOfVideoMemory);
  EXPECT_EQ(t, nullptr);
}

}  // namespace
