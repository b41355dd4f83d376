#pragma once
// The hook for the movie plug-in that draws movies as textures. This system
// has no such plug-in: loading it leaves no entry point behind, no movie
// object can be created, and the movie tasks take their own failure path
// while play goes on.
#include "platform/base/Types.h"

// E_PENDING-like "not ready" answer when no movie entry point is loaded.
constexpr HRESULT kHrMovieNotLoaded = static_cast<HRESULT>(0x8000000Au);

// Looks for the plug-in in `folder`. Answers S_OK without an entry point
// (traced as information), so start-up goes on; E_INVALIDARG without a folder.
HRESULT LoadMovieLibrary(const char16_t* folder);
bool IsMovieLibraryLoaded();
// kHrMovieNotLoaded (traced) while no entry point is loaded.
HRESULT CreateDsMovieObject(void** movie);
// Draws the movie's current frame; E_INVALIDARG (traced) without a movie.
HRESULT DrawDsMovieFrame(void* movie, int x, int y);
