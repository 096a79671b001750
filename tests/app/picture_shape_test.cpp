// Pictures keep their shape: sources with non-square pixels and turned sources, converted
// through the option builder and the engine with each zoom mode, come out with the shape they
// are shown with (measured on the decoded output), the right way up, with square pixels; a
// file whose only picture is its cover art shows that picture for its whole length.
#include "app/engine_file_opener.h"
#include "app/file_info.h"
#include "app/format_catalogue.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "app/picture_shape.h"
#include "convert/convert_engine.h"
#include "engine/av/ffmpeg_api.h"
#include "engine/av/stream_shape.h"
#include "media/probe/media_probe.h"
#include "tests/app/app_test_support.h"
#include "tests/app/conversion_test_support.h"
#include "tests/engine/transcoder_checker.h"
#include "tests/support/test_support.h"

#include <cmath>
#include <filesystem>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

// What the decoded output shows: the box of the picture inside the black borders, the white
// square inside it and whether the red (or blue) marker sits in the picture's top left corner.
struct TSeen {
    int Width = 0, Height = 0; // the frame
    int AreaLeft = 0, AreaTop = 0, AreaWidth = 0, AreaHeight = 0;
    int BoxWidth = 0, BoxHeight = 0;
    std::string MarkerCorner; // "top left", "top right", "bottom left", "bottom right" or ""
};

struct TBounds {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    void Add(int x, int y) {
        Left = std::min(Left, x);
        Top = std::min(Top, y);
        Right = std::max(Right, x);
        Bottom = std::max(Bottom, y);
    }
    int Width() const { return Right >= Left ? Right - Left + 1 : 0; }
    int Height() const { return Bottom >= Top ? Bottom - Top + 1 : 0; }
};

// Reads the first decoded picture (8-bit 4:2:0). The marker is found by its red-difference
// level above 180 (red), or with blueMarker its blue-difference level.
bool Look(const std::string& path, TSeen& seen, bool blueMarker = false) {
    seen = TSeen();
    bool got = false;
    DecodeFirst(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, double) {
        if (got || f->format != AV_PIX_FMT_YUV420P)
            return;
        got = true;
        seen.Width = f->width;
        seen.Height = f->height;
        auto luma = [&](int x, int y) { return f->data[0][y * f->linesize[0] + x]; };
        auto chroma = [&](int x, int y) {
            const int plane = blueMarker ? 1 : 2;
            return f->data[plane][(y / 2) * f->linesize[plane] + x / 2];
        };
        TBounds area, box;
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->width; ++x) {
                const int l = luma(x, y);
                if (l > 45 || chroma(x, y) > 150)
                    area.Add(x, y);
                if (l > 185)
                    box.Add(x, y);
            }
        seen.AreaLeft = area.Left;
        seen.AreaTop = area.Top;
        seen.AreaWidth = area.Width();
        seen.AreaHeight = area.Height();
        seen.BoxWidth = box.Width();
        seen.BoxHeight = box.Height();
        if (area.Width() < 8 || area.Height() < 8)
            return;
        const int in = 3;
        const std::pair<const char*, std::pair<int, int>> corners[] = {
            {"top left", {area.Left + in, area.Top + in}},
            {"top right", {area.Right - in, area.Top + in}},
            {"bottom left", {area.Left + in, area.Bottom - in}},
            {"bottom right", {area.Right - in, area.Bottom - in}},
        };
        for (const auto& [name, at] : corners)
            if (chroma(at.first, at.second) > 180)
                seen.MarkerCorner += seen.MarkerCorner.empty() ? name : std::string("+") + name;
    });
    return got;
}

class PictureShapeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_opener.LoadLibraries(error)) << error;
    }

    // Converts source with the records the option builder makes of the sections; the output
    // goes to m_dir/<name>.
    bool Convert(const std::string& source, const TIniSection& catalogue, const TIniSection& user,
                 const std::string& zoom, const std::string& name, TProbeResult* probed = nullptr,
                 int cropEachSide = 0) {
        TProbeResult probe;
        std::string error;
        if (!m_opener.OpenFile(source, probe, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        m_opener.ClearTasks();
        if (probed)
            *probed = probe;
        TlvFilesRecord record;
        record.SourceFile = source;
        record.ZoomMode = zoom;
        record.CropTop = record.CropBottom = record.CropLeft = record.CropRight = cropEachSide;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        engine::InitInputOptions(in);
        engine::InitOutputOptions(out);
        if (record.HasCrop()) { // as Start does
            out.CropTop = out.CropBottom = out.CropLeft = out.CropRight = cropEachSide;
        }
        in.FileName = source;
        in.FileFormat = probe.FormatName;
        const std::string output = m_dir + "/" + name;
        out.FileName = output;
        TScriptedDialogs dialogs;
        BuildJobOptions(catalogue, user, probe, record, dialogs, in, out);
        engine::TTerminateInfo result;
        if (!RunOneTask(m_engine, source, in, out, result, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (!result.Finished)
            ADD_FAILURE() << name << ": " << result.ExceptionMsg;
        return result.Finished;
    }

    engine::TConvertEngine m_engine;
    TEngineFileOpener m_opener{m_engine};
};

// Every source shape x every zoom mode x two frame sizes.
TEST_F(PictureShapeTest, EveryZoomModeShowsThePictureWithItsShape) {
    struct Source {
        const char* name;
        int shownWidth, shownHeight; // the shape it is shown with
        int rotation;                // what the probe must report
    } sources[] = {
        {"square_16x9", 16, 9, 0},  {"square_4x3", 4, 3, 0},  {"pal_16x9", 16, 9, 0},
        {"pal_4x3", 4, 3, 0},       {"ntsc_16x9", 16, 9, 0},  {"ntsc_4x3", 4, 3, 0},
        {"hdv", 16, 9, 0},          {"rotate_90", 9, 16, 90}, {"rotate_180", 16, 9, 180},
        {"rotate_270", 9, 16, 270},
    };
    const std::pair<int, int> sizes[] = {{640, 480}, {320, 240}};
    for (const auto& s : sources) {
        const std::string source = Fixture(std::string("shape_") + s.name + ".mp4");
        for (const auto& [W, H] : sizes) {
            for (const char* zoom : {"full", "lbox", "pan"}) {
                const std::string label = std::string(s.name) + " into " + std::to_string(W) + "x" +
                                          std::to_string(H) + " " + zoom;
                SCOPED_TRACE(label);
                const TIniSection user = {
                    {"paraVideoEncoder", "mpeg4"},
                    {"paraVideoSize", std::to_string(W) + "x" + std::to_string(H)},
                    {"paraVideoBitRate", "3000"},
                    {"paraFrameRate", "25"},
                    {"paraAudioEncoder", ""}};
                const std::string name =
                    std::string(s.name) + "_" + std::to_string(W) + "_" + zoom + ".mp4";
                TProbeResult probe;
                if (!Convert(source, {}, user, zoom, name, &probe))
                    continue;
                EXPECT_EQ(probe.Rotation, s.rotation);

                TOutputFacts facts = ProbeOutput(m_dir + "/" + name, false);
                ASSERT_TRUE(facts.Opened) << facts.Error;
                media::TMediaProbe check;
                ASSERT_TRUE(check.LoadFile(m_dir + "/" + name));
                media::TVideoStreamInfo v;
                check.GetVideoStreamInfo(-1, v);
                EXPECT_EQ(v.SampleAspectNum, v.SampleAspectDen) << "square pixels";
                EXPECT_EQ(v.Rotation, 0);

                TSeen seen;
                ASSERT_TRUE(Look(m_dir + "/" + name, seen));
                EXPECT_EQ(seen.Width, W);
                EXPECT_EQ(seen.Height, H);
                // The shape shown by the source, and the frame's.
                const double shown = static_cast<double>(s.shownWidth) / s.shownHeight;
                const double frame = static_cast<double>(W) / H;
                if (std::string(zoom) == "lbox") {
                    // The picture keeps its shape and fills the frame one way.
                    EXPECT_NEAR(seen.AreaWidth, seen.AreaHeight * shown, 2.0);
                    EXPECT_TRUE(seen.AreaWidth >= W - 1 || seen.AreaHeight >= H - 1)
                        << seen.AreaWidth << "x" << seen.AreaHeight;
                } else {
                    EXPECT_GE(seen.AreaWidth, W - 1);
                    EXPECT_GE(seen.AreaHeight, H - 1);
                }
                // The white square: square unless full screen stretched it to the frame (a
                // pixel of its height then counts stretch times).
                const double stretch = std::string(zoom) == "full" ? frame / shown : 1.0;
                EXPECT_NEAR(seen.BoxWidth, seen.BoxHeight * stretch, 2.0 * std::max(1.0, stretch))
                    << seen.BoxWidth << "x" << seen.BoxHeight;
                // The marker stays in the top left corner (pan and scan may cut it off).
                if (std::string(zoom) != "pan")
                    EXPECT_EQ(seen.MarkerCorner, "top left");
            }
        }
    }
}

// Cropped and letterboxed: the margins count in the upright picture and the output keeps
// square pixels.
TEST_F(PictureShapeTest, CroppedLetterboxKeepsSquarePixels) {
    const TIniSection user = {{"paraVideoEncoder", "mpeg4"},
                              {"paraVideoSize", "320x240"},
                              {"paraFrameRate", "25"},
                              {"paraAudioEncoder", ""}};
    for (const char* name : {"square_16x9", "pal_16x9", "ntsc_4x3", "rotate_90"}) {
        SCOPED_TRACE(name);
        const std::string output = std::string("crop_") + name + ".mp4";
        ASSERT_TRUE(Convert(Fixture(std::string("shape_") + name + ".mp4"), {}, user, "lbox",
                            output, nullptr, 8));
        media::TMediaProbe check;
        ASSERT_TRUE(check.LoadFile(m_dir + "/" + output));
        media::TVideoStreamInfo v;
        check.GetVideoStreamInfo(-1, v);
        EXPECT_EQ(v.Width, 320);
        EXPECT_EQ(v.Height, 240);
        EXPECT_EQ(v.SampleAspectNum, v.SampleAspectDen) << "square pixels";
        TSeen seen;
        ASSERT_TRUE(Look(m_dir + "/" + output, seen));
        EXPECT_NEAR(seen.BoxWidth, seen.BoxHeight, 3.0); // the cut margins barely change it
    }
}

// The shape arithmetic itself: stored size, pixel aspect and turn.
TEST(PictureShape, ShownSizeOfStoredPictures) {
    struct Case {
        int w, h, sarNum, sarDen, rotation;
        int uprightW, uprightH, shownW, shownH;
    } cases[] = {
        {640, 480, 1, 1, 0, 640, 480, 640, 480},       // square: unchanged
        {640, 480, 0, 1, 0, 640, 480, 640, 480},       // unknown aspect counts as square
        {720, 576, 64, 45, 0, 720, 576, 1024, 576},    // PAL 16:9
        {720, 576, 16, 15, 0, 720, 576, 768, 576},     // PAL 4:3
        {720, 480, 32, 27, 0, 720, 480, 854, 480},     // NTSC 16:9, 853.3 to even
        {720, 480, 8, 9, 0, 720, 480, 640, 480},       // NTSC 4:3: narrower
        {1440, 1080, 4, 3, 0, 1440, 1080, 1920, 1080}, // HDV
        {1280, 720, 1, 1, 90, 720, 1280, 720, 1280},   // a phone's portrait recording
        {1280, 720, 1, 1, 180, 1280, 720, 1280, 720},
        {720, 576, 64, 45, 270, 576, 720, 406, 720}, // turned: the aspect turns with it
    };
    for (const auto& c : cases) {
        const TPictureShape s = ShapeOfPicture(c.w, c.h, c.sarNum, c.sarDen, c.rotation);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                     std::to_string(c.rotation));
        EXPECT_EQ(s.UprightWidth, c.uprightW);
        EXPECT_EQ(s.UprightHeight, c.uprightH);
        EXPECT_EQ(s.ShownWidth, c.shownW);
        EXPECT_EQ(s.ShownHeight, c.shownH);
    }
}

// The turn a display matrix asks for, as phones and cameras write it.
TEST(PictureShape, DisplayMatrixTurns) {
    const std::int32_t one = 1 << 16;
    struct Case {
        std::int32_t a, b, c, d;
        int clockwise;
    } cases[] = {
        {one, 0, 0, one, 0},
        {0, one, -one, 0, 90},
        {-one, 0, 0, -one, 180},
        {0, -one, one, 0, 270},
        {-one, 0, 0, one, -1},             // mirrored
        {46341, 46341, -46341, 46341, -1}, // 45 degrees
    };
    for (const auto& c : cases) {
        const std::int32_t m[9] = {c.a, c.b, 0, c.c, c.d, 0, 0, 0, 1 << 30};
        EXPECT_EQ(engine::DisplayMatrixRotation(m), c.clockwise) << c.clockwise;
    }
}

// "as source" gives the picture as shown, with square pixels.
TEST_F(PictureShapeTest, AsSourceKeepsTheShownSize) {
    const TIniSection user = {{"paraVideoEncoder", "mpeg4"},
                              {"paraVideoSize", "as source"},
                              {"paraFrameRate", "25"},
                              {"paraAudioEncoder", ""}};
    ASSERT_TRUE(Convert(Fixture("shape_pal_16x9.mp4"), {}, user, "lbox", "as_source.mp4"));
    TSeen seen;
    ASSERT_TRUE(Look(m_dir + "/as_source.mp4", seen));
    EXPECT_EQ(seen.Width, 1024);
    EXPECT_EQ(seen.Height, 576);
    ASSERT_TRUE(Convert(Fixture("shape_rotate_90.mp4"), {}, user, "full", "as_source_90.mp4"));
    ASSERT_TRUE(Look(m_dir + "/as_source_90.mp4", seen));
    EXPECT_EQ(seen.Width, 180);
    EXPECT_EQ(seen.Height, 320);
    EXPECT_EQ(seen.MarkerCorner, "top left");
}

// The information window says how a source is turned.
TEST_F(PictureShapeTest, TheInformationSaysTheRotation) {
    for (const auto& [name, text] : {std::pair{"shape_rotate_90.mp4", "90 degrees clockwise"},
                                     std::pair{"shape_rotate_270.mp4", "270 degrees clockwise"},
                                     std::pair{"shape_pal_16x9.mp4", "none"}}) {
        TFileInfoTexts info = ReadFileInfo(m_engine, Fixture(name));
        ASSERT_TRUE(info.Opened) << info.Error;
        EXPECT_EQ(info.Rotation, text) << name;
        m_engine.ClearTasks();
    }
    media::TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(Fixture("shape_rotate_90.mp4")));
    EXPECT_NE(probe.GetInfoText().find("rotated 90 degrees clockwise"), std::string::npos);
}

// A file whose only picture is its cover art, into each console format: one video stream as
// long as the sound, at a rate the console plays, showing the cover; into a sound format the
// picture is left out.
TEST_F(PictureShapeTest, CoverArtLastsAsLongAsTheSound) {
    InstallCatalogue();
    WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    const std::string source = Fixture("cover_art.mp3");
    for (int code : {0, 1, 2, 200}) {
        SCOPED_TRACE("format " + std::to_string(code));
        TFormatSections sections = LoadFormatSections(settings, catalogue, code);
        const std::string name = "cover_" + std::to_string(code) + "." + catalogue.FileExt(code);
        TProbeResult probe;
        ASSERT_TRUE(Convert(source, sections.Catalogue, sections.User, settings.ZoomMode(code),
                            name, &probe));
        EXPECT_TRUE(probe.CoverArt);
        TOutputFacts facts = ProbeOutput(m_dir + "/" + name);
        ASSERT_TRUE(facts.Opened) << facts.Error;
        ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
        const TStreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
        if (code >= 200) {
            EXPECT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 0);
            continue;
        }
        ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 1);
        const TStreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
        EXPECT_GE(video->FrameRate, 23.9);
        EXPECT_LE(video->FrameRate, 30.0);
        // Frames for the whole sound, one frame of slack either way.
        EXPECT_NEAR(video->DecodedDuration, audio->DecodedDuration, 0.1)
            << video->Decoded << " frames";
        EXPECT_NEAR(static_cast<double>(video->Decoded), audio->DecodedDuration * video->FrameRate,
                    3.0);
        // The square cover, letterboxed into 640x480, its marker in its corner.
        TSeen seen;
        ASSERT_TRUE(Look(m_dir + "/" + name, seen, true));
        EXPECT_EQ(seen.Width, 640);
        EXPECT_EQ(seen.Height, 480);
        EXPECT_NEAR(seen.AreaWidth, seen.AreaHeight, 2.0);
        EXPECT_EQ(seen.MarkerCorner, "top left");
    }
}

} // namespace
} // namespace vantiq::test
