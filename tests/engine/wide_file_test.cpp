/*
 * Tests how file names that the code page cannot carry are turned into a "unicode:utf8:" URL and
 * back, and the file protocol behind that URL. UrlForWideName leaves plain names, names fully in
 * the page, names with a URL scheme, prefixed names and pipe names as they are, and puts the
 * prefix before the rest; WideNameFromUrl removes the prefix only when something follows it.
 * TUnicodeFile opens, reads, writes and seeks through such a URL with negative protocol codes on
 * failure. OpenInputUrl lets the media library open an input through the URL and hands back a
 * TWideIO, which the test releases only after closing the context.
 */
#include "engine/av/ffmpeg_api.h"
#include "engine/av/library_loader.h"
#include "engine/av/wide_file.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace vantiq::engine;
namespace ff = vantiq::ff;
namespace fs = std::filesystem;

namespace {

TEST(WideNames, DecisionRule) {
    const struct {
        const char* name;
        TCodePage page;
        bool url;
    } rows[] = {
        {"/home/user/clip.mp4", TCodePage::Latin1, false},
        {"/home/user/Überraschung ñ.mp4", TCodePage::Latin1, false}, // all in the page
        {"/home/user/日本語.mp4", TCodePage::Latin1, true},
        {"/home/user/clip – dash.mp4", TCodePage::Latin1, true},
        {"/home/user/日本語.mp4", TCodePage::Utf8, false},
        {"http://example.com/日本語.mp4", TCodePage::Latin1, false},
        {"HTTP://example.com/a.mp4", TCodePage::Latin1, false},
        {"unicode:utf8:/x/日本.mp4", TCodePage::Latin1, false},
        {"pipe:0", TCodePage::Latin1, false},
        {"c:/日本.mp4", TCodePage::Latin1, true}, // a drive letter is no URL scheme
    };
    // Rows marked url must come back as the prefix followed by the name; all others must come back
    // unchanged.
    for (const auto& r : rows) {
        std::string url = UrlForWideName(r.name, r.page);
        if (r.url)
            EXPECT_EQ(url, std::string("unicode:utf8:") + r.name) << r.name;
        else
            EXPECT_EQ(url, r.name) << r.name;
    }
    // Malformed UTF-8 cannot be carried by the page either.
    std::string bad = "/tmp/\xff\xfe.mp4";
    // Bytes that are not valid UTF-8 are prefixed even when the page is UTF-8.
    EXPECT_EQ(UrlForWideName(bad, TCodePage::Utf8), "unicode:utf8:" + bad);
}

TEST(WideNames, WayBack) {
    EXPECT_EQ(WideNameFromUrl("unicode:utf8:/a/日本.mp4"), "/a/日本.mp4");
    EXPECT_EQ(WideNameFromUrl("unicode:utf8:x"), "x");
    // The 13-character prefix alone has nothing after it, so it is taken as a plain name and
    // returned as it is.
    EXPECT_EQ(WideNameFromUrl("unicode:utf8:"), "unicode:utf8:"); // 13 characters: a plain name
    EXPECT_EQ(WideNameFromUrl("/plain/name.mp4"), "/plain/name.mp4");
    // Only the leading prefix is removed; a colon later in the name is kept.
    EXPECT_EQ(WideNameFromUrl("unicode:utf8:/a:b/c.mp4"), "/a:b/c.mp4");
    // Names longer than the libraries' 2048-byte URL buffer are built whole, never cut.
    std::string longName = "/tmp/" + std::string(3000, 'a') + "日本";
    std::string url = UrlForWideName(longName, TCodePage::Latin1);
    // The URL is exactly the name plus the 13-byte prefix, with no part of the 3000-byte name
    // dropped.
    EXPECT_EQ(url.size(), longName.size() + 13);
    EXPECT_EQ(WideNameFromUrl(url), longName);
}

// Each test gets a directory of its own, made when the fixture is built.
class ProtocolTest : public ::testing::Test {
protected:
    std::string dir = vantiq::test::MakeTempDir("wide");
};

TEST_F(ProtocolTest, WritesAndReadsBackANonAsciiNameByteExact) {
    std::string name = dir + "/Überraschung – 日本 ñ.bin";
    std::string url = UrlForWideName(name, TCodePage::Latin1);
    ASSERT_TRUE(IsUnicodeUrl(url));
    std::string data;
    // 70000 bytes of the pattern i*7+3, cut to a char, so many byte values occur and the data
    // spans many 4096-byte reads.
    for (int i = 0; i < 70000; ++i)
        data += static_cast<char>(i * 7 + 3);
    {
        TUnicodeFile f;
        ASSERT_EQ(f.Open(url, 2), 0);
        EXPECT_EQ(f.Write(reinterpret_cast<const std::uint8_t*>(data.data()),
                          static_cast<int>(data.size())),
                  static_cast<int>(data.size()));
    }
    // u8path makes the check use the real UTF-8 name, showing the file was created under the name
    // and not under the URL.
    ASSERT_TRUE(fs::exists(fs::u8path(name)));
    TUnicodeFile f;
    ASSERT_EQ(f.Open(url, 1), 0);
    // kSeekSize gives the file's size; the next seeks return the new position, e.g. SEEK_END with
    // -50 gives 70000 - 50.
    EXPECT_EQ(f.Seek(0, TUnicodeFile::kSeekSize), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(f.Seek(100, SEEK_SET), 100);
    EXPECT_EQ(f.Seek(-50, SEEK_END), static_cast<std::int64_t>(data.size()) - 50);
    EXPECT_EQ(f.Seek(0, SEEK_SET), 0);
    std::string back(data.size(), '\0');
    int got = 0;
    // Reads in pieces of up to 4096 bytes until the buffer is full; each read must return more
    // than 0.
    while (got < static_cast<int>(back.size())) {
        int n = f.Read(reinterpret_cast<std::uint8_t*>(back.data()) + got, 4096);
        ASSERT_GT(n, 0);
        got += n;
    }
    // At end of file Read returns 0.
    EXPECT_EQ(f.Read(reinterpret_cast<std::uint8_t*>(back.data()), 10), 0);
    EXPECT_EQ(back, data);
    // Whence 7 is none of the known modes and is refused with a negative result.
    EXPECT_LT(f.Seek(0, 7), 0);

    // Read-write truncates, as the library expects of an output file.
    TUnicodeFile rw;
    // Mode 3 opens for reading and writing and truncates, so the 70000 bytes written above are
    // gone.
    ASSERT_EQ(rw.Open(url, 3), 0);
    EXPECT_EQ(rw.Seek(0, TUnicodeFile::kSeekSize), 0);
}

TEST_F(ProtocolTest, FailuresReturnTheProtocolCodes) {
    TUnicodeFile f;
    // A missing file, a folder, a missing folder and an overlong name all give -2.
    EXPECT_EQ(f.Open("unicode:utf8:" + dir + "/missing.bin", 1), -2);
    EXPECT_EQ(f.Open("unicode:utf8:" + dir, 1), -2); // a folder is no file
    EXPECT_EQ(f.Open("unicode:utf8:/nonexistent-folder/x.bin", 2), -2);
    std::string tooLong = "unicode:utf8:" + dir + "/" + std::string(3000, 'b');
    EXPECT_EQ(f.Open(tooLong, 2), -2);
    // Reads and writes on a TUnicodeFile whose opens all failed return -1, and seeking returns a
    // negative value.
    EXPECT_EQ(f.Read(nullptr, 10), -1);
    EXPECT_EQ(f.Write(nullptr, 10), -1);
    EXPECT_LT(f.Seek(0, SEEK_SET), 0);
}

TEST_F(ProtocolTest, TheLibraryOpensAMediaFileThroughTheUrl) {
    vantiq::test::LoadLibrariesOrFail(kEngineLibraries);
    // Loading the libraries also registers the protocol behind the prefix.
    EXPECT_TRUE(IsUnicodeProtocolRegistered());
    std::string name = vantiq::test::Fixture("Überraschung – clip ñ 1.mp4");
    std::string url = std::string(kUnicodeUrlPrefix) + name;
    AVFormatContext* ctx = ff::avformat_alloc_context();
    std::unique_ptr<TWideIO> io;
    // On success io holds the wrapper the context reads through, so it is released only after the
    // context is closed.
    ASSERT_EQ(OpenInputUrl(ctx, url, nullptr, nullptr, io), 0);
    ASSERT_NE(io, nullptr);
    EXPECT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
    EXPECT_EQ(ctx->nb_streams, 2u);
    // duration is in microseconds (AV_TIME_BASE), so dividing by 1e6 gives about 2 seconds.
    EXPECT_NEAR(ctx->duration / 1e6, 2.0, 0.1);
    ff::avformat_close_input(&ctx);
    io.reset();

    AVFormatContext* missing = ff::avformat_alloc_context();
    EXPECT_EQ(OpenInputUrl(missing, std::string(kUnicodeUrlPrefix) + dir + "/nope.mp4", nullptr,
                           nullptr, io),
              -2);
    // On failure the context is freed and the pointer set to nullptr, as avformat_open_input does
    // with a caller's context.
    EXPECT_EQ(missing, nullptr);
}

} // namespace
