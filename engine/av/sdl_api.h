// Run-time bound SDL 1.2 entry points (the player's audio, video overlay, threads and events).
// Same rules as ffmpeg_api.h: call sdl::SDL_Init(...), never ::SDL_Init(...).
#pragma once

#include <SDL/SDL.h>

namespace vantiq::sdl {

#define VQ_ENTRY(name) extern decltype(&::name) name;
#include "engine/av/entries/sdl.inc"
#undef VQ_ENTRY

} // namespace vantiq::sdl
