#pragma once
// The one way the player is told of a data file the game goes on without:
// once in a run, in a box under the game's title that says what could not
// be had, the file as the player knows it and what ails it (or that memory
// ran short while it was read, the file being whole), and how the game goes
// on. The failure carries its file from the read that failed (Result), so
// the box names that file and no other.
//
//   const Result r = LoadBackgroundSet(...);
//   if (Failed(r)) TellFaultOnce(kBackgroundNotice, r);   // and play on without it
#include <string_view>

#include "Lib/app/Result.h"
#include "platform/base/Types.h"

struct FaultNotice {
  const char16_t* headline;  // what could not be had
  const char16_t* goingOn;   // how the game goes on without it (null: nothing said)
  u32 icon;                  // the box's icon (mb::Icon...)
};

// Tells `failure` once in a run: a box for what `once` names (the failure's
// file when empty), so a second failure of the same file, or of another
// entry of the same archive where `once` names the archive, tells nothing.
// A failure with no file behind it tells nothing either: nothing the player
// could mend is known. True when the box was shown.
bool TellFaultOnce(const FaultNotice& notice, const Result& failure, std::u16string_view once = {});

// The same box for a failure of the file whose cause lies outside it (a
// library its reader needs that could not be loaded, a system that cannot
// play such files): `cause` stands where what ails the file would. Once in
// a run for what `once` names (`file` when empty); true when shown.
bool TellCauseOnce(const FaultNotice& notice, std::u16string_view file, std::u16string_view cause,
                   std::u16string_view once = {});

// The text such a box shows for `failure`: the headline, the file and what
// ails it, how the game goes on. Empty for a failure with no file.
std::u16string FaultNoticeText(const FaultNotice& notice, const Result& failure);
