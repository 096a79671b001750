// The Xbox MP4 format with the H.264 encoder: every frame size, frame rate and bit rate the
// entry offers is chosen in the settings form as a user would, converted through the option
// builder and the engine, and the file read back stays inside what the console plays (H.264
// Baseline, Main or High up to level 4.1, at most 10 Mbit in any one second, AAC-LC sound in
// one or two channels).
#include "app/engine_file_opener.h"
#include "app/format_catalogue.h"
#include "app/format_picker.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "app/settings_form.h"
#include "convert/convert_engine.h"
#include "engine/av/ffmpeg_ptr.h"
#include "tests/app/app_test_support.h"
#include "tests/app/conversion_test_support.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

constexpr int kXboxMp4 = 2;
constexpr std::int64_t kConsoleBitsPerSecond = 10'000'000;

// What an output file says of itself.
struct TFileFacts {
    std::string Error; // empty when the file could be read
    std::string Format;
    int VideoStreams = 0, AudioStreams = 0, OtherStreams = 0;
    AVCodecID Video = AV_CODEC_ID_NONE, Audio = AV_CODEC_ID_NONE;
    int Profile = FF_PROFILE_UNKNOWN, Level = FF_LEVEL_UNKNOWN;
    int PixelFormat = AV_PIX_FMT_NONE;
    int Width = 0, Height = 0;
    double FrameRate = 0;
    int AudioProfile = FF_PROFILE_UNKNOWN, Channels = 0, SampleRate = 0;
    // The most bits of all streams together whose packets' decoding times fall within one
    // second, over every such second that starts at a packet.
    std::int64_t PeakBitsPerSecond = 0;
};

TFileFacts ReadFileFacts(const std::string& path) {
    TFileFacts facts;
    AVFormatContext* raw = nullptr;
    if (ff::avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        facts.Error = "cannot open " + path;
        return facts;
    }
    ff::InputContextPtr input(raw);
    if (ff::avformat_find_stream_info(input.get(), nullptr) < 0) {
        facts.Error = "no stream information in " + path;
        return facts;
    }
    facts.Format = input->iformat->name;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++facts.VideoStreams;
            facts.Video = par->codec_id;
            facts.Profile = par->profile;
            facts.Level = par->level;
            facts.PixelFormat = par->format;
            facts.Width = par->width;
            facts.Height = par->height;
            if (st->avg_frame_rate.den > 0)
                facts.FrameRate = av_q2d(st->avg_frame_rate);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts.AudioStreams;
            facts.Audio = par->codec_id;
            facts.AudioProfile = par->profile;
            facts.Channels = par->ch_layout.nb_channels;
            facts.SampleRate = par->sample_rate;
        } else {
            ++facts.OtherStreams;
        }
    }
    std::vector<std::pair<double, std::int64_t>> packets; // decoding time, bits
    ff::PacketPtr packet(ff::av_packet_alloc());
    while (ff::av_read_frame(input.get(), packet.get()) >= 0) {
        const std::int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (time != AV_NOPTS_VALUE)
            packets.emplace_back(time * av_q2d(input->streams[packet->stream_index]->time_base),
                                 std::int64_t{packet->size} * 8);
        ff::av_packet_unref(packet.get());
    }
    std::sort(packets.begin(), packets.end());
    std::int64_t window = 0;
    size_t end = 0;
    for (size_t start = 0; start < packets.size(); ++start) {
        while (end < packets.size() && packets[end].first < packets[start].first + 1.0)
            window += packets[end++].second;
        facts.PeakBitsPerSecond = std::max(facts.PeakBitsPerSecond, window);
        window -= packets[start].second;
    }
    return facts;
}

// The H.264 levels up to 4.1 with their largest frame (macroblocks) and macroblock rate.
struct TLevel {
    int Idc;
    int MaxFrameMbs;
    int MaxMbsPerSecond;
};
constexpr TLevel kLevels[] = {
    {10, 99, 1485},     {11, 396, 3000},    {12, 396, 6000},    {13, 396, 11880},
    {20, 396, 11880},   {21, 792, 19800},   {22, 1620, 20250},  {30, 1620, 40500},
    {31, 3600, 108000}, {32, 5120, 216000}, {40, 8192, 245760}, {41, 8192, 245760},
};

// True when the level is one the console plays (at most 4.1) and it admits the picture size
// and frame rate.
bool LevelFits(int idc, int width, int height, double fps) {
    const int mbs = ((width + 15) / 16) * ((height + 15) / 16);
    for (const TLevel& level : kLevels)
        if (level.Idc == idc)
            return mbs <= level.MaxFrameMbs && mbs * fps <= level.MaxMbsPerSecond + 0.5;
    return false;
}

bool ConsoleProfile(int profile) {
    return profile == FF_PROFILE_H264_BASELINE || profile == FF_PROFILE_H264_CONSTRAINED_BASELINE ||
           profile == FF_PROFILE_H264_MAIN || profile == FF_PROFILE_H264_HIGH;
}

int ItemIndex(const TOptionBox& box, const std::string& text) {
    const auto it = std::find(box.Items.begin(), box.Items.end(), text);
    return it == box.Items.end() ? -1 : static_cast<int>(it - box.Items.begin());
}

class XboxH264Test : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        InstallCatalogue();
        WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\n");
        m_settings = std::make_unique<TSettings>(m_settingsPath);
        m_catalogue = std::make_unique<TFormatCatalogue>(m_cataloguePath);
        m_opener = std::make_unique<TEngineFileOpener>(m_engine);
        std::string error;
        ASSERT_TRUE(m_opener->LoadLibraries(error)) << error;
    }

    // OK in the settings window for the Xbox MP4 entry after the choices were made.
    void Commit(const TSettingsForm& form) {
        TFormatPicker picker(*m_settings, TPickerMode::SettingsWindow);
        picker.Fill();
        const TSettingsOk ok = CommitSettingsForm(*m_settings, *m_catalogue, form, picker);
        ASSERT_TRUE(ok.Checks.empty());
        ASSERT_TRUE(ok.Written) << ok.WriteError;
    }

    // One conversion with the current settings of the Xbox MP4 entry, as Start makes it;
    // returns the output path (empty on failure, which is reported).
    std::string Convert(const std::string& source, const TProbeResult& probe) {
        TFormatSections sections = LoadFormatSections(*m_settings, *m_catalogue, kXboxMp4);
        TlvFilesRecord record;
        record.SourceFile = source;
        record.ZoomMode = m_settings->ZoomMode(kXboxMp4);
        TScriptedDialogs dialogs;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        const TOutputPath output = MakeStartJob(*m_settings, *m_catalogue, kXboxMp4, sections,
                                                probe, record, dialogs, in, out);
        if (!output.Ok) {
            ADD_FAILURE() << output.Error;
            return {};
        }
        EXPECT_TRUE(dialogs.Messages.empty());
        engine::TTerminateInfo result;
        std::string error;
        if (!RunOneTask(m_engine, source, in, out, result, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        if (!result.Finished) {
            ADD_FAILURE() << result.ExceptionMsg;
            return {};
        }
        return output.Path;
    }

    TProbeResult Probe(const std::string& source) {
        TProbeResult probe;
        std::string error;
        EXPECT_TRUE(m_opener->OpenFile(source, probe, error)) << error;
        m_opener->ClearTasks();
        return probe;
    }

    engine::TConvertEngine m_engine;
    std::unique_ptr<TEngineFileOpener> m_opener;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<TFormatCatalogue> m_catalogue;
};

// Every size x frame rate x bit rate of the entry with H.264 (the sound's sample rate,
// channels and bit rate taking each of their items in turn), on a clip whose plain first part
// lets a rate control without a cap save bits that it then spends at once on the noisy rest.
TEST_F(XboxH264Test, EveryChoiceOfTheEntryMakesFilesTheConsolePlays) {
    const auto began = std::chrono::steady_clock::now();
    const std::string source = Fixture("rate_peak.mp4");
    const TProbeResult probe = Probe(source);
    const std::string name = "Microsoft Xbox MPEG-4 Video (*.mp4)";
    const TSettingsForm shown =
        LoadSettingsForm(*m_settings, *m_catalogue, kXboxMp4, name, TFormLoad::Show);
    const auto& sizes = shown.Box(obVideoSize).Items;
    const auto& rates = shown.Box(obFrameRate).Items;
    const auto& bitRates = shown.Box(obVideoBitRate).Items;
    ASSERT_EQ(shown.Box(obVideoEncoder).Text, "H264"); // the entry's default
    ASSERT_FALSE(sizes.empty() || rates.empty() || bitRates.empty());

    int runs = 0;
    for (size_t s = 0; s < sizes.size(); ++s)
        for (size_t r = 0; r < rates.size(); ++r)
            for (size_t b = 0; b < bitRates.size(); ++b, ++runs) {
                const std::string choice =
                    sizes[s] + " " + rates[r] + " fps " + bitRates[b] + " kbit/s";
                SCOPED_TRACE(choice);
                TSettingsForm form =
                    LoadSettingsForm(*m_settings, *m_catalogue, kXboxMp4, name, TFormLoad::Show);
                form.Box(obVideoEncoder).Select(ItemIndex(form.Box(obVideoEncoder), "H264"));
                form.Box(obVideoSize).Select(static_cast<int>(s));
                form.Box(obFrameRate).Select(static_cast<int>(r));
                form.Box(obVideoBitRate).Select(static_cast<int>(b));
                for (TOptionBoxId id : {obSampleRate, obChannel, obAudioBitRate}) {
                    TOptionBox& box = form.Box(id);
                    box.Select(static_cast<int>((runs + id) % box.Items.size()));
                }
                const std::string channel = form.Box(obChannel).Text;
                const int sampleRate = std::stoi(form.Box(obSampleRate).Text);
                Commit(form);
                const std::string output = Convert(source, probe);
                if (output.empty())
                    continue;

                const TFileFacts f = ReadFileFacts(output);
                ASSERT_EQ(f.Error, "");
                EXPECT_EQ(f.Format, "mov,mp4,m4a,3gp,3g2,mj2");
                EXPECT_EQ(f.VideoStreams, 1);
                EXPECT_EQ(f.AudioStreams, 1);
                EXPECT_EQ(f.OtherStreams, 0);
                EXPECT_EQ(f.Video, AV_CODEC_ID_H264);
                EXPECT_TRUE(ConsoleProfile(f.Profile)) << f.Profile;
                EXPECT_EQ(f.PixelFormat, AV_PIX_FMT_YUV420P);
                EXPECT_EQ(std::to_string(f.Width) + "x" + std::to_string(f.Height), sizes[s]);
                EXPECT_NEAR(f.FrameRate, std::stod(rates[r]), 0.01);
                EXPECT_LE(f.FrameRate, 30.0);
                EXPECT_TRUE(LevelFits(f.Level, f.Width, f.Height, f.FrameRate)) << f.Level;
                EXPECT_GT(f.PeakBitsPerSecond, 0);
                EXPECT_LE(f.PeakBitsPerSecond, kConsoleBitsPerSecond);
                EXPECT_EQ(f.Audio, AV_CODEC_ID_AAC);
                EXPECT_EQ(f.AudioProfile, FF_PROFILE_AAC_LOW);
                EXPECT_EQ(f.Channels, channel == "mono 1 channel" ? 1 : 2);
                EXPECT_EQ(f.SampleRate, sampleRate);
                std::filesystem::remove(output);
            }
    EXPECT_EQ(runs, 4 * 4 * 7);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%d conversions in %.1f s\n", runs, seconds);
    RecordProperty("conversions", runs);
}

// The profile limits the picture to 8-bit 4:2:0 whatever the source holds: a 10-bit 4:4:4
// source would otherwise give a stream in a profile the console does not play.
TEST_F(XboxH264Test, ADeepSourceIsEncodedInAProfileTheConsolePlays) {
    const std::string source = Fixture("deep_444.mp4");
    const std::string output = Convert(source, Probe(source));
    ASSERT_FALSE(output.empty());
    const TFileFacts f = ReadFileFacts(output);
    ASSERT_EQ(f.Error, "");
    EXPECT_EQ(f.Video, AV_CODEC_ID_H264);
    EXPECT_TRUE(ConsoleProfile(f.Profile)) << f.Profile;
    EXPECT_EQ(f.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(f.Width, 640);
    EXPECT_EQ(f.Height, 480);
    EXPECT_TRUE(LevelFits(f.Level, f.Width, f.Height, f.FrameRate)) << f.Level;
}

} // namespace
} // namespace vantiq::test
