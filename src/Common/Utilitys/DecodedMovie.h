#pragma once
// The movie object of this system: it decodes a movie with the platform's
// movie decoder (any container and codec FFmpeg's libraries know, found by
// the file's content) into a texture of the screen's size, and plays its
// sound through a streaming voice of the sound device at the movie's own
// rate. The picture follows the sound's clock (the voice's play cursor), or
// the frame clock when the movie is silent or no sound device is open.
#include "Common/Utilitys/DsMovie.h"

HRESULT CreateDecodedMovie(u32 version, IDsMovie** movie);
