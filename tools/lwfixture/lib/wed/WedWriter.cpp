/*
 * Turns key frames into definition statements and builds the fixed-size object record. The text
 * and binary forms both come from SubAnimStatements, so they describe the same key frames.
 */
#include "lwfixture/lib/wed/WedWriter.h"

#include <string>

namespace lwfix {

std::vector<DefStatementSource> SubAnimStatements(const std::vector<SubAnimKeyFrameSource>& frames) {
  std::vector<DefStatementSource> out;
  for (const SubAnimKeyFrameSource& f : frames) {
    DefStatementSource head;
    head.kind = f.block ? kDefBlockStart : kDefStatement;
    // Decimal digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
    const std::string time = std::to_string(f.time);
    head.tokens = {Id(u"KeyFrame"), Num(std::u16string(time.begin(), time.end()))};
    out.push_back(head);
    // Without a block the head statement stands alone, and any keys in the frame are dropped.
    if (!f.block) continue;
    for (const SubAnimKeySource& k : f.keys) {
      DefStatementSource s;
      s.tokens.push_back(Id(k.statement));
      for (i32 n : k.numbers) {
        const std::string text = std::to_string(n);
        s.tokens.push_back(Num(std::u16string(text.begin(), text.end())));
      }
      s.tokens.push_back(Id(k.interpolation));
      out.push_back(s);
    }
    DefStatementSource end;
    end.kind = kDefBlockEnd;
    out.push_back(end);
  }
  return out;
}

std::string BuildSubAnimText(const std::vector<SubAnimKeyFrameSource>& frames) {
  return BuildDefText(SubAnimStatements(frames));
}

FixtureImage BuildSubAnimBinary(const std::vector<SubAnimKeyFrameSource>& frames) {
  return BuildDefBinary(SubAnimStatements(frames));
}

FixtureImage WedObjectRecordImage(const std::array<u32, 18>& words) {
  FixtureImage image;
  image.AppendTag({'A', 'd', 'W', 'O'});
  for (u32 i = 0; i < 17; ++i) image.AppendU32(words[i]);
  // Only the low byte of the last word is kept: 0x1234 is stored as 0x34. It follows 4 tag bytes
  // and 17 * 4 word bytes, hence offset 72.
  const u8 last = static_cast<u8>(words[17]);
  image.Append(&last, 1);
  image.CloseBlock("record", 0);
  return image;
}

}  // namespace lwfix
