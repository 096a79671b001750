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

#include "engine/av/ffmpeg_headers.h"

namespace vantiq::ff {

#define VQ_ENTRY(name) extern decltype(&::name) name;
#include "engine/av/entries/avcodec.inc"
#include "engine/av/entries/avdevice.inc"
#include "engine/av/entries/avfilter.inc"
#include "engine/av/entries/avformat.inc"
#include "engine/av/entries/avutil.inc"
#include "engine/av/entries/swresample.inc"
#include "engine/av/entries/swscale.inc"
#undef VQ_ENTRY

} // namespace vantiq::ff
