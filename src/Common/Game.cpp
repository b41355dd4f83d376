/*
 * Holds the game pointer, which it never deletes, and the pending-start globals.
 */
#include "Common/Game.h"

namespace {
CGame* g_game = nullptr;
}  // namespace

CGame* GetGameObject() { return g_game; }
void SetGameObject(CGame* game) { g_game = game; }

u32 PendingLoadIndex = 0;
bool PlayTimeCounting = false;
PendingStart g_PendingStart;
