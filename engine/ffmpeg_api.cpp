/*
 * Defines each entry-point pointer listed in the .inc files, typed after its header declaration
 * and null until the loader fills it.
 */
#include "engine/ffmpeg_api.h"

namespace vantiq::ff {

#define VQ_ENTRY(name) decltype(&::name) name = nullptr;
#include "engine/entries/avcodec.inc"
#include "engine/entries/avdevice.inc"
#include "engine/entries/avfilter.inc"
#include "engine/entries/avformat.inc"
#include "engine/entries/avutil.inc"
#include "engine/entries/swresample.inc"
#include "engine/entries/swscale.inc"
#undef VQ_ENTRY

} // namespace vantiq::ff
