/*
 * Puts one text of the script on the message page and holds the script until the player moves on.
 * ApsTextShow reads the command into a CQelWork_Text, ApsTextContinue waits for an earlier voice
 * and the music, and ApsTextPut writes the text into page, history and window and starts the
 * voices. ApsTextWaitClick lasts while the text comes out, and ApsTextFinishWaiting waits for the
 * player and clears the page. The steps share the wait object, the scene's CAdvTextInfoPack and
 * the text history. A text stays a draft until it is left, so ApsTextPut may run again for the
 * same text.
 */
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "Common/BackLogControl/BackLog.h"
#include "Common/BackLogControl/TextHistory.h"
#include "Common/GameRes/GameRes.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/AdvWindow.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/user/BitSwitch.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"

using namespace AdvPart;
using namespace AdvSound;

namespace {

// A voice id is the character times this number plus the voice's own number: 1200345 is voice 345
// of character 12.
constexpr u32 kVoiceBankSize = 100000;
constexpr u32 kMaskSkipButton = 2;
constexpr u32 kMaskFast = 3;
constexpr u32 kMaskAll = 0x3FF;

// The text command refused, with what about it is wrong: a script's author
// finds the text without the engine's sources.
HRESULT APSTextRefuse(const SourcePos* where, HRESULT h, const char16_t* format, ...) {
  char16_t why[256];
  va_list args;
  va_start(args, format);
  plat::FormatV(why, 256, format, args);
  va_end(args);
  return TraceLogHr(h, where, kTraceError, u"ApsTextShow : %s", why);
}

// Read flags are kept by this name, so testing and setting must both take it from here. The
// thread's file name serves only when there is no scene record.
const char16_t* ScriptName(CScenarioThread* thread) {
  const CLocalSceneParam* record = thread->Record();
  return record ? record->GetScriptName() : thread->FileName();
}

// A text left that its read flag cannot take (the flags traced why).
HRESULT NotMarkedRead(const SourcePos* where, HRESULT h, const char16_t* file, u32 number) {
  return APSTextRefuse(where, h, u"text number %u of \"%s\" cannot be marked read", number, file ? file : u"");
}

bool IsTextRead(CScenarioThread* thread, u32 number) { return GetReadTextFlags().IsSet(ScriptName(thread), number); }

// Texts may pass their skip button only when read, unless the player skips
// unread text too.
u32 TrayMaskFor(bool read, u32 mask) {
  // Takes bit 1 out for an unread text: kMaskFast goes from 3 to 1, kMaskAll from 0x3FF to 0x3FD.
  return (!read && !g_SystemInf.IsSkipUnread()) ? (mask & ~kMaskSkipButton) : mask;
}

HRESULT UpdateIcon(CTWork_Adventure* adv) {
  return adv->UpdateWaitIcon(GetScenarioAutoMode(), GetScenarioSkipMode(), TextFastForwardHeld());
}

// Raw bytes of the pool at its cursor (plain numbers), the cursor moved behind them.
bool ReadPoolBytes(CCdReader31* reader, void* out, u32 n) {
  const CCdReader3Factor* file = reader->File();
  const u32 at = reader->PoolOffset();
  // Comparing the rest of the pool with n avoids adding at + n, which could wrap. With 100 bytes
  // and the cursor at 96, a read of 8 fails because only 4 are left, and the cursor stays where it
  // was.
  if (!file || at > file->SizeE() || file->SizeE() - at < n) return false;
  std::memcpy(out, file->StartE() + at, n);
  return reader->SeekPool(at + n);
}

// Put together byte by byte, so the value needs no alignment and does not depend on the machine's
// byte order.
u16 Le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 Le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// The text block the ruby buffers take: u32 length, then the bytes.
std::vector<u8> RubyBlock(const std::string& text) {
  std::vector<u8> block(4 + text.size());
  const u32 n = static_cast<u32>(text.size());
  // The length goes in with its low byte first: a text of 5 bytes gives 5, 0, 0, 0 and then the
  // text.
  for (int k = 0; k < 4; ++k) block[k] = static_cast<u8>(n >> (8 * k));
  std::memcpy(block.data() + 4, text.data(), text.size());
  return block;
}

}  // namespace

bool TextFastForwardHeld() { return (GetScenarioFrameInput().held & skipinput::FastForward) != 0; }
// Covers the skip flag, skip mode and the held fast-forward key. Steps use it to decide whether
// the next one may run without waiting.
bool TextSkipping() { return GetSkipFlag() || GetScenarioSkipMode() || TextFastForwardHeld(); }

HRESULT CastToQelWorkText(CQelWork_Text** out, CScenarioThread* thread) { return CastThreadWork(LW_HERE, thread, out); }

// Codes 0 to 2 are types of their own; 3 and everything above become 3.
u16 RubyTypeFromCode(u16 code) { return code <= 2 ? code : 3; }

// Reads a head of twelve bytes, four 16-bit numbers and a 32-bit length, and then the text
// directly behind it. The cursor is left after the text, and the optional count tells how many
// bytes were taken.
HRESULT ApsTextReadRuby(TextRubyRecord* out, CCdReader31* reader, u32* consumed) {
  if (!out || !reader) return APSTextRefuse(LW_HERE, hr::InvalidArg, u"a ruby cell read without a record or a reader");
  const u32 at = reader->Value();
  // Unlike the header cell of a text, a ruby cell may not simply go on from the pool cursor: it
  // has to name its place.
  if (at == kScenarioPoolContinue) return APSTextRefuse(LW_HERE, hr::Fail, u"a ruby cell has no pool offset");
  u8 head[12];
  if (!reader->SeekPool(at) || !ReadPoolBytes(reader, head, sizeof head))
    return APSTextRefuse(LW_HERE, kHrBrokenData, u"the ruby record at pool offset %u lies past the script's end", at);
  out->line = Le16(head);
  out->column = Le16(head + 2);
  out->baseCount = Le16(head + 4);
  out->placement = Le16(head + 6);
  // The length is stored combined with the format's key and must be restored before it is checked
  // or used.
  const u32 length = Le32(head + 8) ^ (0x01010101u * fmtkey::kScenario);
  // Line and column count from 1 here. ApsTextReadParams subtracts 1 from each, so a 0 let through
  // would become 65535.
  if (out->line == 0 || out->column == 0 || out->baseCount == 0 || length == 0 || length > kTextRubyMaxLength)
    return APSTextRefuse(LW_HERE, kHrTextRubyOutOfRange,
                         u"ruby at line %u, column %u over %u characters with %u bytes of text: each must be 1 or "
                         u"more, the text at most %u bytes",
                         u32{out->line}, u32{out->column}, u32{out->baseCount}, length, kTextRubyMaxLength);
  if (!reader->ReadString(&out->text, length))
    return APSTextRefuse(LW_HERE, kHrBrokenData, u"the ruby text of %u bytes runs past the script's end", length);
  if (consumed) *consumed = sizeof head + length;
  return hr::Ok;
}

// Takes the cells strictly in order: header, lines, ruby. Everything runs over the one cursor of
// the command, so no part can be moved or left out. The fields are cleared first, so nothing of an
// earlier read gets mixed in.
HRESULT ApsTextReadParams(CParamAccess3* access, CQelWork_Text* work) {
  if (!access || !work) return APSTextRefuse(LW_HERE, hr::InvalidArg, u"parameters read without a command or a work");
  work->cellCount = 0;
  work->flags = 0;
  work->voiceId = 0;
  work->textNumber = 0;
  work->lines.Clear();
  work->ruby.Clear();
  CCdReader31& reader = access->Cursor();
  const u32 cells = reader.Word1();
  // One number holds both counts, lines in the low half and ruby in the high half: 0x00020003
  // means 3 lines and 2 ruby.
  const u32 lineCount = reader.Value() & 0xFFFF;
  const u32 rubyCount = reader.Value() >> 16;
  work->cellCount = cells;
  // The page counts its lines in one byte: more would show another text.
  if (lineCount > kTextMaxLines) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"テキストの行数が多すぎます。 lines=%u", lineCount);
    return APSTextRefuse(LW_HERE, hr::InvalidArg, u"%u lines where a page holds %u", lineCount, kTextMaxLines);
  }
  // The header counts as a cell: 3 lines and 2 ruby need at least 6. Extra cells are accepted, and
  // cellCount keeps the full number, so the script later moves past them too.
  if (1 + lineCount + rubyCount > cells) {
    return APSTextRefuse(LW_HERE, hr::Fail, u"%u cells where its header, %u lines and %u ruby take %u", cells,
                         lineCount, rubyCount, 1 + lineCount + rubyCount);
  }
  // The header cell: the name flag in its aux word, the pool pair {text
  // number, voice id} at its value (-1: where the pool cursor stands).
  if (reader.NextRecord() != 0) return APSTextRefuse(LW_HERE, kHrBrokenData, u"its header cell is missing");
  if (reader.Word1() != 0) work->flags |= textflag::Name;
  const u32 pair = reader.Value();
  // Noted before the read, since the message below needs the place where it began.
  const u32 pairAt = pair != kScenarioPoolContinue ? pair : reader.PoolOffset();
  u8 numbers[8];
  if ((pair != kScenarioPoolContinue && !reader.SeekPool(pair)) || !ReadPoolBytes(&reader, numbers, sizeof numbers)) {
    return APSTextRefuse(LW_HERE, kHrBrokenData,
                         u"the text number and voice at pool offset %u lie past the script's end", pairAt);
  }
  work->textNumber = Le32(numbers);
  work->voiceId = Le32(numbers + 4);
  CParamCtrl3 params(access);
  // Fetches the cells that follow the header; the cursor then stands before the first ruby cell.
  HRESULT h = params.Fetch(lineCount);
  if (Failed(h)) return PassFailure(LW_HERE, h);
  for (u32 i = 0; i < lineCount; ++i) {
    // A break goes in front of each line but the first, so the block does not end with an empty
    // line. A failure leaves the loop with h set and is reported once below.
    if (i > 0 && (Failed(h = work->lines.AppendLineBreak()) || Failed(h = work->lines.CommitCursor()))) break;
    const char* line = params.String(i);
    if (Failed(h = work->lines.AppendText(line ? line : "")) || Failed(h = work->lines.CommitCursor())) break;
  }
  if (Failed(h)) {
    // A line that breaks into more lines than a page holds is refused as above.
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"テキストの行数が多すぎます。 lines=%u", lineCount);
    return APSTextRefuse(LW_HERE, hr::InvalidArg, u"its %u lines break into more lines than a page holds (%u)",
                         lineCount, kTextMaxLines);
  }
  for (u32 i = 0; i < rubyCount; ++i) {
    if (reader.NextRecord() != 0)
      return APSTextRefuse(LW_HERE, kHrBrokenData, u"ruby cell %u of %u is missing", i + 1, rubyCount);
    TextRubyRecord record;
    if (Failed(h = ApsTextReadRuby(&record, &reader, nullptr))) return h;
    const std::vector<u8> block = RubyBlock(record.text);
    h = work->ruby.Add(0, static_cast<u16>(record.line - 1), static_cast<u16>(record.column - 1), record.baseCount,
                       RubyTypeFromCode(record.placement), block.data());
    if (Failed(h)) return PassFailure(LW_HERE, h);
  }
  // Allows both ways of finding the speaker in ApsTextFindCharacter.
  work->flags |= textflag::CharacterByName | textflag::CharacterByVoice;
  return hr::Ok;
}

// Tries the name first, then the voice, and answers -1 when neither gives a character.
i32 ApsTextFindCharacter(const CQelWork_Text* work) {
  if (!work) return -1;
  // The first line is looked up whether or not the text is marked as having a name. One that is
  // nobody's name just leads on to the voice.
  if ((work->flags & textflag::CharacterByName) && work->lines.LineCount() > 0) {
    char first[kQbtsMaxTextBytes + 1] = {};
    const i32 n = work->lines.GetLine(0, 0, first, sizeof first);
    if (n > 0) {
      const i32 found = FindCharacterByName(plat::Cp932ToUtf16(std::string_view(first, static_cast<size_t>(n))).c_str());
      if (found >= 0) return found;
    }
  }
  // Voice 1200345 gives character 12. A voice id of 0 means no voice and is not taken for
  // character 0.
  if ((work->flags & textflag::CharacterByVoice) && work->voiceId != 0)
    return static_cast<i32>(work->voiceId / kVoiceBankSize);
  return -1;
}

// Plays all voices collected on the page, not just the one of the current text. The first that
// fails to play ends the loop with its failure.
HRESULT ApsTextPlayVoices(const CAdvTextInfoPack* pack) {
  if (!pack) return APSTextRefuse(LW_HERE, hr::InvalidArg, u"voices played without a text state");
  for (u32 i = 0; i < pack->VoiceCount(); ++i) {
    const u32 key = pack->GetVoice(i);
    const u32 bank = SoundIdToFileIndex(key);
    // Set before the player's setting is looked at, so a character whose voice is switched off is
    // flagged as well.
    SetGlobalOtherFlag(bank);
    if (!g_SystemInf.IsCharacterVoiceOn(bank)) continue;
    // The entry part is the voice's slot: slot 0 names no voice at all.
    const u32 entry = SoundIdToEntryIndex(key);
    if (entry == 0) {
      LogWithLevel(LW_HERE, nullptr, 0, u"", u"音声番号 %u は再生できません。", key);
      continue;
    }
    const HRESULT h = VoiceCommand(kSoundOpPlay, static_cast<int>(entry), bank, false, 0);
    if (Failed(h)) return PassFailure(LW_HERE, h);
  }
  return hr::Ok;
}

// True only while a window has a message whose text is not complete. In advance mode 1 it is false
// throughout, so nothing waits for the text to come out.
bool ApsTextIsRevealing(CTWork_Adventure* adv) {
  if (!adv || adv->GetTextAdvanceMode() == 1) return false;
  CTaskInfo* window = adv->GetCurrentWindow();
  const CAdvTextInfoPack* pack = window ? AdvWindowGetTextInfoPack(window) : nullptr;
  return pack && TextPageHasMessage(pack) && !AdvWindowIsTextComplete(window);
}

// Prepares the text without showing it: makes sure of a window, reads the cells and leaves the
// rest to ApsTextContinue.
LW_SCRIPT_HANDLER(ApsTextShow) {
  (void)work;
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (Failed(h)) return h;
  CQelWork_Text* text = nullptr;
  if (Failed(h = AttachThreadWork(LW_HERE, thread, &text))) return h;
  UpdateScenarioSkip();
  // Only inputs made while this text runs count.
  SetSkipFlag(false);
  if (!adv->GetCurrentWindow()) {
    if (const Result r = adv->EnsureWindow(); Failed(r)) return PassFailure(LW_HERE, r);
    // A successful call need not have made a window, so the result is looked at again before going
    // on.
    if (!adv->GetCurrentWindow()) return APSTextRefuse(LW_HERE, hr::Fail, u"no message window could be made");
  }
  if (!GetSceneTextInfoPack(thread->Record()))
    return APSTextRefuse(LW_HERE, hr::Fail, u"the script thread's scene has no text state");
  if (Failed(h = ApsTextReadParams(&thread->Access(), text))) return h;
  const bool read = IsTextRead(thread, text->textNumber);
  if (text->voiceId != 0) {
    // A voice replayed from the back log is faded out before the text brings its own.
    if (IsBackLogVoicePlaying()) StopOtherVoices(0, kTextVoiceFadeMs);
    // The music starts to lower before the voice; a voice of entry part 0
    // names no slot and never plays, so it lowers nothing.
    if (!TextSkipping() && SoundIdToEntryIndex(text->voiceId) != 0) VoicePlaybackFadeAddVoice(text->voiceId);
  }
  thread->SetStep(ApsTextContinue, nullptr);
  if (Failed(h = adv->SetTrayButtons(TrayMaskFor(read, kMaskFast)))) return h;
  // While skipping, the next step is asked for at once through advanced; otherwise it comes with
  // the next dispatch.
  if (TextSkipping()) {
    if (Failed(h = adv->ApplySkipTextMode(true))) return h;
    *advanced = true;
    return hr::Ok;
  }
  return adv->ApplySkipTextMode(false);
}

// Holds the text back while something is in its way. Each wait returns without changing the step,
// so all conditions are tested anew on the next dispatch; ApsTextPut follows directly in the same
// call.
LW_SCRIPT_HANDLER(ApsTextContinue) {
  CQelWork_Text* text = nullptr;
  HRESULT h = CastToQelWorkText(&text, thread);
  if (Failed(h)) return h;
  UpdateScenarioSkip();
  // Only a text with a voice of its own waits for the voice still playing; one without a voice
  // appears while it goes on. A skip stops the old voice instead of waiting for it.
  if (text->voiceId != 0 && IsVoicePlaying(0, false)) {
    if (!GetSkipFlag()) return hr::Ok;
    if (Failed(h = VoiceCommand(kSoundOpStop, 0, 0, false, 0))) return PassFailure(LW_HERE, h);
  }
  // Holds only if the player has switched on both the lowering of the music and the wait for it,
  // music is playing and nothing is being skipped. The wait ends once the state is no longer
  // kDuckVoicePlaying.
  if (g_SystemInf.IsBgmDuckingEnabled() && g_SystemInf.IsWaitForVolumeFade() && !TextSkipping() && IsBgmPlaying(0) &&
      VoicePlaybackFadeGetState() == kDuckVoicePlaying)
    return hr::Ok;
  if (TaskIsModalActive()) return hr::Ok;
  return ApsTextPut(task, work, thread, advanced);
}

// Enters the text in page, history and window in that dependency: positions are taken from the
// page before the text is added, the history gets them, and only then does the page grow. It ends
// either in the wait for the player or, on a page that several texts fill, with the next command.
LW_SCRIPT_HANDLER(ApsTextPut) {
  (void)work;
  CQelWork_Text* text = nullptr;
  HRESULT h = CastToQelWorkText(&text, thread);
  if (Failed(h)) return h;
  CTWork_Adventure* adv = nullptr;
  if (Failed(h = GetAdventureWork(task, &adv))) return h;
  // History, window choice and text state are all checked before anything on the page is changed.
  CTextRecord* history = GetTextHistory();
  if (!history) return APSTextRefuse(LW_HERE, kHrNoTextHistory, u"there is no text history to add the text to");
  if (adv->GetCurrentWindowIndex() == -1) return APSTextRefuse(LW_HERE, hr::Fail, u"no message window is chosen");
  CAdvTextInfoPack* pack = GetSceneTextInfoPack(thread->Record());
  if (!pack) return APSTextRefuse(LW_HERE, hr::Fail, u"the script thread's scene has no text state");
  CTaskInfo* window = adv->GetCurrentWindow();
  if (!window) {
    if (const Result r = adv->EnsureWindow(); Failed(r)) return PassFailure(LW_HERE, r);
    if (!(window = adv->GetCurrentWindow()))
      return APSTextRefuse(LW_HERE, hr::Fail, u"no message window could be made");
  }
  if (!adv->trayTask && Failed(h = adv->CreateSystemTray())) return h;
  // A row the script took away (opcode 67) stays away.
  if (adv->IsTrayAllowed() && Failed(h = adv->ShowSystemTray())) return PassFailure(LW_HERE, h);

  // A dispatch of this same text before (a load, a system screen) left its
  // lines as a draft of the page: drop them, so the text lands once.
  if (Failed(h = pack->text.RewindToCursor()) || Failed(h = pack->CacheLastLineInfo())) return PassFailure(LW_HERE, h);
  const bool pageHasText = TextPageHasText(pack);
  // The name is line 0 of the page stream but no line of the display.
  u16 pageLine = pack->lastLineIndex;
  if (pageHasText && TextPageShowsName(pack) && pageLine > 0) --pageLine;
  const u16 pageColumn = pack->lastLineWidth;
  // Where the new text begins in the last line. Line, column and byte must be read before
  // AppendLines and the second CacheLastLineInfo move the end of the page.
  const u32 startByte = pack->lastLineLength;

  const char16_t* file = ScriptName(thread);
  const u32 sub = thread->Record() ? thread->Record()->GetScriptSubPosition() : 0;
  bool name = (text->flags & textflag::Name) != 0;
  // A name that cannot be shown is dropped with a message and the text goes on without it. That
  // concerns modes without names and pages that already have text.
  if (name && !pack->CanShowName()) {
    LogWithLevel(LW_HERE, nullptr, 0, u"",
                 u"現在のテキストモードではネームの表示はできません。\nネームを強制解除します。\nfile=%s, line=%u", file,
                 sub);
    name = false;
  } else if (name && pageHasText) {
    LogWithLevel(LW_HERE, nullptr, 0, u"",
                 u"テキストクリア直後でなければネームを表示することはできません。\nネームを強制解除します。\nfile=%s, "
                 u"line=%u",
                 file, sub);
    name = false;
  }

  // A value set on the page beats the character found from the text. If both give -1, that is
  // stored as it is and the text also gets no voice key.
  i32 character = pack->defaultColourValue;
  if (character == -1) character = ApsTextFindCharacter(text);
  const u16 position[2] = {pageLine, pageColumn};
  if (Failed(h = pack->defaultColour.Add(position, static_cast<u32>(character)))) return PassFailure(LW_HERE, h);

  u32 key = 0;
  // The key joins the voice's number with the character found above, not with the one in the voice
  // id: 1200345 spoken as character 7 gives number 345 of character 7.
  if (character != -1 && text->voiceId != 0) key = MakeSoundId(text->voiceId % kVoiceBankSize, static_cast<u32>(character));
  if (key != 0) {
    // On a full list the voice is left out with a message, but the text is still shown.
    if (pack->VoiceCount() >= kTextInfoMaxVoices)
      LogWithLevel(LW_HERE, nullptr, 0, u"", u"これ以上音声を追加することはできません。");
    else if (Failed(h = pack->AddVoice(key)))
      return PassFailure(LW_HERE, h);
  } else if (text->voiceId == 0 && pack->VoiceCount() > 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"音声の指定が無いので MultiSpeak で設定した音声を破棄します。");
  }

  if (Failed(h = pack->SetSpeakerName(text->textNumber, file))) return PassFailure(LW_HERE, h);

  // Works on a copy, so the command's own ruby keeps its positions if this step runs again for the
  // same text.
  CTextRubyInfoBuffer ruby;
  if (Failed(h = ruby.CopyFrom(&text->ruby))) return PassFailure(LW_HERE, h);
  ruby.ShiftLines(pageLine, pageColumn);
  // The order matters: rubyB receives only the ruby of this text, and after that the entries of
  // rubyA join the copy that goes to history and window.
  if (Failed(h = pack->rubyB.AppendFrom(&ruby, 0, 0)) || Failed(h = ruby.AppendFrom(&pack->rubyA, 0, 0)))
    return PassFailure(LW_HERE, h);

  i32 messageFace = pack->faceId;
  i32 nameFace = -1;
  // A face of -1 means that none was set, so the window's own message font is used.
  if (messageFace == -1 && Failed(h = AdvWindowGetMessageFont(window, &messageFace))) return PassFailure(LW_HERE, h);
  if (Failed(h = AdvWindowGetNameFont(window, &nameFace))) return PassFailure(LW_HERE, h);

  u32 voices[kTextInfoMaxVoices] = {};
  for (u32 i = 0; i < pack->VoiceCount(); ++i) voices[i] = pack->GetVoice(i);
  const u32 lineCount = text->lines.LineCount();
  // The receivers take the lines from behind the first four bytes of the buffer; a text without
  // data passes null.
  const void* lines = text->lines.Data() ? text->lines.Data() + 4 : nullptr;
  // Line index and width still describe the page before this text, which is why the history comes
  // before AppendLines and the second CacheLastLineInfo.
  h = AddTextHistoryLine(lines, lineCount, pack->VoiceCount(), voices, static_cast<u32>(character), messageFace,
                         nameFace, name ? 1 : 0, &ruby, pack->lastLineIndex, pack->lastLineWidth);
  if (Failed(h)) return h;
  SetGlobalOtherFlag(text->voiceId / kVoiceBankSize);

  // Here a text also counts as read when the player skips unread ones, so neither the stop below
  // nor the tray's skip button holds it back.
  const bool read = IsTextRead(thread, text->textNumber) || g_SystemInf.IsSkipUnread();
  bool withVoice = true;
  if (GetScenarioSkipMode()) {
    if (IsSkipRequested() && g_SystemInf.IsSkipStopOnClick()) SetScenarioSkipMode(false);
    if (!read) {
      // Skipping stops at a text the player has not read.
      h = ShowMessageDialogInter(nullptr, nullptr, u"未読テキストをスキップすることはできません。", 0, 0);
      // A dialog that cannot be shown is only logged; the skip mode must still end, or unread text
      // would run past.
      if (Failed(h)) LogHResultError(LW_HERE, h);
      if (Failed(h = adv->ApplySkipTextMode(false))) return h;
      SetScenarioSkipMode(false);
    } else {
      // Text that is skipped or fast-forwarded is shown without its voice.
      withVoice = false;
    }
  } else if (TextFastForwardHeld() || IsScenarioSkipping()) {
    withVoice = false;
  }

  // The first text of a page decides whether the page has a name; later ones leave the flag alone.
  if (!pageHasText) pack->pageFlags = name ? (pack->pageFlags | textpage::Name) : (pack->pageFlags & ~textpage::Name);
  // The page counts lines in one byte. Several texts can fill it together, so the total may be too
  // much even if each text passed ApsTextReadParams.
  if (lineCount > 0 && Failed(pack->text.AppendLines(lineCount & 0xFF, lines))) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"テキストの行数が多すぎます。 lines=%u", pack->text.LineCount() + lineCount);
    return APSTextRefuse(LW_HERE, hr::InvalidArg, u"%u lines on a page of %u where a page holds %u", lineCount,
                         pack->text.LineCount(), kTextMaxLines);
  }
  // The window gets the whole page, together with the line and byte where the new part begins.
  h = AdvWindowSetMessage(window, text->textNumber, pageLine, startByte, TextPageShowsName(pack),
                          pack->text.LineCount(), pack->text.Data() ? pack->text.Data() + 4 : nullptr, &pack->fontA,
                          &ruby, &pack->linkA, &pack->indent, &pack->defaultColour, pack->GetDisplayMode());
  if (Failed(h)) return PassFailure(LW_HERE, h);
  // Moves the remembered end of the page behind this text, so the next one continues there.
  if (Failed(h = pack->CacheLastLineInfo())) return PassFailure(LW_HERE, h);
  // A face set the replay cannot read ends the text with the set named.
  if (const Result r = AdvWindowApplyFaceCommands(window, nullptr); Failed(r)) return PassFailure(LW_HERE, r);
  if (Failed(h = AdvWindowStartFaceMotions(window)) || Failed(h = AdvWindowSetCharEffect(window, pack->windowValue)) ||
      Failed(h = AdvWindowShow(window, true)))
    return PassFailure(LW_HERE, h);
  if (adv->IsTrayAllowed() && Failed(h = adv->ShowSystemTray())) return PassFailure(LW_HERE, h);

  adv->SetClickWait(false);
  // Phase 2 stands while the text comes out, 4 while the player is waited for in
  // ApsTextFinishWaiting, and 0 once the text is left.
  if (Failed(h = adv->SetTextPhase(2)) || Failed(h = UpdateIcon(adv))) return h;
  if (adv->trayTask && Failed(h = SystemTraySetSkipEnabled(adv->trayTask, read))) return PassFailure(LW_HERE, h);
  if (withVoice && text->voiceId != 0) {
    if (Failed(h = ApsTextPlayVoices(pack))) return h;
    VoicePlaybackFadeSetVoiceState(text->voiceId, kDuckVoicePlaying);
  } else {
    // Undoes the entry that ApsTextShow may have made for a voice which is not going to play.
    VoicePlaybackFadeRemoveVoice(0);
  }

  if (pack->IsAutoPageFeed()) {
    // The second step is the one that AdvanceStep in ApsTextWaitClick moves on to.
    thread->SetStep(ApsTextWaitClick, ApsTextToFinish);
    *advanced = TextSkipping();
    return hr::Ok;
  }
  // A page that fills over several texts: this one is left at once.
  if (Failed(h = GetReadTextFlags().Set(file, pack->textNumber)))
    return NotMarkedRead(LW_HERE, h, file, pack->textNumber);
  // Makes the text a fixed part of page and history. Without this, the rewind at the start of the
  // next text would drop it again.
  if (Failed(h = pack->Commit()) || Failed(h = history->Commit())) return PassFailure(LW_HERE, h);
  if (Failed(h = ScenarioNextCommand(thread, nullptr, text->cellCount))) return PassFailure(LW_HERE, h);
  *advanced = true;
  return hr::Ok;
}

// Runs on each dispatch until the text is complete, and leaves by AdvanceStep. Inputs here can end
// the window's motion, the skip mode or the auto mode.
LW_SCRIPT_HANDLER(ApsTextWaitClick) {
  (void)work;
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (Failed(h)) return h;
  UpdateScenarioSkip();
  const bool input = IsSkipRequested();
  if (adv->IsWindowMotionRunning()) {
    // The window is still moving: without an input or a skip it is left to finish, otherwise the
    // motion is ended at once and the step goes on.
    if (!IsScenarioSkipping() && !input) return hr::Ok;
    adv->FinishWindowMotion();
  }
  bool tray = false;
  // An input over the tray belongs to its buttons and must neither end a mode nor hurry the text.
  if (Failed(h = HitTestSystemTray(adv, &tray))) return PassFailure(LW_HERE, h);
  if (GetScenarioSkipMode()) {
    if (input && !tray && g_SystemInf.IsSkipStopOnClick()) SetScenarioSkipMode(false);
  } else if (GetScenarioAutoMode() && input && !tray && g_SystemInf.IsAutoStopOnClick()) {
    SetScenarioAutoMode(false);
  }
  bool byInput = false;
  const bool inEffect = IsSkipInEffect(&byInput);
  CTaskInfo* window = adv->GetCurrentWindow();
  // Four cases hurry the text: a skip in effect or an input, both away from the tray, a text speed
  // of 0, and skip mode. The test below then decides whether some of it is still to come.
  if (window && ((inEffect && !tray) || g_SystemInf.GetTextSpeed() == 0 || (input && !tray) || GetScenarioSkipMode())) {
    if (Failed(h = AdvWindowClearText(window))) return PassFailure(LW_HERE, h);
  }
  if (ApsTextIsRevealing(adv)) {
    adv->SetClickWait(false);
    if (Failed(h = adv->SetTextPhase(2))) return h;
    return UpdateIcon(adv);
  }
  if (TaskIsModalActive()) return hr::Ok;
  if (GetScenarioAutoMode() && Failed(h = adv->RefreshTrayButtons())) return h;
  // Goes to ApsTextToFinish, which was set together with this step.
  if (Failed(h = thread->AdvanceStep())) return PassFailure(LW_HERE, h);
  *advanced = TextSkipping();
  return hr::Ok;
}

// Only passes on to ApsTextFinish. It is also the step named for resuming after a system command,
// so the wait is entered afresh from here.
LW_SCRIPT_HANDLER(ApsTextToFinish) {
  (void)task, (void)work, (void)advanced;
  thread->SetStep(ApsTextFinish, nullptr);
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsTextFinish) {
  (void)work;
  CQelWork_Text* text = nullptr;
  const HRESULT h = CastToQelWorkText(&text, thread);
  if (Failed(h)) return h;
  return ApsTextFinishWaiting(task, thread, advanced, text->cellCount, text->textNumber, ApsTextToFinish);
}

// The wait proper, called once per dispatch. Command size, text number and resume step come as
// arguments, so it depends on no particular wait object.
HRESULT ApsTextFinishWaiting(CTaskInfo* task, CScenarioThread* thread, bool* advanced, u32 cellCount, u32 textNumber,
                             ScenarioStep resume) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (Failed(h)) return h;
  CTextRecord* history = GetTextHistory();
  if (!history) return APSTextRefuse(LW_HERE, kHrNoTextHistory, u"there is no text history to keep the text in");
  // Cleared on each call, so only an input of this dispatch can pass the text.
  SetSkipFlag(false);
  const bool fast = GetScenarioSkipMode() || TextFastForwardHeld();
  const bool read = IsTextRead(thread, textNumber);
  adv->SetClickWait(true);
  if (Failed(h = adv->SetTextPhase(4)) || Failed(h = UpdateIcon(adv))) return h;
  // All buttons are offered while the player may act, only the fast ones during skip mode or
  // fast-forward. An unread text loses its skip button in both cases.
  if (Failed(h = adv->SetTrayButtons(TrayMaskFor(read, fast ? kMaskFast : kMaskAll)))) return h;
  HRESULT status = hr::Ok;
  // A system command took over: the text is neither marked as read nor committed, as it has not
  // been left yet.
  if (HandleSystemCommand(adv, thread, &status, advanced, false, resume, 0)) {
    if (Failed(status)) LogHResultError(LW_HERE, status);
    adv->ApplySkipTextMode(false);
    return status;
  }
  bool byInput = false;
  // Any one of skip, auto mode, skip mode or fast-forward lets the text pass, and so does advance
  // mode 1 below.
  bool pass = IsSkipInEffect(&byInput) || GetScenarioAutoMode() || fast;
  if (adv->GetTextAdvanceMode() == 1) pass = true;
  if (!pass) return adv->ApplySkipTextMode(false);
  // An open modal window holds the text even if it could pass. Everything from here on happens
  // just once, when the text is left.
  if (TaskIsModalActive()) return hr::Ok;

  adv->SetClickWait(false);
  if (Failed(h = adv->SetTextPhase(0)) || Failed(h = UpdateIcon(adv))) return h;
  if (Failed(h = adv->SetTrayButtons(TrayMaskFor(read, kMaskFast)))) return h;
  CAdvTextInfoPack* pack = GetSceneTextInfoPack(thread->Record());
  if (!pack) return APSTextRefuse(LW_HERE, hr::Fail, u"the script thread's scene has no text state");
  // Colour and face hold for one page only; -1 lets the next text find its own again.
  pack->defaultColourValue = -1;
  pack->faceId = -1;
  // With stop mode 0 the voice fades out as the text is left; in other modes it may go on into the
  // next text.
  if (IsVoicePlaying(0, false) && g_SystemInf.GetVoiceStopMode() == 0 &&
      Failed(h = VoiceCommand(kSoundOpStop, 0, 0, false, kTextVoiceFadeMs)))
    return PassFailure(LW_HERE, h);
  if (Failed(h = GetReadTextFlags().Set(ScriptName(thread), pack->textNumber)))
    return NotMarkedRead(LW_HERE, h, ScriptName(thread), pack->textNumber);
  // The history is committed before the page is reset and the script moves on, so the text left
  // here stays in it.
  if (Failed(h = history->Commit())) return PassFailure(LW_HERE, h);
  pack->changeFlags &= ~1u;
  ResetTextInfoPack(adv->GetCurrentWindowIndex());
  if (CTaskInfo* window = adv->GetCurrentWindow(); window && Failed(h = AdvWindowRequestClear(window)))
    return PassFailure(LW_HERE, h);
  // Taken before the script moves on, so advanced tells how this text was left.
  const bool wasFast = GetScenarioSkipMode() || TextFastForwardHeld();
  if (Failed(h = ScenarioNextCommand(thread, nullptr, cellCount))) return PassFailure(LW_HERE, h);
  *advanced = wasFast;
  return hr::Ok;
}

// Both opcodes run the same handler. Only the row of kAdvOpTextShow60 is compared with the table's
// length, so kAdvOpTextShow must not be the higher one.
bool InstallTextCommands(ScenarioStep* table, u32 rows) {
  if (table == nullptr || rows <= kAdvOpTextShow60) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  table[kAdvOpTextShow] = ApsTextShow;
  table[kAdvOpTextShow60] = ApsTextShow;
  return true;
}
