// The format catalogue: choice lists, the shipped file, the settings window's translations,
// and the first-use write of a format's defaults (Default followed by OK).
#include "app/format_catalogue.h"
#include "app/format_list.h"
#include "app/option_builder.h"
#include "app/settings_form.h"
#include "app/text_values.h"
#include "platform/text.h"
#include "tests/app/app_test_support.h"

#include <set>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

// SplitChoiceList cuts at every comma and trims nothing, so blanks and empty items between or
// after commas stay as items: "x," gives "x" and an empty item. The text "null" and the empty text
// both mean no list at all, not one empty item.
TEST(ChoiceListTest, ItemsAreTakenExactlyAsWritten) {
    struct Case {
        const char* value;
        std::vector<std::string> items;
    } cases[] = {
        {"320x240,,640x480", {"320x240", "", "640x480"}},
        {" a , b", {" a ", " b"}},
        {"one", {"one"}},
        {"x,", {"x", ""}},
        {"null", {}},
        {"", {}},
    };
    // Whole vectors are compared, so the order of the items, their count and any empty items all
    // matter.
    for (const auto& c : cases)
        EXPECT_EQ(SplitChoiceList(c.value), c.items) << c.value;
}

// Each Translate function turns the text of a settings-window item into the value stored for the
// engine; std::nullopt marks an item the window does not know, and the catalogue check further
// down relies on that.
TEST(TranslationTest, ItemsMapToStoredValues) {
    EXPECT_EQ(TranslateVideoEncoder("MPEG-4"), "mpeg4");
    EXPECT_EQ(TranslateVideoEncoder("XviD"), "libxvid");
    EXPECT_EQ(TranslateVideoEncoder("H264"), "libx264");
    EXPECT_EQ(TranslateVideoEncoder("WMV2"), "wmv2");
    EXPECT_EQ(TranslateVideoEncoder("DivX"), std::nullopt);
    EXPECT_EQ(TranslateAudioEncoder("MP3"), "libmp3lame");
    EXPECT_EQ(TranslateAudioEncoder("AAC"), "libfaac");
    EXPECT_EQ(TranslateAudioEncoder("GSM"), "libgsm");
    EXPECT_EQ(TranslateAudioEncoder("PCM-32bit Float"), "pcm_f32be");
    // The item with a trailing blank must still give the name without it.
    EXPECT_EQ(TranslateAudioEncoder("pcm_mulaw "), "pcm_mulaw");
    EXPECT_EQ(TranslateAudioEncoder("opus"), std::nullopt);
    EXPECT_EQ(TranslateChannel("stereo 2 channels"), "2");
    EXPECT_EQ(TranslateChannel("mono 1 channel"), "1");
    EXPECT_EQ(TranslateChannel("as source"), "as source");
    EXPECT_EQ(TranslateChannel("Mono 1 channel"), std::nullopt); // compared exactly

    // Volume items are percentages stored on a scale where 100% is 256: 50% gives 128 and 400%
    // gives 1024. A number the window does not list (60%) is NotListed; text that is not a number,
    // the empty text included, is NotANumber.
    struct Case {
        const char* item;
        TVolumeResult result;
        const char* stored;
    } volumes[] = {{"50%", TVolumeResult::Stored, "128"},   {"100%", TVolumeResult::Stored, "256"},
                   {"400%", TVolumeResult::Stored, "1024"}, {"60%", TVolumeResult::NotListed, ""},
                   {"loud", TVolumeResult::NotANumber, ""}, {"", TVolumeResult::NotANumber, ""}};
    // The stored text is checked only for Stored results, because these cases pin nothing about it
    // for the other results.
    for (const auto& v : volumes) {
        std::string stored;
        EXPECT_EQ(TranslateVolume(v.item, stored), v.result) << v.item;
        if (v.result == TVolumeResult::Stored) {
            EXPECT_EQ(stored, v.stored);
        }
    }
}

// CatalogueTest adds nothing to AppTest; its tests use AppTest's folders, m_cataloguePath,
// m_settingsPath and InstallCatalogue.
class CatalogueTest : public AppTest {};

// Every code of the built-in list has a section whose lists the settings window recognises
// and whose default indexes are items of their lists.
TEST_F(CatalogueTest, ShippedCatalogueCoversEveryFormat) {
    InstallCatalogue();
    TFormatCatalogue catalogue(m_cataloguePath);
    std::set<std::string> sections;
    // Section names are lowercased before they go into the set, so two sections that differ only
    // in case count once. The size check then allows exactly one section for each format code and
    // no extra sections.
    for (const auto& name : catalogue.Ini().ReadSections())
        sections.insert(platform::LowerAscii(name));
    EXPECT_EQ(sections.size(), FormatCodes().size());
    for (int code : FormatCodes()) {
        SCOPED_TRACE("formatInfo" + std::to_string(code));
        ASSERT_TRUE(catalogue.HasSection(code));
        TIniSection section = catalogue.Section(code);
        // "null" is the fallback here, so a section with no Format key fails this check.
        EXPECT_NE(section.Read("Format", "null"), "null");
        EXPECT_TRUE(section.Has("FileExt"));
        // ChoiceBoxes pairs each box's list key with the key of its default index. Each pair is
        // checked the same way for every format.
        for (const auto& box : ChoiceBoxes()) {
            EXPECT_TRUE(section.Has(box.ListKey)) << box.ListKey;
            const auto items = catalogue.ChoiceList(code, box.ListKey);
            const int index = catalogue.DefaultIndex(code, box.IndexKey);
            // An empty list has no valid index, so the default index is checked only when the list
            // has items.
            if (!items.empty()) {
                EXPECT_TRUE(index >= 0 && index < static_cast<int>(items.size())) << box.IndexKey;
            }
            // Every item must be one that the settings window can store. The key decides which
            // check applies. Frame rate and audio bit rate accept decimals, and the remaining
            // numeric keys need whole numbers. "as source" is accepted for sizes and numbers; the
            // encoder, channel and volume items go through their translations.
            for (const auto& item : items) {
                const std::string key = box.ListKey;
                const bool asSource = item == "as source";
                std::string stored;
                bool known = false;
                if (key == "VideoEncoder")
                    known = TranslateVideoEncoder(item).has_value();
                else if (key == "AudioEncoder")
                    known = TranslateAudioEncoder(item).has_value();
                else if (key == "Channel")
                    known = TranslateChannel(item).has_value();
                else if (key == "Volume")
                    known = TranslateVolume(item, stored) == TVolumeResult::Stored;
                else if (key == "VideoSize")
                    known = asSource || item.find('x') != std::string::npos;
                else if (key == "FrameRate" || key == "AudioBitRate")
                    known = asSource || IsNumberText(item);
                else
                    known = asSource || IsIntegerText(item);
                EXPECT_TRUE(known) << key << ": " << item;
            }
        }
        // Audio formats carry no video list, so their jobs are audio only.
        const bool audioOnly = code >= 200;
        EXPECT_EQ(catalogue.ChoiceList(code, "VideoEncoder").empty(), audioOnly);
        EXPECT_FALSE(catalogue.ChoiceList(code, "AudioEncoder").empty());
    }
}

TEST_F(CatalogueTest, MissingOrOddValuesGiveTheDefaults) {
    // Only sections 5 and 6 are written, so code 4 has no section. Section 5 has an extension with
    // path parts, and section 6 has a dotted extension and an index that is not a number.
    InstallCatalogue("[formatInfo5]\nFileExt=../../etc/x\n[formatInfo6]\nFileExt=.mkv\n"
                     "iVideoSize=abc\n");
    TFormatCatalogue catalogue(m_cataloguePath);
    EXPECT_EQ(catalogue.Format(4), "null");
    // With the section missing, FileExt falls back to "mp4".
    EXPECT_EQ(catalogue.FileExt(4), "mp4");
    EXPECT_EQ(catalogue.FileExt(5), "mp4"); // would leave the output folder
    // The leading dot is dropped, so MakeStartJob's "." + FileExt gives ".mkv" and not "..mkv".
    EXPECT_EQ(catalogue.FileExt(6), "mkv");
    // An index that does not parse reads as 0. With no VideoSize key, the list is empty.
    EXPECT_EQ(catalogue.DefaultIndex(6, "iVideoSize"), 0);
    EXPECT_TRUE(catalogue.ChoiceList(6, "VideoSize").empty());
    // A catalogue file that does not exist behaves as one with no sections, with the same
    // fallbacks.
    TFormatCatalogue missing(m_dir + "/no-such.ini");
    EXPECT_FALSE(missing.HasSection(1));
    EXPECT_EQ(missing.FileExt(1), "mp4");
}

// EnsureFormatSection copies a format's defaults into the user's settings only when the user has
// no such section, and returns true only when it wrote one. An index is copied when it names an
// item and becomes -1 otherwise (7 of 2 frame rates). An absent index becomes 0. Each para value
// is the item the index selects, translated: iVideoEncoder=1 selects "H264", which becomes
// "libx264"; volume index 0 selects "50%", which becomes "128".
TEST_F(CatalogueTest, DefaultsAreWrittenAsDefaultAndOkWould) {
    InstallCatalogue("[formatInfo103]\nVideoSize=320x240,640x480\nVideoEncoder=MPEG-4,H264\n"
                     "VideoBitRate=512,as source\nFrameRate=25,29.97\nAudioEncoder=MP3,GSM\n"
                     "SampleRate=44100\nAudioBitRate=128\nChannel=as source,stereo 2 channels\n"
                     "Volume=50%,100%\niVideoSize=1\niVideoEncoder=1\niVideoBitRate=1\n"
                     "iFrameRate=7\niAudioEncoder=1\niChannel=1\n"
                     "paraBitExact=TRUE\nparaMaxBitrate=4000\nparaLevel=0\nparaGop=abc\n"
                     "paraCoder=0\nparaQscale=\n");
    TFormatCatalogue catalogue(m_cataloguePath);
    TSettings settings(m_settingsPath);
    // The user's settings have no formatInfo103 yet, so this call is the first use and must write
    // the section.
    ASSERT_TRUE(EnsureFormatSection(settings, catalogue, 103));
    // The section is read back from the settings file, so the checks see what was written and not
    // what is held in memory.
    TIniSection user = TIniSection::Load(settings.Ini(), "formatInfo103");
    const std::pair<const char*, const char*> expected[] = {
        {"Description", "H.264/MPEG-4 AVC Video (*.mp4)"},
        {"iVideoSize", "1"},
        {"iVideoBitRate", "1"},
        {"iVideoEncoder", "1"},
        {"iFrameRate", "-1"}, // index 7 is no item
        {"iSampleRate", "0"},
        {"iAudioBitRate", "0"},
        {"iChannel", "1"},
        {"iVolume", "0"},
        {"iAudioEncoder", "1"},
        {"paraVideoSize", "640x480"},
        {"paraVideoBitRate", "as source"},
        {"paraFrameRate", ""},
        {"paraZoom", "lbox"}, // a new user letterboxes
        {"paraVideoEncoder", "libx264"},
        {"paraBitExact", "TRUE"},
        {"paraMaxBitrate", "4000"},
        {"paraCoder", "0"},
        {"paraSampleRate", "8000"}, // GSM overrides rate and channels
        {"paraAudioBitRate", "128"},
        {"paraChannel", "1"},
        {"paraVolume", "128"},
        {"paraAudioEncoder", "libgsm"},
    };
    // Each key must be present and must hold this exact text. A present but empty paraFrameRate is
    // a different result from an absent one.
    for (const auto& [key, value] : expected) {
        EXPECT_TRUE(user.Has(key)) << key;
        EXPECT_EQ(user.Read(key), value) << key;
    }
    // Pass-through keys are not copied blindly: paraLevel=0, the non-number paraGop and the empty
    // paraQscale are left out, while paraCoder=0 is written. paraBufferSize never appears in the
    // catalogue section and is not written either.
    for (const char* absent : {"paraLevel", "paraGop", "paraQscale", "paraBufferSize"})
        EXPECT_FALSE(user.Has(absent)) << absent;

    // A section the user already has is left alone.
    settings.Ini().WriteString("formatInfo103", "paraVideoSize", "720x576");
    // One key written by hand is enough to make the section count as existing, so no default
    // overwrites 720x576.
    EXPECT_FALSE(EnsureFormatSection(settings, catalogue, 103));
    EXPECT_EQ(settings.FormatValue(103, "paraVideoSize", ""), "720x576");
    // Without a catalogue section there is nothing to copy.
    EXPECT_FALSE(EnsureFormatSection(settings, catalogue, 104));
    EXPECT_FALSE(settings.FormatSectionExists(104));
}

// The defaults of the three Xbox sections, written at first use and turned into a job for a
// large source, stay inside what the console plays; so does every item of their lists.
TEST_F(CatalogueTest, XboxSectionsStayWithinTheConsoleLimits) {
    // Codes 0, 1 and 2 are the three console sections, checked against their limits: every list
    // item, and the job their defaults build.
    InstallCatalogue();
    TFormatCatalogue catalogue(m_cataloguePath);
    TSettings settings(m_settingsPath);
    struct Limits {
        int code;
        std::set<std::string> videoCodecs;
        std::set<std::string> audioCodecs;
        int maxWidth, maxHeight, maxKbits;
        const char* ext;
        const char* container; // set by the builder; empty: chosen from the extension
    } xbox[] = {
        {0, {"wmv2", "wmv1"}, {"wmav2"}, 1920, 1080, 15000, "wmv", ""},
        {1, {"libxvid"}, {"libmp3lame", "ac3"}, 1280, 720, 5000, "avi", "avi"},
        {2, {"libx264", "mpeg4"}, {"libfaac"}, 1280, 720, 5000, "mp4", ""},
    };
    for (const auto& x : xbox) {
        SCOPED_TRACE("formatInfo" + std::to_string(x.code));
        // An empty container means the builder sets no FileFormat, and the format then follows
        // from the extension checked here.
        EXPECT_EQ(catalogue.FileExt(x.code), x.ext);
        // Every item of the lists.
        for (const auto& size : catalogue.ChoiceList(x.code, "VideoSize")) {
            const auto pos = size.find('x');
            ASSERT_NE(pos, std::string::npos) << size;
            const int w = std::stoi(size.substr(0, pos)), h = std::stoi(size.substr(pos + 1));
            EXPECT_TRUE(w <= x.maxWidth && h <= x.maxHeight && w % 2 == 0 && h % 2 == 0) << size;
        }
        for (const auto& rate : catalogue.ChoiceList(x.code, "VideoBitRate"))
            EXPECT_TRUE(IsIntegerText(rate) && std::stoi(rate) <= x.maxKbits) << rate;
        for (const auto& fps : catalogue.ChoiceList(x.code, "FrameRate"))
            EXPECT_TRUE(IsNumberText(fps) && std::stod(fps) <= 30.0) << fps;
        for (const auto& rate : catalogue.ChoiceList(x.code, "SampleRate"))
            EXPECT_TRUE(rate == "44100" || rate == "48000") << rate;
        for (const auto& channel : catalogue.ChoiceList(x.code, "Channel"))
            EXPECT_NE(channel, "as source");
        // Each encoder item must translate to one of the codecs allowed for that section.
        for (const auto& encoder : catalogue.ChoiceList(x.code, "VideoEncoder"))
            EXPECT_TRUE(x.videoCodecs.count(*TranslateVideoEncoder(encoder))) << encoder;
        for (const auto& encoder : catalogue.ChoiceList(x.code, "AudioEncoder"))
            EXPECT_TRUE(x.audioCodecs.count(*TranslateAudioEncoder(encoder))) << encoder;

        // The job the defaults make for a 1920x1080 source with sound.
        TFormatSections sections = LoadFormatSections(settings, catalogue, x.code);
        // The source is a 1920x1080 source with sound at 20 Mbit/s. Its size and rate are at or
        // above every limit, so the checks below show that the defaults size and cap the output,
        // not the source.
        TProbeResult probe;
        probe.VideoStreamCount = 1;
        probe.AudioStreamCount = 1;
        probe.Width = 1920;
        probe.Height = 1080;
        probe.VideoBitRate = 20000000;
        TlvFilesRecord record;
        // The zoom mode comes from the settings, as the sync tests pass it for Start.
        record.ZoomMode = settings.ZoomMode(x.code);
        TScriptedDialogs dialogs;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        BuildJobOptions(sections.Catalogue, sections.User, probe, record, dialogs, in, out);
        // The defaults must build a job without asking or warning the user.
        EXPECT_TRUE(dialogs.Messages.empty());
        EXPECT_TRUE(x.videoCodecs.count(out.VideoCodec)) << out.VideoCodec;
        EXPECT_TRUE(x.audioCodecs.count(out.AudioCodec)) << out.AudioCodec;
        EXPECT_FALSE(out.DisableVideo);
        EXPECT_FALSE(out.DisableAudio);
        EXPECT_EQ(out.FileFormat, x.container);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(out.FrameSize.c_str(), "%dx%d", &w, &h), 2) << out.FrameSize;
        EXPECT_TRUE(w > 0 && w <= x.maxWidth && h > 0 && h <= x.maxHeight) << out.FrameSize;
        // The job holds bit rates in bit/s, so the kbit/s limit is multiplied by 1000.
        EXPECT_TRUE(out.VideoBitrate > 0 && out.VideoBitrate <= x.maxKbits * 1000);
        double fps = 0;
        ASSERT_TRUE(ParseNumber(out.FrameRate, fps)) << out.FrameRate;
        EXPECT_LE(fps, 30.0);
        EXPECT_TRUE(out.AudioSampleRate == 44100 || out.AudioSampleRate == 48000);
        EXPECT_TRUE(out.AudioChannels == 1 || out.AudioChannels == 2);
        EXPECT_TRUE(out.AudioBitrate > 0 && out.AudioBitrate <= 192000);
        // -1 or 256, where 256 is 100% on the scale that TranslateVolume uses.
        EXPECT_TRUE(out.AudioVolume == -1 || out.AudioVolume == 256);
    }
}

// Xbox MP4 makes H.264 by default, with the profile, level and rate limits the console needs
// copied into the user's section; a user whose section already holds an encoder keeps it.
TEST_F(CatalogueTest, XboxMp4DefaultsToH264AndKeepsAStoredEncoder) {
    InstallCatalogue();
    TFormatCatalogue catalogue(m_cataloguePath);
    TSettings settings(m_settingsPath);
    TProbeResult probe;
    probe.VideoStreamCount = 1;
    probe.AudioStreamCount = 1;
    probe.Width = 1920;
    probe.Height = 1080;
    // The sections are loaded again on each call, so edits to the settings between builds take
    // effect. The first call writes the format's defaults into the user's section, which the first
    // check after it reads.
    auto build = [&](engine::TOutputOptions& out) {
        TFormatSections sections = LoadFormatSections(settings, catalogue, 2);
        TlvFilesRecord record;
        record.ZoomMode = settings.ZoomMode(2);
        TScriptedDialogs dialogs;
        engine::TInputOptions in;
        BuildJobOptions(sections.Catalogue, sections.User, probe, record, dialogs, in, out);
    };

    engine::TOutputOptions h264;
    build(h264);
    EXPECT_EQ(settings.FormatValue(2, "paraVideoEncoder", ""), "libx264");
    EXPECT_EQ(h264.VideoCodec, "libx264");
    // The extra encoder options are newline-separated key=value lines, in this order.
    EXPECT_EQ(h264.ExtOptions, "profile=main\npix_fmt=yuv420p\nlevel=4.1");
    // Any second holds at most the maximum rate plus a full buffer, with the loudest sound.
    ASSERT_GT(h264.VideoMaxRate, 0);
    ASSERT_GT(h264.VideoBufferSize, 0);
    EXPECT_LE(h264.VideoMaxRate + h264.VideoBufferSize + 192000, 10000000);
    // Every bit rate item of the list must fit under the maximum rate, so no choice the user can
    // make goes past it.
    for (const auto& rate : catalogue.ChoiceList(2, "VideoBitRate"))
        EXPECT_LE(std::stoi(rate) * 1000, h264.VideoMaxRate) << rate;

    // The section the entry wrote before it offered H.264.
    settings.Ini().EraseSection("formatInfo2");
    settings.Ini().WriteString("formatInfo2", "iVideoEncoder", "0");
    settings.Ini().WriteString("formatInfo2", "paraVideoEncoder", "mpeg4");
    settings.Ini().WriteString("formatInfo2", "paraVideoSize", "640x480");
    // The stored encoder is shown as the MPEG-4 item, so opening the settings window does not
    // switch this user to H.264.
    EXPECT_EQ(LoadSettingsForm(settings, catalogue, 2, "Xbox MP4", TFormLoad::Show)
                  .Box(obVideoEncoder)
                  .Text,
              "MPEG-4");
    engine::TOutputOptions mpeg4;
    build(mpeg4);
    // The profile, level and rate limits come only with H.264; with mpeg4 there are no extra
    // options and the maximum rate is unset (-1).
    EXPECT_EQ(mpeg4.VideoCodec, "mpeg4");
    EXPECT_EQ(mpeg4.ExtOptions, "");
    EXPECT_EQ(mpeg4.VideoMaxRate, -1);
}

} // namespace
} // namespace vantiq::test
