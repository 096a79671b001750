// Options the option table does not know by name, applied through the FFmpeg libraries' own
// option tables. SetGenericOption tries, in order:
//   1. options private to the encoder currently chosen for video, audio or subtitle
//      (for example libx264's "preset", "profile", "coder", "weightp", "8x8dct");
//   2. the generic codec options of the five stream kinds (video, audio, data, subtitle,
//      attachment), each on that kind's template context;
//   3. the generic muxer options; 4. the scaler options;
//   5. a name beginning with "a", "v" or "s" without that letter on the audio, video or
//      subtitle template ("ab" is the audio "b");
//   6. options private to any encoder, then to any muxer, accepted when one of them takes
//      the value.
// Each accepted option is recorded in the state and replayed into the real contexts by the
// Replay... functions below.
#pragma once

#include "engine/av/ffmpeg_headers.h"
#include "engine/options/option_state.h"

#include <string>

namespace vantiq::engine {

// True when some library context accepted the name and value; false for an empty name or
// value, an unknown name, or a rejected value (logged as "Invalid value "%s" for option
// "%s"" at error level). Never throws for bad input.
bool SetGenericOption(TOptionState& state, const std::string& name, const std::string& value);

// SetGenericOption with the reason of a false result told apart.
enum class TGenericResult { Accepted, Unknown, Rejected };
TGenericResult SetGenericOptionEx(TOptionState& state, const std::string& name,
                                  const std::string& value);

// Replays the recorded codec options of the kind into a real codec context (allocated for its
// codec, so that private options reach its private data). Only options carrying the encoding
// (encoder true) or decoding flag are set; options private to another codec are skipped.
// Raises FFmpegException "Invalid value "%s" for option "%s"" when the context rejects one.
void ReplayCodecOptions(const TOptionState& state, AVCodecContext* context, AVMediaType kind,
                        bool encoder);

// Replays the recorded muxer options (generic ones, and private ones the muxer knows).
// Demuxers take the generic ones that carry the decoding flag (output false).
void ReplayFormatOptions(const TOptionState& state, AVFormatContext* context, bool output);

// Replays the recorded scaler options into a scaler context made by sws_alloc_context.
void ReplayScalerOptions(const TOptionState& state, SwsContext* context);

// The value of the generic option "name" on the codec template of the kind (the muxer template
// for AVMEDIA_TYPE_UNKNOWN), as the library prints it; empty when the template does not exist
// or has no such option (for tests and checks).
std::string TemplateOptionValue(const TOptionState& state, AVMediaType kind,
                                const std::string& name);

} // namespace vantiq::engine
