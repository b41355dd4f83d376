#pragma once
// The file and folder choosers of the utility module, on the dialog layer.
#include "platform/base/Types.h"

// Units of the path buffers the choosers take, with the terminator.
constexpr u32 kChooseDialogPathChars = 520;

// Asks for an existing file to open, starting at `path`; `filter` is a
// classic filter list (pairs of zero-ended texts, a second zero at the end).
// On OK the chosen path replaces `path` (kChooseDialogPathChars units) and
// the answer is true; Cancel leaves it and answers false.
bool ChooseFileDialog(char16_t* path, void* owner, const char16_t* title, const char16_t* filter);
// Asks for a folder, starting at the nearest existing folder at or above
// `path`. A choice replaces `path` and ends it with a separator. Answers
// whether `path` is not empty afterwards.
bool ChooseFolderDialog(char16_t* path, void* owner, const char16_t* title);
