// The face window: motions run in groups up to each wait, type waits hold
// the list for a kind, the timed motions land exactly on their targets, the
// vibration's parameter block, anchors across skin changes, and the faces
// drawn in id order through a message window.
#include <cmath>

#include "Common/WindowControl/AdvWindowFixture.h"
#include "Common/WindowControl/Face/AdvFaceWindow.h"
#include "lwfixture/lib/BrokenForms.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"

using namespace advwintest;
using namespace AdvFaceWindow;

namespace {

// Builds a motion on the heap and sets its parameters. The tests pass the result straight to
// AddMotion and do not delete it themselves. A failed Init is recorded, but the motion is still
// returned.
template <class T, class... Args>
T* Made(Args... args) {
  auto* m = new T();
  EXPECT_EQ(m->Init(args...), hr::Ok);
  return m;
}

// The frame in which each motion of a face was first seen running and then finished.
struct Span {
  // -1 means not seen. Frame 0 is the state right after StartMotions, and frame n the state after
  // the nth update.
  i32 started = -1, ended = -1;
};

// Starts the face's motions and looks at them after the start and after each update. The spans are
// in the order the motions were added, and their number is fixed on entry, so add all motions
// first. A motion that starts and ends inside one update is never seen running and keeps -1 for
// both.
std::vector<Span> RunFrames(CFaceManager* manager, CFaceObject* face, u32 frames, u32 ms) {
  std::vector<Span> spans(face->MotionCount());
  const auto look = [&](i32 frame) {
    for (u32 i = 0; i < face->MotionCount(); ++i) {
      const bool running = !face->MotionAt(i)->IsFinished();
      if (running && spans[i].started < 0) spans[i].started = frame;
      // A motion still waiting its turn also reports finished, so an end counts only once the
      // motion has been seen running.
      if (!running && spans[i].started >= 0 && spans[i].ended < 0) spans[i].ended = frame;
    }
  };
  EXPECT_EQ(manager->StartMotions(), hr::Ok);
  look(0);
  for (u32 f = 1; f <= frames; ++f) {
    EXPECT_EQ(manager->UpdateAll(ms), hr::Ok);
    look(static_cast<i32>(f));
  }
  return spans;
}

}  // namespace

TEST(FaceMotionTest, MotionsRunInGroupsUpToEachWait) {
  CFaceManager manager;
  ASSERT_EQ(manager.CreateFace(1, kFacePicture, 0), hr::Ok);
  CFaceObject* face = manager.FindFace(1);
  face->AddMotion(Made<CFaceMotion_Position>(40.0f, -20.0f, 500u));
  face->AddMotion(Made<CFaceMotion_Scale>(2.0f, 0.5f, 500u));
  face->AddMotion(Made<CFaceMotion_Wait>(300u));
  face->AddMotion(Made<CFaceMotion_Angle>(1.0f, 200u));
  // The cursor stands one past the last of the four motions, indexes 0 to 3, so nothing is due to
  // run and the manager counts as finished.
  EXPECT_EQ(face->Cursor(), 4u);  // dormant until started
  EXPECT_TRUE(manager.AreAllFinished());
  const std::vector<Span> spans = RunFrames(&manager, face, 12, 50);
  // Position, scale and the wait start together; the angle starts in the
  // wait's last frame and takes that frame's time already.
  EXPECT_EQ(spans[0].started, 0);
  EXPECT_EQ(spans[1].started, 0);
  EXPECT_EQ(spans[2].started, 0);
  // 300 ms at 50 ms a frame is 6 frames.
  EXPECT_EQ(spans[2].ended, 6);
  EXPECT_EQ(spans[3].started, 6);
  // Frames 6, 7, 8 and 9 give the angle its 200 ms. If it did not use frame 6's time it would end
  // in frame 10.
  EXPECT_EQ(spans[3].ended, 9);
  // 500 ms takes 10 frames: the wait holds back only what comes after it, and the motions before
  // it run on past its end.
  EXPECT_EQ(spans[0].ended, 10);
  EXPECT_EQ(spans[1].ended, 10);
  EXPECT_EQ(face->PositionX(), 40.0f);
  EXPECT_EQ(face->PositionY(), -20.0f);
  EXPECT_EQ(face->ScaleX(), 2.0f);
  EXPECT_EQ(face->Angle(), 1.0f);
  EXPECT_TRUE(manager.AreAllFinished());
}

// The 500 ms position ends in frame 10, and the opacity behind the type wait starts in that same
// frame. When the awaited kind is not running, the wait is passed already in StartMotions, which
// is frame 0.
TEST(FaceMotionTest, TypeWaitsHoldTheListForAKind) {
  const struct {
    const char* what;
    u32 awaited;
    i32 opacityStarts;
  } cases[] = {
      {"a running position holds it to its end", facemotion::Position, 10},
      {"a kind not running lets it pass at once", facemotion::Angle, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFaceManager manager;
    ASSERT_EQ(manager.CreateFace(2, kFacePicture, 0), hr::Ok);
    CFaceObject* face = manager.FindFace(2);
    face->AddMotion(Made<CFaceMotion_Position>(10.0f, 10.0f, 500u));
    face->AddMotion(Made<CFaceMotion_TypeWait>(c.awaited));
    // At 1000 ms the opacity outlasts the frame it starts in, so RunFrames is sure to see it
    // running.
    face->AddMotion(Made<CFaceMotion_Opacity>(u16{0}, 1000u));
    const std::vector<Span> spans = RunFrames(&manager, face, 12, 50);
    EXPECT_EQ(spans[2].started, c.opacityStarts);
    EXPECT_TRUE(face->MotionAt(1)->IsFinished());
  }
}

TEST(FaceMotionTest, TimedMotionsReachTheirTargets) {
  CFaceManager manager;
  ASSERT_EQ(manager.CreateFace(0, kFacePicture, 0), hr::Ok);
  CFaceObject* face = manager.FindFace(0);
  // A position of no duration jumps in the pass that starts it.
  face->AddMotion(Made<CFaceMotion_Position>(-30.0f, 12.5f, 0u));
  // No wait stands between the two motions, so the fade starts in the same pass as the jump.
  face->AddMotion(Made<CFaceMotion_Opacity>(u16{0}, 1000u));
  ASSERT_EQ(manager.StartMotions(), hr::Ok);
  EXPECT_EQ(face->PositionX(), -30.0f);
  EXPECT_EQ(face->PositionY(), 12.5f);
  EXPECT_TRUE(face->MotionAt(0)->IsFinished());
  // The fade runs from 255 to 0 over 1000 ms and drops fractions: at 250 ms 191.25 gives 191, at
  // 500 ms 127.5 gives 127, at 999 ms 0.255 gives 0. The last 1 ms completes the duration.
  const struct {
    u32 ms;
    u16 opacity;
  } steps[] = {{250, 191}, {250, 127}, {499, 0}, {1, 0}};
  for (const auto& s : steps) {
    ASSERT_EQ(manager.UpdateAll(s.ms), hr::Ok);
    EXPECT_EQ(face->Opacity(), s.opacity);
  }
  EXPECT_TRUE(manager.AreAllFinished());
  // Finishing early lands on the targets too.
  face->ClearMotions();
  face->AddMotion(Made<CFaceMotion_Scale>(3.0f, 4.0f, 800u));
  face->AddMotion(Made<CFaceMotion_Angle>(-0.5f, 800u));
  ASSERT_EQ(manager.StartMotions(), hr::Ok);
  // 100 of 800 ms leaves both motions well short of their targets, so the values checked next can
  // only come from FinishMotions.
  ASSERT_EQ(manager.UpdateAll(100), hr::Ok);
  EXPECT_TRUE(face->IsKindRunning(facemotion::Scale));
  ASSERT_EQ(manager.FinishMotions(), hr::Ok);
  EXPECT_EQ(face->ScaleX(), 3.0f);
  EXPECT_EQ(face->ScaleY(), 4.0f);
  EXPECT_EQ(face->Angle(), -0.5f);
  EXPECT_FALSE(face->IsKindRunning(facemotion::Scale));
  // Scale goes back to 1 and opacity, last seen at 0, to fully opaque.
  face->ResetTransform();
  EXPECT_EQ(face->ScaleX(), 1.0f);
  EXPECT_EQ(face->Opacity(), 255);
  // 300 is over the top of the range and gives 255; cut to eight bits it would be 44.
  face->SetOpacity(300);
  EXPECT_EQ(face->Opacity(), 255);
}

TEST(FaceMotionTest, TheVibrationBlockForAnyRate) {
  // The rates sit on the edges of the arithmetic: 199 and 200 on either side of the floor of 50
  // for a quarter of the rate, 32767 and 32768 where the rate times 65536 reaches the sign bit,
  // and the last two where the product no longer fits 32 bits.
  const u32 rates[] = {0, 199, 200, 1000, 32767, 32768, 0x7FFFFFFF, 0xFFFFFFFF};
  for (u32 rate : rates) {
    SCOPED_TRACE(rate);
    const VibrateWaveParams p = FaceVibrationParams(rate, 70000, 3, 900);
    // Each decay is a quarter of the rate but at least 50: rate 199 gives 49, raised to 50, while
    // 1000 gives 250.
    const u64 quarter = rate / 4 < 50 ? 50 : rate / 4;
    const u32 q = static_cast<u32>(quarter * 65536);
    const u32 words[13] = {p.amplitudeX, p.amplitudeYDecay, p.amplitudeY,  p.amplitudeXDecay, p.scaleX,
                           p.scaleXDecay, p.scaleY,          p.scaleYDecay, p.rotation,        p.rotationDecay,
                           p.keyRate,     p.duration,        static_cast<u32>(p.keyCount)};
    // Values are scaled by 65536 and keep the low 32 bits. The amplitude 70000 therefore wraps to
    // 4464 * 65536, since 70000 - 65536 = 4464. Scale and rotation stay 0 but still get the decay;
    // the duration is passed on unscaled and the key count is 4 at any rate.
    const u32 expected[13] = {static_cast<u32>(u64{70000} * 65536), q, 3u * 65536, q, 0, q, 0, q, 0, q,
                              static_cast<u32>(u64{rate} * 65536), 900, 4};
    for (u32 i = 0; i < 13; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
  }
  // The motion shakes the face and puts it back when it ends.
  CFaceManager manager;
  ASSERT_EQ(manager.CreateFace(0, kFacePicture, 0), hr::Ok);
  CFaceObject* face = manager.FindFace(0);
  face->AddMotion(Made<CFaceMotion_Vibration>(400u, 6u, 6u, 300u));
  ASSERT_EQ(manager.StartMotions(), hr::Ok);
  bool moved = false;
  // The limit of 400 frames, 6.4 seconds of motion time, keeps a vibration that never finishes
  // from hanging the test; the check after the loop then fails.
  for (u32 f = 0; f < 400 && !manager.AreAllFinished(); ++f) {
    ASSERT_EQ(manager.UpdateAll(16), hr::Ok);
    // Movement is gathered over all frames, because the shake may pass through zero in any single
    // one.
    moved = moved || face->VibrationX() != 0 || face->VibrationY() != 0;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(manager.AreAllFinished());
  // The neutral values are 0 for the offset and the angle but 1 for the scale, which multiplies.
  EXPECT_EQ(face->VibrationX(), 0.0f);
  EXPECT_EQ(face->VibrationScaleX(), 1.0f);
  EXPECT_EQ(face->VibrationAngle(), 0.0f);
}

TEST(FaceMotionTest, MotionFactoryAndCasts) {
  IFaceObjectMotion* m = nullptr;
  for (u32 kind : {0u, 8u, 100u}) EXPECT_EQ(CreateFaceMotion(kind, &m), hr::InvalidArg) << kind;
  EXPECT_EQ(CreateFaceMotion(1, nullptr), hr::InvalidArg);
  // Kinds 1 to 7 are the whole valid range. A motion fresh from the factory counts as finished and
  // blocks nothing until it is started, and here the caller deletes it.
  for (u32 kind = 1; kind <= 7; ++kind) {
    ASSERT_EQ(CreateFaceMotion(kind, &m), hr::Ok);
    EXPECT_EQ(m->GetKind(), kind);
    EXPECT_TRUE(m->IsFinished());
    EXPECT_FALSE(m->IsBlocking());
    delete m;
  }
  ASSERT_EQ(CreateFaceMotion(facemotion::Wait, &m), hr::Ok);
  CFaceMotion_Wait* wait = nullptr;
  // A marker address, never dereferenced: it must still be there after both unsuccessful casts,
  // which shows that they leave the output alone. A wrong kind is an error, while a null motion
  // gives hr::False.
  CFaceMotion_Angle* angle = reinterpret_cast<CFaceMotion_Angle*>(0x1);
  EXPECT_EQ(CastFaceMotion(&wait, m), hr::Ok);
  EXPECT_EQ(wait, m);
  EXPECT_EQ(CastFaceMotion(&angle, m), hr::BadCast);
  EXPECT_EQ(CastFaceMotion(&angle, nullptr), hr::False);
  EXPECT_EQ(angle, reinterpret_cast<CFaceMotion_Angle*>(0x1));
  delete m;
  CFaceManager manager;
  EXPECT_EQ(manager.CreateFace(1, 2, 1), hr::InvalidArg);
  // Nothing to remove: the refused creation before it left no face behind.
  EXPECT_EQ(manager.RemoveFace(1), hr::False);
  ASSERT_EQ(manager.CreateFace(1, kBustupPicture, 1), hr::Ok);
  ASSERT_EQ(manager.CreateFace(1, kFacePicture, 4), hr::Ok);  // replaces the face
  EXPECT_EQ(manager.FaceCount(), 1u);
  EXPECT_EQ(manager.FindFace(1)->PictureId(), 4u);
  // A null motion is accepted and ignored, so the count stays 0.
  EXPECT_EQ(manager.FindFace(1)->AddMotion(nullptr), hr::Ok);
  EXPECT_EQ(manager.FindFace(1)->MotionCount(), 0u);
  EXPECT_EQ(manager.RemoveFace(1), hr::Ok);
}

class FaceWindowTest : public AdvWindowTest {};

TEST_F(FaceWindowTest, ASkinChangeMovesFaceAnchorsNotBustups) {
  PutFaces({0xE08040});
  PutBustup({37, 150});
  const AdvWindow::CSkinInfo* normal = AdvWindow::FindSkin(u"Normal");
  AdvWindow::CSkinInfo other;
  ASSERT_EQ(other.CopyFrom(normal), hr::Ok);
  // The face picture is 96 by 120, so Begin 10 puts x at 10 and End -20 puts y at 120 - 20 = 100.
  const AdvWindow::SkinAlignRecord x{AdvWindow::skinalign::Begin, 10}, y{AdvWindow::skinalign::End, -20};
  ASSERT_EQ(other.SetFaceOffset(&x, &y), hr::Ok);

  CFaceManager manager;
  manager.SetWindowInfo(normal);
  ASSERT_EQ(manager.CreateFace(1, kFacePicture, 1), hr::Ok);
  ASSERT_EQ(manager.CreateFace(2, kBustupPicture, 1), hr::Ok);
  ASSERT_EQ(manager.ReloadImages(), hr::Ok);
  CFaceObject* face = manager.FindFace(1);
  CFaceObject* bustup = manager.FindFace(2);
  EXPECT_EQ(face->Width(), 96u);
  EXPECT_EQ(face->Anchor(), (Point{0, 0}));  // Face Begin 0 Begin 0: the top left corner
  EXPECT_EQ(bustup->Anchor(), (Point{37, 150}));
  // The anchors follow at once, with no reload of the pictures. A bustup takes its anchor from its
  // own picture set, so it stays at 37, 150 under each skin.
  manager.SetWindowInfo(&other);
  EXPECT_EQ(face->Anchor(), (Point{10, 100}));
  EXPECT_EQ(bustup->Anchor(), (Point{37, 150}));
  manager.SetWindowInfo(nullptr);
  // Without a skin the anchor falls back to half the width, 96 / 2 = 48, and the full height, 120.
  EXPECT_EQ(face->Anchor(), (Point{48, 120}));  // the bottom centre
  // A picture that is not there fails the reload; the faces before stay loaded.
  ASSERT_EQ(manager.CreateFace(3, kFacePicture, 9), hr::Ok);
  EXPECT_TRUE(Failed(manager.ReloadImages()));
  EXPECT_NE(face->VideoTexture(), nullptr);
}

// A face set that is there but cannot be read fails the face with the set
// named and what ails it, as the window's text applies its faces.
TEST_F(FaceWindowTest, ABrokenFaceSetNamesItself) {
  PutFaces({0xE04040});
  std::vector<u8> whole;
  // The intact bytes are kept so that each broken form is made from the whole set and not from the
  // form before it.
  ASSERT_TRUE(lwfix::ReadFileBytes(plat::Utf16ToUtf8(dir_ / u"fa0000.wag"), &whole));
  CTaskInfo* w = MakeWindow();
  for (const lwfix::BrokenForm form : {lwfix::BrokenForm::Cut, lwfix::BrokenForm::Zeroed, lwfix::BrokenForm::Empty}) {
    SCOPED_TRACE(static_cast<int>(form));
    ASSERT_TRUE(lwfix::MakeBrokenForm(dir_ / u"fa0000.wag", whole, form, {}));
    const Result r = AdvWindowCreateFace(w, 1, kFacePicture, 1, true);
    EXPECT_TRUE(Failed(r));
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_TRUE(r.Fault()->file.ends_with(u"fa0000.wag")) << plat::Utf16ToUtf8(r.Fault()->file);
    // A file of no bytes is told apart from one with unusable content: Cut and Zeroed both count
    // as Broken.
    EXPECT_EQ(r.Fault()->kind, form == lwfix::BrokenForm::Empty ? DataFaultKind::Empty : DataFaultKind::Broken);
    // The failed face is cleared away so that the next form starts with no faces in the window.
    AdvWindowDeleteFaces(w);
  }
}

TEST_F(FaceWindowTest, FacesDrawInIdOrderWithABustupAtItsCentre) {
  PutFaces({0xE04040, 0x40E040});
  PutBustup({80, 190});
  CTaskInfo* w = MakeWindow();
  // Face 3 (green) is created first but drawn over face 1 (red).
  ASSERT_EQ(AdvWindowCreateFace(w, 3, kFacePicture, 2, true), hr::Ok);
  ASSERT_EQ(AdvWindowCreateFace(w, 1, kFacePicture, 1, true), hr::Ok);
  ASSERT_EQ(AdvWindowCreateFace(w, 5, kBustupPicture, 1, true), hr::Ok);
  // Both face pictures share the skin's anchor, so this shift leaves part of the red face in sight
  // while the two still overlap, and the golden shows which is on top.
  ASSERT_EQ(AdvWindowAddFacePosition(w, 3, 0, 40.0f, -30.0f), hr::Ok);
  ASSERT_EQ(AdvWindowAddFacePosition(w, 5, 0, -60.0f, -10.0f), hr::Ok);  // over the window's middle
  ASSERT_EQ(AdvWindowAddFaceAngle(w, 5, 0, 0.25f), hr::Ok);
  ASSERT_EQ(AdvWindowStartFaceMotions(w), hr::Ok);
  EXPECT_TRUE(WorkOf(w)->Flags() & advwindowflag::Faces);
  ASSERT_EQ(AdvWindowShow(w, false), hr::Ok);
  Frame(16);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "msgwin/faces.png", &report)) << report;
}
