#pragma once
// Save thumbnails: every local save carries a 160x90 picture of the screen.
// CaptureSaveScreen has the next frame copied into a 1280x720 capture
// surface together with the frame's mosaic areas (what must not be shown);
// MakeSaveThumbnails shrinks the capture to the current save thumbnail by an
// integer box filter, covers the mosaic circles with 5x5 blocks and, while a
// movie plays, the whole picture.
#include <vector>

#include "platform/base/Types.h"

class CSurface;
class COxMosaicArea;

// Makes the surface 160x90 in the display format, filled with black.
HRESULT CreateThumbnailSurface(CSurface* surface);
// The current save thumbnail (the default picture of automatic, quick and
// window saves); made 160x90 and black at first use.
CSurface* GetCurrentSaveThumbnail();
// The capture surface and its mosaic areas (null before the first capture).
CSurface* GetSaveCaptureSurface();
// What the capture pass answered for the last capture: S_FALSE until it ran,
// S_OK once the screen was copied, the failure when it could not be.
HRESULT GetSaveCaptureResult();
COxMosaicArea* GetSaveCaptureMosaic();
HRESULT CaptureSaveScreen();
// Always 0; the target (default: the current save thumbnail) holds at least a
// cleared 160x90 picture.
HRESULT MakeSaveThumbnails(CSurface* target, bool wholePicture);
// Whether the current game state records a playing movie (through the game object).
bool IsGameMovieFlagSet();
HRESULT CreateTumbDownscale(CSurface* target, u32 width, u32 height, CSurface* source, COxMosaicArea* mosaic,
                            u32 block, bool wholePicture);
// The three kernels of the thumbnail.
HRESULT ThumbnailBoxFilter(CSurface* target, CSurface* source, u32 n);
HRESULT ThumbnailMosaic(CSurface* surface, u32 blockWidth, u32 blockHeight);
// Shutdown: releases the capture and the current thumbnail.
void ReleaseSaveThumbnails();

// A thumbnail is made well before the save that writes it (the choice's when
// the choice opens, the field map's when the map does), and coding its PNG
// takes a frame's worth of processor time: PrepareThumbnailPng has the
// worker code a copy of its pixels at once. A save whose thumbnail holds the
// same pixels then takes that PNG (TakePreparedThumbnailPng: true and the
// bytes) instead of coding it on the main thread; when the worker has not
// finished it, or cannot run, or the pixels changed since, the answer is
// false and the save codes the PNG itself, the same bytes. The last few
// prepared PNGs are kept.
void PrepareThumbnailPng(CSurface* thumbnail);
struct SurfacePixels;
bool TakePreparedThumbnailPng(const SurfacePixels& pixels, std::vector<u8>* png);
// Forgets every prepared PNG (shutdown, tests).
void DropPreparedThumbnailPngs();
// How many saves took a prepared PNG (tests, figures).
u32 PreparedThumbnailPngsTaken();
