/*
 * Exercises the small text helpers, the alpha map that strings are rendered into, and the path of
 * window text input to its listeners. For the last, events are fed to the input bridge, pass
 * through g_IMEFookControl and end in the listener registered latest, whose log shows what
 * arrived. The bridge and the control are shared by the whole program, so the test resets the
 * bridge at both ends and lets its listeners leave the control.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TextControl/IMEFook.h"
#include "Common/TextControl/TextAlpha.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/TextControl/TextUtility.h"
#include "Lib/app/FormatKeys.h"
#include "platform/window/TextInputBridge.h"

namespace {

TEST(TextUtility, CountsScramblesAndTables) {
  // The literal is split because "\xA0b" would be read as one longer hex escape. Bytes 82 A0 form
  // one character, so 4 bytes count as 3.
  EXPECT_EQ(CountMultiByteChars("a\x82\xA0" "b", 4), 3u);
  EXPECT_EQ(CountMultiByteChars("a\x82\xA0" "b", 2), 2u);  // a cut lead byte counts one
  EXPECT_EQ(CountMultiByteChars(nullptr, 4), 0u);
  EXPECT_EQ(CountMultiByteChars("abc", -1), 0u);

  // Three records, each a 4-byte little-endian length and its bytes: "hi", an empty one and "x", 6
  // + 4 + 5 = 15 bytes.
  const std::vector<u8> source = {2, 0, 0, 0, 'h', 'i', 0, 0, 0, 0, 1, 0, 0, 0, 'x'};
  std::vector<u8> dest(32, 0xEE);
  ASSERT_EQ(CopyScrambledRecords(dest.data(), 32, source.data(), 3, true), hr::Ok);
  const u8 k = fmtkey::kScrambledRecord;
  // With the flag set each record gains a terminating zero that is counted in its length but not
  // scrambled, hence 7 + 5 + 6 = 18 bytes.
  const std::vector<u8> expected = {3, 0, 0, 0, static_cast<u8>('h' ^ k), static_cast<u8>('i' ^ k), 0,
                                    1, 0, 0, 0, 0,
                                    2, 0, 0, 0, static_cast<u8>('x' ^ k), 0};
  EXPECT_EQ(std::vector<u8>(dest.begin(), dest.begin() + 18), expected);
  // One byte short of the 18 needed, so the copy is refused.
  EXPECT_EQ(CopyScrambledRecords(dest.data(), 17, source.data(), 3, true), static_cast<HRESULT>(0x8007000Du));
  // Without the flag no terminators are added and the source's own 15 bytes are enough.
  EXPECT_EQ(CopyScrambledRecords(dest.data(), 15, source.data(), 3, false), hr::Ok);
  EXPECT_EQ(CopyScrambledRecords(nullptr, 15, source.data(), 3, false), hr::InvalidArg);

  const i32 table[] = {11, 22, 33};
  // Indices start at 1; 0 and a null table both answer 0.
  EXPECT_EQ(GetIndexedValue(1, table), 11);
  EXPECT_EQ(GetIndexedValue(3, table), 33);
  EXPECT_EQ(GetIndexedValue(0, table), 0);
  EXPECT_EQ(GetIndexedValue(1, nullptr), 0);

  lwtest::SystemInfGuard settings;
  g_SystemInf.autoWaitBase = 800;
  g_SystemInf.autoWaitPerChar = 40;
  EXPECT_EQ(ScaleBySettingsRate(0), 800);
  // 800 + 10 x 40.
  EXPECT_EQ(ScaleBySettingsRate(10), 1200);
}

TEST(TextAlpha, RendersAStringIntoOneMap) {
  texttest::FakeFonts fonts;
  CTextAlpha a;
  EXPECT_FALSE(a.Fill(1));
  ASSERT_TRUE(a.Create(101, 24));
  // Rows are padded to a multiple of 4 bytes: 101 becomes 104.
  EXPECT_EQ(a.Pitch(), 104);
  std::unique_ptr<plat::font::Font> font;
  plat::font::FontDesc d;
  d.height = 20;
  d.faceName = u"fake";
  ASSERT_EQ(texttest::MakeFakeFont(d, &font), hr::Ok);
  EXPECT_FALSE(a.Render(font.get(), 5, 0, 0));  // no text yet
  EXPECT_FALSE(a.SetText(nullptr, -1));
  ASSERT_TRUE(a.SetTextAndRender(u"あA", -1, font.get(), 5, 0, 0));
  EXPECT_EQ(a.Text(), u"あA");
  // The wide character alone advances 20, so a larger right edge means the narrow one was measured
  // as well.
  EXPECT_GT(a.Bounds().right, 20);
  u32 lit = 0;
  for (u32 y = 0; y < a.Height(); ++y)
    for (u32 x = 0; x < a.Width(); ++x) lit += a.GetAt(x, y) > 0;
  EXPECT_GT(lit, 100u);
  // Dropping the text is enough to make Render fail, although the map itself stays until Release.
  a.FreeText();
  EXPECT_FALSE(a.Render(font.get(), 5, 0, 0));
  a.Release();
  EXPECT_EQ(a.Bits(), nullptr);
}

// Logs each callback in order of arrival. The start callback answers true only if it was handed a
// context.
class Listener : public CIMEFook {
 public:
  bool OnStartComposition(plat::InputContext* c) override {
    log.push_back(u"start");
    return c != nullptr;
  }
  bool OnEndComposition(plat::InputContext*) override {
    log.push_back(u"end");
    return true;
  }
  bool OnResultString(const char16_t* text) override {
    log.push_back(std::u16string(u"result:") + text);
    return true;
  }
  std::vector<std::u16string> log;
};

plat::Event Ev(plat::EventKind kind, std::u16string text = {}) {
  plat::Event e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

TEST(IMEFook, WindowTextInputReachesTheLatestListener) {
  plat::TextInputBridge& bridge = plat::GetTextInputBridge();
  bridge.Reset();
  InstallImeHook();
  {
    Listener first, second;
    ASSERT_EQ(g_IMEFookControl.Register(&first), hr::Ok);
    EXPECT_TRUE(bridge.InputEnabled());
    ASSERT_EQ(g_IMEFookControl.Register(&second), hr::Ok);
    // Registering twice is refused with a code of its own and does not add a second entry.
    EXPECT_EQ(g_IMEFookControl.Register(&second), kHrAlreadyRegistered);
    EXPECT_EQ(second.Owner(), &g_IMEFookControl);

    EXPECT_TRUE(bridge.Feed(Ev(plat::EventKind::CompositionStart)));
    EXPECT_TRUE(bridge.Feed(Ev(plat::EventKind::Composition, u"にほ")));
    EXPECT_TRUE(bridge.Feed(Ev(plat::EventKind::TextInput, u"日本")));
    EXPECT_TRUE(bridge.Feed(Ev(plat::EventKind::CompositionEnd)));
    EXPECT_FALSE(bridge.Feed(Ev(plat::EventKind::KeyDown)));
    // The intermediate text にほ left no entry; only start, result and end reach the listener.
    EXPECT_EQ(second.log, (std::vector<std::u16string>{u"start", u"result:日本", u"end"}));
    EXPECT_TRUE(first.log.empty());

    // A composition without its result calls nobody and answers false.
    EXPECT_FALSE(g_IMEFookControl.OnComposition(&bridge, 0, plat::gcs::CompStr));
    EXPECT_EQ(second.log.size(), 3u);
    // Called on the control directly; the answer is the listener's own, true because the bridge is
    // passed as the context.
    EXPECT_TRUE(g_IMEFookControl.OnStartComposition(&bridge, 0, 0));

    // A result of more than 512 characters arrives cut to 512.
    bridge.Feed(Ev(plat::EventKind::TextInput, std::u16string(700, u'字')));
    // The 7 is the length of the "result:" prefix the listener adds.
    EXPECT_EQ(second.log.back().size(), 7u + 512u);

    g_IMEFookControl.Unregister(&second);
    EXPECT_EQ(second.Owner(), nullptr);
    bridge.Feed(Ev(plat::EventKind::CompositionStart));
    // With the second gone the first becomes the latest, and it sees only what is fed from now on.
    EXPECT_EQ(first.log, (std::vector<std::u16string>{u"start"}));
  }  // a destroyed listener leaves the control
  // No listener is left, so nobody takes the message and the answer is false.
  EXPECT_FALSE(g_IMEFookControl.OnStartComposition(&bridge, 0, 0));
  bridge.Reset();
}

}  // namespace
