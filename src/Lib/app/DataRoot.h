#pragma once
// Where the game's data lives and how it is looked up. Start-up sets both
// once, before the first data file is opened; they never change afterwards
// and are only read from then on (also by the background worker).
#include "platform/base/Types.h"

// The data root: a folder path that ends with a separator; archive and loose
// paths are this text followed by the archive name. Empty until set.
void SetDataRoot(const char16_t* root);
const char16_t* GetDataRoot();

// Resource access mode: where data files are looked for.
constexpr int kResourceArchivesOnly = 0;
constexpr int kResourceLooseOnly = 1;
constexpr int kResourceLooseFirst = 2;  // the loose file when it exists, else the archive entry
void SetResourceAccessMode(int mode);
int GetResourceAccessMode();  // kResourceLooseFirst until set
