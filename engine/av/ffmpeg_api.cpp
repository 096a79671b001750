/*
 * Defines each ff:: entry pointer listed in the entry files, typed as the library's own
 * declaration and null until its library is loaded.
 */
#include "engine/av/ffmpeg_api.h"

namespace vantiq::ff {

#define VQ_ENTRY(name) decltype(&::name) name = nullptr;
#include "engine/av/entries/avcodec.inc"
#include "engine/av/entries/avdevice.inc"
#include "engine/av/entries/avfilter.inc"
#include "engine/av/entries/avformat.inc"
#include "engine/av/entries/avutil.inc"
#include "engine/av/entries/swresample.inc"
#include "engine/av/entries/swscale.inc"
#undef VQ_ENTRY

} // namespace vantiq::ff
