/*
 * Tests the media probe end to end: loading and attaching inputs, stream counts and per-stream
 * records, the warnings and errors it logs, the text report and its format helpers, and agreement
 * with the ffprobe tool's JSON output. Every test runs in the ProbeTest fixture, which routes the
 * engine logger into one locked list so a test can take just what one probe logged. Some tests
 * open inputs themselves and alter the library structures before attaching them, to reach cases no
 * fixture file has. The libraries are loaded once for the suite, and the test that unloads one
 * loads it back before it ends.
 */
#include "engine/av/engine_logger.h"
#include "engine/av/error_text.h"
#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/library_loader.h"
#include "engine/av/library_lock.h"
#include "engine/av/main_thread.h"
#include "media/probe/media_probe.h"
#include "platform/text.h"
#include "tests/media/json_value.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace vantiq;
using namespace vantiq::media;
using engine::OpenErrorText;
using engine::TEngineLogger;
using engine::TLogLevel;
using platform::DurationText;
using vantiq::test::Fixture;
namespace fs = std::filesystem;

namespace {

// One logger message as captured; sender is only compared by address with a probe, never
// dereferenced.
struct LogLine {
    const void* sender;
    TLogLevel level;
    std::string text;
};

// Collects every logger message during one test; messages from all senders go into one list and
// TakeLog filters them by sender.
class ProbeTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test; a load failure stops the suite instead of letting
    // each test fail on its own.
    static void SetUpTestSuite() { test::LoadLibrariesOrFail(engine::kEngineLibraries); }

    // Installs the log hook before each test; at llInfo the warnings and errors the tests count
    // all get through.
    void SetUp() override {
        auto& logger = TEngineLogger::Instance();
        // The tests read the log right after each call, with no main-thread loop running to
        // deliver deferred events.
        logger.SetTriggerEventInMainThread(false);
        logger.SetLogLevel(engine::llInfo);
        // Capturing this is valid only while the fixture lives, which is why TearDown removes the
        // hook.
        logger.SetOnLog([this](const void* s, std::uint32_t, TLogLevel l, const std::string& m) {
            // The hook can run on a worker thread, as in the library-lock test, so appends take
            // the same lock as TakeLog.
            std::lock_guard g(m_lock);
            m_lines.push_back({s, l, m});
        });
    }
    // Clears the hook so a later message cannot reach a destroyed fixture.
    void TearDown() override { TEngineLogger::Instance().SetOnLog(nullptr); }

    // What the given sender logged since the last call.
    std::vector<LogLine> TakeLog(const void* sender) {
        std::lock_guard g(m_lock);
        std::vector<LogLine> out;
        for (auto& l : m_lines)
            if (l.sender == sender)
                out.push_back(l);
        // Clears every line, other senders' too, so a call whose result is ignored just discards
        // the log; several tests use it that way.
        m_lines.clear();
        return out;
    }

    std::mutex m_lock;
    std::vector<LogLine> m_lines; // guarded by m_lock
};

// An input opened by the test itself, for AttachContext.
ff::InputContextPtr OpenInput(const std::string& name) {
    AVFormatContext* c = nullptr;
    if (ff::avformat_open_input(&c, name.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    // c is handed to owned right after a successful open, so the early return on a failed stream
    // search goes through owned.
    ff::InputContextPtr owned(c);
    if (ff::avformat_find_stream_info(c, nullptr) < 0)
        return nullptr;
    return owned;
}

// Counts this process's open descriptors on Linux; any descriptor the listing itself holds is
// counted every time, so differences between two counts stay exact.
int OpenDescriptorCount() {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// An 8-bit mono 8000 Hz WAV file of exactly totalSize bytes (44 bytes of header).
std::string WriteWav(const std::string& dir, int totalSize) {
    // The size is part of the name, so files of different sizes in one directory never overwrite
    // each other.
    std::string name = dir + "/tone_" + std::to_string(totalSize) + ".wav";
    // Worked numbers: a total of 1024 leaves 980 data bytes, which at 8000 bytes per second last
    // 0.1225 s.
    std::uint32_t data = static_cast<std::uint32_t>(totalSize - 44);
    // Writes v least significant byte first, as RIFF requires.
    auto le32 = [](std::ofstream& f, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [](std::ofstream& f, std::uint16_t v) {
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>(v >> 8));
    };
    std::ofstream f(name, std::ios::binary);
    f.write("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data, that
    // is totalSize - 8.
    le32(f, 36 + data);
    f.write("WAVEfmt ", 8);
    // Length of the fmt chunk body for plain PCM.
    le32(f, 16);
    le16(f, 1);    // PCM
    le16(f, 1);    // mono
    le32(f, 8000); // sample rate
    le32(f, 8000); // bytes per second
    le16(f, 1);    // block align
    le16(f, 8);    // bits per sample
    f.write("data", 4);
    le32(f, data);
    for (std::uint32_t i = 0; i < data; ++i)
        f.put(static_cast<char>(128 + ((i / 4) % 2 ? 40 : -40)));
    return name;
}

// ---------------------------------------------------------------------------------------------

TEST_F(ProbeTest, NoFileStateAndItsWarnings) {
    TMediaProbe probe;
    EXPECT_FALSE(probe.IsLoaded());
    // Without a file every count and index is -1 and none of these getters logs anything.
    for (int v :
         {probe.StreamCount(), probe.ProgramCount(), probe.AudioStreamCount(),
          probe.VideoStreamCount(), probe.SubtitleStreamCount(), probe.FirstAudioStream(),
          probe.FirstVideoStream(), probe.FirstSubtitleStream(), probe.DefaultStreamIndex()})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(probe.FileSize(), -1);

    TFileStreamInfo file;
    // A stale title shows that GetFileStreamInfo resets the caller's record instead of leaving old
    // values.
    file.Title = "stale";
    probe.GetFileStreamInfo(file);
    EXPECT_EQ(file.Duration, -1);
    EXPECT_EQ(file.BitRate, -1);
    EXPECT_EQ(file.Year, -1);
    EXPECT_TRUE(file.Title.empty());
    EXPECT_EQ(probe.GetInfoText(), "");
    EXPECT_EQ(probe.GetFileName(), "");
    EXPECT_EQ(probe.GetFormatName(), "");
    EXPECT_FALSE(probe.IsAudioStream(0));
    auto log = TakeLog(&probe);
    // One warning each from GetFileStreamInfo, GetInfoText, GetFileName, GetFormatName and
    // IsAudioStream; the count getters, FileSize and IsLoaded add none.
    ASSERT_EQ(log.size(), 5u);
    for (auto& l : log) {
        EXPECT_EQ(l.text, "file not loaded.");
        EXPECT_EQ(l.level, engine::llWarning);
    }
    EXPECT_EQ(probe.LastError(), "file not loaded.");
}

// Each row first loads a good file, so a failing load must also close what was open and bring
// every getter back to -1.
TEST_F(ProbeTest, BadInputsFailWithTheOpenErrorText) {
    std::string dir = test::MakeTempDir("probe-bad");
    const struct {
        std::string name;
        std::string error; // after "<name>: "
    } rows[] = {
        {dir + "/missing.mp4", "No such file or directory"},
        {dir, "Error number -21 occurred"}, // a directory: EISDIR has no text of its own
        {Fixture("empty.mp4"), "Invalid data found when processing input"},
        {Fixture("random.mp4"), "Invalid data found when processing input"},
        {Fixture("no_moov.mp4"), "Invalid data found when processing input"},
        {Fixture("text.avi"), "Invalid data found when processing input"},
    };
    TMediaProbe probe;
    for (const auto& r : rows) {
        ASSERT_TRUE(probe.LoadFile(Fixture("tone.wav"))); // a failure closes what was open
        // Discards what the successful load logged, so the next check sees only the failure.
        TakeLog(&probe);
        EXPECT_FALSE(probe.LoadFile(r.name)) << r.name;
        // For example, the missing row expects "<dir>/missing.mp4: No such file or directory".
        std::string expected = r.name + ": " + r.error;
        EXPECT_EQ(probe.LastError(), expected);
        auto log = TakeLog(&probe);
        ASSERT_EQ(log.size(), 1u) << r.name;
        EXPECT_EQ(log[0].text, expected);
        EXPECT_EQ(log[0].level, engine::llError);
        EXPECT_FALSE(probe.IsLoaded());
        EXPECT_EQ(probe.StreamCount(), -1);
        EXPECT_EQ(probe.FileSize(), -1);
        EXPECT_EQ(probe.DefaultStreamIndex(), -1);
    }

    // A forced format is remembered while the file is open; forcing a wrong one fails.
    ASSERT_TRUE(probe.LoadFile(Fixture("tone.wav"), "wav"));
    EXPECT_EQ(probe.ForcedFormatName(), "wav");
    // Forcing wav on an MP4 file fails and also drops the forced name and the previously loaded
    // file.
    EXPECT_FALSE(probe.LoadFile(Fixture("clip.mp4"), "wav"));
    EXPECT_EQ(probe.LastError(),
              Fixture("clip.mp4") + ": Invalid data found when processing input");
    EXPECT_EQ(probe.ForcedFormatName(), "");
    EXPECT_EQ(TakeLog(&probe).size(), 1u);

    // Not logged, only kept; a later success does not clear it.
    EXPECT_FALSE(probe.LoadFile(Fixture("clip.mp4"), "no_such_format"));
    // An unknown forced name fails with its own message, without the "<name>: " prefix.
    EXPECT_EQ(probe.LastError(), "Unknown input format: no_such_format");
    EXPECT_TRUE(TakeLog(&probe).empty());
    // A successful load leaves the kept text in place.
    EXPECT_TRUE(probe.LoadFile(Fixture("tone.wav")));
    EXPECT_EQ(probe.LastError(), "Unknown input format: no_such_format");
}

// OpenErrorText maps a negative code to text; distinct codes can share one text, as -22 and
// AVERROR_INVALIDDATA do, and a code with no entry falls back to "Error number <code> occurred",
// as -7 shows.
TEST_F(ProbeTest, OpenErrorTexts) {
    const struct {
        int code;
        const char* text;
    } rows[] = {
        {-2, "No such file or directory"},
        {-5, "I/O error"},
        {-12, "Not enough memory"},
        {-22, "Invalid data found when processing input"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {-32, "End of file"},
        {AVERROR_EOF, "End of file"},
        {-33, "Number syntax expected in filename"},
        {-42, "Unknown format"},
        {-10043, "Unsupported network protocol"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
        {-1163346256, "Not yet implemented in FFmpeg"},
        {-7, "Error number -7 occurred"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(OpenErrorText(r.code), r.text) << r.code;
}

TEST_F(ProbeTest, TruncatedFileWithItsHeaderStillOpens) {
    // The index is at the head, so the file is readable; the missing tail shows when decoding.
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(Fixture("truncated.mp4"))) << probe.LastError();
    EXPECT_EQ(probe.VideoStreamCount(), 1);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    // The damage inside corrupt.mp4 does not stop the load either.
    ASSERT_TRUE(probe.LoadFile(Fixture("corrupt.mp4"))) << probe.LastError();
}

TEST_F(ProbeTest, LibraryCheckRaises) {
    auto& loader = engine::TLibraryLoader::Instance();
    // Unloading through the shared loader affects every later test until it is loaded again below.
    loader.Unload(engine::libSwscale);
    TMediaProbe probe;
    // LoadFile must throw rather than return false; ADD_FAILURE catches the case where it returns
    // at all.
    try {
        probe.LoadFile(Fixture("tone.wav"));
        ADD_FAILURE() << "no exception";
    } catch (const engine::FFmpegException& e) {
        EXPECT_STREQ(e.what(), "LibSwScale not loaded.");
    }
    // Even a null context throws, so the library check comes before the argument is used.
    EXPECT_THROW(probe.AttachContext(nullptr), engine::FFmpegException);
    // Reloading restores the suite's state; the last LoadFile shows the same probe recovers
    // without being rebuilt.
    ASSERT_TRUE(loader.Load(engine::libSwscale)) << loader.LastError();
    EXPECT_TRUE(probe.LoadFile(Fixture("tone.wav")));
}

// Columns give the index of the first stream of each kind, -1 when there is none; clip.mkv has
// video at 0, audio at 1 and 2 and a subtitle at 3.
TEST_F(ProbeTest, CountsFirstStreamsAndKindErrors) {
    const struct {
        const char* file;
        int streams, video, audio, subtitle, firstVideo, firstAudio, firstSubtitle, defaultStream;
    } rows[] = {
        {"clip.mkv", 4, 1, 2, 1, 0, 1, 3, 0},
        {"tone.mp3", 1, 0, 1, 0, -1, 0, -1, 0},
        {"video_only.mp4", 1, 1, 0, 0, 0, -1, -1, 0},
        {"clip.ts", 2, 1, 1, 0, 0, 1, -1, 0},
    };
    TMediaProbe probe;
    // One probe serves every row, so each LoadFile must replace the previous file's counts.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(probe.LoadFile(Fixture(r.file))) << probe.LastError();
        EXPECT_EQ(probe.StreamCount(), r.streams);
        EXPECT_EQ(probe.VideoStreamCount(), r.video);
        EXPECT_EQ(probe.AudioStreamCount(), r.audio);
        EXPECT_EQ(probe.SubtitleStreamCount(), r.subtitle);
        EXPECT_EQ(probe.FirstVideoStream(), r.firstVideo);
        EXPECT_EQ(probe.FirstAudioStream(), r.firstAudio);
        EXPECT_EQ(probe.FirstSubtitleStream(), r.firstSubtitle);
        EXPECT_EQ(probe.DefaultStreamIndex(), r.defaultStream);
    }

    // No video stream: the record keeps its -1 values.
    ASSERT_TRUE(probe.LoadFile(Fixture("tone.mp3")));
    TakeLog(&probe);
    TVideoStreamInfo v;
    v.Width = 99;
    v.CodecName = "stale";
    // -1 asks for the first video stream; the MP3 has none, so the call logs "no video stream."
    // and resets the record to -1 and empty strings.
    probe.GetVideoStreamInfo(-1, v);
    EXPECT_EQ(v.Width, -1);
    EXPECT_EQ(v.Height, -1);
    EXPECT_EQ(v.AspectRatio, -1.0f);
    EXPECT_EQ(v.FrameRateNum, -1);
    EXPECT_TRUE(v.CodecName.empty());

    // The log is not taken after this load, so the "no video stream." entry above stays first in
    // the list checked below.
    ASSERT_TRUE(probe.LoadFile(Fixture("clip.mkv")));
    TAudioStreamInfo a;
    probe.GetAudioStreamInfo(0, a);
    EXPECT_EQ(a.SampleRate, -1);
    probe.GetAudioStreamInfo(7, a);
    // Stream 3 of clip.mkv is the subtitle.
    probe.GetVideoStreamInfo(3, v);
    EXPECT_FALSE(probe.IsVideoStream(-1));
    EXPECT_TRUE(probe.IsAudioStream(2));
    // A false answer from IsAudioStream here logs nothing, while IsVideoStream(-1) above logs an
    // invalid index: the list has five entries for the five failing calls that log.
    EXPECT_FALSE(probe.IsAudioStream(3));
    auto log = TakeLog(&probe);
    std::vector<std::string> texts;
    for (auto& l : log) {
        EXPECT_EQ(l.level, engine::llError) << l.text;
        texts.push_back(l.text);
    }
    // The order of the list follows the order of the calls.
    EXPECT_EQ(texts, (std::vector<std::string>{"no video stream.", "stream #0 is not audio stream.",
                                               "stream index #7 is invalid.",
                                               "stream #3 is not video stream.",
                                               "stream index #-1 is invalid."}));
}

TEST_F(ProbeTest, StreamRecords) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(Fixture("clip.mkv")));
    TAudioStreamInfo a;
    // -1 picks the first audio stream, index 1 in clip.mkv, tagged "eng".
    probe.GetAudioStreamInfo(-1, a);
    EXPECT_EQ(a.Language, "eng");
    // The short codec name comes first, the long name in parentheses.
    EXPECT_EQ(a.CodecName, "vorbis(Vorbis)");
    EXPECT_EQ(a.SampleRate, 44100);
    EXPECT_EQ(a.Channels, 1);
    EXPECT_EQ(a.SampleFormat, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(a.StreamStartTime, 18); // 1/1000 time base
    // StartTime is in microseconds: 18 ticks of 1/1000 s make 18 ms, that is 18000.
    EXPECT_EQ(a.StartTime, 18000);
    // An unknown stream duration stays AV_NOPTS_VALUE in the raw field but becomes -1 in the
    // converted one.
    EXPECT_EQ(a.StreamDuration, AV_NOPTS_VALUE);
    EXPECT_EQ(a.Duration, -1);
    probe.GetAudioStreamInfo(2, a);
    EXPECT_EQ(a.Language, "fre");
    EXPECT_EQ(a.SampleRate, 48000);

    ASSERT_TRUE(probe.LoadFile(Fixture("clip.dv")));
    TVideoStreamInfo v;
    probe.GetVideoStreamInfo(-1, v);
    EXPECT_EQ(v.CodecName, "dvvideo(DV (Digital Video))");
    EXPECT_EQ(v.Width, 720);
    EXPECT_EQ(v.Height, 480);
    EXPECT_NEAR(v.AspectRatio, 4.0 / 3.0, 1e-5); // SAR 8:9 x 720 / 480
    EXPECT_EQ(v.PixelFormat, AV_PIX_FMT_YUV411P);
    EXPECT_EQ(v.FrameRateNum, 30000);
    EXPECT_EQ(v.FrameRateDen, 1001);
    EXPECT_EQ(v.StartTime, 0);
    EXPECT_EQ(v.BitRate, 25000000);

    TFileStreamInfo f;
    ASSERT_TRUE(probe.LoadFile(Fixture("tone.mp3")));
    probe.GetFileStreamInfo(f);
    EXPECT_EQ(f.Title, "Tone");
    // A missing text tag gives an empty string and missing numeric tags give 0, not -1.
    EXPECT_EQ(f.Author, "");
    EXPECT_EQ(f.Timestamp, 0);
    EXPECT_EQ(f.Year, 0);
    EXPECT_EQ(f.Track, 0);
    // Only a lower bound, since the exact rate depends on the file's encoding.
    EXPECT_GT(f.BitRate, 120000);
    EXPECT_EQ(probe.GetFormatName(), "mp3");
}

// How each picture is meant to be shown: pixel aspect, turn and cover art, and the report's
// words for the last two.
TEST_F(ProbeTest, ShapeOfThePicture) {
    // Expected picture shape per fixture file, read back through the first video stream's record.
    struct Case {
        const char* file;
        int sarNum, sarDen, rotation;
        bool attached;
        const char* reportSays; // or null: neither a turn nor a cover is mentioned
    } cases[] = {
        {"clip.mp4", 1, 1, 0, false, nullptr},
        {"shape_pal_16x9.mp4", 64, 45, 0, false, nullptr},
        {"shape_ntsc_4x3.mp4", 8, 9, 0, false, nullptr},
        {"shape_rotate_90.mp4", 1, 1, 90, false, "rotated 90 degrees clockwise"},
        {"shape_rotate_180.mp4", 1, 1, 180, false, "rotated 180 degrees clockwise"},
        {"shape_rotate_270.mp4", 1, 1, 270, false, "rotated 270 degrees clockwise"},
        {"cover_art.mp3", 1, 1, 0, true, "(attached picture)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TMediaProbe probe;
        ASSERT_TRUE(probe.LoadFile(Fixture(c.file)));
        TVideoStreamInfo v;
        probe.GetVideoStreamInfo(-1, v);
        EXPECT_EQ(v.SampleAspectNum, c.sarNum);
        EXPECT_EQ(v.SampleAspectDen, c.sarDen);
        EXPECT_EQ(v.Rotation, c.rotation);
        EXPECT_EQ(v.AttachedPicture, c.attached);
        // Turns and cover art are also checked in the report text, not only in the record.
        const std::string report = probe.GetInfoText();
        // Cases without text only assert that no turn is mentioned.
        if (c.reportSays)
            EXPECT_NE(report.find(c.reportSays), std::string::npos) << report;
        else
            EXPECT_EQ(report.find("rotated"), std::string::npos) << report;
    }
}

TEST_F(ProbeTest, CodecNameRule) {
    // Zeroed so every field but codec_id and codec_tag stays fixed across rows.
    AVCodecParameters p{};
    const struct {
        AVCodecID id;
        std::uint32_t tag;
        const char* name;
    } rows[] = {
        {AV_CODEC_ID_H264, 0, "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"},
        {AV_CODEC_ID_MPEG2TS, 0, "mpeg2ts"},
        {AV_CODEC_ID_NONE, MKTAG('A', 'B', 'C', 'D'), "ABCD / 0x44434241"},
        {AV_CODEC_ID_NONE, 0x0102, "0x0102"},
    };
    for (const auto& r : rows) {
        p.codec_id = r.id;
        p.codec_tag = r.tag;
        EXPECT_EQ(CodecNameText(&p), r.name);
    }
    p.codec_id = AV_CODEC_ID_MPEG4;
    EXPECT_EQ(CodecNameText(&p, true), "mpeg4(MPEG-4 part 2)");
}

TEST_F(ProbeTest, SizeAndDurationTexts) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 Byte"},           {1024, "1024 Byte"},   {1025, "1.00 KB"},
                 {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},  {1073741824, "1024.00 MB"},
                 {1073741825, "1.00 GB"}, {5LL << 30, "5.00 GB"}};
    // A larger unit is used only above 1024 of the smaller: 1024 stays "1024 Byte", 1025 becomes
    // 1025/1024 shown as "1.00 KB", and 1048576 is still "1024.00 KB".
    for (const auto& s : sizes)
        EXPECT_EQ(FileSizeText(s.bytes), s.text) << s.bytes;
    EXPECT_EQ(DurationText(0), "00:00:00.000");
    // 3723456999 µs is 3723 s, that is 1 h 2 min 3 s, plus 456999 µs, cut to 456 ms.
    EXPECT_EQ(DurationText(3723456999), "01:02:03.456"); // truncated, not rounded
    // Hours are neither wrapped at 24 nor limited to two digits.
    EXPECT_EQ(DurationText(100LL * 3600 * 1000000), "100:00:00.000");
}

// Two files on either side of the 1024-byte threshold; only the size text differs, since 980 and
// 981 data bytes last 0.1225 and 0.122625 s, both truncated to .122.
TEST_F(ProbeTest, InfoTextOfSmallWavFilesToTheCharacter) {
    std::string dir = test::MakeTempDir("probe-wav");
    TMediaProbe probe;
    const struct {
        int size;
        const char* sizeText;
        const char* duration;
    } rows[] = {{1024, "1024 Byte", "00:00:00.122"}, {1025, "1.00 KB", "00:00:00.122"}};
    for (const auto& r : rows) {
        std::string name = WriteWav(dir, r.size);
        // The same probe loads both files; the second load replaces the first.
        ASSERT_TRUE(probe.LoadFile(name)) << probe.LastError();
        EXPECT_EQ(probe.FileSize(), r.size);
        std::string expected =
            "File Name: " + name +
            "\r\n"
            "Format Name: wav\r\n"
            "Format Long Name: WAV / WAVE (Waveform Audio)\r\n"
            "File Size: " +
            r.sizeText +
            "\r\n"
            "Duration: " +
            r.duration +
            "\r\n"
            "Bit Rate: 66 kb/s\r\n" // the container's rate counts the header bytes too
            "Stream #0, 1/8000: Audio: pcm_u8 ([1][0][0][0] / 0x0001), 8000 Hz, 1 channels, u8, 64 "
            "kb/s, "
            "Duration: " +
            r.duration + "\r\n";
        // Exact match of the whole report; the 66 kb/s container rate is 1024 × 8 bits over 0.1225
        // s, about 66873 b/s, while the stream's 64 kb/s is 8000 × 8.
        EXPECT_EQ(probe.GetInfoText(), expected);
    }
}

TEST_F(ProbeTest, InfoTextLines) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(Fixture("clip.mp4")));
    std::string text = probe.GetInfoText();
    // Each fragment is bounded by CRLF where it can be, so part of a longer line cannot match.
    for (const char* line : {
             "\r\nFormat Name: mov,mp4,m4a,3gp,3g2,mj2\r\n",
             "\r\nDuration: 00:00:02.000\r\nStartTime: 0.000000\r\nBit Rate: ",
             "\r\nMetadata:\r\n",
             "\r\n  title           : Vantiq test clip\r\n",
             "\r\n  compatible_brands: isomiso2avc1mp41\r\n",
             "\r\nStream #0[0x1](und), 1/12800: Video: h264 (High) (avc1 / 0x31637661), yuv420p",
             ", 25 fps, 25 tbr, 12800 tbn, StartTime: 0.000000, Duration: 00:00:02.000\r\n  "
             "Metadata:\r\n    handler_name    : VideoHandler\r\n",
             "\r\nStream #1[0x2](und), 1/44100: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    // The report ends with a line break.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Languages in the stream line; the language itself never in the metadata block.
    ASSERT_TRUE(probe.LoadFile(Fixture("clip.mkv")));
    text = probe.GetInfoText();
    EXPECT_NE(text.find("\r\nStream #1(eng), 1/1000: Audio: vorbis, 44100 Hz"), std::string::npos);
    // A 1000 time base prints as "1k" and an unknown duration as N/A.
    EXPECT_NE(text.find(", 1k tbn, StartTime: 0.021000, Duration: N/A\r\n"), std::string::npos);
    EXPECT_EQ(text.find("language"), std::string::npos);

    // Programs come first with their own streams; rates in thousands; NTSC rates with decimals.
    ASSERT_TRUE(probe.LoadFile(Fixture("clip.ts")));
    text = probe.GetInfoText();
    EXPECT_NE(text.find("\r\nProgram 1 FFmpeg@Service01\r\n  Metadata:\r\n    service_name    : "
                        "Service01\r\n    service_provider: FFmpeg\r\nStream #0[0x100], 1/90000: "
                        "Video: mpeg2video (Main)"),
              std::string::npos)
        << text;
    // 90000 prints as "90k", while clip.mp4's 12800 above prints in full.
    EXPECT_NE(text.find(", 25 fps, 25 tbr, 90k tbn, StartTime: 1.440000, Duration: 00:00:01.000\r\n"
                        "Stream #1[0x101]"),
              std::string::npos)
        << text;
    ASSERT_TRUE(probe.LoadFile(Fixture("clip.dv")));
    // 30000/1001 prints as 29.97 for fps, tbr and tbn alike.
    EXPECT_NE(probe.GetInfoText().find(
                  "\r\nStream #0, 1001/30000: Video: dvvideo, yuv411p, 720x480 [SAR 8:9 DAR 4:3], "
                  "25000 kb/s, 29.97 fps, 29.97 tbr, 29.97 tbn, StartTime: 0.000000, Duration: "
                  "00:00:00.967\r\n"),
              std::string::npos);
}

TEST_F(ProbeTest, NonAsciiNamesAndTheUnicodeUrl) {
    std::string name = Fixture("Überraschung – clip ñ 1.mp4");
    std::uintmax_t size = fs::file_size(fs::u8path(name));
    // Both the plain name and the "unicode:utf8:" URL must open; GetFileName gives the plain name
    // either way.
    for (const std::string& given : {name, std::string("unicode:utf8:") + name}) {
        TMediaProbe probe;
        ASSERT_TRUE(probe.LoadFile(given)) << probe.LastError();
        EXPECT_EQ(probe.GetFileName(), name);
        EXPECT_EQ(probe.FileSize(), static_cast<std::int64_t>(size));
        // rfind at position 0 is a starts-with test: the report begins with the File Name line.
        EXPECT_EQ(probe.GetInfoText().rfind("File Name: " + name + "\r\n", 0), 0u);
        EXPECT_EQ(probe.VideoStreamCount(), 1);
    }
    TMediaProbe probe;
    // A failing URL keeps its prefix in the error text as given.
    EXPECT_FALSE(probe.LoadFile("unicode:utf8:/no/such/Überraschung.mp4"));
    EXPECT_EQ(probe.LastError(),
              "unicode:utf8:/no/such/Überraschung.mp4: No such file or directory");
}

// ---------------------------------------------------------------------------------------------
// Attached contexts

TEST_F(ProbeTest, AttachClosesTheOwnContextAndNeverTheAttachedOne) {
    ff::InputContextPtr input = OpenInput(Fixture("clip.mp4"));
    ASSERT_TRUE(input);
    // Taken after the test's own input is open, so its descriptor is already in the baseline.
    int before = OpenDescriptorCount();
    {
        TMediaProbe probe;
        ASSERT_TRUE(probe.LoadFile(Fixture("tone.wav")));
        EXPECT_TRUE(probe.OwnsContext());
        // The loaded WAV holds one descriptor of its own.
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        probe.AttachContext(input.get());
        EXPECT_EQ(OpenDescriptorCount(), before); // the loaded file is closed
        EXPECT_FALSE(probe.OwnsContext());
        EXPECT_EQ(probe.FormatContext(), input.get());
        // Name, counts and streams now come from the attached context, not from the file loaded
        // before.
        EXPECT_EQ(probe.GetFileName(), Fixture("clip.mp4"));
        EXPECT_EQ(probe.StreamCount(), 2);
        EXPECT_EQ(probe.FirstAudioStream(), 1);
        // Closing an attached context and attaching it again must leave the input open.
        probe.CloseFile();
        probe.AttachContext(input.get());
    } // destroyed while attached
    // Neither CloseFile nor destroying the probe while attached released the test's input.
    EXPECT_EQ(OpenDescriptorCount(), before);
    // The context is intact: it still reads packets.
    ff::PacketPtr packet(ff::av_packet_alloc());
    EXPECT_EQ(ff::av_read_frame(input.get(), packet.get()), 0);
    TMediaProbe probe;
    // Attaching nothing leaves the probe unloaded with -1 counts.
    probe.AttachContext(nullptr);
    EXPECT_FALSE(probe.IsLoaded());
    EXPECT_EQ(probe.StreamCount(), -1);
}

TEST_F(ProbeTest, TimeBaseWithZeroDenominatorIsRepaired) {
    ff::InputContextPtr input = OpenInput(Fixture("clip.mp4"));
    ASSERT_TRUE(input);
    AVStream* video = input->streams[0];
    AVStream* audio = input->streams[1];
    // Zero denominators on both streams; the video one also gets a start and duration to convert.
    video->time_base = AVRational{5, 0};
    video->start_time = 2;
    video->duration = 3;
    audio->time_base = AVRational{0, 0};
    TMediaProbe probe;
    probe.AttachContext(input.get());
    // The line reduces the raw time base by its gcd (5); only the records repair it.
    EXPECT_NE(probe.GetInfoText().find("Stream #0[0x1](und), 1/0: Video"), std::string::npos);

    TVideoStreamInfo v;
    // Getting a record repairs the stream's time base in place: 5/0 becomes 5/5 and 0/0 becomes
    // 0/1, as the checks on the AVStream show.
    probe.GetVideoStreamInfo(0, v);
    EXPECT_EQ(video->time_base.num, 5);
    EXPECT_EQ(video->time_base.den, 5);
    EXPECT_EQ(v.StreamStartTime, 2);
    // With 5/5, one-second ticks, start 2 and duration 3 become 2000000 and 3000000 µs.
    EXPECT_EQ(v.StartTime, 2000000);
    EXPECT_EQ(v.Duration, 3000000);
    TAudioStreamInfo a;
    probe.GetAudioStreamInfo(1, a);
    EXPECT_EQ(audio->time_base.num, 0);
    EXPECT_EQ(audio->time_base.den, 1);
    // A 0/1 time base turns any start into 0.
    EXPECT_EQ(a.StartTime, 0);
}

TEST_F(ProbeTest, MetadataBlockRules) {
    ff::InputContextPtr input = OpenInput(Fixture("clip.mp4"));
    ASSERT_TRUE(input);
    AVStream* video = input->streams[0];
    // Each stream's tags are cleared first, so only the tags set here exist.
    ff::av_dict_free(&video->metadata);
    ff::av_dict_set(&video->metadata, "language", "ger", 0);
    AVStream* audio = input->streams[1];
    ff::av_dict_free(&audio->metadata);
    ff::av_dict_set(&audio->metadata, "language", "spa", 0);
    // Known tag names are renamed in the block (TPE1 to artist, TRCK to track) while the unknown
    // XTAG is kept as is.
    ff::av_dict_set(&audio->metadata, "TPE1", "Someone", 0);
    ff::av_dict_set(&audio->metadata, "TRCK", "3/12", 0);
    ff::av_dict_set(&audio->metadata, "XTAG", "kept", 0);

    TMediaProbe probe;
    probe.AttachContext(input.get());
    std::string text = probe.GetInfoText();
    // Only "language": no block at all; the next line is the audio stream.
    auto at = text.find("Stream #0[0x1](ger)");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the CRLF; the next line must be stream 1, so the video stream got no Metadata block.
    auto next = text.find("\r\n", at) + 2;
    EXPECT_EQ(text.compare(next, 16, "Stream #1[0x2](s"), 0) << text;
    // Names are padded to 16 columns before ": ", for example "artist" plus ten spaces, and
    // language does not appear in the block.
    EXPECT_NE(text.find("\r\n  Metadata:\r\n    artist          : Someone\r\n    track           : "
                        "3/12\r\n    XTAG            : kept\r\n"),
              std::string::npos)
        << text;
}

TEST_F(ProbeTest, DurationNAAndTimeStamp) {
    ff::InputContextPtr input = OpenInput(Fixture("clip.mp4"));
    ASSERT_TRUE(input);
    // Removes the container's duration, start and bit rate so their N/A forms show.
    input->duration = AV_NOPTS_VALUE;
    input->start_time = AV_NOPTS_VALUE;
    input->bit_rate = 0;
    ff::av_dict_set(&input->metadata, "creation_time", "2010-07-01T12:00:00.000000Z", 0);

    // Central European time in summer: the standard bias (+1 h) only, no daylight saving.
    const char* oldTz = std::getenv("TZ");
    // Saved so the process's zone can be put back after the report is built.
    std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    TMediaProbe probe;
    probe.AttachContext(input.get());
    // The report is built while the test zone is set; the zone is restored right after.
    std::string text = probe.GetInfoText();
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library read TZ again, so later code sees the restored zone.
    tzset();

    // The Time Stamp line shows the tag's UTC time one hour later, in the zone's standard time.
    EXPECT_NE(
        text.find("\r\nDuration: N/A\r\nBit Rate: N/A\r\nTime Stamp: 2010-07-01 13:00:00\r\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("\r\nStartTime:"), std::string::npos); // no line without a start time
    TFileStreamInfo f;
    probe.GetFileStreamInfo(f);
    EXPECT_EQ(f.Duration, -1);
    EXPECT_EQ(f.StartTime, -1);
    // A zero bit rate stays 0 in the record even though the report shows N/A.
    EXPECT_EQ(f.BitRate, 0);
    // Timestamp holds the tag's instant as Unix seconds, not shifted by the zone.
    EXPECT_EQ(f.Timestamp, 1277985600);

    // A negative duration also shows N/A, and a change to the attached context is seen by the next
    // GetInfoText.
    input->duration = -5;
    EXPECT_NE(probe.GetInfoText().find("\r\nDuration: N/A\r\n"), std::string::npos);
}

// A read-only AVIOContext over a file that cannot seek, so the container has no size.
struct UnseekableInput {
    std::FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* context = nullptr;

    // Reports end of input as AVERROR_EOF instead of returning 0.
    static int Read(void* opaque, std::uint8_t* buf, int size) {
        size_t n = std::fread(buf, 1, static_cast<size_t>(size), static_cast<std::FILE*>(opaque));
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
    bool Open(const std::string& file, const std::string& url) {
        this->file = std::fopen(file.c_str(), "rb");
        if (!this->file)
            return false;
        auto* buffer = static_cast<unsigned char*>(ff::av_malloc(4096));
        // No seek callback makes the input unseekable; write_flag 0 makes it read-only, and the
        // FILE is the opaque pointer passed to Read.
        io = ff::avio_alloc_context(buffer, 4096, 0, this->file, Read, nullptr, nullptr);
        context = ff::avformat_alloc_context();
        // With pb set before the open, the data comes through io and url only becomes the
        // context's name.
        context->pb = io;
        if (ff::avformat_open_input(&context, url.c_str(), nullptr, nullptr) < 0)
            return false;
        return ff::avformat_find_stream_info(context, nullptr) >= 0;
    }
    ~UnseekableInput() {
        // Closing the input first; a caller-supplied pb is left for the caller, so io and its
        // buffer are freed below.
        ff::avformat_close_input(&context);
        if (io) {
            // Frees io->buffer rather than the original pointer, since the I/O context may replace
            // its buffer.
            ff::av_freep(&io->buffer);
            ff::avio_context_free(&io);
        }
        if (file)
            std::fclose(file);
    }
};

TEST_F(ProbeTest, SizeFromDiskWhenTheContainerHasNone) {
    std::string name = Fixture("clip.mpg");
    auto size = static_cast<std::int64_t>(fs::file_size(name));
    std::string dir = test::MakeTempDir("probe-size");
    const struct {
        std::string url;
        std::int64_t expected;
    } rows[] = {{name, size}, {dir, 0}, {dir + "/missing.mpg", 0}};
    for (const auto& r : rows) {
        UnseekableInput input;
        // The data always comes from clip.mpg; only the recorded URL changes.
        ASSERT_TRUE(input.Open(name, r.url));
        TCustomMediaProbe probe;
        probe.AttachContext(input.context);
        EXPECT_EQ(probe.FileSize(), r.expected) << r.url;
        EXPECT_EQ(probe.VideoStreamCount(), 1);
    }
}

// ---------------------------------------------------------------------------------------------

TEST_F(ProbeTest, DecoderStateIsReleasedOnClose) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(Fixture("clip.mpg")));
    EXPECT_EQ(probe.DefaultStreamIndex(), 0);
    EXPECT_EQ(probe.DefaultStartTime(), 48600); // 0.54 s at 90 kHz
    // A decoder opened by the test and handed to the probe, so the probe's reset on load can be
    // observed.
    const AVCodec* codec =
        ff::avcodec_find_decoder(probe.FormatContext()->streams[0]->codecpar->codec_id);
    ff::CodecContextPtr decoder(ff::avcodec_alloc_context3(codec));
    ASSERT_GE(ff::avcodec_parameters_to_context(decoder.get(),
                                                probe.FormatContext()->streams[0]->codecpar),
              0);
    ASSERT_EQ(ff::avcodec_open2(decoder.get(), codec, nullptr), 0);
    probe.SetDecoderContext(std::move(decoder));
    // Fills the conversion and position state so their reset is visible after the next load.
    probe.PictureConversion().Bitmap.assign(100, 0);
    probe.DecodePosition().Pts = 1234;
    EXPECT_NE(probe.DecoderContext(), nullptr);

    ASSERT_TRUE(probe.LoadFile(Fixture("tone.mp3"))); // loading closes first
    EXPECT_EQ(probe.DecoderContext(), nullptr);
    EXPECT_TRUE(probe.PictureConversion().Bitmap.empty());
    EXPECT_EQ(probe.DecodePosition().Pts, -1);
    // The MP3 gets its own default stream; only CloseFile brings the index back to -1 and the
    // start time to 0.
    EXPECT_EQ(probe.DefaultStreamIndex(), 0);
    probe.CloseFile();
    EXPECT_EQ(probe.DefaultStreamIndex(), -1);
    EXPECT_EQ(probe.DefaultStartTime(), 0);
}

TEST_F(ProbeTest, MainThreadServesHandOversWhileWaitingForTheLibraryLock) {
    // A worker holds the library lock and waits for the main thread: loading on the main
    // thread must serve that hand-over instead of blocking on the lock for ever.
    engine::HeadlessDispatcher dispatcher;
    // Gives RunOnMainThread a dispatcher that this thread serves.
    engine::SetMainThreadDispatcher(&dispatcher);
    std::atomic<bool> locked{false}, served{false};
    std::thread worker([&] {
        std::lock_guard guard(engine::LibraryLock());
        locked = true;
        engine::RunOnMainThread([&] { served = true; }, true);
    });
    // Spins until the worker holds the lock, so LoadFile is sure to meet a lock already taken.
    while (!locked)
        std::this_thread::yield();
    TMediaProbe probe;
    EXPECT_TRUE(probe.LoadFile(Fixture("clip.mp4"))) << probe.LastError();
    // Joined before removing the dispatcher, so the hand-over has run through it.
    worker.join();
    engine::SetMainThreadDispatcher(nullptr);
    // served shows that this thread ran the worker's function while it was waiting for the lock.
    EXPECT_TRUE(served);
}

// ---------------------------------------------------------------------------------------------
// Against the reference: what the ffprobe program says about the same files.

std::string ShellQuote(const std::string& s) {
    // Wraps s in single quotes; each quote inside becomes '\'' (close, escaped quote, reopen), so
    // "it's" becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

test::JsonValue ReferenceProbe(const std::string& file) {
    std::string command = "ffprobe -v error -of json -show_format -show_streams -show_programs " +
                          ShellQuote(file) + " 2>/dev/null";
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    // A failed popen or empty output parses to a null value, which the caller reports as missing
    // reference output.
    return test::ParseJson(output);
}

// A "seconds.micro" text in microseconds; -1 when absent.
std::int64_t Micro(const test::JsonValue& v) {
    // For example "0.021000" gives 21000, rounded to the nearest microsecond.
    return v.IsNull() ? -1 : std::llround(std::stod(v.Text()) * 1e6);
}

TEST_F(ProbeTest, AgreesWithTheReferenceProbe) {
    // The comparison needs the ffprobe program on the PATH; without it the test is skipped, not
    // failed.
    if (std::system("ffprobe -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is not installed";
    for (const char* file :
         {"clip.mp4", "clip.mpg", "clip.mkv", "clip.avi", "clip.wmv", "clip.dv", "clip.flv",
          "clip.ts", "tone.mp3", "tone.wav", "tone.ogg", "tone.flac", "tone.ac3", "video_only.mp4",
          "wide_640x360.mp4", "Überraschung – clip ñ 1.mp4"}) {
        SCOPED_TRACE(file);
        test::JsonValue ref = ReferenceProbe(Fixture(file));
        const test::JsonValue& format = ref["format"];
        // An ASSERT here ends the whole test, so no later file is compared.
        ASSERT_FALSE(format.IsNull()) << "no reference output";
        TMediaProbe probe;
        ASSERT_TRUE(probe.LoadFile(Fixture(file))) << probe.LastError();

        EXPECT_EQ(probe.GetFormatName(), format["format_name"].Text());
        EXPECT_EQ(probe.StreamCount(), std::stoi(format["nb_streams"].Text()));
        EXPECT_EQ(probe.ProgramCount(), std::stoi(format["nb_programs"].Text()));
        EXPECT_EQ(probe.FileSize(), std::stoll(format["size"].Text()));
        TFileStreamInfo f;
        probe.GetFileStreamInfo(f);
        // A margin of 1 µs allows for rounding of the six-decimal text.
        EXPECT_NEAR(f.Duration, Micro(format["duration"]), 1);
        EXPECT_NEAR(f.StartTime, Micro(format["start_time"]), 1);
        // The reference omits bit_rate when it has none; the probe then reports 0.
        EXPECT_EQ(f.BitRate,
                  format["bit_rate"].IsNull() ? 0 : std::stoi(format["bit_rate"].Text()));
        // A missing tags object or title reads as null, whose text is empty, so an untitled file
        // expects an empty title.
        EXPECT_EQ(f.Title, format["tags"]["title"].Text());

        std::string text = probe.GetInfoText();
        const test::JsonValue& streams = ref["streams"];
        ASSERT_EQ(streams.Size(), static_cast<size_t>(probe.StreamCount()));
        for (size_t i = 0; i < streams.Size(); ++i) {
            const test::JsonValue& s = streams[i];
            int index = static_cast<int>(i);
            SCOPED_TRACE(index);
            const std::string& type = s["codec_type"].Text();
            // The stream line names the codec as the reference does.
            std::string kind = type == "video" ? "Video: " : type == "audio" ? "Audio: " : "";
            if (!kind.empty()) {
                EXPECT_NE(text.find(": " + kind + s["codec_name"].Text()), std::string::npos);
            }
            if (type == "video") {
                ASSERT_TRUE(probe.IsVideoStream(index));
                TVideoStreamInfo v;
                probe.GetVideoStreamInfo(index, v);
                EXPECT_EQ(v.Width, s["width"].Number());
                EXPECT_EQ(v.Height, s["height"].Number());
                EXPECT_EQ(ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(v.PixelFormat)),
                          s["pix_fmt"].Text());
                // Compared as "num/den" text, for example "30000/1001".
                EXPECT_EQ(std::to_string(v.FrameRateNum) + "/" + std::to_string(v.FrameRateDen),
                          s["r_frame_rate"].Text());
                EXPECT_NEAR(v.StartTime, Micro(s["start_time"]), 1);
                EXPECT_NEAR(v.Duration, Micro(s["duration"]), 1);
                EXPECT_EQ(v.Language, s["tags"]["language"].Text());
            } else if (type == "audio") {
                ASSERT_TRUE(probe.IsAudioStream(index));
                TAudioStreamInfo a;
                probe.GetAudioStreamInfo(index, a);
                EXPECT_EQ(a.SampleRate, std::stoi(s["sample_rate"].Text()));
                EXPECT_EQ(a.Channels, s["channels"].Number());
                EXPECT_EQ(ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(a.SampleFormat)),
                          s["sample_fmt"].Text());
                EXPECT_NEAR(a.StartTime, Micro(s["start_time"]), 1);
                EXPECT_NEAR(a.Duration, Micro(s["duration"]), 1);
                EXPECT_EQ(a.Language, s["tags"]["language"].Text());
                // The audio bit rate is compared only when the reference gives one.
                if (!s["bit_rate"].IsNull()) {
                    EXPECT_EQ(a.BitRate, std::stoi(s["bit_rate"].Text()));
                }
            }
        }
    }
}

} // namespace
