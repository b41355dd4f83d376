#pragma once
// The hook for the movie plug-in that draws movies as textures. There is no
// plug-in file: start-up installs the built-in movie object that decodes
// through the platform's movie decoder, or, in a build without one, the
// stand-in whose movie objects are created but refuse to open, so the movie
// tasks show their skip notice and play goes on. Tests install a scripted
// plug-in in its place.
#include "Common/Utilitys/DsMovie.h"
#include "platform/base/Types.h"

// "Not ready" answer while no plug-in is loaded.
constexpr HRESULT kHrMovieNotLoaded = static_cast<HRESULT>(0x8000000Au);
constexpr u32 kDsMovieVersion = 0x01000000;

// Installs the built-in plug-in for the movies of `folder` unless one is
// installed already; E_INVALIDARG without a folder.
HRESULT LoadMovieLibrary(const char16_t* folder);
// Installs another plug-in (null unloads).
void SetDsMovieFactory(DsMovieFactory factory);
bool IsMovieLibraryLoaded();
// kHrMovieNotLoaded (traced) while no plug-in is loaded.
HRESULT CreateDsMovieObject(IDsMovie** movie);
// Draws the movie's current frame at (x, y) with the alpha-mask blend;
// E_INVALIDARG (traced) without a movie or device, E_FAIL without a frame.
HRESULT DrawDsMovieFrame(plat::gfx::Device* device, IDsMovie* movie, int x, int y);
