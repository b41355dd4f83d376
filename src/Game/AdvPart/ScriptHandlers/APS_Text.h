#pragma once
// The text command: one text of the scenario (a speaker's name, lines, a
// voice, ruby) put on the current message window's page, revealed, waited
// for and marked as read. It runs as a chain of steps on its thread: wait for
// the previous voice and the music's lowering, hand the text over, wait for
// the reveal, wait for the click (or let auto and skip mode pass), end.
#include <string>

#include "Common/BackLogControl/TextHistory.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextRubyInfoBuffer.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"
#include "Lib/user/QbtsStream.h"

class CCdReader31;
namespace AdvPart {
class CTWork_Adventure;
}

// Bits of the text's flags.
namespace textflag {
constexpr u16 Name = 0x1;            // the first line is the speaker's name
constexpr u16 CharacterByName = 0x10;  // look the character up by that name
constexpr u16 CharacterByVoice = 0x20;  // or take it from the voice's bank
}  // namespace textflag

// A ruby record of the compiled text may name at most this many bytes.
constexpr u32 kTextRubyMaxLength = 1024;
// A field of a ruby record out of its range.
constexpr HRESULT kHrTextRubyOutOfRange = static_cast<HRESULT>(0x8007049Cu);
// The page model counts lines in one byte.
constexpr u32 kTextMaxLines = 255;
// Voices fade over this when a text leaves them or a new one starts.
constexpr u32 kTextVoiceFadeMs = 400;

// Wait object of the text command: what it read from the script.
class CQelWork_Text : public IScriptCommandWork {
 public:
  u32 cellCount = 0;
  u16 flags = 0;
  u32 voiceId = 0;  // 0: none; else bank x 100000 + entry
  u32 textNumber = 0;
  CQbtsStream lines{kTextInfoLineLength};
  CTextRubyInfoBuffer ruby;  // positions relative to the text
};

// One ruby record of the compiled text as read.
struct TextRubyRecord {
  u16 line = 0, column = 0, baseCount = 0, placement = 0;
  std::string text;  // code page 932
};

LW_SCRIPT_HANDLER(ApsTextShow);  // 1 and 60
// The steps, in order.
LW_SCRIPT_HANDLER(ApsTextContinue);
LW_SCRIPT_HANDLER(ApsTextPut);
LW_SCRIPT_HANDLER(ApsTextWaitClick);
LW_SCRIPT_HANDLER(ApsTextToFinish);
LW_SCRIPT_HANDLER(ApsTextFinish);

// The click wait and end of a text (of `textNumber`, whose command has
// `cellCount` cells); a system screen resumes with `resume`.
HRESULT ApsTextFinishWaiting(CTaskInfo* task, CScenarioThread* thread, bool* advanced, u32 cellCount, u32 textNumber,
                             ScenarioStep resume);
// Fills the work from the current command; E_INVALIDARG for a missing
// argument or a text of more lines than a page holds, else the reader's
// failure.
HRESULT ApsTextReadParams(CParamAccess3* access, CQelWork_Text* work);
// Reads the ruby cell under the reader: E_FAIL for a cell without a pool
// record, 0x8007049C for a field out of range (line, column or base count
// 0, a length outside 1..1024), the reader's failure for a cut pool.
HRESULT ApsTextReadRuby(TextRubyRecord* out, CCdReader31* reader, u32* consumed);
// Placements 0, 1 and 2 stay; anything else is 3.
u16 RubyTypeFromCode(u16 code);
// The character of the text: its first line looked up by name or alias,
// else the voice's bank, else -1.
i32 ApsTextFindCharacter(const CQelWork_Text* work);
// Plays the page's voice keys (those of characters whose voice is on).
HRESULT ApsTextPlayVoices(const CAdvTextInfoPack* pack);
// Whether the current window still reveals a page that holds a message.
bool ApsTextIsRevealing(AdvPart::CTWork_Adventure* adv);
HRESULT CastToQelWorkText(CQelWork_Text** out, CScenarioThread* thread);

// Whether the page already holds text.
inline bool TextPageHasText(const CAdvTextInfoPack* pack) { return pack->text.LineCount() != 0; }
// The has-message flag (set with the read key, cleared when the text is left).
inline bool TextPageHasMessage(const CAdvTextInfoPack* pack) { return (pack->changeFlags & 1) != 0; }
// Whether the page begins with a name line.
inline bool TextPageShowsName(const CAdvTextInfoPack* pack) { return pack->PageBeginsWithName(); }
// Fast-forward held in this frame.
bool TextFastForwardHeld();
// Skipping: the key-skip flag, skip mode or fast-forward.
bool TextSkipping();

bool InstallTextCommands(ScenarioStep* table, u32 rows);
