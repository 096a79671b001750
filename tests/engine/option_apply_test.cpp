/*
 * Checks how the output and input option records are turned into option-setting calls on a
 * recording job and into the shared option state. The fixture starts from freshly initialised
 * records with an output file name. ApplyOut runs the output rule on the helper's state and job,
 * whose Calls list records each call as text so tests can compare the exact order. The early tests
 * pin that order and the error cases. The last three rebuild whole console-format setups and
 * compare the resulting state field by field.
 */
#include "engine/options/generic_options.h"
#include "engine/options/option_apply.h"
#include "tests/engine/option_test_helpers.h"

#include <ctime>

using namespace vantiq::engine;
using vantiq::test::ErrorOf;
using vantiq::test::OptionTest;

namespace {

using Calls = std::vector<std::string>;

// The records go through the Init functions, so fields a test leaves alone hold their unset
// values; every output test writes to out.mp4 unless it names another file.
class ApplyTest : public OptionTest {
protected:
    ApplyTest() {
        InitOutputOptions(out);
        InitInputOptions(in);
        out.FileName = "out.mp4";
    }
    // Returns the rule's result: 0 on success, or the OpenOutput result when opening fails, -1 in
    // the failure test.
    int ApplyOut() { return ApplyOutputOptions(state, job, out); }

    TOutputOptions out;
    TInputOptions in;
};

// The free line vcodec=libx264 does not replace the record's mpeg4 at the start. Instead it stays
// pending together with s=160x120 and vfilters=vflip, and all three are replayed as codec, size,
// filters before the first newvideo only. The second newvideo has nothing pending left, so it
// falls back to the record's mpeg4, 320x240 and hflip. Hook and OpenOutput show 1 here, against 0
// in the empty case, with EnableHook and JoinInputs set.
TEST_F(ApplyTest, OutputAppliesInTheFixedOrderAndReplaysNewStreams) {
    out.AudioCodec = "libmp3lame";
    out.VideoCodec = "mpeg4";
    out.FrameSize = "320x240";
    out.VideoFilters = "hflip";
    out.AudioBitrate = 128000;
    out.EnableHook = true;
    out.JoinInputs = true;
    out.Title = "Clip";
    out.ExtOptions = "g=12<CRLF>vcodec=libx264<CRLF>newvideo<CRLF>vfilters=vflip<CRLF>"
                     "s=160x120<CRLF>newvideo<CRLF>newaudio";
    ASSERT_EQ(ApplyOut(), 0);
    EXPECT_EQ(job.Calls,
              (Calls{// codecs from the record (the free line does not override it)
                     "acodec=libmp3lame", "vcodec=mpeg4",
                     // free lines by the output rule
                     "g=12",
                     // record fields in declaration order
                     "ab=128000", "alang=", "async=0", "vsync=-1", "vlang=", "slang=", "isync=0",
                     "metadata=title=Clip",
                     // frame size and filters
                     "s=320x240", "vf=hflip",
                     // hook, output
                     "Hook 1", "OpenOutput out.mp4 1",
                     // first new video stream: the pending lines in order
                     "vcodec=libx264", "s=160x120", "vf=vflip", "newvideo=", "AddStream video",
                     // second: nothing pending left, the record's values
                     "vcodec=mpeg4", "s=320x240", "vf=hflip", "newvideo=", "AddStream video",
                     // new audio stream: the record's codec
                     "acodec=libmp3lame", "newaudio=", "AddStream audio"}));
}

// When OpenOutput fails, the pending newvideo and newaudio lines are never replayed: no AddStream
// or new call appears, and OpenOutput is the last call.
TEST_F(ApplyTest, FailedOutputReplaysNothing) {
    out.ExtOptions = "newvideo<CRLF>newaudio";
    job.OpenOutputResult = -1;
    EXPECT_EQ(ApplyOut(), -1);
    EXPECT_EQ(job.Only({"AddStream", "new"}), Calls{});
    EXPECT_EQ(job.Calls.back(), "OpenOutput out.mp4 0");
}

// A free line's key matches without regard to case and sets the codec when the record leaves it
// empty. In the second half ExtOptions still holds VCodec=libx264, yet the record's mpeg4 wins and
// the free line's vcodec is dropped, leaving a single vcodec call.
TEST_F(ApplyTest, CodecFromAFreeLineOrFromTheRecord) {
    out.ExtOptions = "VCodec=libx264";
    ApplyOut();
    EXPECT_EQ(state.VideoCodecName, "libx264");

    state.Reset();
    job.Calls.clear();
    out.VideoCodec = "mpeg4";
    ApplyOut();
    EXPECT_EQ(state.VideoCodecName, "mpeg4");
    EXPECT_EQ(job.Only({"vcodec"}), Calls{"vcodec=mpeg4"});
}

// The preset line is applied after the record's codec, so it is resolved for libx264, and that
// preset puts maxrate 10000000 into the video template.
TEST_F(ApplyTest, PresetFromAFreeLineReachesTheChosenEncoder) {
    out.VideoCodec = "libx264";
    out.ExtOptions = "vpre=ipod640";
    ApplyOut();
    EXPECT_EQ(job.Only({"vcodec", "vpre"}), (Calls{"vcodec=libx264", "vpre=ipod640"}));
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "maxrate"), "10000000");
}

// <CRLF> is the literal marker in the stored text that separates lines. The second time only the
// sample rate is set in the record, so ac=1 from the free line still reaches the state.
TEST_F(ApplyTest, CrlfMarkerSplitsOneStoredLine) {
    out.ExtOptions = "ar=22050<CRLF>ac=1";
    ApplyOut();
    EXPECT_EQ(state.AudioSampleRate, 22050);
    EXPECT_EQ(state.AudioChannels, 1);
    // A set record field overrides the same setting made by a free line.
    state.Reset();
    out.AudioSampleRate = 48000;
    ApplyOut();
    EXPECT_EQ(state.AudioSampleRate, 48000);
    EXPECT_EQ(state.AudioChannels, 1);
}

// Even with nothing set, the language and sync fields, the hook and OpenOutput are always sent,
// with vsync at -1 and the others at 0 or empty.
TEST_F(ApplyTest, EmptyOptionsApplyOnlyTheAlwaysAssignedFields) {
    ApplyOut();
    EXPECT_EQ(job.Calls, (Calls{"alang=", "async=0", "vsync=-1", "vlang=", "slang=", "isync=0",
                                "Hook 0", "OpenOutput out.mp4 0"}));
}

// ErrorOf yields the error text of each case, and OpenOutput is never reached, so a bad line
// anywhere stops the output before it opens. In the first case the accepted g=25 does not save the
// later threads line.
TEST_F(ApplyTest, RejectedLinesFailTheWholeOutput) {
    const std::pair<const char*, const char*> cases[] = {
        {"g=25<CRLF>threads=2", "TODO: option - threads"},
        {"padtop=10", "Please use vfilters=pad"},
        {"vsync=fast", "'fast' is not a valid integer value"},
    };
    for (const auto& [lines, message] : cases) {
        job.Calls.clear();
        out.ExtOptions = lines;
        EXPECT_EQ(ErrorOf([&] { ApplyOut(); }), message);
        EXPECT_EQ(job.Only({"OpenOutput"}), Calls{}) << lines;
    }
}

// Target 1 with no norm and no frame rate in the state cannot choose a norm, so it fails. With
// 30000/1001 in the state, target 3 with TargetDefaultNorm 1 sends target=auto-dvd first and gives
// a 480-line frame. An explicit TargetNorm 1 then gives 576 lines, while the record's mpeg4
// replaces the target's codec and the dvd format stays.
TEST_F(ApplyTest, TargetWithAutomaticNormNeedsAFrameRate) {
    out.Target = 1;
    EXPECT_EQ(ErrorOf([&] { ApplyOut(); }), "frame_rate is invalid.");
    // With the inputs' rate known (after an input was opened) the norm follows it.
    state.Reset();
    job.Calls.clear();
    state.FrameRate = {30000, 1001};
    out.Target = 3;
    out.TargetDefaultNorm = 1;
    ApplyOut();
    EXPECT_EQ(job.Calls.front(), "target=auto-dvd");
    EXPECT_EQ(state.FrameHeight, 480);
    // The record's codec replaces the target's.
    state.Reset();
    out.TargetNorm = 1;
    out.VideoCodec = "mpeg4";
    ApplyOut();
    EXPECT_EQ(state.VideoCodecName, "mpeg4");
    EXPECT_EQ(state.FileFormat, "dvd");
    EXPECT_EQ(state.FrameHeight, 576);
}

// Times are in microseconds and copied as they are: StartTime 1500000 stays 1500000, and Duration
// becomes RecordingTime. Timestamp 0 takes the current time, which is why it is bounded by clock
// readings taken before and after. A non-zero Timestamp goes through TimestampToUnixSeconds
// instead.
TEST_F(ApplyTest, TimesAndTimestamp) {
    out.StartTime = 1500000;
    out.Duration = 60000000;
    out.Timestamp = 0;
    out.Year = 2010;
    out.Track = 3;
    const std::time_t before = std::time(nullptr);
    ApplyOut();
    EXPECT_EQ(state.StartTime, 1500000);
    EXPECT_EQ(state.RecordingTime, 60000000);
    EXPECT_GE(state.RecordingTimestamp, before);
    EXPECT_LE(state.RecordingTimestamp, std::time(nullptr));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(state.Metadata, (Pairs{{"year", "2010"}, {"track", "3"}}));

    state.Reset();
    out.Timestamp = 40180.5;
    ApplyOut();
    EXPECT_EQ(state.RecordingTimestamp, TimestampToUnixSeconds(40180.5));
}

// The input rule skips output-only lines: vpre, apre, spre, vfilters, vf and the new-stream lines.
// Codec, size and sample rate pass in their original order, followed by the record's format, its
// start time with a us suffix, and its program id. Default records produce no calls at all, unlike
// the output rule.
TEST_F(ApplyTest, InputRuleSkipsOutputOnlyLines) {
    in.ExtOptions = "vcodec=h264<CRLF>s=640x480<CRLF>vpre=fast<CRLF>newvideo<CRLF>"
                    "vfilters=hflip<CRLF>vf=vflip<CRLF>apre=x<CRLF>spre=y<CRLF>newaudio<CRLF>"
                    "newsubtitle<CRLF>ar=8000";
    in.FileFormat = "mpegts";
    in.StartTime = 5000000;
    in.ProgramId = 2;
    ApplyInputOptions(state, job, in);
    EXPECT_EQ(job.Calls, (Calls{"vcodec=h264", "s=640x480", "ar=8000", "f=mpegts", "ss=5000000us",
                                "programid=2"}));
    EXPECT_EQ(state.VideoCodecName, "h264");
    EXPECT_EQ(state.FrameWidth, 640);
    EXPECT_EQ(state.StartTime, 5000000);
    EXPECT_EQ(state.ProgramId, 2);
    EXPECT_TRUE(state.VideoFilters.empty());

    state.Reset();
    job.Calls.clear();
    InitInputOptions(in);
    ApplyInputOptions(state, job, in);
    EXPECT_EQ(job.Calls, Calls{});
}

// --- the option state for the three console formats, field by field -----------------------

#define VQ_EXPECT_FIELD(field) EXPECT_EQ(actual.field, expected.field) << #field
// Each field is compared separately so a failure names it. The generic options are compared
// position by position because the rule appends them in a fixed sequence, and a mismatch prints
// the option's name, value, target, kind and owner.
void ExpectSameState(const TOptionState& actual, const TOptionState& expected) {
    VQ_EXPECT_FIELD(FileFormat);
    VQ_EXPECT_FIELD(ImagePgmyuv);
    VQ_EXPECT_FIELD(LimitFileSize);
    VQ_EXPECT_FIELD(StreamMaps);
    VQ_EXPECT_FIELD(MetaDataMaps);
    VQ_EXPECT_FIELD(Metadata);
    VQ_EXPECT_FIELD(StreamIds);
    VQ_EXPECT_FIELD(RecordingTime);
    VQ_EXPECT_FIELD(StartTime);
    VQ_EXPECT_FIELD(InputTsOffset);
    VQ_EXPECT_FIELD(RecordingTimestamp);
    VQ_EXPECT_FIELD(InputTsScale);
    VQ_EXPECT_FIELD(MaxVideoFrames);
    VQ_EXPECT_FIELD(MaxAudioFrames);
    VQ_EXPECT_FIELD(MaxDataFrames);
    VQ_EXPECT_FIELD(DoPktDump);
    VQ_EXPECT_FIELD(DoHexDump);
    VQ_EXPECT_FIELD(RateEmu);
    VQ_EXPECT_FIELD(LoopInput);
    VQ_EXPECT_FIELD(Shortest);
    VQ_EXPECT_FIELD(IntraOnly);
    VQ_EXPECT_FIELD(VideoDisable);
    VQ_EXPECT_FIELD(AudioDisable);
    VQ_EXPECT_FIELD(SubtitleDisable);
    VQ_EXPECT_FIELD(SameQuant);
    VQ_EXPECT_FIELD(DoDeinterlace);
    VQ_EXPECT_FIELD(DoPsnr);
    VQ_EXPECT_FIELD(QpHist);
    VQ_EXPECT_FIELD(ForceFps);
    VQ_EXPECT_FIELD(InputSync);
    VQ_EXPECT_FIELD(CopyTs);
    VQ_EXPECT_FIELD(ExitOnError);
    VQ_EXPECT_FIELD(LoopOutput);
    VQ_EXPECT_FIELD(VideoSyncMethod);
    VQ_EXPECT_FIELD(AudioSyncMethod);
    VQ_EXPECT_FIELD(VideoGlobalHeader);
    VQ_EXPECT_FIELD(ProgramId);
    VQ_EXPECT_FIELD(CopyInitialNonKeyframes);
    VQ_EXPECT_FIELD(VideoDiscard);
    VQ_EXPECT_FIELD(TopFieldFirst);
    VQ_EXPECT_FIELD(IntraDcPrecision);
    VQ_EXPECT_FIELD(AudioVolume);
    VQ_EXPECT_FIELD(VideoChannel);
    VQ_EXPECT_FIELD(MeThreshold);
    VQ_EXPECT_FIELD(Verbose);
    VQ_EXPECT_FIELD(AudioDriftThreshold);
    VQ_EXPECT_FIELD(DtsDeltaThreshold);
    VQ_EXPECT_FIELD(AudioQScale);
    VQ_EXPECT_FIELD(MuxMaxDelay);
    VQ_EXPECT_FIELD(MuxPreload);
    VQ_EXPECT_FIELD(FrameRate.num);
    VQ_EXPECT_FIELD(FrameRate.den);
    VQ_EXPECT_FIELD(FrameWidth);
    VQ_EXPECT_FIELD(FrameHeight);
    VQ_EXPECT_FIELD(FrameAspectRatio);
    VQ_EXPECT_FIELD(FramePixFmt);
    VQ_EXPECT_FIELD(FrameTopBand);
    VQ_EXPECT_FIELD(FrameBottomBand);
    VQ_EXPECT_FIELD(FrameLeftBand);
    VQ_EXPECT_FIELD(FrameRightBand);
    VQ_EXPECT_FIELD(VideoQScale);
    VQ_EXPECT_FIELD(VideoRcOverride);
    VQ_EXPECT_FIELD(VideoCodecName);
    VQ_EXPECT_FIELD(VideoStreamCopy);
    VQ_EXPECT_FIELD(VideoLanguage);
    VQ_EXPECT_FIELD(VideoCodecTag);
    VQ_EXPECT_FIELD(VideoFilters);
    VQ_EXPECT_FIELD(IntraMatrix);
    VQ_EXPECT_FIELD(InterMatrix);
    VQ_EXPECT_FIELD(TvStandard);
    VQ_EXPECT_FIELD(UsingVhook);
    VQ_EXPECT_FIELD(DoPass);
    VQ_EXPECT_FIELD(PassLogFileName);
    VQ_EXPECT_FIELD(VstatsFileName);
    VQ_EXPECT_FIELD(AudioSampleRate);
    VQ_EXPECT_FIELD(AudioChannels);
    VQ_EXPECT_FIELD(AudioSampleFmt);
    VQ_EXPECT_FIELD(AudioCodecName);
    VQ_EXPECT_FIELD(AudioStreamCopy);
    VQ_EXPECT_FIELD(AudioLanguage);
    VQ_EXPECT_FIELD(AudioCodecTag);
    VQ_EXPECT_FIELD(SubtitleCodecName);
    VQ_EXPECT_FIELD(SubtitleStreamCopy);
    VQ_EXPECT_FIELD(SubtitleLanguage);
    VQ_EXPECT_FIELD(SubtitleCodecTag);
    VQ_EXPECT_FIELD(BitstreamFilters);
    VQ_EXPECT_FIELD(SwsFlags);
    VQ_EXPECT_FIELD(EncodeBufferSize);
    // Sizes are asserted first so the loop below never reads past either list.
    ASSERT_EQ(actual.GenericOptions.size(), expected.GenericOptions.size());
    for (std::size_t i = 0; i < actual.GenericOptions.size(); ++i) {
        const TGenericOption& a = actual.GenericOptions[i];
        const TGenericOption& e = expected.GenericOptions[i];
        EXPECT_EQ(a, e) << "generic option " << i << ": " << a.Name << "=" << a.Value << " ("
                        << int(a.Target) << ", " << a.Kind << ", " << a.Owner << ")";
    }
}
#undef VQ_EXPECT_FIELD

using G = TGenericOption;
using T = TGenericTarget;
// Short names for the four kinds the generic options are filed under.
constexpr AVMediaType kV = AVMEDIA_TYPE_VIDEO;
constexpr AVMediaType kA = AVMEDIA_TYPE_AUDIO;
constexpr AVMediaType kD = AVMEDIA_TYPE_DATA;
constexpr AVMediaType kT = AVMEDIA_TYPE_ATTACHMENT;

// "vb" is the video "b"; "ab", "maxrate", "bufsize" are codec options of audio and video
// alike, and the data and attachment templates take every codec option.
std::vector<G> Bitrates(const char* video, const char* audio) {
    // The audio value goes to the audio, data and attachment templates and the video value only to
    // video, in this order, which ExpectSameState compares exactly.
    return {{T::Codec, kA, "ab", audio, ""},
            {T::Codec, kD, "ab", audio, ""},
            {T::Codec, kT, "ab", audio, ""},
            {T::Codec, kV, "b", video, ""}};
}

// Each record field that has a dedicated state field lands there, the title becomes metadata, and
// only the bitrates become generic options. The 4:3 aspect is stored as the ratio 4/3 and the rate
// as the fraction 30000/1001.
TEST_F(ApplyTest, XboxWmv) {
    out.FileName = "clip_(new).wmv";
    out.FileFormat = "asf";
    out.VideoCodec = "wmv2"; // the muxer's default video codec does not play
    out.AudioCodec = "wmav2";
    out.FrameSize = "640x480";
    out.FrameRate = "30000/1001";
    out.AspectRatio = "4:3";
    out.VideoBitrate = 1500000;
    out.AudioBitrate = 128000;
    out.AudioSampleRate = 44100;
    out.AudioChannels = 2;
    out.AudioVolume = 256;
    out.Duration = 2000000;
    out.Title = "clip";
    ASSERT_EQ(ApplyOut(), 0);

    TOptionState e;
    e.FileFormat = "asf";
    e.VideoCodecName = "wmv2";
    e.AudioCodecName = "wmav2";
    e.FrameWidth = 640;
    e.FrameHeight = 480;
    e.FrameRate = {30000, 1001};
    e.FrameAspectRatio = 4.0 / 3.0;
    e.AudioSampleRate = 44100;
    e.AudioChannels = 2;
    e.AudioVolume = 256;
    e.RecordingTime = 2000000;
    e.Metadata = {{"title", "clip"}};
    e.GenericOptions = Bitrates("1500000", "128000");
    ExpectSameState(state, e);
}

// The state already holds the input's 320x240: the crop bands are recorded as given, then
// FrameSize overwrites the size. XVID is packed with MKTAG. Inserting at position 3 puts g for
// video, data and attachment (no audio entry) between the three ab entries and the video b.
TEST_F(ApplyTest, XboxAvi) {
    out.FileName = "clip_(new).avi";
    out.FileFormat = "avi";
    out.VideoCodec = "mpeg4";
    out.VideoTag = "XVID";
    out.AudioCodec = "libmp3lame";
    out.FrameSize = "1280x720";
    out.FrameRate = "25";
    out.VideoBitrate = 5000000;
    out.VideoMaxRate = 5000000;
    out.VideoBufferSize = 2000000;
    out.GopSize = 250;
    out.AudioBitrate = 192000;
    out.AudioSampleRate = 48000;
    out.AudioChannels = 2;
    out.CropTop = 8;
    out.CropBottom = 8;
    state.FrameWidth = 320; // the input opened before
    state.FrameHeight = 240;
    ASSERT_EQ(ApplyOut(), 0);

    TOptionState e;
    e.FileFormat = "avi";
    e.VideoCodecName = "mpeg4";
    e.VideoCodecTag = MKTAG('X', 'V', 'I', 'D');
    e.AudioCodecName = "libmp3lame";
    e.FrameTopBand = 8;
    e.FrameBottomBand = 8;
    e.FrameWidth = 1280; // the crops acted on the input's 320x240, then the size was set
    e.FrameHeight = 720;
    e.FrameRate = {25, 1};
    e.AudioSampleRate = 48000;
    e.AudioChannels = 2;
    e.GenericOptions = Bitrates("5000000", "192000");
    e.GenericOptions.insert(e.GenericOptions.begin() + 3, {{T::Codec, kV, "g", "250", ""},
                                                           {T::Codec, kD, "g", "250", ""},
                                                           {T::Codec, kT, "g", "250", ""}});
    // maxrate takes 5000000 and bufsize 2000000, each for video, audio, data and attachment in
    // that order, after all the other entries.
    for (const char* name : {"maxrate", "bufsize"}) {
        const char* value = name[0] == 'm' ? "5000000" : "2000000";
        for (AVMediaType kind : {kV, kA, kD, kT})
            e.GenericOptions.push_back({T::Codec, kind, name, value, ""});
    }
    ExpectSameState(state, e);
}

// The preset's entries come first: two private options owned by libx264, then maxrate and bufsize
// for all four kinds. The free lines follow, with movflags as a muxer-private option and profile
// as a private option of libx264, and the bitrates come last.
TEST_F(ApplyTest, XboxMp4) {
    out.FileName = "clip_(new).mp4";
    out.FileFormat = "mp4";
    out.VideoCodec = "libx264";
    out.VideoPreset = "mp4"; // Main profile, level 4.0, 10 Mbit/s
    out.AudioCodec = "aac";
    out.FrameSize = "1280x720";
    out.FrameRate = "30000/1001";
    out.VideoBitrate = 4000000;
    out.AudioBitrate = 160000;
    out.AudioSampleRate = 48000;
    out.AudioChannels = 2;
    out.StartTime = 10000000;
    out.Duration = 60000000;
    out.ExtOptions = "movflags=+faststart<CRLF>profile=main";
    ASSERT_EQ(ApplyOut(), 0);

    TOptionState e;
    e.FileFormat = "mp4";
    e.VideoCodecName = "libx264";
    e.AudioCodecName = "aac";
    e.FrameWidth = 1280;
    e.FrameHeight = 720;
    e.FrameRate = {30000, 1001};
    e.AudioSampleRate = 48000;
    e.AudioChannels = 2;
    e.StartTime = 10000000;
    e.RecordingTime = 60000000;
    e.GenericOptions = {
        // the preset
        {T::CodecPrivate, kV, "8x8dct", "0", "libx264"},
        {T::CodecPrivate, kV, "level", "40", "libx264"},
        {T::Codec, kV, "maxrate", "10000000", ""},
        {T::Codec, kA, "maxrate", "10000000", ""},
        {T::Codec, kD, "maxrate", "10000000", ""},
        {T::Codec, kT, "maxrate", "10000000", ""},
        {T::Codec, kV, "bufsize", "10000000", ""},
        {T::Codec, kA, "bufsize", "10000000", ""},
        {T::Codec, kD, "bufsize", "10000000", ""},
        {T::Codec, kT, "bufsize", "10000000", ""},
        // the free lines
        {T::MuxerPrivate, AVMEDIA_TYPE_UNKNOWN, "movflags", "+faststart", "*"},
        {T::CodecPrivate, kV, "profile", "main", "libx264"},
    };
    // Unlike the other two setups, the bitrates here follow the preset and free-line entries
    // instead of leading the list.
    for (const G& g : Bitrates("4000000", "160000"))
        e.GenericOptions.push_back(g);
    // Any muxer with "movflags" checked it; the one that is used takes it at replay.
    for (G& g : state.GenericOptions)
        if (g.Target == T::MuxerPrivate)
            g.Owner = "*";
    // With the muxer option's owner set to * in the state, the comparison does not depend on which
    // muxer answered the check.
    ExpectSameState(state, e);
}

} // namespace
