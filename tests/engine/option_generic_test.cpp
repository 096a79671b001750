/*
 * Tests that SetGenericOption finds which library context knows an option name, returns whether it
 * was accepted and records it in state.GenericOptions. They also check that ReplayCodecOptions,
 * ReplayFormatOptions and ReplayScalerOptions later apply the recorded entries to real contexts.
 * The OptionTest fixture supplies the state and a captured log. Each test sets its options first,
 * then allocates contexts and replays into them, so the records are the only link between the two
 * steps.
 */
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/ffmpeg_ptr.h"
#include "engine/options/generic_options.h"
#include "tests/engine/option_test_helpers.h"

using namespace vantiq::engine;
namespace ff = vantiq::ff;
using vantiq::test::ErrorOf;
using vantiq::test::OptionTest;

namespace {

using Target = TGenericTarget;

// One parameterised case: an optional encoder chosen beforehand, the option to set, and the
// records expected afterwards.
struct GenericCase {
    const char* Label;
    const char* VideoCodec; // chosen before the option, may be empty
    const char* Name;
    const char* Value;
    // An empty list also means SetGenericOption must return false. An Owner of "*" in an expected
    // entry matches any non-empty recorded owner.
    std::vector<TGenericOption> Recorded;
};

class GenericOptionTest : public OptionTest, public ::testing::WithParamInterface<GenericCase> {};

TEST_P(GenericOptionTest, FindsTheContextAndRecordsForReplay) {
    const GenericCase& c = GetParam();
    state.VideoCodecName = c.VideoCodec;
    // Acceptance and recording go together: the blank value, the unknown name and the rejected
    // value all return false and record nothing.
    EXPECT_EQ(SetGenericOption(state, c.Name, c.Value), !c.Recorded.empty()) << c.Label;
    // Copied so that the wildcard rewrite below leaves the fixture's state as it was.
    std::vector<TGenericOption> recorded = state.GenericOptions;
    // "*": any muxer of the library that has the option.
    for (std::size_t i = 0; i < recorded.size() && i < c.Recorded.size(); ++i)
        if (c.Recorded[i].Owner == "*" && !recorded[i].Owner.empty())
            recorded[i].Owner = "*";
    EXPECT_EQ(recorded, c.Recorded) << c.Label;
}

// "g" is recorded for the video, data and attachment kinds but not audio, while "b" also gets
// audio. With libx264 chosen, its private "profile" wins over the generic option. With no encoder
// chosen, "8x8dct" is still found on some encoder, and that encoder's name becomes the owner.
INSTANTIATE_TEST_SUITE_P(
    Steps, GenericOptionTest,
    ::testing::Values(
        GenericCase{"video-only codec option",
                    "",
                    "g",
                    "48",
                    {{Target::Codec, AVMEDIA_TYPE_VIDEO, "g", "48", ""},
                     {Target::Codec, AVMEDIA_TYPE_DATA, "g", "48", ""},
                     {Target::Codec, AVMEDIA_TYPE_ATTACHMENT, "g", "48", ""}}},
        GenericCase{"audio and video codec option",
                    "",
                    "b",
                    "300000",
                    {{Target::Codec, AVMEDIA_TYPE_VIDEO, "b", "300000", ""},
                     {Target::Codec, AVMEDIA_TYPE_AUDIO, "b", "300000", ""},
                     {Target::Codec, AVMEDIA_TYPE_DATA, "b", "300000", ""},
                     {Target::Codec, AVMEDIA_TYPE_ATTACHMENT, "b", "300000", ""}}},
        GenericCase{"muxer option",
                    "",
                    "packetsize",
                    "2324",
                    {{Target::Muxer, AVMEDIA_TYPE_UNKNOWN, "packetsize", "2324", ""}}},
        GenericCase{"scaler option",
                    "",
                    "sws_flags",
                    "bilinear",
                    {{Target::Scaler, AVMEDIA_TYPE_UNKNOWN, "sws_flags", "bilinear", ""}}},
        GenericCase{"kind letter stripped",
                    "",
                    "vqmin",
                    "10",
                    {{Target::Codec, AVMEDIA_TYPE_VIDEO, "qmin", "10", ""}}},
        GenericCase{"private option of the chosen encoder",
                    "libx264",
                    "preset",
                    "slow",
                    {{Target::CodecPrivate, AVMEDIA_TYPE_VIDEO, "preset", "slow", "libx264"}}},
        GenericCase{"the chosen encoder's option shadows the generic one",
                    "libx264",
                    "profile",
                    "main",
                    {{Target::CodecPrivate, AVMEDIA_TYPE_VIDEO, "profile", "main", "libx264"}}},
        GenericCase{"private option of some encoder",
                    "",
                    "8x8dct",
                    "0",
                    {{Target::CodecPrivate, AVMEDIA_TYPE_VIDEO, "8x8dct", "0", "libx264"}}},
        GenericCase{"private option of some muxer",
                    "",
                    "movflags",
                    "+faststart",
                    {{Target::MuxerPrivate, AVMEDIA_TYPE_UNKNOWN, "movflags", "+faststart", "*"}}},
        GenericCase{"blank value", "", "g", "  ", {}},
        GenericCase{"unknown name", "", "no_such_option", "1", {}},
        GenericCase{"rejected value", "", "g", "often", {}}));

// The error names both the value and the option, for a generic option ("g") and for an
// encoder-private one ("coder") alike.
TEST_F(OptionTest, RejectedValueIsLogged) {
    EXPECT_FALSE(SetGenericOption(state, "g", "often"));
    EXPECT_TRUE(log.Has(llError, "Invalid value \"often\" for option \"g\""));
    EXPECT_FALSE(SetGenericOption(state, "coder", "sideways"));
    EXPECT_TRUE(log.Has(llError, "Invalid value \"sideways\" for option \"coder\""));
}

// Besides being recorded, sws_flags updates state.SwsFlags at once.
TEST_F(OptionTest, ScalerFlagsFollowTheOption) {
    EXPECT_TRUE(SetGenericOption(state, "sws_flags", "bilinear"));
    EXPECT_EQ(state.SwsFlags, SWS_BILINEAR);
}

// The logger is a process-wide singleton, so it is first lowered to llInfo to make the raise to
// llDebug visible.
TEST_F(OptionTest, DebugFlagTurnsOnDebugLogging) {
    TEngineLogger::Instance().SetLogLevel(llInfo);
    EXPECT_TRUE(SetGenericOption(state, "debug", "mb_type"));
    EXPECT_EQ(TEngineLogger::Instance().LogLevel(), llDebug);
}

// A missing encoder fails the test through EXPECT_NE but still returns an empty pointer, which the
// caller's ASSERT_TRUE then stops on.
ff::CodecContextPtr EncoderContext(const char* name) {
    const AVCodec* codec = ff::avcodec_find_encoder_by_name(name);
    EXPECT_NE(codec, nullptr) << name;
    return ff::CodecContextPtr(codec ? ff::avcodec_alloc_context3(codec) : nullptr);
}

std::string PrivateValue(AVCodecContext* context, const char* name) {
    std::uint8_t* text = nullptr;
    if (ff::av_opt_get(context->priv_data, name, 0, &text) < 0 || !text)
        return "<none>";
    std::string value(reinterpret_cast<char*>(text));
    ff::av_free(text);
    return value;
}

// Four options of different kinds are set, then replayed into two encoders and one decoder. Each
// context should take only the entries that match its media kind and direction.
TEST_F(OptionTest, ReplayReachesRealContextsOfTheirKindOnly) {
    state.VideoCodecName = "libx264";
    ASSERT_TRUE(SetGenericOption(state, "preset", "veryfast"));
    ASSERT_TRUE(SetGenericOption(state, "g", "48"));
    ASSERT_TRUE(SetGenericOption(state, "ab", "96000"));
    ASSERT_TRUE(SetGenericOption(state, "vb", "700000"));

    auto video = EncoderContext("libx264");
    ASSERT_TRUE(video);
    // The last argument is true for an encoder; the decoder replay further down passes false.
    ReplayCodecOptions(state, video.get(), AVMEDIA_TYPE_VIDEO, true);
    EXPECT_EQ(PrivateValue(video.get(), "preset"), "veryfast");
    EXPECT_EQ(video->gop_size, 48);
    EXPECT_EQ(video->bit_rate, 700000);

    auto audio = EncoderContext("aac");
    ASSERT_TRUE(audio);
    ReplayCodecOptions(state, audio.get(), AVMEDIA_TYPE_AUDIO, true);
    EXPECT_EQ(audio->bit_rate, 96000);
    // Audio does not receive the gop size because "g" was never recorded for the audio kind.
    EXPECT_NE(audio->gop_size, 48);

    // A decoder takes only options with the decoding flag; gop size has none.
    ff::CodecContextPtr decoder(
        ff::avcodec_alloc_context3(ff::avcodec_find_decoder(AV_CODEC_ID_H264)));
    // Even though the decoder is a video context, "g" is not applied because it lacks the decoding
    // flag.
    ReplayCodecOptions(state, decoder.get(), AVMEDIA_TYPE_VIDEO, false);
    EXPECT_NE(decoder->gop_size, 48);
}

// A private entry is applied to whichever encoder has that option, whatever its recorded owner. An
// encoder without the option, such as mpeg4 for "coder", is skipped without error. A value that
// encoder rejects raises instead.
TEST_F(OptionTest, ReplaySkipsOtherEncodersOptionsAndRaisesOnRejection) {
    // Checked against some encoder that has "coder"; mpeg4 has none, so it is skipped there.
    ASSERT_TRUE(SetGenericOption(state, "coder", "cabac"));
    auto mpeg4 = EncoderContext("mpeg4");
    ASSERT_TRUE(mpeg4);
    EXPECT_NO_THROW(ReplayCodecOptions(state, mpeg4.get(), AVMEDIA_TYPE_VIDEO, true));

    // A value checked by another encoder that the final one rejects.
    state.GenericOptions.push_back(
        {TGenericTarget::CodecPrivate, AVMEDIA_TYPE_VIDEO, "weightp", "heavy", "other"});
    auto x264 = EncoderContext("libx264");
    // ErrorOf returns the message of the exception the call raises; it must name both value and
    // option.
    EXPECT_EQ(ErrorOf([&] { ReplayCodecOptions(state, x264.get(), AVMEDIA_TYPE_VIDEO, true); }),
              "Invalid value \"heavy\" for option \"weightp\"");
}

// Muxer options are replayed into a real mp4 output context, and scaler options into a fresh
// scaler context.
TEST_F(OptionTest, ReplayIntoMuxerAndScaler) {
    ASSERT_TRUE(SetGenericOption(state, "packetsize", "2048"));
    ASSERT_TRUE(SetGenericOption(state, "movflags", "+faststart"));
    ASSERT_TRUE(SetGenericOption(state, "sws_flags", "lanczos"));

    AVFormatContext* raw = nullptr;
    // The format is chosen by name with no file name; the owning pointer frees the context when
    // the test ends.
    ASSERT_GE(ff::avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr), 0);
    ff::OutputContextPtr mp4(raw);
    ReplayFormatOptions(state, mp4.get(), true);
    EXPECT_EQ(mp4->packet_size, 2048u);
    AVFormatContext* rawExpected = nullptr;
    ASSERT_GE(ff::avformat_alloc_output_context2(&rawExpected, nullptr, "mp4", nullptr), 0);
    ff::OutputContextPtr expected(rawExpected);
    // A second context gets "+faststart" set directly, so the check does not depend on the flag's
    // numeric value.
    ASSERT_GE(ff::av_opt_set(expected->priv_data, "movflags", "+faststart", 0), 0);
    std::int64_t movflags = 0;
    std::int64_t wanted = 0;
    ASSERT_GE(ff::av_opt_get_int(mp4->priv_data, "movflags", 0, &movflags), 0);
    ASSERT_GE(ff::av_opt_get_int(expected->priv_data, "movflags", 0, &wanted), 0);
    // A non-zero expected value keeps the equality below from passing when both reads are zero.
    EXPECT_NE(wanted, 0);
    EXPECT_EQ(movflags, wanted);

    ff::SwsPtr scaler(ff::sws_alloc_context());
    ReplayScalerOptions(state, scaler.get());
    std::int64_t flags = 0;
    ASSERT_GE(ff::av_opt_get_int(scaler.get(), "sws_flags", 0, &flags), 0);
    // The value read back equals SWS_LANCZOS, so replay replaced the flags rather than adding to
    // them.
    EXPECT_EQ(flags, SWS_LANCZOS);
}

} // namespace
