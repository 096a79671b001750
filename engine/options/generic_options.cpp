/*
 * Tries an option name and value through a fixed chain of steps against library template contexts,
 * records each accepted option in the state's GenericOptions list, and later replays that list
 * into the real codec, format and scaler contexts. SetGenericOptionEx runs the steps in order and
 * stops at the first that does not answer Unknown; a rejection is logged and ends the chain. The
 * templates live in state.Templates, are created on first use and then reused, so values set by
 * earlier calls stay on them. The Replay functions throw FFmpegException where the setters only
 * log, and TemplateOptionValue reads a template's value back.
 */
#include "engine/options/generic_options.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/options/generic_templates.h"
#include "platform/text.h"

#include <array>

namespace vantiq::engine {

namespace {

// The five stream kinds in the order they are tried, with the option flag of each kind
// (video 16, audio 8, data 0, subtitle 32, attachment 0; 0 matches any option).
struct TKindFlag {
    AVMediaType Kind;
    int Flag;
};
// The position in this table is independent of the AVMediaType value; CodecTemplate indexes the
// Codec array by the enum value itself.
constexpr std::array<TKindFlag, 5> kKinds = {{
    {AVMEDIA_TYPE_VIDEO, AV_OPT_FLAG_VIDEO_PARAM},
    {AVMEDIA_TYPE_AUDIO, AV_OPT_FLAG_AUDIO_PARAM},
    {AVMEDIA_TYPE_DATA, 0},
    {AVMEDIA_TYPE_SUBTITLE, AV_OPT_FLAG_SUBTITLE_PARAM},
    {AVMEDIA_TYPE_ATTACHMENT, 0},
}};

// Linear search of kKinds; a kind not in the table, such as AVMEDIA_TYPE_UNKNOWN, gets 0, the same
// flag as data and attachment.
int KindFlag(AVMediaType kind) {
    for (const TKindFlag& k : kKinds)
        if (k.Kind == kind)
            return k.Flag;
    return 0;
}

// Creates the template set on the first call for a state; every step goes through here, so all
// steps share one set that persists across SetGenericOption calls.
TGenericTemplates& Templates(TOptionState& state) {
    if (!state.Templates)
        state.Templates = std::make_unique<TGenericTemplates>();
    return *state.Templates;
}

// A kind outside 0..4, such as AVMEDIA_TYPE_UNKNOWN (-1), gets null. The context is allocated with
// no codec, so it carries only the generic codec options; its codec_type is set to the kind. A
// failed allocation leaves the slot empty, and the next call tries again.
AVCodecContext* CodecTemplate(TGenericTemplates& templates, AVMediaType kind) {
    if (kind < 0 || kind >= static_cast<int>(templates.Codec.size()))
        return nullptr;
    ff::CodecContextPtr& slot = templates.Codec[kind];
    if (!slot) {
        slot.reset(ff::avcodec_alloc_context3(nullptr));
        if (slot)
            slot->codec_type = kind;
    }
    return slot.get();
}

// A bare format context with no output format, so av_opt_find sees only the generic format
// options; null on allocation failure, retried on the next call.
AVFormatContext* MuxerTemplate(TGenericTemplates& templates) {
    if (!templates.Muxer)
        templates.Muxer.reset(ff::avformat_alloc_context());
    return templates.Muxer.get();
}

// Like MuxerTemplate: one scaler context per template set, allocated on first use.
SwsContext* ScalerTemplate(TGenericTemplates& templates) {
    if (!templates.Scaler)
        templates.Scaler.reset(ff::sws_alloc_context());
    return templates.Scaler.get();
}

// A codec context made for one encoder, so that its private options can be checked.
AVCodecContext* EncoderContext(TGenericTemplates& templates, const AVCodec* codec) {
    // Keyed by encoder name; operator[] inserts an empty slot on the first lookup, and later
    // lookups reuse the context, so private values set by earlier options remain on it.
    ff::CodecContextPtr& slot = templates.Encoders[codec->name];
    if (!slot)
        slot.reset(ff::avcodec_alloc_context3(codec));
    return slot.get();
}

// A muxer context made for one output format, so that its private options can be checked.
AVFormatContext* MuxerContext(TGenericTemplates& templates, const AVOutputFormat* format) {
    // avformat_alloc_output_context2 with the given format also allocates the muxer's private
    // data; on failure the slot stays empty and null is returned.
    FormatContextPtr& slot = templates.Muxers[format->name];
    if (!slot) {
        AVFormatContext* context = nullptr;
        if (ff::avformat_alloc_output_context2(&context, format, nullptr, nullptr) >= 0)
            slot.reset(context);
    }
    return slot.get();
}

// AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find search an AVClass pointer without an allocated object; a
// null pointer or a codec or format with no private class gives false.
bool HasPrivateOption(const AVClass* const* privClass, const char* name) {
    if (!privClass || !*privClass)
        return false;
    return ff::av_opt_find(const_cast<const AVClass**>(privClass), name, nullptr, 0,
                           AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

void LogInvalid(const TOptionState& state, const std::string& name, const std::string& value) {
    TEngineLogger::Instance().LogFmt(state.LogSender, llError,
                                     "Invalid value \"%s\" for option \"%s\"", value.c_str(),
                                     name.c_str());
}

// Owner holds the encoder or muxer name for private options and is empty otherwise. Entries are
// never merged: setting a name twice appends two entries, and the Replay functions set them in
// list order, so the later value ends up on the context.
void Record(TOptionState& state, TGenericTarget target, AVMediaType kind, const std::string& name,
            const std::string& value, const std::string& owner = {}) {
    state.GenericOptions.push_back(TGenericOption{target, kind, name, value, owner});
}

// After an accepted option: a debug flag on the video or muxer template turns on debug logging.
void CheckDebugFlags(TOptionState& state) {
    // Only the video codec template and the muxer template are looked at; the level is raised here
    // and never lowered.
    TGenericTemplates& templates = Templates(state);
    const AVCodecContext* video = templates.Codec[AVMEDIA_TYPE_VIDEO].get();
    const AVFormatContext* muxer = templates.Muxer.get();
    if ((video && video->debug) || (muxer && muxer->debug))
        TEngineLogger::Instance().SetLogLevel(llDebug);
}

// Step 1: private options of the encoders chosen so far.
TGenericResult TrySelectedEncoders(TOptionState& state, const std::string& name,
                                   const std::string& value) {
    // Examined in this order; the first chosen encoder that exists, has the right kind and has a
    // private option of this name decides the result, so a rejected value there ends the step
    // without trying later kinds.
    const std::pair<AVMediaType, const std::string*> chosen[] = {
        {AVMEDIA_TYPE_VIDEO, &state.VideoCodecName},
        {AVMEDIA_TYPE_AUDIO, &state.AudioCodecName},
        {AVMEDIA_TYPE_SUBTITLE, &state.SubtitleCodecName},
    };
    for (const auto& [kind, codecName] : chosen) {
        if (codecName->empty())
            continue;
        const AVCodec* codec = ff::avcodec_find_encoder_by_name(codecName->c_str());
        if (!codec || codec->type != kind || !HasPrivateOption(&codec->priv_class, name.c_str()))
            continue;
        AVCodecContext* context = EncoderContext(Templates(state), codec);
        // No context could be made or the encoder has no private data: the next chosen encoder is
        // tried.
        if (!context || !context->priv_data)
            continue;
        if (ff::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0) < 0)
            return TGenericResult::Rejected;
        Record(state, TGenericTarget::CodecPrivate, kind, name, value, codec->name);
        return TGenericResult::Accepted;
    }
    return TGenericResult::Unknown;
}

// Step 2: the generic codec options, on the template of every kind that knows the name.
TGenericResult TryCodecTemplates(TOptionState& state, const std::string& name,
                                 const std::string& value) {
    // The value goes onto every kind whose template knows the name with that kind's flag, and one
    // entry per accepting kind is recorded. Recording waits until all kinds have taken the value,
    // so a rejection on a later kind records nothing, though earlier templates already hold the
    // value.
    TGenericTemplates& templates = Templates(state);
    bool found = false;
    std::vector<AVMediaType> accepted;
    for (const TKindFlag& k : kKinds) {
        AVCodecContext* context = CodecTemplate(templates, k.Kind);
        // Data and attachment use flag 0, so any generic codec option is found on their templates.
        if (!context || !ff::av_opt_find(context, name.c_str(), nullptr, k.Flag, 0))
            continue;
        found = true;
        if (ff::av_opt_set(context, name.c_str(), value.c_str(), 0) < 0)
            return TGenericResult::Rejected;
        accepted.push_back(k.Kind);
    }
    if (!found)
        return TGenericResult::Unknown;
    for (AVMediaType kind : accepted)
        Record(state, TGenericTarget::Codec, kind, name, value);
    return TGenericResult::Accepted;
}

// Flag 0 finds any generic format option. The entry is recorded with kind UNKNOWN;
// ReplayFormatOptions ignores the kind.
TGenericResult TryMuxerTemplate(TOptionState& state, const std::string& name,
                                const std::string& value) {
    AVFormatContext* context = MuxerTemplate(Templates(state));
    if (!context || !ff::av_opt_find(context, name.c_str(), nullptr, 0, 0))
        return TGenericResult::Unknown;
    if (ff::av_opt_set(context, name.c_str(), value.c_str(), 0) < 0)
        return TGenericResult::Rejected;
    Record(state, TGenericTarget::Muxer, AVMEDIA_TYPE_UNKNOWN, name, value);
    return TGenericResult::Accepted;
}

TGenericResult TryScalerTemplate(TOptionState& state, const std::string& name,
                                 const std::string& value) {
    SwsContext* context = ScalerTemplate(Templates(state));
    if (!context || !ff::av_opt_find(context, name.c_str(), nullptr, 0, 0))
        return TGenericResult::Unknown;
    if (ff::av_opt_set(context, name.c_str(), value.c_str(), 0) < 0)
        return TGenericResult::Rejected;
    // The value may be given as named flags; reading it back yields the combined integer that
    // state.SwsFlags keeps, narrowed to int.
    if (name == "sws_flags") {
        std::int64_t flags = 0;
        if (ff::av_opt_get_int(context, "sws_flags", 0, &flags) >= 0)
            state.SwsFlags = static_cast<int>(flags);
    }
    Record(state, TGenericTarget::Scaler, AVMEDIA_TYPE_UNKNOWN, name, value);
    return TGenericResult::Accepted;
}

// Step 5: "ab" is the audio "b", "vb" the video "b", "sfoo" the subtitle "foo".
TGenericResult TryWithoutKindLetter(TOptionState& state, const std::string& name,
                                    const std::string& value) {
    // One-letter names stay Unknown, so stripping never leaves an empty name. Example: "vb" gives
    // kind video and "b", searched on the video template with flag 16.
    if (name.size() < 2)
        return TGenericResult::Unknown;
    AVMediaType kind;
    switch (name[0]) {
    case 'a':
        kind = AVMEDIA_TYPE_AUDIO;
        break;
    case 'v':
        kind = AVMEDIA_TYPE_VIDEO;
        break;
    case 's':
        kind = AVMEDIA_TYPE_SUBTITLE;
        break;
    default:
        return TGenericResult::Unknown;
    }
    const std::string stripped = name.substr(1);
    AVCodecContext* context = CodecTemplate(Templates(state), kind);
    if (!context || !ff::av_opt_find(context, stripped.c_str(), nullptr, KindFlag(kind), 0))
        return TGenericResult::Unknown;
    if (ff::av_opt_set(context, stripped.c_str(), value.c_str(), 0) < 0)
        return TGenericResult::Rejected;
    // Recorded under the stripped name, so replay sets "b" rather than "ab".
    Record(state, TGenericTarget::Codec, kind, stripped, value);
    return TGenericResult::Accepted;
}

// Step 6: options private to some encoder, then to some muxer: accepted when one of the
// encoders (muxers) that has the option takes the value.
TGenericResult TryAnyPrivate(TOptionState& state, const std::string& name,
                             const std::string& value) {
    // Walks every registered codec; the first encoder whose private data takes the value wins. An
    // encoder that has the option but rejects the value only sets found and the walk goes on, so
    // Rejected comes back only when some encoder or muxer has the option and none takes it. Each
    // encoder tried gets a cached context in Encoders.
    TGenericTemplates& templates = Templates(state);
    bool found = false;
    void* iterator = nullptr;
    while (const AVCodec* codec = ff::av_codec_iterate(&iterator)) {
        if (!ff::av_codec_is_encoder(codec) || !HasPrivateOption(&codec->priv_class, name.c_str()))
            continue;
        found = true;
        AVCodecContext* context = EncoderContext(templates, codec);
        if (!context || !context->priv_data)
            continue;
        if (ff::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0) >= 0) {
            Record(state, TGenericTarget::CodecPrivate, codec->type, name, value, codec->name);
            return TGenericResult::Accepted;
        }
    }
    // The iterator must start from null again for av_muxer_iterate to begin at the first muxer.
    iterator = nullptr;
    while (const AVOutputFormat* format = ff::av_muxer_iterate(&iterator)) {
        if (!HasPrivateOption(&format->priv_class, name.c_str()))
            continue;
        found = true;
        AVFormatContext* context = MuxerContext(templates, format);
        if (!context || !context->priv_data)
            continue;
        if (ff::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0) >= 0) {
            Record(state, TGenericTarget::MuxerPrivate, AVMEDIA_TYPE_UNKNOWN, name, value,
                   format->name);
            return TGenericResult::Accepted;
        }
    }
    return found ? TGenericResult::Rejected : TGenericResult::Unknown;
}

} // namespace

// Blanks are trimmed first, e.g. "  crf " becomes "crf"; a name or value empty after trimming
// returns Unknown without creating any template.
TGenericResult SetGenericOptionEx(TOptionState& state, const std::string& rawName,
                                  const std::string& rawValue) {
    const std::string name = platform::TrimBlanks(rawName);
    const std::string value = platform::TrimBlanks(rawValue);
    if (name.empty() || value.empty())
        return TGenericResult::Unknown;

    using TStep = TGenericResult (*)(TOptionState&, const std::string&, const std::string&);
    // Order decides which context claims a name: "ab" is first tried whole in steps 2 to 4 and
    // reaches step 5 only when none of them knows it.
    static constexpr TStep kSteps[] = {TrySelectedEncoders, TryCodecTemplates,    TryMuxerTemplate,
                                       TryScalerTemplate,   TryWithoutKindLetter, TryAnyPrivate};
    for (TStep step : kSteps) {
        const TGenericResult result = step(state, name, value);
        if (result == TGenericResult::Unknown)
            continue;
        if (result == TGenericResult::Rejected) {
            LogInvalid(state, name, value);
            return result;
        }
        // Reached only for Accepted; a rejected value returns above without the debug check.
        CheckDebugFlags(state);
        return result;
    }
    return TGenericResult::Unknown;
}

// Unknown and Rejected both become false.
bool SetGenericOption(TOptionState& state, const std::string& name, const std::string& value) {
    return SetGenericOptionEx(state, name, value) == TGenericResult::Accepted;
}

namespace {

// Same message text as LogInvalid, raised instead of logged.
[[noreturn]] void ThrowInvalid(const TGenericOption& option) {
    throw FFmpegException(Format("Invalid value \"%s\" for option \"%s\"", option.Value.c_str(),
                                 option.Name.c_str()));
}

} // namespace

// Only entries of this kind are replayed, in list order. Private entries are set only for
// encoders; their owner is not compared, so any private option of that name in this context's
// private data receives the value.
void ReplayCodecOptions(const TOptionState& state, AVCodecContext* context, AVMediaType kind,
                        bool encoder) {
    if (!context)
        return;
    // Passed as av_opt_find's flags, so a recorded generic option without this direction bit is
    // skipped silently.
    const int direction = encoder ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    for (const TGenericOption& option : state.GenericOptions) {
        if (option.Kind != kind)
            continue;
        const char* name = option.Name.c_str();
        if (option.Target == TGenericTarget::Codec) {
            if (!ff::av_opt_find(context, name, nullptr, direction, 0))
                continue;
            if (ff::av_opt_set(context, name, option.Value.c_str(), 0) < 0)
                ThrowInvalid(option);
        } else if (option.Target == TGenericTarget::CodecPrivate && encoder) {
            if (!context->priv_data || !ff::av_opt_find(context->priv_data, name, nullptr, 0, 0))
                continue; // private to another encoder
            if (ff::av_opt_set(context->priv_data, name, option.Value.c_str(), 0) < 0)
                ThrowInvalid(option);
        }
    }
}

// Entries are taken regardless of kind; private ones are set only on outputs.
void ReplayFormatOptions(const TOptionState& state, AVFormatContext* context, bool output) {
    if (!context)
        return;
    const int direction = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    for (const TGenericOption& option : state.GenericOptions) {
        const char* name = option.Name.c_str();
        if (option.Target == TGenericTarget::Muxer) {
            if (!ff::av_opt_find(context, name, nullptr, direction, 0))
                continue;
            if (ff::av_opt_set(context, name, option.Value.c_str(), 0) < 0)
                ThrowInvalid(option);
        } else if (option.Target == TGenericTarget::MuxerPrivate && output) {
            if (!context->priv_data || !ff::av_opt_find(context->priv_data, name, nullptr, 0, 0))
                continue; // private to another muxer
            if (ff::av_opt_set(context->priv_data, name, option.Value.c_str(), 0) < 0)
                ThrowInvalid(option);
        }
    }
}

// No lookup before setting: every Scaler entry was already taken by a scaler template, so any
// rejection throws.
void ReplayScalerOptions(const TOptionState& state, SwsContext* context) {
    if (!context)
        return;
    for (const TGenericOption& option : state.GenericOptions) {
        if (option.Target != TGenericTarget::Scaler)
            continue;
        if (ff::av_opt_set(context, option.Name.c_str(), option.Value.c_str(), 0) < 0)
            ThrowInvalid(option);
    }
}

// Never creates templates: with none yet made, or a kind with no template, the result is empty.
// The scaler template cannot be read here.
std::string TemplateOptionValue(const TOptionState& state, AVMediaType kind,
                                const std::string& name) {
    if (!state.Templates)
        return {};
    void* context = nullptr;
    if (kind == AVMEDIA_TYPE_UNKNOWN)
        context = state.Templates->Muxer.get();
    else if (kind >= 0 && kind < static_cast<int>(state.Templates->Codec.size()))
        context = state.Templates->Codec[kind].get();
    if (!context)
        return {};
    std::uint8_t* text = nullptr;
    // av_opt_get allocates the text, which is released with av_free after copying.
    if (ff::av_opt_get(context, name.c_str(), 0, &text) < 0 || !text)
        return {};
    std::string result(reinterpret_cast<const char*>(text));
    ff::av_free(text);
    return result;
}

} // namespace vantiq::engine
