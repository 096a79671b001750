/*
 * Exercises the process-wide library loader against the system FFmpeg and SDL copies and a small
 * fake avutil. It covers the catalogue of file names and sets, loading and reloading sets,
 * unloading, the error texts for a missing file, a missing function and a missing variable, the
 * log callback that comes with avutil, and the binding report. Every test shares the one loader
 * instance, so a test may find libraries already loaded by an earlier one. Some tests unload
 * libraries and end by loading the engine set again for the tests that follow.
 */
#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "engine/av/sdl_api.h"
#include "tests/support/test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace vantiq::engine;
namespace ff = vantiq::ff;
namespace sdl = vantiq::sdl;

namespace {

// Takes the singleton rather than a fresh loader, so loaded libraries carry over between tests;
// only the per-library paths and the folder are reset after each test.
class LoaderTest : public ::testing::Test {
protected:
    TLibraryLoader& loader = TLibraryLoader::Instance();
    // An empty path or folder drops the override, as the avutil test below relies on, so the next
    // test loads from the default places again.
    void TearDown() override {
        for (int i = 0; i < kLibraryCount; ++i)
            loader.SetLibraryPath(i, "");
        loader.SetLibraryFolder("");
    }
};

// Each row pairs a catalogue index with its file name, and Catalogue(i) must return the entry
// whose own index is i.
TEST_F(LoaderTest, CatalogueNamesVersionsAndSets) {
    struct Row {
        int index;
        const char* file;
    } rows[] = {{libAvcodec, "libavcodec.so.59"},     {libAvdevice, "libavdevice.so.59"},
                {libAvfilter, "libavfilter.so.8"},    {libAvformat, "libavformat.so.59"},
                {libAvutil, "libavutil.so.57"},       {libSwscale, "libswscale.so.6"},
                {libCRuntime, "libc.so.6"},           {libSDL, "libSDL-1.2.so.0"},
                {libSwresample, "libswresample.so.4"}};
    for (const auto& r : rows) {
        EXPECT_EQ(TLibraryLoader::CatalogueFileName(r.index), r.file);
        EXPECT_EQ(TLibraryLoader::Catalogue(r.index).index, r.index);
    }
    // avdevice and SDL stay outside the engine set, and the player set is exactly the engine set
    // plus SDL.
    EXPECT_EQ(kEngineLibraries & LibraryBit(libAvdevice), 0);
    EXPECT_EQ(kEngineLibraries & LibraryBit(libSDL), 0);
    EXPECT_EQ(kPlayerLibraries, kEngineLibraries | LibraryBit(libSDL));
}

// The player set brings the engine set with it but not avdevice. The second LoadSet finds
// everything loaded and still returns true without rebinding, so the entry pointer and the
// recorded path stay the same.
TEST_F(LoaderTest, LoadsEngineAndPlayerSetsAndASecondLoadReloadsNothing) {
    ASSERT_TRUE(loader.LoadSet(kPlayerLibraries)) << loader.LastError();
    EXPECT_TRUE(loader.AllLoaded(kEngineLibraries));
    EXPECT_TRUE(loader.AllLoaded(kPlayerLibraries));
    EXPECT_FALSE(loader.IsLoaded(libAvdevice));
    ASSERT_NE(ff::avcodec_open2, nullptr);
    ASSERT_NE(sdl::SDL_Init, nullptr);
    // The bound pointers are the libraries' own functions.
    EXPECT_EQ(ff::avcodec_version() >> 16, 59u);
    EXPECT_EQ(ff::avutil_version() >> 16, 57u);

    auto before = ff::avcodec_open2;
    std::string path = loader.LoadedPath(libAvcodec);
    ASSERT_TRUE(loader.LoadSet(kPlayerLibraries));
    EXPECT_EQ(ff::avcodec_open2, before);
    EXPECT_EQ(loader.LoadedPath(libAvcodec), path);
}

// Unloading resets each entry pointer of the library to null, not just its loaded flag; the final
// LoadSet brings swscale back for later tests.
TEST_F(LoaderTest, UnloadClearsTheEntryPointers) {
    ASSERT_TRUE(loader.Load(libSwscale)) << loader.LastError();
    EXPECT_NE(ff::sws_scale, nullptr);
    loader.Unload(libSwscale);
    EXPECT_FALSE(loader.IsLoaded(libSwscale));
    EXPECT_EQ(ff::sws_scale, nullptr);
    EXPECT_EQ(ff::sws_getContext, nullptr);
    EXPECT_TRUE(loader.LoadSet(kEngineLibraries));
}

// An explicit path replaces the default search, so the load fails on that file; the error starts
// with the path and carries the system loader's message.
TEST_F(LoaderTest, MissingLibraryIsReportedWithTheSystemMessage) {
    loader.Unload(libSwscale);
    loader.SetLibraryPath(libSwscale, "/nonexistent/folder/libswscale.so.6");
    EXPECT_FALSE(loader.Load(libSwscale));
    EXPECT_EQ(
        loader.LastError().rfind("Load library /nonexistent/folder/libswscale.so.6 error: ", 0), 0u)
        << loader.LastError();
    EXPECT_NE(loader.LastError().find("No such file"), std::string::npos);
    EXPECT_FALSE(loader.IsLoaded(libSwscale));
}

// Unloading the player set first ensures avutil is not already loaded from the default place. The
// load must stop at the first missing entry, name it together with the path, and free the library,
// which also clears av_log again.
TEST_F(LoaderTest, LibraryLackingAnEntryFailsNamesItAndIsFreed) {
    loader.UnloadSet(kPlayerLibraries);
    loader.SetLibraryPath(libAvutil, FAKE_AVUTIL_PATH);
    EXPECT_FALSE(loader.Load(libAvutil));
    // av_log is there; the next entry of the list is not.
    EXPECT_EQ(loader.LastError().rfind(std::string("Load function av_log_set_callback@") +
                                           FAKE_AVUTIL_PATH + " error: ",
                                       0),
              0u)
        << loader.LastError();
    EXPECT_FALSE(loader.IsLoaded(libAvutil));
    EXPECT_EQ(loader.LoadedPath(libAvutil), "");
    EXPECT_EQ(ff::av_log, nullptr);

    // A failed set leaves none of its libraries loaded.
    EXPECT_FALSE(loader.LoadSet(kEngineLibraries));
    for (int i : {libAvcodec, libAvfilter, libAvformat, libAvutil, libSwscale, libSwresample})
        EXPECT_FALSE(loader.IsLoaded(i)) << i;

    // Clearing the override restores the default search, so the engine set loads again.
    loader.SetLibraryPath(libAvutil, "");
    EXPECT_TRUE(loader.LoadSet(kEngineLibraries)) << loader.LastError();
}

// ResolveSymbol is called directly on a handle opened outside the loader. With the flag set to
// true, a symbol the handle exports is written to the slot, and a missing one throws
// FFmpegException whose text says variable rather than function.
TEST_F(LoaderTest, MissingDataSymbolHasItsOwnText) {
    void* h = dlopen(FAKE_AVUTIL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    void* slot = nullptr;
    TLibraryLoader::ResolveSymbol(h, "fake_avutil_marker", "libfake.so", true, &slot);
    EXPECT_NE(slot, nullptr);
    try {
        TLibraryLoader::ResolveSymbol(h, "av_pix_fmt_descriptors", "libfake.so", true, &slot);
        ADD_FAILURE() << "no exception";
    } catch (const FFmpegException& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Load variable av_pix_fmt_descriptors@libfake.so error: ", 0),
                  0u)
            << e.what();
    }
    // The handle was opened by this test, not by the loader, so the test closes it.
    dlclose(h);
}

// With avutil loaded, the library's own av_log reaches the engine logger's handler. Events are not
// handed to the main thread, so the handler has run by the time av_log returns. The text arrives
// formatted and without its trailing newline.
TEST_F(LoaderTest, LoadingAvutilInstallsTheLogCallback) {
    ASSERT_TRUE(loader.LoadSet(kEngineLibraries)) << loader.LastError();
    auto& logger = TEngineLogger::Instance();
    logger.SetTriggerEventInMainThread(false);
    std::string got;
    logger.SetOnLog([&](const void*, std::uint32_t, TLogLevel level, const std::string& m) {
        if (level == llError)
            got = m;
    });
    ff::av_log(nullptr, AV_LOG_ERROR, "from the library %d\n", 7);
    // The handler is detached before the check so that no later library log can overwrite got.
    logger.SetOnLog(nullptr);
    EXPECT_EQ(got, "from the library 7");
}

// The report names every catalogued library, even those outside the set, such as avdevice, which
// is marked as not in the set; loaded libraries show the version read from them.
TEST_F(LoaderTest, BindingReportNamesEveryLibrary) {
    std::string report = loader.BindingReport(kPlayerLibraries);
    for (int i = 0; i < kLibraryCount; ++i)
        EXPECT_NE(report.find(TLibraryLoader::CatalogueFileName(i)), std::string::npos) << i;
    EXPECT_NE(report.find("libavdevice.so.59, version 59): not in the set"), std::string::npos);
    EXPECT_NE(report.find("library version 59."), std::string::npos);
}

} // namespace
