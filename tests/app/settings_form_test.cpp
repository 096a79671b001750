// The settings window's logic: the checks of typed text, the boxes loaded from both files,
// Default, and OK's keys in the order written.
#include "app/settings_form.h"
#include "tests/app/app_test_support.h"

#include <filesystem>
#include <fstream>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

// Reads the whole file as raw bytes, so a before-and-after comparison shows whether a call changed
// the settings file at all; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The braced argument is a default-constructed end-of-stream iterator, so the range runs to
    // the end of the file.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each row gives a box, the typed text, how many items the box holds and every field the check
// must return. Odd frame sides are rounded down to even (321x240 gives 320x240), and sides below 2
// become 2 (1x1 gives 2x2). In these cases the text is valid but comes with a correction.
TEST(SettingsFormChecks, TypedTextIsJudgedAsTheBoxesSay) {
    const char* even = "Frame Size must be a multiple of 2.\nThe correct value:";
    // Video bit rates take no sign or point ("1.5" fails). Audio bit rates take one point ("96.5"
    // passes), but no exponent and no second point. "as source" passes in any case and anywhere in
    // the text.
    const struct {
        TOptionBoxId box;
        const char* text;
        // Item count decides SelectSecondItem: every invalid row with at least two items selects
        // item 1, while the rows with one item ("320240") or none ("-96") do not.
        int items;
        bool valid;
        std::string message;
        const char* title;
        const char* newText; // null: unchanged
        bool second;         // item 1 selected
    } rows[] = {
        {obVideoSize, "320x240", 5, true, "", "", nullptr, false},
        {obVideoSize, "321x240", 5, true, std::string(even) + "320x240", "Input Error!", "320x240",
         false},
        {obVideoSize, "320x241", 5, true, std::string(even) + "320x240", "Input Error!", "320x240",
         false},
        {obVideoSize, "0x0", 5, true, std::string(even) + "2x2", "Input Error!", "2x2", false},
        {obVideoSize, "1x1", 5, true, std::string(even) + "2x2", "Input Error!", "2x2", false},
        {obVideoSize, "as source", 5, true, "", "", nullptr, false},
        {obVideoSize, "Keep AS SOURCE size", 5, true, "", "", nullptr, false},
        {obVideoSize, "-320x240", 5, false, "Frame Size is not a valid value!", "Warning", nullptr,
         true},
        {obVideoSize, "320x-240", 5, false, "Frame Size is not a valid value!", "Warning", nullptr,
         true},
        {obVideoSize, "32ox240", 5, false, "Frame Size is not a valid value!", "Warning", nullptr,
         true},
        {obVideoSize, "320 x 240", 5, false, "Frame Size is not a valid value!", "Warning", nullptr,
         true},
        {obVideoSize, "320X240", 5, false, "Frame Size is not a valid value!", "Warning", nullptr,
         true},
        {obVideoSize, "320240", 1, false, "Frame Size is not a valid value!", "Warning", nullptr,
         false},
        {obVideoSize, "", 2, false, "Frame Size is not a valid value!", "Warning", nullptr, true},
        {obVideoSize, "99999999999x240", 2, false, "Frame Size is not a valid value!", "Warning",
         nullptr, true},
        {obVideoBitRate, "768", 7, true, "", "", nullptr, false},
        {obVideoBitRate, "As Source", 7, true, "", "", nullptr, false},
        {obVideoBitRate, "-5", 7, false, "Video BitRate is not a valid value!", "Warning", nullptr,
         true},
        {obVideoBitRate, "+5", 7, false, "Video BitRate is not a valid value!", "Warning", nullptr,
         true},
        {obVideoBitRate, "1.5", 7, false, "Video BitRate is not a valid value!", "Warning", nullptr,
         true},
        {obSampleRate, "44100", 2, true, "", "", nullptr, false},
        {obSampleRate, "44k", 2, false, "Audio SampleRate is not a valid value!", "Warning",
         nullptr, true},
        {obAudioBitRate, "96", 5, true, "", "", nullptr, false},
        {obAudioBitRate, "96.5", 5, true, "", "", nullptr, false},
        {obAudioBitRate, "1e3", 5, false, "Audio BitRate is not a valid value!", "Warning", nullptr,
         true},
        {obAudioBitRate, "9.6.5", 5, false, "Audio BitRate is not a valid value!", "Warning",
         nullptr, true},
        {obAudioBitRate, "-96", 0, false, "Audio BitRate is not a valid value!", "Warning", nullptr,
         false},
    };
    // All rows run in one test, so a failure names its row only through the trace below.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("box ") + std::to_string(r.box) + " text \"" + r.text + "\"");
        // The item count is passed because the second-item choice depends on it.
        TBoxCheck check = CheckBoxText(r.box, r.text, r.items);
        EXPECT_EQ(check.Valid, r.valid);
        EXPECT_EQ(check.Message, r.message);
        EXPECT_EQ(check.Title, r.title);
        // Presence is compared first, and the value only when both sides have one, so an empty
        // optional is never dereferenced.
        EXPECT_EQ(check.NewText.has_value(), r.newText != nullptr);
        if (r.newText && check.NewText) {
            EXPECT_EQ(*check.NewText, r.newText);
        }
        EXPECT_EQ(check.SelectSecondItem, r.second);
    }

    // Keys: the frame size takes digits and one "x" once it holds text; the other three
    // boxes digits only, with a message for anything else.
    EXPECT_EQ(FrameSizeKey("", U'a'), TKeyVerdict::Accept);
    // Once the box holds text, letters are dropped silently. An empty box accepts any key, so
    // texts such as "as source" can be typed.
    EXPECT_EQ(FrameSizeKey("320", U'a'), TKeyVerdict::Drop);
    EXPECT_EQ(FrameSizeKey("320", U'-'), TKeyVerdict::Drop);
    EXPECT_EQ(FrameSizeKey("320", U'x'), TKeyVerdict::Accept);
    // Only one separator is allowed, so a second "x" is dropped.
    EXPECT_EQ(FrameSizeKey("320x", U'x'), TKeyVerdict::Drop);
    EXPECT_EQ(FrameSizeKey("320x2", U'4'), TKeyVerdict::Accept);
    // Upper-case X is dropped, matching the check that rejects "320X240".
    EXPECT_EQ(FrameSizeKey("320x2", U'X'), TKeyVerdict::Drop);
    // The other boxes take digits only, and anything else also asks for a warning.
    EXPECT_EQ(NumberKey(U'7'), TKeyVerdict::Accept);
    EXPECT_EQ(NumberKey(U'a'), TKeyVerdict::DropAndWarn);
    // The point is refused at the key even though the audio bit rate check accepts "96.5" typed or
    // pasted as a whole.
    EXPECT_EQ(NumberKey(U'.'), TKeyVerdict::DropAndWarn);
    // Only ASCII digits count as digits.
    EXPECT_EQ(NumberKey(U'\u0663'), TKeyVerdict::DropAndWarn); // an Arabic-Indic three
}

// Fixture that gives each test a known catalogue; the settings file comes from each test's own
// WriteSettings, or is left absent.
class SettingsFormTest : public AppTest {
protected:
    // A catalogue of four formats: 0 (video), 200 (audio), 7 (video without encoder list and
    // without audio bit rates) and 9 (GSM audio); no section for 107.
    void SetUp() override {
        // The base SetUp runs before the catalogue is written, as gtest fixtures that override
        // SetUp must do.
        AppTest::SetUp();
        // The i* keys are the catalogue's default item indexes. Format 0's Volume item 4, "abc%",
        // is the non-number that a later test selects. Format 7 has no i* keys, so its boxes fall
        // back to item 0.
        InstallCatalogue(
            "[formatInfo0]\nVideoSize=320x240,640x480,1280x720\nVideoEncoder=WMV2,WMV1\n"
            "VideoBitRate=768,1024,1500\nFrameRate=25,29.97\nAudioEncoder=WMA2\n"
            "SampleRate=44100,48000\nAudioBitRate=64,96,128\n"
            "Channel=mono 1 channel,stereo 2 channels\nVolume=25%,50%,60%,100%,abc%\n"
            "iVideoSize=1\niVideoEncoder=0\niVideoBitRate=2\niFrameRate=1\niAudioEncoder=0\n"
            "iSampleRate=0\niAudioBitRate=2\niChannel=1\niVolume=3\n"
            "[formatInfo200]\nVideoSize=null\nVideoEncoder=null\nVideoBitRate=null\n"
            "FrameRate=null\nAudioEncoder=MP3\nSampleRate=22050,44100,as source\n"
            "AudioBitRate=64,128\nChannel=as source,mono 1 channel,stereo 2 channels\n"
            "Volume=50%,100%\niSampleRate=1\niAudioBitRate=1\niChannel=2\niVolume=1\n"
            "[formatInfo7]\nVideoSize=320x240,640x480\nVideoEncoder=null\nVideoBitRate=500\n"
            "FrameRate=25\nAudioEncoder=MP3\nSampleRate=44100\nAudioBitRate=null\n"
            "Channel=stereo 2 channels\nVolume=100%\n"
            "[formatInfo9]\nVideoSize=null\nVideoEncoder=null\nAudioEncoder=MP3,gsm\n"
            "SampleRate=44100,48000\nAudioBitRate=13\nChannel=stereo 2 channels\n"
            "Volume=100%\niAudioEncoder=1\niSampleRate=1\niChannel=0\n");
    }

    // Returns the key names of a format's user section in file order, which the OK tests compare
    // against an exact list.
    std::vector<std::string> Keys(TSettings& settings, int code) {
        return settings.Ini().ReadSection(FormatSection(code));
    }
};

TEST_F(SettingsFormTest, BoxesComeFromTheUserSectionWithTypedValuesAtShowOnly) {
    // An index of -1 paired with a para* key marks a typed value. Index 7 points past the two
    // channel items, "abc" is not a number, and "PAN" tests case-blind zoom names.
    WriteSettings("[formatInfo0]\niVideoSize=-1\nparaVideoSize=352x288\niVideoBitRate=-1\n"
                  "iVideoEncoder=1\niFrameRate=-1\nparaFrameRate=29.97\niSampleRate=-1\n"
                  "iAudioBitRate=-1\nparaAudioBitRate=112.5\niChannel=7\niVolume=abc\n"
                  "iAudioEncoder=0\nparaZoom=PAN\n"
                  "[formatInfo200]\niSampleRate=-1\nparaFrameRate=12\n"
                  "[formatInfo7]\niFrameRate=-1\nparaFrameRate=12\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    // Taken before loading, to prove that loading a form writes nothing.
    const std::string before = Slurp(m_settingsPath);

    TSettingsForm form = LoadSettingsForm(settings, catalogue, 0, "WMV", TFormLoad::Show);
    EXPECT_EQ(form.Box(obVideoSize).Text, "352x288");
    EXPECT_EQ(form.Box(obVideoSize).Index, -1);
    EXPECT_EQ(form.Box(obVideoBitRate).Text, "800"); // the typed value's default
    EXPECT_EQ(form.Box(obVideoEncoder).Text, "WMV1");
    // paraFrameRate 29.97 equals catalogue item 1, so the typed value becomes a selection rather
    // than free text.
    EXPECT_EQ(form.Box(obFrameRate).Index, 1); // the item with the typed text
    EXPECT_EQ(form.Box(obSampleRate).Text, "44100");
    // A typed audio bit rate keeps its decimal text as stored.
    EXPECT_EQ(form.Box(obAudioBitRate).Text, "112.5");
    EXPECT_EQ(form.Box(obChannel).Index, -1);  // no item 7
    EXPECT_EQ(form.Box(obVolume).Text, "25%"); // not a number: index 0
    // "PAN" maps to zoom 2 regardless of case; letterbox is 1.
    EXPECT_EQ(form.Zoom, 2);
    EXPECT_TRUE(form.VideoEnabled);
    EXPECT_TRUE(form.AudioEnabled);
    // Format 0 lists both video and audio encoders, so nothing is disabled.
    for (const auto& box : form.Boxes)
        EXPECT_TRUE(box.Enabled);

    // A change of format in the picker takes no typed value: those boxes are empty.
    form = LoadSettingsForm(settings, catalogue, 0, "WMV", TFormLoad::FormatChange);
    for (TOptionBoxId id :
         {obVideoSize, obVideoBitRate, obFrameRate, obSampleRate, obAudioBitRate}) {
        EXPECT_EQ(form.Box(id).Index, -1) << id;
        EXPECT_EQ(form.Box(id).Text, "") << id;
    }
    EXPECT_EQ(form.Box(obVideoEncoder).Text, "WMV1");

    // A typed frame rate that is no item leaves the box without a selection.
    form = LoadSettingsForm(settings, catalogue, 7, "seven", TFormLoad::Show);
    EXPECT_EQ(form.Box(obFrameRate).Index, -1);
    EXPECT_EQ(form.Box(obFrameRate).Text, "");
    // No video encoder list: the four video boxes and zoom are off, their items kept; no
    // audio bit rates: that box is off too.
    EXPECT_FALSE(form.VideoEnabled);
    // The video size box keeps its two items and shows item 0, since neither file gives it an
    // index.
    for (TOptionBoxId id : {obVideoSize, obVideoBitRate, obVideoEncoder, obFrameRate})
        EXPECT_FALSE(form.Box(id).Enabled) << id;
    EXPECT_EQ(form.Box(obVideoSize).Items.size(), 2u);
    EXPECT_EQ(form.Box(obVideoSize).Text, "320x240");
    EXPECT_TRUE(form.AudioEnabled);
    EXPECT_TRUE(form.Box(obSampleRate).Enabled);
    EXPECT_FALSE(form.Box(obAudioBitRate).Enabled);
    // Nothing was written.
    EXPECT_EQ(Slurp(m_settingsPath), before);
}

// No WriteSettings call is made here, so every box shows the catalogue's i* item. For example,
// iVideoBitRate=2 picks 1500 from 768,1024,1500.
TEST_F(SettingsFormTest, AFormatWithoutASavedSectionShowsTheCatalogueDefaults) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    // Without a user section, both load modes must agree.
    for (TFormLoad load : {TFormLoad::Show, TFormLoad::FormatChange}) {
        TSettingsForm form = LoadSettingsForm(settings, catalogue, 0, "WMV", load);
        EXPECT_EQ(form.Box(obVideoSize).Text, "640x480");
        EXPECT_EQ(form.Box(obVideoBitRate).Text, "1500");
        EXPECT_EQ(form.Box(obFrameRate).Text, "29.97");
        EXPECT_EQ(form.Box(obAudioBitRate).Text, "128");
        EXPECT_EQ(form.Box(obChannel).Text, "stereo 2 channels");
        EXPECT_EQ(form.Box(obVolume).Text, "100%");
        EXPECT_EQ(form.Zoom, 1); // letterbox
    }
    // Loading never creates a missing settings file.
    EXPECT_FALSE(std::filesystem::exists(m_settingsPath));

    // Default after edits: every box back to its catalogue item, zoom letterbox.
    TSettingsForm form = LoadSettingsForm(settings, catalogue, 0, "WMV", TFormLoad::Show);
    // Edits to text, selection and zoom that the Default step must all undo.
    form.Box(obVideoSize).Text = "100x100";
    form.Box(obVolume).Select(0);
    form.Zoom = 2;
    ApplyFormatDefaults(form, catalogue);
    EXPECT_EQ(form.Box(obVideoSize).Text, "640x480");
    // Default restores the selection, not just the text: index 1 is stored, not -1.
    EXPECT_EQ(form.Box(obVideoSize).StoredIndex(), 1);
    EXPECT_EQ(form.Box(obVolume).Text, "100%");
    EXPECT_EQ(form.Zoom, 1);
    // Default changes only the form; the file is still not created.
    EXPECT_FALSE(std::filesystem::exists(m_settingsPath));
}

TEST_F(SettingsFormTest, OkWritesTheKeysInOrderForEachKindOfFormat) {
    // The current format starts as 1, so a later check shows that OK switches it to the committed
    // format.
    WriteSettings("[settings]\nFormatCode=1\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    // The picker goes into each commit, which updates the lstformat section along with the form.
    TFormatPicker picker(settings, TPickerMode::SettingsWindow);
    picker.Fill();
    // The exact write order: Description, the nine index keys, then the para* values, with
    // paraZoom between the frame rate and the video encoder.
    const std::vector<std::string> videoKeys = {
        "Description",    "iVideoSize",       "iVideoBitRate", "iVideoEncoder", "iFrameRate",
        "iSampleRate",    "iAudioBitRate",    "iChannel",      "iVolume",       "iAudioEncoder",
        "paraVideoSize",  "paraVideoBitRate", "paraFrameRate", "paraZoom",      "paraVideoEncoder",
        "paraSampleRate", "paraAudioBitRate", "paraChannel",   "paraVolume",    "paraAudioEncoder"};

    // A video format edited: a typed size and bit rate, mono, 50%.
    TSettingsForm form = LoadSettingsForm(settings, catalogue, 0, "Xbox WMV", TFormLoad::Show);
    // Typed text equal to an item is stored as that item's index (0), not as -1.
    form.Box(obVideoSize).Text = "320x240"; // typed, equal to item 0
    // 900 is no item, so OK stores index -1 and keeps the text in paraVideoBitRate.
    form.Box(obVideoBitRate).Text = "900";
    form.Box(obChannel).Select(0);
    // Volume item 1 is 50%, which is written as paraVolume 128.
    form.Box(obVolume).Select(1);
    form.Zoom = 1;
    TSettingsOk ok = CommitSettingsForm(settings, catalogue, form, picker);
    // Checks must be empty before anything is written; WriteError explains a failed write.
    ASSERT_TRUE(ok.Checks.empty());
    ASSERT_TRUE(ok.Written) << ok.WriteError;
    EXPECT_EQ(Keys(settings, 0), videoKeys);
    // The "(missing)" default below tells an absent key from an empty one.
    TIniSection user = TIniSection::Load(settings.Ini(), "formatInfo0");
    const std::pair<const char*, const char*> video[] = {
        {"Description", "Xbox WMV"},   {"iVideoSize", "0"},         {"iVideoBitRate", "-1"},
        {"iVideoEncoder", "0"},        {"iFrameRate", "1"},         {"paraVideoSize", "320x240"},
        {"paraVideoBitRate", "900"},   {"paraFrameRate", "29.97"},  {"paraZoom", "lbox"},
        {"paraVideoEncoder", "wmv2"},  {"paraChannel", "1"},        {"paraVolume", "128"},
        {"paraAudioEncoder", "wmav2"}, {"paraSampleRate", "44100"}, {"iChannel", "0"}};
    for (const auto& [key, value] : video)
        EXPECT_EQ(user.Read(key, "(missing)"), value) << key;
    // OK also makes the committed format the current one, under the name the form was loaded with.
    EXPECT_EQ(settings.FormatCode(), 0);
    EXPECT_EQ(settings.FormatName(), "Xbox WMV");
    EXPECT_EQ(settings.Ini().ReadSection("lstformat"), (std::vector<std::string>{"0", "1", "2"}));

    // An audio format: no video encoder is written.
    form = LoadSettingsForm(settings, catalogue, 200, "MP3", TFormLoad::Show);
    ok = CommitSettingsForm(settings, catalogue, form, picker);
    ASSERT_TRUE(ok.Written);
    std::vector<std::string> audioKeys = videoKeys;
    // Expects the audio format's keys to differ from the video format's only by the missing
    // encoder key.
    audioKeys.erase(std::find(audioKeys.begin(), audioKeys.end(), "paraVideoEncoder"));
    EXPECT_EQ(Keys(settings, 200), audioKeys);
    user = TIniSection::Load(settings.Ini(), "formatInfo200");
    EXPECT_EQ(user.Read("iVideoSize"), "-1");
    EXPECT_EQ(user.Read("paraVideoSize", "(missing)"), "");
    EXPECT_EQ(user.Read("paraChannel"), "2");
    EXPECT_EQ(user.Read("paraVolume"), "256");
    EXPECT_EQ(user.Read("paraAudioEncoder"), "libmp3lame");
    EXPECT_EQ(settings.FormatCode(), 200);

    // No catalogue section: every box empty and off; OK still completes, with indexes -1 and
    // empty texts and no translated values.
    form = LoadSettingsForm(settings, catalogue, 107, "Xvid Video (*.avi)", TFormLoad::Show);
    EXPECT_FALSE(form.VideoEnabled);
    EXPECT_FALSE(form.AudioEnabled);
    ok = CommitSettingsForm(settings, catalogue, form, picker);
    ASSERT_TRUE(ok.Written);
    // Without catalogue items nothing can be translated, so paraVideoEncoder, paraChannel,
    // paraVolume and paraAudioEncoder are all missing.
    EXPECT_EQ(Keys(settings, 107),
              (std::vector<std::string>{"Description", "iVideoSize", "iVideoBitRate",
                                        "iVideoEncoder", "iFrameRate", "iSampleRate",
                                        "iAudioBitRate", "iChannel", "iVolume", "iAudioEncoder",
                                        "paraVideoSize", "paraVideoBitRate", "paraFrameRate",
                                        "paraZoom", "paraSampleRate", "paraAudioBitRate"}));
    for (const char* key : {"iVideoSize", "iVolume", "iAudioEncoder"})
        EXPECT_EQ(settings.FormatValue(107, key, ""), "-1") << key;
    // Zoom still defaults to letterbox and is written as "lbox".
    EXPECT_EQ(settings.FormatValue(107, "paraZoom", ""), "lbox");
    EXPECT_EQ(settings.FormatCode(), 107);

    // GSM: the sample rate and the channels are written again, whatever the boxes showed.
    form = LoadSettingsForm(settings, catalogue, 9, "GSM", TFormLoad::Show);
    EXPECT_EQ(form.Box(obAudioEncoder).Text, "gsm");
    ok = CommitSettingsForm(settings, catalogue, form, picker);
    ASSERT_TRUE(ok.Written);
    // The section's ordered pairs; the last three come after everything the boxes produced.
    const TKeyValues values = FormatSectionValues(form, catalogue);
    // Guards the size()-3 subtraction below from unsigned underflow.
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[values.size() - 3],
              (std::pair<std::string, std::string>{"paraAudioEncoder", "libgsm"}));
    EXPECT_EQ(values[values.size() - 2],
              (std::pair<std::string, std::string>{"paraSampleRate", "8000"}));
    EXPECT_EQ(values.back(), (std::pair<std::string, std::string>{"paraChannel", "1"}));
    EXPECT_EQ(settings.FormatValue(9, "paraSampleRate", ""), "8000");
    EXPECT_EQ(settings.FormatValue(9, "paraChannel", ""), "1");
    EXPECT_EQ(settings.FormatValue(9, "paraAudioEncoder", ""), "libgsm");
    // The index keeps the box's choice while the para value is overridden to 8000.
    EXPECT_EQ(settings.FormatValue(9, "iSampleRate", ""), "1"); // the box's own choice
}

TEST_F(SettingsFormTest, OkWritesNothingUntilEveryBoxIsValid) {
    // An existing section and current format that must survive every refused commit unchanged.
    WriteSettings("[settings]\nFormatCode=1\nFormatName=Microsoft Xbox AVI Video (*.avi)\n"
                  "[formatInfo0]\nDescription=old\niVolume=1\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    TFormatPicker picker(settings, TPickerMode::SettingsWindow);
    picker.Fill();
    const std::string before = Slurp(m_settingsPath);

    TSettingsForm form = LoadSettingsForm(settings, catalogue, 0, "WMV", TFormLoad::Show);
    // A volume item that is no number: the message, nothing written.
    form.Box(obVolume).Select(4);
    TSettingsOk ok = CommitSettingsForm(settings, catalogue, form, picker);
    // Only the volume box fails, so exactly one check is reported.
    ASSERT_EQ(ok.Checks.size(), 1u);
    EXPECT_EQ(ok.Checks[0].Box, obVolume);
    EXPECT_EQ(ok.Checks[0].Message, "Volume is not a valid value!");
    EXPECT_FALSE(ok.Written);
    EXPECT_EQ(Slurp(m_settingsPath), before);

    // An odd frame size and a signed bit rate: both reported with their corrections.
    form.Box(obVolume).Select(2); // 60%: no "paraVolume", but valid
    form.Box(obVideoSize).Text = "321x240";
    form.Box(obVideoBitRate).Text = "-5";
    // Checks come in box order: size before bit rate.
    ok = CommitSettingsForm(settings, catalogue, form, picker);
    ASSERT_EQ(ok.Checks.size(), 2u);
    EXPECT_EQ(ok.Checks[0].Box, obVideoSize);
    EXPECT_EQ(ok.Checks[1].Box, obVideoBitRate);
    // Even with a valid volume, any failing box blocks the whole write.
    EXPECT_EQ(Slurp(m_settingsPath), before);
    // Each check applies its correction: new text for the size, and item 1 (1024 of 768,1024,1500)
    // for the invalid bit rate.
    for (const auto& check : ok.Checks)
        ApplyBoxCheck(form.Box(check.Box), check);
    EXPECT_EQ(form.Box(obVideoSize).Text, "320x240");
    EXPECT_EQ(form.Box(obVideoBitRate).Text, "1024"); // item 1

    // Corrected: OK writes; 60% writes no "paraVolume" (the old section had none either).
    ok = CommitSettingsForm(settings, catalogue, form, picker);
    ASSERT_TRUE(ok.Written);
    EXPECT_FALSE(settings.Ini().ValueExists("formatInfo0", "paraVolume"));
    // Volume item 2 replaces the old 1, and the description becomes the form's name.
    EXPECT_EQ(settings.FormatValue(0, "iVolume", ""), "2");
    EXPECT_EQ(settings.FormatValue(0, "Description", ""), "WMV");

    // A settings file that cannot be written: said, and the caller keeps the window open.
    std::ofstream(m_dir + "/plain") << "x";
    TSettings lost(m_dir + "/plain/settings.ini");
    ok = CommitSettingsForm(lost, catalogue, form, picker);
    EXPECT_FALSE(ok.Written);
    // The message gives the full path of the file that failed.
    EXPECT_EQ(ok.WriteError, "Cannot write the settings file " + m_dir + "/plain/settings.ini.");
}

// The encoder boxes show the encoder the user's section holds (what conversions use), also
// when the catalogue's list has changed since and the stored index names another item; OK
// then keeps that encoder.
TEST_F(SettingsFormTest, TheStoredEncoderStaysWhenTheListHasChanged) {
    // Each stored index disagrees with its para value: index 0 names WMV2 while wmv1 is item 1's
    // value, and format 9's index 1 names gsm while libmp3lame is MP3's value.
    WriteSettings("[formatInfo0]\niVideoEncoder=0\nparaVideoEncoder=wmv1\niAudioEncoder=0\n"
                  "paraAudioEncoder=wmav2\n"
                  "[formatInfo9]\niAudioEncoder=1\nparaAudioEncoder=libmp3lame\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    for (TFormLoad load : {TFormLoad::Show, TFormLoad::FormatChange}) {
        TSettingsForm form = LoadSettingsForm(settings, catalogue, 0, "WMV", load);
        // The box follows paraVideoEncoder, so the index moves to 1.
        EXPECT_EQ(form.Box(obVideoEncoder).Text, "WMV1");
        EXPECT_EQ(form.Box(obVideoEncoder).Index, 1);
        EXPECT_EQ(form.Box(obAudioEncoder).Text, "WMA2");
        form = LoadSettingsForm(settings, catalogue, 9, "GSM", load);
        EXPECT_EQ(form.Box(obAudioEncoder).Text, "MP3"); // index 1 names GSM
    }

    TFormatPicker picker(settings, TPickerMode::SettingsWindow);
    picker.Fill();
    TSettingsForm form = LoadSettingsForm(settings, catalogue, 0, "WMV", TFormLoad::Show);
    // OK rewrites the index to the item that matches the stored encoder.
    ASSERT_TRUE(CommitSettingsForm(settings, catalogue, form, picker).Written);
    EXPECT_EQ(settings.FormatValue(0, "paraVideoEncoder", ""), "wmv1");
    EXPECT_EQ(settings.FormatValue(0, "iVideoEncoder", ""), "1");

    // An encoder that no item offers leaves the stored index in charge.
    settings.Ini().WriteString("formatInfo0", "paraVideoEncoder", "mpeg4");
    settings.Ini().WriteString("formatInfo0", "iVideoEncoder", "0");
    EXPECT_EQ(
        LoadSettingsForm(settings, catalogue, 0, "WMV", TFormLoad::Show).Box(obVideoEncoder).Text,
        "WMV2");
}

} // namespace
} // namespace vantiq::test
