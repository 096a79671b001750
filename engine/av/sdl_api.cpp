/*
 * Defines each SDL entry pointer of sdl.inc, initially null.
 */
#include "engine/av/sdl_api.h"

namespace vantiq::sdl {

#define VQ_ENTRY(name) decltype(&::name) name = nullptr;
#include "engine/av/entries/sdl.inc"
#undef VQ_ENTRY

} // namespace vantiq::sdl
