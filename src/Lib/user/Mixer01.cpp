/*
 * Reads the mixer's speaker lines and their sources into one shared ring and lets each CMixerHandy
 * drive the mute and volume of one line. The first Init opens the device and has CollectLines fill
 * g_lines; a handy then unlinks the line it wants and keeps pointers to that line's controls. The
 * volume and mute calls go through those pointers to the shared g_mixer, and CheckMixerResult
 * traces what fails. Term links the line back, and the Term that brings g_references to zero
 * deletes the lines and closes the device.
 */
#include "Lib/user/Mixer01.h"

#include <new>
#include <vector>

#include "Lib/app/Trace.h"

using plat::audio::CurrentMixerDevice;
using plat::audio::MixerControlInfo;
using plat::audio::MixerHandle;
using plat::audio::MixerLineInfo;
namespace mmr = plat::audio::mmr;
namespace mixerctl = plat::audio::mixerctl;
namespace mixerline = plat::audio::mixerline;

namespace {

// The state every handy shares.
MixerHandle g_mixer = 0;
// One count per initialized handy; the device is opened when it leaves zero and closed when it
// returns there.
u32 g_references = 0;
// Owns the lines that no handy has taken. The object itself is the ring's end mark and not a
// CMixerLine, so walks stop on reaching its address.
CChain g_lines;

// Cuts the name at kMixerNameChars - 1 characters, 63, which leaves room for the terminating zero.
void CopyName(char16_t* to, const char16_t* from) {
  u32 i = 0;
  for (; i < kMixerNameChars - 1 && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
}

// Reads a line's mute and volume controls; -1 when the call or an
// allocation failed (what was made is kept).
int ReadControls(CMixerLine* line, u32 count) {
  if (count == 0) return 0;
  std::vector<MixerControlInfo> infos(count);
  if (CheckMixerResult(CurrentMixerDevice().GetLineControls(g_mixer, line->lineId, count, infos.data()),
                       u"CheckControls") != mmr::Ok) {
    return -1;
  }
  for (const MixerControlInfo& info : infos) {
    if (info.controlType != mixerctl::kMute && info.controlType != mixerctl::kVolume) continue;
    auto* c = new (std::nothrow) CMixerControl2;
    if (!c) return -1;
    c->controlId = info.controlId;
    c->controlType = info.controlType;
    c->items = info.multipleItems;
    CopyName(c->name, info.name);
    // This is the number of values later exchanged with the device: one for a mute, one per
    // channel of the line for a volume.
    c->channels = info.controlType == mixerctl::kMute ? 1 : line->channels;
    c->minimum = info.minimum;
    c->maximum = info.maximum;
    line->AppendControl(c);
  }
  return 0;
}

// The result of ReadControls is dropped, so a line may come back with some or none of its
// controls; callers test line->controls before linking it. Null means the line itself could not be
// allocated.
CMixerLine* MakeLine(const MixerLineInfo& info) {
  auto* line = new (std::nothrow) CMixerLine;
  if (!line) return nullptr;
  line->lineId = info.lineId;
  line->componentType = info.componentType;
  line->channels = info.channels;
  CopyName(line->name, info.name);
  ReadControls(line, info.controls);
  return line;
}

// Running out of memory ends the collection but keeps the lines linked so far; a line that cannot
// be queried is only skipped.
void CollectLines(u32 destinations) {
  for (u32 d = 0; d < destinations; ++d) {
    MixerLineInfo dst;
    if (CheckMixerResult(CurrentMixerDevice().GetDestinationLine(g_mixer, d, &dst), u"CMixerHandy::GetDstLine()") !=
        mmr::Ok) {
      continue;
    }
    if (dst.componentType != mixerline::kDstSpeakers) continue;
    CMixerLine* line = MakeLine(dst);
    if (!line) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return;
    }
    // A speaker line without mute or volume controls is dropped, and the continue passes over its
    // sources as well.
    if (!line->controls) {
      delete line;
      continue;
    }
    g_lines.Link(line, true);
    for (u32 s = 0; s < dst.connections; ++s) {
      MixerLineInfo src;
      if (CheckMixerResult(CurrentMixerDevice().GetSourceLine(g_mixer, d, s, &src),
                           u"mixerGetLineInfo( - source - )") != mmr::Ok) {
        continue;
      }
      if (src.componentType != mixerline::kSrcSynthesizer && src.componentType != mixerline::kSrcCompactDisc &&
          src.componentType != mixerline::kSrcWaveOut) {
        continue;
      }
      CMixerLine* source = MakeLine(src);
      if (!source) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return;
      }
      if (source->controls) {
        g_lines.Link(source, true);
      } else {
        delete source;
      }
    }
  }
}

// Ends only because a deleted line leaves the ring. Lines still held by a handy are not reached,
// so Term links its line back first.
void DeleteAllLines() {
  while (g_lines.IsLinked()) delete static_cast<CMixerLine*>(g_lines.Next());
}

}  // namespace

CMixerLine::~CMixerLine() {
  // Each control leaves the ring as it is deleted; the first one goes last.
  while (controls) {
    // With controls A, B, C this deletes B, then C, and then finds A linked to itself and deletes
    // it last.
    CChain* next = controls->Next();
    if (next == controls) {
      delete controls;
      controls = nullptr;
    } else {
      delete static_cast<CMixerControl2*>(next);
    }
  }
}

// The control ring has no separate end mark: the first control is a ring of one, and later ones
// are linked to it. The line takes ownership.
void CMixerLine::AppendControl(CMixerControl2* control) {
  if (!controls) {
    controls = control;
  } else {
    controls->Link(control, true);
  }
}

u32 CheckMixerResult(u32 result, const char16_t* label) {
  if (result == mmr::Ok) return result;
  const char16_t* text = nullptr;
  switch (result) {
    case 2: text = u"hmxobj パラメータで指定したデバイス識別子は無効です。"; break;
    case 4: text = u"指定されたリソースは、割り当て可能な最大数のクライアントに既に割り当てられています。"; break;
    case 5: text = u"hmxobj パラメータで指定したハンドルは無効です。"; break;
    case 6: text = u"hmxobj パラメータで指定したオブジェクトは利用可能なミキサーデバイスがありません。"; break;
    case 7: text = u"リソースを割り当てることが出来ません。"; break;
    case 10: text = u"１つ以上のフラグが無効です。"; break;
    case 11: text = u"１つ以上のパラメータが無効です。"; break;
    case 1024: text = u"オーディオライン参照は無効です。"; break;
    case 1025: text = u"コントロール参照は無効です。"; break;
    default: break;
  }
  // A code without a text is traced in hex: result 3 with the label GetVolume gives "GetVolume(
  // 0x00000003 )".
  if (text) {
    if (label) {
      TraceLog(LW_HERE, kTraceError, u"%s( %s )\n", label, text);
    } else {
      TraceLog(LW_HERE, kTraceError, u"MMRESULT( %s )\n", text);
    }
  } else if (label) {
    TraceLog(LW_HERE, kTraceError, u"%s( 0x%08x )\n", label, result);
  } else {
    TraceLog(LW_HERE, kTraceError, u"MMRESULT = 0x%08x\n", result);
  }
  return result;
}

// Lines taken by handies are not counted, since Init unlinks them.
u32 MixerListedLineCount() { return g_lines.Count(); }
u32 MixerReferenceCount() { return g_references; }

bool CMixerHandy::Init(u32 componentType, u32 mixerId) {
  if (mixerId >= CurrentMixerDevice().CountDevices()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // A handy that is already initialized keeps its line, whatever type is asked for now.
  if (initialized_) return true;
  // Later handies share the mixer opened first; their mixerId is only checked against the device
  // count.
  if (g_references == 0) {
    plat::audio::MixerCaps caps;
    if (CheckMixerResult(CurrentMixerDevice().GetCaps(mixerId, &caps), u"mixerGetDevCaps") != mmr::Ok) return false;
    MixerHandle h = 0;
    if (CheckMixerResult(CurrentMixerDevice().Open(mixerId, &h), u"mixerOpen") != mmr::Ok) return false;
    g_mixer = h;
    CollectLines(caps.destinations);
    if (!g_lines.IsLinked()) {
      CurrentMixerDevice().Close(g_mixer);
      g_mixer = 0;
      TraceLog(LW_HERE, kTraceInfo, u"CMixerHandy::Init( ラインがありません )\n");
      return false;
    }
  }
  // Counted before the search, so that the Term below can undo it and close the mixer if this was
  // its only user.
  ++g_references;
  initialized_ = 1;
  if (componentType == 0) return true;
  CMixerLine* found = nullptr;
  for (CChain* c = g_lines.Next(); c != &g_lines; c = c->Next()) {
    auto* line = static_cast<CMixerLine*>(c);
    if (line->componentType == componentType) {
      found = line;
      break;
    }
  }
  if (!found) {
    Term();
    TraceLog(LW_HERE, kTraceInfo, u"CMixerHandy::Init( 目的のタイプがありません )\n");
    return false;
  }
  // Taken out of the ring so that the next handy of this type finds another line. With two
  // wave-out lines, a third handy asking for one fails.
  found->Unlink();
  line_ = found;
  line_->ForEachControl([this](CMixerControl2* c) {
    if (c->controlType == mixerctl::kMute && !mute_) mute_ = c;
    if (c->controlType == mixerctl::kVolume && !volume_) volume_ = c;
  });
  if (volume_) {
    // At least one slot, because GetVolume reads values_[0].
    values_.reset(new (std::nothrow) u32[volume_->channels ? volume_->channels : 1]());
    if (!values_) {
      // Init still succeeds without the buffer: the volume calls refuse, while mute keeps working.
      volume_ = nullptr;
      TraceLog(LW_HERE, kTraceInfo, u"CMixerHandy::Init( ヴォリューム用にメモリを確保できませんでした )\n");
    }
  }
  return true;
}

void CMixerHandy::Term() {
  if (!initialized_) return;
  initialized_ = 0;
  // Must come before DeleteAllLines, which frees only what is in the ring. mute_ and volume_ point
  // into this line and are cleared before it can be deleted.
  if (line_) g_lines.Link(line_, true);
  line_ = nullptr;
  values_.reset();
  mute_ = nullptr;
  volume_ = nullptr;
  if (g_references > 0) --g_references;
  if (g_references == 0) {
    DeleteAllLines();
    CurrentMixerDevice().Close(g_mixer);
    g_mixer = 0;
  }
}

// Fetches the values of all channels but answers with the first one alone.
bool CMixerHandy::GetVolume(u32* value) {
  if (!values_ || !volume_ || !value) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const u32 r = CheckMixerResult(
      CurrentMixerDevice().GetControlDetails(g_mixer, volume_->controlId, volume_->channels, volume_->items,
                                             values_.get()),
      u"GetVolume");
  if (r != mmr::Ok) return false;
  *value = values_[0];
  return true;
}

bool CMixerHandy::SetVolume(u32 value) {
  if (!values_ || !volume_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Every channel gets the same value, so differing channel levels are evened out.
  for (u32 i = 0; i < volume_->channels; ++i) values_[i] = value;
  return CheckMixerResult(CurrentMixerDevice().SetControlDetails(g_mixer, volume_->controlId, volume_->channels,
                                                                 volume_->items, values_.get()),
                          u"SetVolume") == mmr::Ok;
}

bool CMixerHandy::SetMute(bool on) {
  if (!mute_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The control's maximum stands for muted and its minimum for audible; GetMute takes anything but
  // the maximum as not muted.
  muteValue_ = static_cast<u32>(on ? mute_->maximum : mute_->minimum);
  return CheckMixerResult(CurrentMixerDevice().SetControlDetails(g_mixer, mute_->controlId, 1, mute_->items,
                                                                 &muteValue_),
                          u"SetMute") == mmr::Ok;
}

bool CMixerHandy::GetMute(bool* on) {
  if (!mute_ || !on) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (CheckMixerResult(CurrentMixerDevice().GetControlDetails(g_mixer, mute_->controlId, 1, mute_->items,
                                                              &muteValue_),
                       u"GetMute") != mmr::Ok) {
    return false;
  }
  *on = muteValue_ == static_cast<u32>(mute_->maximum);
  return true;
}

void CMixerHandy::Print() {
  // Lines held by handies are not listed, so "nothing" can also mean that all of them are taken.
  if (!g_lines.IsLinked()) {
    TraceLog(LW_HERE, kTraceInfo, u"CMixerHandy::Print( nothing )\n");
    return;
  }
  TraceLog(LW_HERE, kTraceInfo, u"CMixerHandy::Print( list )\n");
  for (CChain* c = g_lines.Next(); c != &g_lines; c = c->Next()) {
    auto* line = static_cast<CMixerLine*>(c);
    TraceLog(LW_HERE, kTraceInfo, u"\t%s\n", line->name);
    line->ForEachControl([](CMixerControl2* ctl) { TraceLog(LW_HERE, kTraceInfo, u"\t\t%s\n", ctl->name); });
    TraceLog(LW_HERE, kTraceInfo, u"\n");
  }
}
