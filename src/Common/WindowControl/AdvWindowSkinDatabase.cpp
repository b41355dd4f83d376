/*
 * Turns a skin definition file into skin records and a list of image set names. The tables pair
 * each statement with an argument pattern, a handler and, for a block, the table of its inner
 * statements; LoadDefinitionFile is given the top table and the database as the handlers' user
 * pointer. Handlers share one SkinLoadContext: an opening statement prepares a working record
 * there, inner statements fill it, and the closing handler stores it in the current window or
 * skin. CSkinDatabase owns the results and answers lookups by name or index.
 */
#include "Common/WindowControl/AdvWindowSkinDatabase.h"

#include <cstdarg>
#include <string_view>

#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/TextCompare.h"

namespace AdvWindow {

namespace skinkeywords {
// Each table ends with a null name, where LookupSkinKeyword stops. Default and Gothic are two
// names for the same value.
const SkinKeyword kFontFace[] = {{u"Default", 0}, {u"Gothic", 0}, {u"Mincho", 2}, {nullptr, 0}};
// Default equals SemiBold, the weight OnText also presets when a block states none.
const SkinKeyword kFontWeight[] = {{u"Default", 600}, {u"DontCare", 0}, {u"Thin", 100},     {u"ExtraLight", 200},
                                   {u"Light", 300},   {u"Normal", 400},  {u"Medium", 500},   {u"SemiBold", 600},
                                   {u"Bold", 700},    {u"ExtraBold", 800}, {u"Heavy", 900},  {nullptr, 0}};
const SkinKeyword kCharAlign[] = {{u"Start", 56}, {u"Center", 57}, {u"End", 58}, {u"Distribute", 59}, {nullptr, 0}};
// Three groups that OnWaitIconOption combines with OR: the reference in the lowest bits, the
// horizontal place in 0x300 and the vertical one in 0x30. Window HCenter VBottom gives 1 | 0x100 |
// 0x20 = 0x121. A name worth 0 adds nothing, so leaving it out means the same.
const SkinKeyword kWaitPlacement[] = {{u"Screen", 0},    {u"Window", 1},     {u"TextEnd", 2},
                                      {u"HLeft", 0},     {u"HCenter", 0x100}, {u"HRight", 0x200},
                                      {u"VTop", 0},      {u"VCenter", 0x10}, {u"VBottom", 0x20},
                                      {nullptr, 0}};
// Single bits, so both words together give 3.
const SkinKeyword kSkinOption[] = {{u"NameExist", 1}, {u"FaceExist", 2}, {nullptr, 0}};
// The low bits are the icon kind and bit 31 marks the hidden variant: Auto is 3, HiddenAuto
// 0x80000003. OnWaitIcon splits them again.
const SkinKeyword kWaitIconKind[] = {
    {u"Push", 0},
    {u"Break", 1},
    {u"PageEnd", 2},
    {u"Auto", 3},
    {u"Skip", 4},
    {u"Fast", 5},
    {u"Voice", 6},
    {u"HiddenPush", 0x80000000},
    {u"HiddenBreak", 0x80000001},
    {u"HiddenPageEnd", 0x80000002},
    {u"HiddenAuto", 0x80000003},
    {u"HiddenSkip", 0x80000004},
    {u"HiddenFast", 0x80000005},
    {u"HiddenVoice", 0x80000006},
    {nullptr, 0}};
// The words take 0 and 1, which is why OnOpacity stores plain numbers shifted up by 2.
const SkinKeyword kOpacity[] = {{u"Base", 0}, {u"Frame", 1}, {nullptr, 0}};
const SkinKeyword kBlend[] = {{u"Normal", 0}, {u"Add", 1}, {u"Sub", 2}, {u"Multi", 3}, {nullptr, 0}};
const SkinKeyword kAlignment[] = {{u"Begin", 0}, {u"Center", 1}, {u"End", 2}, {nullptr, 0}};
const SkinKeyword kHSizing[] = {{u"Fixed", 0}, {u"Stretch", 1}, {u"Wrap", 2}, {nullptr, 0}};
// Uses the bits above the horizontal modes, so OnPart can keep both in one value.
const SkinKeyword kVSizing[] = {{u"Fixed", 0}, {u"Stretch", 0x10}, {u"Wrap", 0x20}, {nullptr, 0}};
}  // namespace skinkeywords

namespace kw = skinkeywords;

// Compares exactly, case included. The 64-bit result leaves room for a negative fallback beside
// values with bit 31 set; callers pass -1 and treat a negative answer as an unknown word.
i64 LookupSkinKeyword(const char16_t* text, const SkinKeyword* table, i64 fallback) {
  if (!text || !table) return fallback;
  for (const SkinKeyword* row = table; row->name; ++row) {
    if (std::u16string_view(row->name) == text) return row->value;
  }
  return fallback;
}

// A null record answers hr::False and a record of another type hr::BadCast. GetSkinName compares
// with hr::Ok, so both are refused there.
HRESULT SafeCastToSkinData(const CSkinInfo* record, const CSkinDatabase::CSkinData** out) {
  if (!record) {
    if (out) *out = nullptr;
    return hr::False;
  }
  const auto* data = dynamic_cast<const CSkinDatabase::CSkinData*>(record);
  if (out) *out = data;
  if (!data) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::BadCast;
  }
  return hr::Ok;
}

namespace {

using Tokens = DefFileTokenList;

// Reports a handler's message as an error box (traced only) and answers the
// broken-file code.
HRESULT Complain(const char16_t* format, ...) {
  char16_t text[kDefMessageUnits];
  va_list args;
  va_start(args, format);
  plat::FormatV(text, kDefMessageUnits, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign taken from the skin file is not read as
  // a format again.
  LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"%s", text);
  return kHrSkinBroken;
}

// Decimal with an optional sign; reading stops at the first other character,
// so a base prefix reads as 0.
i32 Number(const char16_t* text) {
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  u32 value = 0;
  // Sums in unsigned arithmetic, so a number too large wraps instead of overflowing: 4294967297
  // reads as 1. "-12px" reads as -12, and a word reads as 0.
  for (; *text >= u'0' && *text <= u'9'; ++text) value = value * 10 + static_cast<u32>(*text - u'0');
  return static_cast<i32>(negative ? 0u - value : value);
}

// A text made only of decimal digits, saturated at 0xFFFFFFFF.
bool Digits(const char16_t* text, u64* value) {
  // An empty text or any sign is refused, and value is then left unwritten.
  if (!*text) return false;
  u64 v = 0;
  for (; *text; ++text) {
    if (*text < u'0' || *text > u'9') return false;
    v = v * 10 + static_cast<u64>(*text - u'0');
    // Clamping at every digit keeps the next multiplication within 64 bits however long the text
    // is, so a huge number stays huge for the caller's range test.
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  *value = v;
  return true;
}

// Null when the database holds no load context; GetSkinLoadContext has then already traced the
// error.
SkinLoadContext* ContextOf(void* user) {
  SkinLoadContext* ctx = nullptr;
  if (!user || Failed(static_cast<CSkinDatabase*>(user)->GetSkinLoadContext(&ctx))) return nullptr;
  return ctx;
}

// The context with a current skin (and window), or a traced failure.
HRESULT NeedSkin(void* user, SkinLoadContext** out) {
  *out = ContextOf(user);
  // No context gives hr::NotReady, whereas a statement outside any skin gives hr::Fail.
  if (!*out) return hr::NotReady;
  if (!(*out)->skin) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

// Adds the window test to NeedSkin. StartWindow sets the window and the window's end handler
// clears it, so layer and text statements are refused between windows.
HRESULT NeedWindow(void* user, SkinLoadContext** out) {
  if (HRESULT h = NeedSkin(user, out); Failed(h)) return h;
  if (!(*out)->window) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

// Token 0 is the statement's own name, used in messages; its arguments start at index 1.
const char16_t* Name(const Tokens& t) { return t[0].text; }

// Serves blocks with nothing to prepare or store, at their opening as well as their end, and only
// checks that a load context exists.
HRESULT OnEndNothing(const Tokens&, u32, void* user) { return ContextOf(user) ? hr::Ok : hr::NotReady; }

// ---- Skin ----

HRESULT OnSkin(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx = ContextOf(user);
  if (!ctx) return hr::NotReady;
  auto* db = static_cast<CSkinDatabase*>(user);
  // Only reports the duplicate. AddSkin refuses a known name by itself, and its null result is
  // what fails the statement.
  if (db->FindSkinIndex(t[1].text, nullptr) >= 0) Complain(u"%s : 既に定義されています。", Name(t));
  CSkinDatabase::CSkinData* skin = db->AddSkin(t[1].text, nullptr);
  if (!skin) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  ctx->skin = skin;
  // With the marks cleared, the new skin may define each of its windows and icons again; they
  // guard against repeats within one skin only.
  ctx->skinMarks = 0;
  ctx->window = nullptr;
  ctx->kind = kNoWaitIconKind;
  ctx->shown = true;
  return hr::Ok;
}

HRESULT OnSkinEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx = ContextOf(user);
  if (!ctx) return hr::NotReady;
  // From here until the next Skin statement, NeedSkin refuses everything that belongs to a skin.
  ctx->skin = nullptr;
  return hr::Ok;
}

HRESULT OnSkinOption(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  // Flags are gathered first and stored once, so an unknown word leaves the skin's options as they
  // were. A repeated Option replaces the earlier one.
  u32 flags = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    const i64 v = LookupSkinKeyword(t[i].text, kw::kSkinOption, -1);
    if (v < 0) return Complain(u"%s : %s は無効なフラグです。", Name(t), t[i].text);
    flags |= static_cast<u32>(v);
  }
  ctx->skin->SetOptions(flags);
  return hr::Ok;
}

HRESULT OnDefaultPosition(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  ctx->skin->SetDefaultPosition(Number(t[1].text), Number(t[2].text));
  return hr::Ok;
}

HRESULT OnImageSet(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  // A second ImageSet in the same skin is refused, so a skin has one set name.
  if (ctx->skinMarks & skinmark::ImageSet) return Complain(u"%s : 既に定義されています。", Name(t));
  // A name already listed is not added again, so skins that share a set also share its entry, and
  // the load job reads its pictures once.
  static_cast<CSkinDatabase*>(user)->AddImageSet(t[1].text);
  if (HRESULT h = ctx->skin->SetImageSetName(t[1].text); Failed(h)) return h;
  ctx->skinMarks |= skinmark::ImageSet;
  return hr::Ok;
}

// ---- window blocks ----

HRESULT StartWindow(const Tokens& t, void* user, u32 mark, CWindowSkinInfo& (CSkinInfo::*window)(),
                    SkinLoadContext** out) {
  // Shared opening of the three window blocks; the member function pointer selects which window of
  // the skin becomes current.
  if (HRESULT h = NeedSkin(user, out); Failed(h)) return h;
  SkinLoadContext* ctx = *out;
  if (ctx->skinMarks & mark) return Complain(u"%s : 既に定義されています。", Name(t));
  // Marked at the opening, not at the end, so a second block of the same type is refused even if
  // the first stored nothing.
  ctx->skinMarks |= mark;
  ctx->window = &(ctx->skin->*window)();
  // Lets this window have its own Text block, whatever the previous window had.
  ctx->windowMarks = 0;
  return hr::Ok;
}

HRESULT OnMessageWindow(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  return StartWindow(t, user, skinmark::MessageWindow, &CSkinInfo::MessageWindow, &ctx);
}

HRESULT OnNameWindow(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = StartWindow(t, user, skinmark::NameWindow, &CSkinInfo::NameWindow, &ctx); Failed(h)) return h;
  // The margins and sizes are not reset: a NameWindow without Size takes
  // what the previous one of the file left.
  ctx->nameX = ctx->nameY = {};
  return hr::Ok;
}

HRESULT OnFaceWindow(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = StartWindow(t, user, skinmark::FaceWindow, &CSkinInfo::FaceWindow, &ctx); Failed(h)) return h;
  // Unlike the name sizes, nothing carries over from an earlier face window.
  ctx->faceX = ctx->faceY = ctx->faceOffsetX = ctx->faceOffsetY = {};
  return hr::Ok;
}

HRESULT OnMessageWindowEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // MinSize, MaxSize, DefaultSize, Text and the layers have already written to the window, so the
  // end only closes it.
  ctx->window = nullptr;
  return hr::Ok;
}

HRESULT OnNameWindowEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // The name window's position and sizes belong to the skin, not to the window record. They wait
  // in the context until here, so the order of Position and Size in the block does not matter.
  if (HRESULT h = ctx->skin->SetNamePosition(&ctx->nameX, &ctx->nameY); Failed(h)) return h;
  ctx->skin->SetNameLeftMargin(ctx->nameLeftMargin);
  ctx->skin->SetNameRightMargin(ctx->nameRightMargin);
  ctx->skin->SetNameWidthMin(ctx->nameWidthMin);
  ctx->skin->SetNameWidthMax(ctx->nameWidthMax);
  ctx->skin->SetNameHeight(ctx->nameHeight);
  ctx->window = nullptr;
  return hr::Ok;
}

HRESULT OnFaceWindowEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // Both anchors are stored on the skin: the window's own position and the offset given by the
  // Face statement.
  if (HRESULT h = ctx->skin->SetFacePosition(&ctx->faceX, &ctx->faceY); Failed(h)) return h;
  if (HRESULT h = ctx->skin->SetFaceOffset(&ctx->faceOffsetX, &ctx->faceOffsetY); Failed(h)) return h;
  ctx->window = nullptr;
  return hr::Ok;
}

// An anchor "alignment offset alignment offset".
HRESULT ReadAnchor(const Tokens& t, SkinAlignRecord* x, SkinAlignRecord* y) {
  // Both words are checked before either output is written, so a bad one leaves the anchor
  // unchanged. "Center -10 End 20" gives x {1, -10} and y {2, 20}.
  const i64 ax = LookupSkinKeyword(t[1].text, kw::kAlignment, -1);
  if (ax < 0) return Complain(u"%s : \"%s\" は無効な原点指定です。", Name(t), t[1].text);
  const i64 ay = LookupSkinKeyword(t[3].text, kw::kAlignment, -1);
  if (ay < 0) return Complain(u"%s : \"%s\" は無効な原点指定です。", Name(t), t[3].text);
  *x = {static_cast<u32>(ax), Number(t[2].text)};
  *y = {static_cast<u32>(ay), Number(t[4].text)};
  return hr::Ok;
}

HRESULT OnNamePosition(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  return ReadAnchor(t, &ctx->nameX, &ctx->nameY);
}

HRESULT OnFacePosition(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  return ReadAnchor(t, &ctx->faceX, &ctx->faceY);
}

HRESULT OnFaceAnchor(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  return ReadAnchor(t, &ctx->faceOffsetX, &ctx->faceOffsetY);
}

// Field picks the context member, so the five Size statements share this handler. The values reach
// the skin in OnNameWindowEnd.
template <i32 SkinLoadContext::*Field>
HRESULT OnNameSize(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  ctx->*Field = Number(t[1].text);
  return hr::Ok;
}

HRESULT OnMinSize(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // Width comes before height. The size goes straight to the window, and whatever SetMinSize
  // answers is the statement's result.
  const Size s{Number(t[1].text), Number(t[2].text)};
  return ctx->window->SetMinSize(&s);
}

HRESULT OnMaxSize(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  const Size s{Number(t[1].text), Number(t[2].text)};
  return ctx->window->SetMaxSize(&s);
}

HRESULT OnDefaultSize(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  const Size s{Number(t[1].text), Number(t[2].text)};
  return ctx->window->SetDefaultSize(&s);
}

// ---- Text ----

HRESULT OnText(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // One Text block per window; StartWindow clears the mark.
  if (ctx->windowMarks & windowmark::Text) return Complain(u"%s : 既に定義されています。", Name(t));
  ctx->windowMarks |= windowmark::Text;
  // Starts from what the window already holds, so margins, font sizes and spacing that the block
  // leaves out keep those values.
  ctx->window->GetTextInfo(&ctx->text);
  // These fields do not inherit: unless the block states them, weights are 600, feed times -1 and
  // the font face 0.
  ctx->text.textFontWeight = ctx->text.rubyFontWeight = 600;
  ctx->text.charFeedTime = ctx->text.pageFeedBaseTime = ctx->text.pageFeedCharTime = -1;
  ctx->text.fontFace = 0;
  return hr::Ok;
}

HRESULT OnTextEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // The window sees the text settings only here, all at once.
  return ctx->window->SetTextInfo(&ctx->text);
}

HRESULT OnAreaMarginText(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // File order is left, top, right, bottom.
  ctx->text.marginLeft = Number(t[1].text);
  ctx->text.marginTop = Number(t[2].text);
  ctx->text.marginRight = Number(t[3].text);
  ctx->text.marginBottom = Number(t[4].text);
  return hr::Ok;
}

HRESULT OnFontFace(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  const i64 v = LookupSkinKeyword(t[1].text, kw::kFontFace, -1);
  if (v < 0) return Complain(u"%s : \"%s\" は無効なフォントフェイスです。", Name(t), t[1].text);
  ctx->text.fontFace = static_cast<i32>(v);
  return hr::Ok;
}

// One handler for the text and the ruby weight. The largest keyword value, 900, fits the 16-bit
// field.
template <i16 SkinTextInfo::*Field>
HRESULT OnFontWeight(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  const i64 v = LookupSkinKeyword(t[1].text, kw::kFontWeight, -1);
  if (v < 0) return Complain(u"%s : \"%s\" は無効なフォントウェイトです。", Name(t), t[1].text);
  ctx->text.*Field = static_cast<i16>(v);
  return hr::Ok;
}

template <i16 SkinTextInfo::*Field>
HRESULT OnFontSize(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  const i32 v = Number(t[1].text);
  // The upper bound is the largest value of the 16-bit field. A text without leading digits reads
  // as 0 and is refused here too.
  if (v < 1 || v > 32767) return Complain(u"%s : サイズは %u ～ %u の範囲で指定してください。", Name(t), 1u, 32767u);
  ctx->text.*Field = static_cast<i16>(v);
  return hr::Ok;
}

template <i16 SkinTextInfo::*Field>
HRESULT OnTextNumber(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // For example 40000 becomes -25536.
  ctx->text.*Field = static_cast<i16>(Number(t[1].text));  // a 16-bit field keeps the low 16 bits
  return hr::Ok;
}

HRESULT OnLineHeight(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // The word is stored as -1, a value digits cannot produce, so it stays distinct from a stated
  // height of 0.
  if (std::u16string_view(t[1].text) == u"Default") {
    ctx->text.lineHeight = -1;
    return hr::Ok;
  }
  u64 v = 0;
  // Digits is used instead of Number so that signs and stray letters are refused. Its clamp makes
  // an oversized number fail the range test below rather than wrap into range.
  if (!Digits(t[1].text, &v)) return Complain(u"%s : \"%s\" は無効な指定です。", Name(t), t[1].text);
  if (v > 32767) return Complain(u"%s : 0 ～ %u の範囲内で指定してください。", Name(t), 32767u);
  ctx->text.lineHeight = static_cast<i16>(v);
  return hr::Ok;
}

HRESULT OnCharAlign(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  const i64 v = LookupSkinKeyword(t[1].text, kw::kCharAlign, -1);
  if (v < 0) return Complain(u"%s : \"%s\" は無効な文字揃え指定です。", Name(t), t[1].text);
  // The keyword values, 56 to 59, are stored as they are.
  ctx->text.charAlign = static_cast<i16>(v);
  return hr::Ok;
}

HRESULT OnPageFeedTime(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // The base time comes first and the time per character second; both keep their low 16 bits.
  ctx->text.pageFeedBaseTime = static_cast<i16>(Number(t[1].text));
  ctx->text.pageFeedCharTime = static_cast<i16>(Number(t[2].text));
  return hr::Ok;
}

// ---- layers and wait icons: shared statement handlers ----

// Which record the statements of the open block fill.
enum class Target { Variable, Fixed, Icon };

// Points at the fields that both layer types and the wait icon have in common, so one opacity,
// blend or margin handler serves all three. The pointers lead into the load context.
struct Common {
  u32* opacity;
  u32* blend;
  SkinAlignRecord* left;
  SkinAlignRecord* top;
};

HRESULT TargetOf(void* user, Target target, SkinLoadContext** ctx, Common* out) {
  // A wait icon block lies directly in the skin with no window open, so it needs only the skin;
  // layers need a window.
  if (HRESULT h = target == Target::Icon ? NeedSkin(user, ctx) : NeedWindow(user, ctx); Failed(h)) return h;
  SkinLoadContext* c = *ctx;
  switch (target) {
    case Target::Variable:
      *out = {&c->variable.opacity, &c->variable.blend, &c->variable.marginLeft, &c->variable.marginTop};
      break;
    case Target::Fixed:
      *out = {&c->fixed.opacity, &c->fixed.blend, &c->fixed.marginLeft, &c->fixed.marginTop};
      break;
    case Target::Icon:
      *out = {&c->icon.opacity, &c->icon.blend, &c->icon.marginX, &c->icon.marginY};
      break;
  }
  return hr::Ok;
}

// Numbers 0 to 255 are stored as 2 to 257, leaving 0 and 1 for the words Base and Frame: "128"
// becomes 130, "0" becomes 2 and "Base" becomes 0. A reader of the field must subtract 2 from
// values of 2 and up. A text that is not all digits, such as "-1", is looked up as a word and
// refused if unknown.
template <Target T>
HRESULT OnOpacity(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  Common c;
  if (HRESULT h = TargetOf(user, T, &ctx, &c); Failed(h)) return h;
  u64 n = 0;
  if (Digits(t[1].text, &n)) {
    if (n >= 256) return Complain(u"%s : \"%s\" は無効な不透明度です。", Name(t), t[1].text);
    *c.opacity = static_cast<u32>(n) + 2;
    return hr::Ok;
  }
  const i64 v = LookupSkinKeyword(t[1].text, kw::kOpacity, -1);
  if (v < 0) return Complain(u"%s : \"%s\" は無効な不透明属性です。", Name(t), t[1].text);
  *c.opacity = static_cast<u32>(v);
  return hr::Ok;
}

// The record changes only after the word is found, so a bad one leaves the earlier blend mode.
template <Target T>
HRESULT OnBlend(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  Common c;
  if (HRESULT h = TargetOf(user, T, &ctx, &c); Failed(h)) return h;
  const i64 v = LookupSkinKeyword(t[1].text, kw::kBlend, -1);
  if (v < 0) return Complain(u"%s : \"%s\" は無効な合成方法です。", Name(t), t[1].text);
  *c.blend = static_cast<u32>(v);
  return hr::Ok;
}

HRESULT ReadAlign(const Tokens& t, SkinAlignRecord* out) {
  // "End -8" gives {2, -8}; the offset may be negative. A bad word leaves the record unchanged.
  const i64 v = LookupSkinKeyword(t[1].text, kw::kAlignment, -1);
  if (v < 0) return Complain(u"%s : \"%s\" は無効な指定です。", Name(t), t[1].text);
  *out = {static_cast<u32>(v), Number(t[2].text)};
  return hr::Ok;
}

// Top selects between the two margins in Common, which fixed layers and icons have; a variable
// layer's four go through OnVariableMargin.
template <Target T, bool Top>
HRESULT OnMarginLeftTop(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  Common c;
  if (HRESULT h = TargetOf(user, T, &ctx, &c); Failed(h)) return h;
  return ReadAlign(t, Top ? c.top : c.left);
}

// Writes to the variable layer directly, since Common has no right or bottom margin.
template <SkinAlignRecord SkinLayerRecord::*Field>
HRESULT OnVariableMargin(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  return ReadAlign(t, &(ctx->variable.*Field));
}

// "Image index x y width height" of a fixed layer or a wait icon.
HRESULT ReadCell(const Tokens& t, i32* image, i32* x, i32* y, i32* w, i32* h) {
  // Only the cell's position may be negative. The index and size are tested before anything is
  // written, so a refused statement leaves the earlier cell whole.
  const i32 index = Number(t[1].text), width = Number(t[4].text), height = Number(t[5].text);
  if (index < 0 || width < 0 || height < 0) return Complain(u"%s : 不の値は指定できません。", Name(t));
  *image = index;
  *x = Number(t[2].text);
  *y = Number(t[3].text);
  *w = width;
  *h = height;
  return hr::Ok;
}

// ---- Variable ----

HRESULT OnVariable(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // A fresh record for each block, so nothing leaks from the layer before. No mark is kept, so a
  // window may have several variable layers.
  ctx->variable = SkinLayerRecord{};
  ctx->variable.kind = skinlayer::Variable;
  return hr::Ok;
}

HRESULT OnVariableEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // Layers are handed to the window in the order their blocks close in the file.
  return ctx->window->AddLayer(&ctx->variable);
}

// Max picks the limit to write; width is the first argument, height the second.
template <bool Max>
HRESULT OnLayerSize(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  (Max ? ctx->variable.maxWidth : ctx->variable.minWidth) = Number(t[1].text);
  (Max ? ctx->variable.maxHeight : ctx->variable.minHeight) = Number(t[2].text);
  return hr::Ok;
}

HRESULT OnVariableImage(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // Takes an image index alone, unlike a fixed layer's Image: the cut positions come from the
  // Parts block and the sizes from the Frame block.
  const i32 index = Number(t[1].text);
  if (index < 0) return Complain(u"%s : 不の値は指定できません。", Name(t));
  ctx->variable.image = index;
  return hr::Ok;
}

// One handler for the six Frame sizes. Zero is allowed, negative values are not.
template <i32 SkinLayerRecord::*Field>
HRESULT OnFrameSize(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  const i32 v = Number(t[1].text);
  if (v < 0) return Complain(u"%s : 不の値は指定できません。", Name(t));
  ctx->variable.*Field = v;
  return hr::Ok;
}

// Part is the index into the layer's part records, fixed by the row in kPartsTable.
template <u32 Part>
HRESULT OnPart(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // Every test runs (and reports) before the handler fails.
  HRESULT result = hr::Ok;
  const i32 x = Number(t[1].text), y = Number(t[2].text);
  if (x < 0 || y < 0) result = Complain(u"%s : サイズに不の値は指定できません。", Name(t));
  const i64 hm = LookupSkinKeyword(t[3].text, kw::kHSizing, -1);
  if (hm < 0) result = Complain(u"%s : \"%s\" は無効なサイジング指定です。", Name(t), t[3].text);
  const i64 vm = LookupSkinKeyword(t[4].text, kw::kVSizing, -1);
  if (vm < 0) result = Complain(u"%s : \"%s\" は無効なサイジング指定です。", Name(t), t[4].text);
  if (Failed(result)) return result;
  // The two modes use separate bits: Stretch across with Wrap down gives 1 | 0x20 = 0x21.
  ctx->variable.parts[Part] = {x, y, static_cast<u32>(hm | vm)};
  return hr::Ok;
}

// ---- StatusOffset ----

template <Target T>
HRESULT OnStatusOffset(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // Aims offsets at the open layer's array, so one table of state rows serves both layer types. It
  // points into the working record, which is stored only when the layer's block ends.
  ctx->offsets = T == Target::Variable ? ctx->variable.stateOffsets : ctx->fixed.stateOffsets;
  return hr::Ok;
}

HRESULT OnStatusOffsetEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx = ContextOf(user);
  if (!ctx) return hr::NotReady;
  // State rows are refused again until another StatusOffset block opens.
  ctx->offsets = nullptr;
  return hr::Ok;
}

// State is the index into the offsets array that the enclosing StatusOffset block selected.
template <u32 State>
HRESULT OnStateRow(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx = ContextOf(user);
  if (!ctx) return hr::NotReady;
  if (!ctx->offsets) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  ctx->offsets[State] = {Number(t[1].text), Number(t[2].text)};
  return hr::Ok;
}

// ---- Fixed ----

HRESULT OnFixed(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  ctx->fixed = SkinLayerRecord{};
  ctx->fixed.kind = skinlayer::Fixed;
  // A fixed block has no statement for size limits, so all four are set to 0 here rather than left
  // at the record's initial values.
  ctx->fixed.maxWidth = ctx->fixed.maxHeight = ctx->fixed.minWidth = ctx->fixed.minHeight = 0;
  return hr::Ok;
}

HRESULT OnFixedEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  // As with variable layers, each closed block adds one layer, so a window may have several.
  return ctx->window->AddLayer(&ctx->fixed);
}

HRESULT OnFixedImage(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedWindow(user, &ctx); Failed(h)) return h;
  SkinLayerRecord& f = ctx->fixed;
  return ReadCell(t, &f.image, &f.cellX, &f.cellY, &f.cellWidth, &f.cellHeight);
}

// ---- WaitIcon ----

HRESULT OnWaitIcon(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  // The lookup result stays positive even for hidden kinds with bit 31 set, so a negative value
  // can only be the fallback.
  const i64 v = LookupSkinKeyword(t[1].text, kw::kWaitIconKind, -1);
  if (v < 0) return Complain(u"%s : %s は無効な名前です。", Name(t), t[1].text);
  const bool shown = (v & 0x80000000) == 0;
  const u32 kind = static_cast<u32>(v) & 0x7FFFFFFFu;
  // Every kind has two marks, first the shown ones and then the hidden ones. Auto, kind 3, shifts
  // by 3; HiddenAuto shifts by 3 + kWaitIconKinds. A new kind needs kWaitIconKinds raised with it,
  // or the two runs would overlap.
  const u32 mark = skinmark::FirstWaitIcon << (kind + (shown ? 0 : kWaitIconKinds));
  // A kind defined twice is reported; the block then edits the earlier icon.
  if (ctx->skinMarks & mark) Complain(u"%s : %s は既に定義されています。", Name(t), t[1].text);
  ctx->skinMarks |= mark;
  ctx->shown = shown;
  ctx->kind = kind;
  // Loads the icon the skin already has, so statements left out of the block keep its values.
  ctx->skin->GetWaitIcon(shown, kind, &ctx->icon);
  // The animation does not inherit: without an Animation block the icon has one frame and a time
  // of 100.
  ctx->icon.frameCount = 1;
  ctx->icon.frameTime = 100;
  return hr::Ok;
}

HRESULT OnWaitIconEnd(const Tokens&, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  // Stores under the kind and variant chosen at the opening. Whatever the setter's failure was,
  // the load sees hr::InvalidArg.
  if (Failed(ctx->skin->SetWaitIcon(ctx->shown, ctx->kind, &ctx->icon))) {
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  ctx->kind = kNoWaitIconKind;
  ctx->shown = true;
  return hr::Ok;
}

HRESULT OnWaitIconOption(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  // Cleared first, because the words are combined with OR and the icon may already hold a
  // placement from before.
  ctx->icon.placement = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    const i64 v = LookupSkinKeyword(t[i].text, kw::kWaitPlacement, -1);
    if (v < 0) return Complain(u"%s : \"%s\" は無効な指定です。", Name(t), t[i].text);
    ctx->icon.placement |= static_cast<u32>(v);
  }
  return hr::Ok;
}

HRESULT OnWaitIconImage(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  WaitIconRecord& r = ctx->icon;
  // Same argument order and checks as a fixed layer's Image.
  return ReadCell(t, &r.image, &r.cellX, &r.cellY, &r.cellWidth, &r.cellHeight);
}

HRESULT OnAnimationFrame(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  const i32 v = Number(t[1].text);
  // At least one frame is required; a text that is no number reads as 0 and is refused here.
  if (v < 1 || v > 32767) return Complain(u"%s : フレーム数は 1 ～ %u の範囲内で指定してください。", Name(t), 32767u);
  ctx->icon.frameCount = static_cast<u16>(v);
  return hr::Ok;
}

HRESULT OnAnimationInterval(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  // Same limits as the frame count, so an interval of 0 cannot be set.
  const i32 v = Number(t[1].text);
  if (v < 1 || v > 32767) return Complain(u"%s : 表示時間は数は 1 ～ %u の範囲内で指定してください。", Name(t), 32767u);
  ctx->icon.frameTime = static_cast<u16>(v);
  return hr::Ok;
}

HRESULT OnAnimationNextCell(const Tokens& t, u32, void* user) {
  SkinLoadContext* ctx;
  if (HRESULT h = NeedSkin(user, &ctx); Failed(h)) return h;
  // The step to the next cell is taken with its sign, so it may be negative in either direction.
  ctx->icon.nextCellX = Number(t[1].text);
  ctx->icon.nextCellY = Number(t[2].text);
  return hr::Ok;
}

// ---- the tables ----

constexpr DefFileStatement kEnd{nullptr, nullptr, nullptr, nullptr};

// The Checked rows are the plain states plus 4: Hold is 2, CheckedHold is 6.
const DefFileStatement kStatusOffsetTable[] = {
    {u"Ready", u"nn", &OnStateRow<0>, nullptr},
    {u"Select", u"nn", &OnStateRow<1>, nullptr},
    {u"Hold", u"nn", &OnStateRow<2>, nullptr},
    {u"Disable", u"nn", &OnStateRow<3>, nullptr},
    {u"CheckedReady", u"nn", &OnStateRow<4>, nullptr},
    {u"CheckedSelect", u"nn", &OnStateRow<5>, nullptr},
    {u"CheckedHold", u"nn", &OnStateRow<6>, nullptr},
    {u"CheckedDisable", u"nn", &OnStateRow<7>, nullptr},
    {u"$EndBlock", u"", &OnStatusOffsetEnd, nullptr},
    kEnd};

// All four margins take an alignment word and an offset, since the layer's far edges are placed
// separately from its near ones.
const DefFileStatement kVariableMarginTable[] = {
    {u"Left", u"in", &OnVariableMargin<&SkinLayerRecord::marginLeft>, nullptr},
    {u"Top", u"in", &OnVariableMargin<&SkinLayerRecord::marginTop>, nullptr},
    {u"Right", u"in", &OnVariableMargin<&SkinLayerRecord::marginRight>, nullptr},
    {u"Bottom", u"in", &OnVariableMargin<&SkinLayerRecord::marginBottom>, nullptr},
    {u"$EndBlock", u"", &OnEndNothing, nullptr},
    kEnd};

// Sizes of the frame's borders and centre; where each piece lies in the image comes from
// kPartsTable.
const DefFileStatement kFrameTable[] = {
    {u"Left", u"n", &OnFrameSize<&SkinLayerRecord::leftWidth>, nullptr},
    {u"Right", u"n", &OnFrameSize<&SkinLayerRecord::rightWidth>, nullptr},
    {u"Top", u"n", &OnFrameSize<&SkinLayerRecord::topHeight>, nullptr},
    {u"Bottom", u"n", &OnFrameSize<&SkinLayerRecord::bottomHeight>, nullptr},
    {u"HCenter", u"n", &OnFrameSize<&SkinLayerRecord::centerWidth>, nullptr},
    {u"VCenter", u"n", &OnFrameSize<&SkinLayerRecord::centerHeight>, nullptr},
    {u"$EndBlock", u"", &OnEndNothing, nullptr},
    kEnd};

// Part records in the framed window's order: top-left, top-right,
// bottom-left, bottom-right, top, bottom, left, right, centre.
const DefFileStatement kPartsTable[] = {
    {u"TopLeft", u"nnii", &OnPart<0>, nullptr},     {u"TopRight", u"nnii", &OnPart<1>, nullptr},
    {u"BottomLeft", u"nnii", &OnPart<2>, nullptr},  {u"BottomRight", u"nnii", &OnPart<3>, nullptr},
    {u"Top", u"nnii", &OnPart<4>, nullptr},         {u"Bottom", u"nnii", &OnPart<5>, nullptr},
    {u"Left", u"nnii", &OnPart<6>, nullptr},        {u"Right", u"nnii", &OnPart<7>, nullptr},
    {u"Center", u"nnii", &OnPart<8>, nullptr},      {u"$EndBlock", u"", &OnEndNothing, nullptr},
    kEnd};

// A table must be defined before the one that refers to it, so the innermost blocks come first and
// kTopTable last.
const DefFileStatement kVariableTable[] = {
    {u"AreaMargin", u"", &OnEndNothing, kVariableMarginTable},
    {u"MaxSize", u"nn", &OnLayerSize<true>, nullptr},
    {u"MinSize", u"nn", &OnLayerSize<false>, nullptr},
    {u"Opacity", u"?", &OnOpacity<Target::Variable>, nullptr},
    {u"Blend", u"i", &OnBlend<Target::Variable>, nullptr},
    {u"Image", u"n", &OnVariableImage, nullptr},
    {u"StatusOffset", u"", &OnStatusOffset<Target::Variable>, kStatusOffsetTable},
    {u"Frame", u"", &OnEndNothing, kFrameTable},
    {u"Parts", u"", &OnEndNothing, kPartsTable},
    {u"$EndBlock", u"", &OnVariableEnd, nullptr},
    kEnd};

// Only a near corner: a fixed layer takes its size from the Image cell, so it has no right or
// bottom margin.
const DefFileStatement kFixedMarginTable[] = {
    {u"Left", u"in", &OnMarginLeftTop<Target::Fixed, false>, nullptr},
    {u"Top", u"in", &OnMarginLeftTop<Target::Fixed, true>, nullptr},
    {u"$EndBlock", u"", &OnEndNothing, nullptr},
    kEnd};

const DefFileStatement kFixedTable[] = {
    {u"AreaMargin", u"", &OnEndNothing, kFixedMarginTable},
    {u"Opacity", u"?", &OnOpacity<Target::Fixed>, nullptr},
    {u"Blend", u"i", &OnBlend<Target::Fixed>, nullptr},
    {u"Image", u"nnnnn", &OnFixedImage, nullptr},
    {u"StatusOffset", u"", &OnStatusOffset<Target::Fixed>, kStatusOffsetTable},
    {u"$EndBlock", u"", &OnFixedEnd, nullptr},
    kEnd};

// Used by both the message and the name window. The keywords here, CharAline included, are the
// spelling a skin file has to use.
const DefFileStatement kTextTable[] = {
    {u"AreaMargin", u"nnnn", &OnAreaMarginText, nullptr},
    {u"FontFace", u"i", &OnFontFace, nullptr},
    {u"TextFontSize", u"n", &OnFontSize<&SkinTextInfo::textFontSize>, nullptr},
    {u"TextFontWeight", u"i", &OnFontWeight<&SkinTextInfo::textFontWeight>, nullptr},
    {u"RubyFontSize", u"n", &OnFontSize<&SkinTextInfo::rubyFontSize>, nullptr},
    {u"RubyFontWeight", u"i", &OnFontWeight<&SkinTextInfo::rubyFontWeight>, nullptr},
    {u"LineSpace", u"?", &OnTextNumber<&SkinTextInfo::lineSpace>, nullptr},
    {u"LineHeight", u"?", &OnLineHeight, nullptr},
    {u"CharSpace", u"n", &OnTextNumber<&SkinTextInfo::charSpace>, nullptr},
    {u"CharAline", u"i", &OnCharAlign, nullptr},
    {u"CharFeedTime", u"n", &OnTextNumber<&SkinTextInfo::charFeedTime>, nullptr},
    {u"PageFeedTime", u"nn", &OnPageFeedTime, nullptr},
    {u"$EndBlock", u"", &OnTextEnd, nullptr},
    kEnd};

const DefFileStatement kMessageWindowTable[] = {
    {u"MinSize", u"nn", &OnMinSize, nullptr},
    {u"MaxSize", u"nn", &OnMaxSize, nullptr},
    {u"DefaultSize", u"nn", &OnDefaultSize, nullptr},
    {u"Text", u"", &OnText, kTextTable},
    {u"Variable", u"", &OnVariable, kVariableTable},
    {u"Fixed", u"", &OnFixed, kFixedTable},
    {u"$EndBlock", u"", &OnMessageWindowEnd, nullptr},
    kEnd};

// These rows fill the context, not the window, and their values carry over to a later name window
// that does not state them.
const DefFileStatement kNameSizeTable[] = {
    {u"LeftMargin", u"n", &OnNameSize<&SkinLoadContext::nameLeftMargin>, nullptr},
    {u"RightMargin", u"n", &OnNameSize<&SkinLoadContext::nameRightMargin>, nullptr},
    {u"WidthMin", u"n", &OnNameSize<&SkinLoadContext::nameWidthMin>, nullptr},
    {u"WidthMax", u"n", &OnNameSize<&SkinLoadContext::nameWidthMax>, nullptr},
    {u"Height", u"n", &OnNameSize<&SkinLoadContext::nameHeight>, nullptr},
    {u"$EndBlock", u"", &OnEndNothing, nullptr},
    kEnd};

// Has no MinSize, MaxSize or DefaultSize; the width limits and height come from the Size block.
const DefFileStatement kNameWindowTable[] = {
    {u"Position", u"inin", &OnNamePosition, nullptr},
    {u"Size", u"", &OnEndNothing, kNameSizeTable},
    {u"Text", u"", &OnText, kTextTable},
    {u"Variable", u"", &OnVariable, kVariableTable},
    {u"Fixed", u"", &OnFixed, kFixedTable},
    {u"$EndBlock", u"", &OnNameWindowEnd, nullptr},
    kEnd};

// Has no Text block. Position places the window and Face fills the separate offset anchor.
const DefFileStatement kFaceWindowTable[] = {
    {u"Position", u"inin", &OnFacePosition, nullptr},
    {u"Face", u"inin", &OnFaceAnchor, nullptr},
    {u"DefaultSize", u"nn", &OnDefaultSize, nullptr},
    {u"Variable", u"", &OnVariable, kVariableTable},
    {u"Fixed", u"", &OnFixed, kFixedTable},
    {u"$EndBlock", u"", &OnFaceWindowEnd, nullptr},
    kEnd};

const DefFileStatement kIconMarginTable[] = {
    {u"Left", u"in", &OnMarginLeftTop<Target::Icon, false>, nullptr},
    {u"Top", u"in", &OnMarginLeftTop<Target::Icon, true>, nullptr},
    {u"$EndBlock", u"", &OnEndNothing, nullptr},
    kEnd};

const DefFileStatement kAnimationTable[] = {
    {u"Frame", u"n", &OnAnimationFrame, nullptr},
    {u"Interval", u"n", &OnAnimationInterval, nullptr},
    {u"NextCell", u"nn", &OnAnimationNextCell, nullptr},
    {u"$EndBlock", u"", &OnEndNothing, nullptr},
    kEnd};

// Every handler here asks for a skin only, because this block stands beside the windows and not
// inside one.
const DefFileStatement kWaitIconTable[] = {
    {u"Option", u"*", &OnWaitIconOption, nullptr},
    {u"AreaMargin", u"", &OnEndNothing, kIconMarginTable},
    {u"Opacity", u"?", &OnOpacity<Target::Icon>, nullptr},
    {u"Blend", u"i", &OnBlend<Target::Icon>, nullptr},
    {u"Image", u"nnnnn", &OnWaitIconImage, nullptr},
    {u"Animation", u"", &OnEndNothing, kAnimationTable},
    {u"$EndBlock", u"", &OnWaitIconEnd, nullptr},
    kEnd};

// Option and WaitIcon may appear repeatedly, whereas ImageSet and the three windows are refused
// the second time.
const DefFileStatement kSkinTable[] = {
    {u"Option", u"*", &OnSkinOption, nullptr},
    {u"DefaultPosition", u"nn", &OnDefaultPosition, nullptr},
    {u"ImageSet", u"s", &OnImageSet, nullptr},
    {u"MessageWindow", u"", &OnMessageWindow, kMessageWindowTable},
    {u"NameWindow", u"", &OnNameWindow, kNameWindowTable},
    {u"FaceWindow", u"", &OnFaceWindow, kFaceWindowTable},
    {u"WaitIcon", u"i", &OnWaitIcon, kWaitIconTable},
    {u"$EndBlock", u"", &OnSkinEnd, nullptr},
    kEnd};

// Skin is the only statement accepted outside a block.
const DefFileStatement kTopTable[] = {{u"Skin", u"s", &OnSkin, kSkinTable}, kEnd};

}  // namespace

const DefFileStatement* SkinFileTable() { return kTopTable; }

// ---- CSkinDatabase ----

HRESULT CSkinDatabase::LoadFromHandle(plat::FileHandle file, u32 size, bool binary) {
  // Drops all earlier skins first, so every CSkinData pointer handed out before becomes invalid.
  Clear();
  context_.reset(new (std::nothrow) SkinLoadContext);
  if (!context_) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  // Passes this as the user pointer, which the handlers cast back to CSkinDatabase to add skins
  // and reach the context.
  const HRESULT h = LoadDefinitionFile(file, size, binary, kTopTable, nullptr, this);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  context_.reset();
  return hr::Ok;
}

HRESULT CSkinDatabase::LoadFromFile(const char16_t* path, bool binary) {
  Clear();
  context_.reset(new (std::nothrow) SkinLoadContext);
  if (!context_) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  const HRESULT h = LoadDefinitionFileByName(path, binary, kTopTable, nullptr, this);
  // Dropped before the result is looked at, so the context goes on failure as well.
  context_.reset();
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

void CSkinDatabase::Clear() {
  context_.reset();
  skins_.clear();
  imageSets_.clear();
}

CSkinDatabase::CSkinData* CSkinDatabase::AddSkin(const char16_t* name, i32* outIndex) {
  // The length limit counts UTF-16 units without the terminator; a name of exactly kSkinNameUnits
  // is accepted. Duplicates are judged with case, as in FindSkinIndex.
  if (!name || std::char_traits<char16_t>::length(name) > kSkinNameUnits || FindSkinIndex(name, nullptr) >= 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto skin = std::unique_ptr<CSkinData>(new (std::nothrow) CSkinData);
  // A new skin starts as a copy of the template, which supplies every value its block does not
  // state.
  if (!skin || Failed(skin->CopyFrom(&template_))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  skin->SetName(name);
  skins_.push_back(std::move(skin));
  if (outIndex) *outIndex = static_cast<i32>(skins_.size() - 1);
  // The record is allocated on its own, so this pointer stays valid when later skins make the
  // vector grow; ctx->skin depends on that.
  return skins_.back().get();
}

i32 CSkinDatabase::FindSkinIndex(const char16_t* name, CSkinData** outRecord) const {
  if (outRecord) *outRecord = nullptr;
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  // A name that is not found is not traced, since OnSkin and AddSkin ask precisely to learn that
  // it is free. Names differ by case here, unlike image set names.
  for (size_t i = 0; i < skins_.size(); ++i) {
    if (std::u16string_view(skins_[i]->GetName()) == name) {
      if (outRecord) *outRecord = skins_[i].get();
      return static_cast<i32>(i);
    }
  }
  return -1;
}

CSkinDatabase::CSkinData* CSkinDatabase::GetSkin(u32 index) const {
  if (index >= skins_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return skins_[index].get();
}

const char16_t* CSkinDatabase::GetSkinName(u32 index) const {
  const CSkinData* data = nullptr;
  // An index out of range makes GetSkin return null, the cast then answers hr::False, and the name
  // is refused here.
  if (SafeCastToSkinData(GetSkin(index), &data) != hr::Ok) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return data->GetName();
}

i32 CSkinDatabase::AddImageSet(const char16_t* name) {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  // Returns the existing index for a known name, so the indices stay dense and earlier ones never
  // move. The spelling met first is the one kept.
  if (const i32 found = FindImageSet(name); found >= 0) return found;
  imageSets_.emplace_back(name);
  return static_cast<i32>(imageSets_.size() - 1);
}

i32 CSkinDatabase::FindImageSet(const char16_t* name) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  for (size_t i = 0; i < imageSets_.size(); ++i) {
    // Ignores case, so "Frame" and "FRAME" are the same set.
    if (plat::EqualsNoCase(imageSets_[i], name)) return static_cast<i32>(i);
  }
  return -1;
}

const char16_t* CSkinDatabase::GetImageSetName(u32 index) const {
  if (index >= imageSets_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // Points into the stored string, so it must not be kept across Clear or a further AddImageSet.
  return imageSets_[index].c_str();
}

HRESULT CSkinDatabase::GetSkinLoadContext(SkinLoadContext** out) {
  if (!out) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  *out = context_.get();
  // Without a context the call fails and *out is null; ContextOf turns that into the null its
  // callers test.
  if (!*out) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

}  // namespace AdvWindow
