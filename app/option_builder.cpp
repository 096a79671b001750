#include "app/option_builder.h"

#include "app/picture_shape.h"
#include "app/text_values.h"
#include "platform/text.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace vantiq::app {

namespace {

// Integers as the letterbox and pan-and-scan arithmetic needs them: 64 bits, truncating.
using i64 = std::int64_t;

i64 Even(i64 x) {
    return 2 * (x / 2);
}

// Pad of each side when a picture of size s is centred in T.
i64 Pad(i64 total, i64 size) {
    return 2 * ((total - size) / 4);
}

std::string Join(i64 a, const char* separator, i64 b) {
    return std::to_string(a) + separator + std::to_string(b);
}

// The source picture as it is shown: the stored picture turned upright (uw x uh pixels of
// sample aspect sarNum:sarDen) and the size it is shown with, dw x dh, which has square pixels.
// For a square-pixel, unrotated source both are the stored size.
struct TSourceShape {
    i64 uw = 0, uh = 0;
    i64 sarNum = 1, sarDen = 1;
    i64 dw = 0, dh = 0;
};

TSourceShape ShapeOf(const TProbeResult& probe) {
    const TPictureShape p = ShapeOfPicture(probe.Width, probe.Height, probe.SampleAspectNum,
                                           probe.SampleAspectDen, probe.Rotation);
    TSourceShape s;
    s.uw = p.UprightWidth;
    s.uh = p.UprightHeight;
    s.sarNum = p.SarNum;
    s.sarDen = p.SarDen;
    s.dw = p.ShownWidth;
    s.dh = p.ShownHeight;
    return s;
}

// "paraAudioBitRate": a number (not blank, not "as source") x 1000, when above 0.
void ApplyAudioBitrate(const std::string& text, engine::TOutputOptions& output) {
    double value = 0;
    if (IsAsSource(text) || IsBlank(text) || !ParseNumber(platform::TrimWhiteSpace(text), value))
        return;
    const double bits = value * 1000.0;
    if (bits > 0 && bits < 2147483648.0)
        output.AudioBitrate = static_cast<std::int32_t>(bits);
}

// "paraChannel" and "paraSampleRate": an integer unless "as source"; positiveOnly also
// requires it to be above 0.
bool ReadCount(const std::string& text, bool positiveOnly, std::int32_t& value) {
    std::int32_t v = 0;
    if (IsAsSource(text) || !ParseInt32(platform::TrimWhiteSpace(text), v) ||
        (positiveOnly && v <= 0))
        return false;
    value = v;
    return true;
}

// "paraVolume": a missing key leaves the volume as it is (256), so does "256"; any other
// value must be an integer.
void ApplyVolume(const TIniSection& user, engine::TOutputOptions& output) {
    if (!user.Has("paraVolume"))
        return;
    const std::string text = user.Read("paraVolume");
    if (text == "256")
        return;
    std::int32_t volume = 0;
    if (!ParseInt32(platform::TrimWhiteSpace(text), volume))
        throw TSettingsValueError("'" + text + "' is not a valid integer value for \"paraVolume\"");
    output.AudioVolume = volume;
}

bool IsListedVideoCodec(const std::string& name) {
    static const char* const kCodecs[] = {
        "mpeg4",   "libxvid", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v1", "msmpeg4v2",
        "huffyuv", "dvvideo", "rawvideo",   "h263p",      "h263",    "rv10",      "rv20",
        "ljpeg",   "mjpeg",   "svq1",       "zlib",       "wmv1",    "wmv2"};
    for (const char* codec : kCodecs)
        if (name == codec)
            return true;
    return false;
}

bool IsListedContainer(const std::string& lowerFormat) {
    static const char* const kContainers[] = {"ipod", "3gp", "3g2", "avi",    "psp",
                                              "mov",  "vcd", "flv", "mpegts", "vob"};
    for (const char* container : kContainers)
        if (lowerFormat == container)
            return true;
    return false;
}

void ApplyTarget(const std::string& lowerFormat, const std::string& videoSize,
                 engine::TOutputOptions& output) {
    struct TTarget {
        const char* Name;
        int Target;
        int Norm;
        const char* WideSize; // the frame size that makes a 16:9 picture, or null
    };
    static const TTarget kTargets[] = {
        {"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"}, {"ntsc-vcd", 1, 2, nullptr},
        {"pal-vcd", 1, 1, nullptr},    {"ntsc-svcd", 2, 2, nullptr}, {"pal-svcd", 2, 1, nullptr},
    };
    for (const auto& t : kTargets)
        if (lowerFormat == t.Name) {
            output.Target = t.Target;
            output.TargetNorm = t.Norm;
            output.AspectRatio = t.WideSize && videoSize == t.WideSize ? "16:9" : "4:3";
            return;
        }
}

void BuildAudioOnly(const TIniSection& user, engine::TInputOptions& input,
                    engine::TOutputOptions& output) {
    output.AudioCodec = user.Read("paraAudioEncoder", "libfaac");
    std::int32_t v = 0;
    if (ReadCount(user.Read("paraChannel", "2"), true, v))
        output.AudioChannels = v;
    if (ReadCount(user.Read("paraSampleRate", "44100"), true, v))
        output.AudioSampleRate = v;
    ApplyAudioBitrate(user.Read("paraAudioBitRate", "128"), output);
    ApplyVolume(user, output);
    input.ExtOptions = "vn=1";
    output.DisableVideo = true;
    output.DisableSubtitle = true;
}

// The frame size (W, H) of step 8.
void TargetFrameSize(const TIniSection& user, const TSourceShape& source,
                     const engine::TOutputOptions& output, IDialogs& dialogs, i64& width,
                     i64& height) {
    const std::string size = user.Read("paraVideoSize", kNullValue);
    bool asSource = IsAsSource(size);
    const size_t x = size.find('x');
    if (!asSource && x != std::string::npos && x >= 1 && x + 1 < size.size()) {
        std::int32_t v = 0;
        width = ParseInt32(size.substr(0, x), v) ? v : source.dw;
        height = ParseInt32(size.substr(x + 1), v) ? v : source.dh;
        const std::string h263Sizes = "704x576,352x288,176x144,160x120,128x96";
        if (platform::LowerAscii(output.VideoCodec) == "h263" &&
            h263Sizes.find(size) == std::string::npos) {
            if (width > 352) {
                width = 704;
                height = 576;
            } else if (width >= 177) {
                width = 352;
                height = 288;
            }
        }
        return;
    }
    if (!asSource) {
        if (dialogs.MessageBox(kDefaultSizeQuestion, kWarningTitle, TMsgButtons::YesNo,
                               TMsgIcon::Question) == TMsgResult::Yes) {
            width = 320;
            height = 240;
            return;
        }
    }
    width = source.dw;
    height = source.dh;
}

// Letterbox: the pads around the picture scaled into W x H with its own shape.
void LetterboxPads(i64 sw, i64 sh, i64 W, i64 H, i64& top, i64& left) {
    top = left = 0;
    if (sw <= 0 || sh <= 0 || W <= 0 || H <= 0)
        return;
    // a = sw / W and b = sh / H compared exactly: a > b when sw x H > sh x W.
    const i64 lhs = sw * H, rhs = sh * W;
    const i64 scaledHeight = sh * W / sw; // t(sh / a)
    const i64 scaledWidth = sw * H / sh;  // t(sw / b)
    if (W <= sw && H >= sh) {
        top = Pad(H, Even(scaledHeight));
        left = 0;
    }
    if (W >= sw && H <= sh) {
        left = Pad(W, Even(scaledWidth));
        top = 0;
    }
    const bool grow = W >= sw && H >= sh;
    const bool shrink = W <= sw && H <= sh;
    if (grow || shrink) {
        if (lhs > rhs) {
            top = Pad(H, Even(scaledHeight));
            left = 0;
        } else if (lhs < rhs) {
            left = Pad(W, Even(scaledWidth));
            top = 0;
        } else if (grow) {
            top = Pad(H, Even(scaledHeight));
            left = Pad(W, Even(scaledWidth));
        } else {
            left = Pad(W, Even(scaledWidth));
            top = 0;
        }
    }
    if (W == sw && H == sh)
        top = left = 0;
}

// Zoom of step 10; returns the filter text. The engine turns the picture upright before any
// of it, so crops count in pixels of the upright picture (uw x uh); the shapes that letterbox
// and pan and scan keep are the shapes it is shown with (dw x dh). The output has square
// pixels.
std::string ApplyZoom(const TlvFilesRecord& record, const TSourceShape& source, i64 W, i64 H,
                      engine::TOutputOptions& output) {
    const i64 sw = source.uw, sh = source.uh;
    const std::string& mode = record.ZoomMode;
    if (mode == "full") {
        if (record.HasCrop()) {
            output.CropTop = record.CropTop;
            output.CropBottom = record.CropBottom;
            output.CropLeft = record.CropLeft;
            output.CropRight = record.CropRight;
        }
        output.FrameSize = Join(W, "x", H);
        output.AspectRatio = Join(W, ":", H);
        return {};
    }
    if (mode == "lbox") {
        i64 top = 0, left = 0;
        LetterboxPads(source.dw, source.dh, W, H, top, left);
        const i64 w = W - 2 * left, h = H - 2 * top;
        const std::string pad = "pad=" + Join(W, ":", H) + ":" + Join(left, ":", top);
        output.AspectRatio = Join(w, ":", h);
        if (record.HasCrop()) {
            // The filter crops the source itself: the engine's own crop must not cut the
            // picture a second time before it.
            output.CropTop = output.CropBottom = output.CropLeft = output.CropRight = 0;
            // Without a frame size the engine takes the pixel aspect from this ratio and the
            // upright source's size: the output's pixels are square only when the ratio is
            // the source's own shape (which w:h need not be: non-square pixels, rounding).
            if (w * sh != h * sw && sw > 0 && sh > 0)
                output.AspectRatio = Join(sw, ":", sh);
            return "crop=" + Join(record.CropLeft, ":", record.CropTop) + ":" +
                   Join(sw - record.CropLeft - record.CropRight, ":",
                        sh - record.CropTop - record.CropBottom) +
                   ",scale=" + Join(w, ":", h) + "," + pad;
        }
        output.FrameSize = Join(w, "x", h);
        return pad;
    }
    if (mode == "pan") {
        // Pan and scan: cut the sides of a wider picture, or the top and bottom of a taller
        // one, so that what remains of the record's crop region is shown with the frame's
        // shape (4:3 for the usual sizes). Shown width = rw x sarNum / sarDen.
        const i64 rw = sw - record.CropLeft - record.CropRight;
        const i64 rh = sh - record.CropTop - record.CropBottom;
        const i64 wide = rw * source.sarNum * H, frame = rh * source.sarDen * W;
        if (rw > 0 && rh > 0) {
            if (wide > frame) {
                const i64 cut = std::llabs((wide - frame) / (2 * source.sarNum * H));
                output.CropLeft = static_cast<std::int32_t>(Even(record.CropLeft + cut));
                output.CropRight = static_cast<std::int32_t>(Even(record.CropRight + cut));
            } else if (wide < frame) {
                const i64 cut = std::llabs((frame - wide) / (2 * source.sarDen * W));
                output.CropTop = static_cast<std::int32_t>(Even(record.CropTop + cut));
                output.CropBottom = static_cast<std::int32_t>(Even(record.CropBottom + cut));
            }
        }
        output.FrameSize = Join(W, "x", H);
        output.AspectRatio = Join(W, ":", H);
        return {};
    }
    return {};
}

// One more free option line of the output.
void AppendOption(engine::TOutputOptions& output, const std::string& name,
                  const std::string& value) {
    if (!output.ExtOptions.empty())
        output.ExtOptions += "\n";
    output.ExtOptions += name + "=" + value;
}

// A number above 0 in kilo units as an int32 in units, or nothing.
bool ReadKilo(const std::string& text, std::int32_t& value) {
    double number = 0;
    if (!ParseNumber(platform::TrimWhiteSpace(text), number) || number <= 0)
        return false;
    const double units = number * 1000.0;
    if (units < 1 || units >= 2147483648.0)
        return false;
    value = static_cast<std::int32_t>(units);
    return true;
}

// Lower-case letters and digits only (an encoder's profile name).
bool IsPlainName(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The values the settings window copies from the catalogue for the H.264 encoder: profile,
// level, the rate control's maximum rate (kbit/s) and buffer (kbit), key frame interval, fixed
// quantiser, entropy coder and bit-exact output. A value that does not pass its test (what the
// settings window copies) is left out.
void ApplyH264Values(const TIniSection& user, engine::TOutputOptions& output) {
    const std::string profile =
        platform::LowerAscii(platform::TrimWhiteSpace(user.Read("paraProfile", "")));
    if (IsPlainName(profile)) {
        AppendOption(output, "profile", profile);
        // These profiles hold 8-bit 4:2:0 pictures only; the encoder would otherwise take
        // the source's format (4:2:2, 4:4:4, 10-bit) and fail to open or leave the profile.
        if (profile == "baseline" || profile == "main" || profile == "high")
            AppendOption(output, "pix_fmt", "yuv420p");
    }
    double number = 0;
    const std::string level = platform::TrimWhiteSpace(user.Read("paraLevel", ""));
    if (ParseNumber(level, number) && number > 0)
        AppendOption(output, "level", level);
    std::int32_t units = 0;
    if (ReadKilo(user.Read("paraMaxBitrate", ""), units))
        output.VideoMaxRate = units;
    if (ReadKilo(user.Read("paraBufferSize", ""), units))
        output.VideoBufferSize = units;
    std::int32_t gop = 0;
    if (ParseInt32(platform::TrimWhiteSpace(user.Read("paraGop", "")), gop) && gop > 0)
        output.GopSize = gop;
    const std::string qscale = platform::TrimWhiteSpace(user.Read("paraQscale", ""));
    if (ParseNumber(qscale, number) && number > 0)
        AppendOption(output, "qscale", qscale);
    std::int32_t coder = 0;
    if (ParseInt32(platform::TrimWhiteSpace(user.Read("paraCoder", "")), coder) && coder >= 0)
        AppendOption(output, "coder", std::to_string(coder));
    if (platform::LowerAscii(platform::TrimWhiteSpace(user.Read("paraBitExact", ""))) == "true")
        AppendOption(output, "flags", "+bitexact");
}

void BuildAudioOfVideoJob(const TIniSection& user, engine::TOutputOptions& output) {
    std::string encoder = user.Read("paraAudioEncoder", "");
    if (encoder == "libamr_nb")
        encoder = "libopencore_amrnb";
    if (IsBlank(encoder))
        output.DisableAudio = true;
    else
        output.AudioCodec = encoder;
    std::int32_t v = 0;
    if (ReadCount(user.Read("paraChannel", "2"), false, v))
        output.AudioChannels = v;
    ApplyVolume(user, output);
    if (ReadCount(user.Read("paraSampleRate", "44100"), true, v))
        output.AudioSampleRate = v;
    ApplyAudioBitrate(user.Read("paraAudioBitRate", "128"), output);
}

} // namespace

TFormatSections LoadFormatSections(TSettings& settings, const TFormatCatalogue& catalogue,
                                   int code) {
    EnsureFormatSection(settings, catalogue, code);
    TFormatSections sections;
    sections.Catalogue = catalogue.Section(code);
    sections.User = TIniSection::Load(settings.Ini(), FormatSection(code));
    return sections;
}

void BuildJobOptions(const TIniSection& catalogue, const TIniSection& user,
                     const TProbeResult& probe, const TlvFilesRecord& record, IDialogs& dialogs,
                     engine::TInputOptions& input, engine::TOutputOptions& output) {
    const std::string format = catalogue.Read("Format", kNullValue);
    const std::string lowerFormat = platform::LowerAscii(format);

    // 1. Targets.
    ApplyTarget(lowerFormat, user.Read("paraVideoSize", kNullValue), output);

    // 2. Without a video encoder the job is audio only.
    const std::string videoEncoder = user.Read("paraVideoEncoder", "");
    if (IsBlank(videoEncoder)) {
        BuildAudioOnly(user, input, output);
        return;
    }

    // 3. Video codec; an encoder not listed leaves the container's default codec.
    if (IsListedVideoCodec(videoEncoder)) {
        output.VideoCodec = videoEncoder;
        if (videoEncoder == "mpeg2video")
            output.Target = 3;
    } else if (videoEncoder == "libx264") {
        output.VideoCodec = "libx264";
        if (lowerFormat == "psp")
            output.VideoPreset = "libx264-psp";
        else if (lowerFormat == "ipod")
            output.VideoPreset = "libx264-ipod";
        else if (lowerFormat == "ps3")
            output.VideoPreset = "libx264-ps3";
        else
            output.VideoPreset = "libx264-mp4";
    }

    // 4. A source without video.
    if (probe.VideoStreamCount <= 0) {
        output.DisableVideo = true;
        BuildAudioOfVideoJob(user, output);
        return;
    }

    // 5. Video bit rate.
    const std::string bitRate = user.Read("paraVideoBitRate", "512");
    std::int32_t kbits = 0;
    if (!IsAsSource(bitRate) && ParseInt32(platform::TrimWhiteSpace(bitRate), kbits)) {
        if (kbits > 0 && kbits <= INT32_MAX / 1000)
            output.VideoBitrate = kbits * 1000;
    } else {
        output.VideoBitrate = probe.VideoBitRate;
    }

    // The H.264 encoder's profile, level and rate limits.
    if (output.VideoCodec == "libx264")
        ApplyH264Values(user, output);

    // 6. Frame rate, passed on as stored.
    const std::string frameRate = user.Read("paraFrameRate", "29.97");
    double rate = 0;
    if (!IsAsSource(frameRate) && ParseNumber(platform::TrimWhiteSpace(frameRate), rate) &&
        rate > 0)
        output.FrameRate = frameRate;

    // 7. Container.
    if (IsListedContainer(lowerFormat))
        output.FileFormat = format;

    // 8. Target frame size.
    const TSourceShape source = ShapeOf(probe);
    i64 width = 0, height = 0;
    TargetFrameSize(user, source, output, dialogs, width, height);

    // 9. Crop fields still unset become 0.
    for (std::int32_t* crop :
         {&output.CropTop, &output.CropBottom, &output.CropLeft, &output.CropRight})
        if (*crop == -1)
            *crop = 0;

    // 10, 11. Zoom and its filter. Without a usable frame size (a source whose size the
    // probe could not read kept "as source", or a zero typed into the settings file) the
    // output keeps the source's size.
    const std::string filter =
        width > 0 && height > 0 ? ApplyZoom(record, source, width, height, output) : std::string();
    if (!filter.empty())
        output.VideoFilters =
            output.VideoFilters.empty() ? filter : output.VideoFilters + "," + filter;

    // NTSC DV (480 lines) is 4:1:1; left to itself the encoder would take the source's 4:2:0,
    // which DV allows for PAL only, and refuse to open.
    if (output.VideoCodec == "dvvideo" && height == 480)
        AppendOption(output, "pix_fmt", "yuv411p");

    // 12. Audio.
    BuildAudioOfVideoJob(user, output);
}

} // namespace vantiq::app
