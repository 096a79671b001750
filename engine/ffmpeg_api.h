// Run-time bound FFmpeg entry points.
//
// Every function the engine, the probe and the player call is a pointer in namespace
// vantiq::ff with the library's own name and the type of its declaration in the installed
// headers, filled by TLibraryLoader and null while its library is not loaded. Call
// ff::avcodec_open2(...), never ::avcodec_open2(...): our binaries do not link FFmpeg, so a
// direct call fails to link.
//
// The lists live in entries/<library>.inc, one VQ_ENTRY(name) per line.
#pragma once

#include "engine/ffmpeg_headers.h"

namespace vantiq::ff {

#define VQ_ENTRY(name) extern decltype(&::name) name;
#include "engine/entries/avcodec.inc"
#include "engine/entries/avdevice.inc"
#include "engine/entries/avfilter.inc"
#include "engine/entries/avformat.inc"
#include "engine/entries/avutil.inc"
#include "engine/entries/swresample.inc"
#include "engine/entries/swscale.inc"
#undef VQ_ENTRY

} // namespace vantiq::ff
