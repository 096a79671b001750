// Loading from a library folder of copies: the libraries and the libraries they need must all
// come from that folder.
#include "engine/av/ffmpeg_api.h"
#include "engine/av/library_loader.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <link.h>

using namespace vantiq::engine;
namespace ff = vantiq::ff;
namespace fs = std::filesystem;

namespace {

const char* const kSystemDir = "/usr/lib/x86_64-linux-gnu/";
const char* const kCopies[] = {"libavcodec.so.59",  "libavfilter.so.8", "libavformat.so.59",
                               "libavutil.so.57",   "libswscale.so.6",  "libswresample.so.4",
                               "libpostproc.so.56", "libavdevice.so.59"};

std::vector<std::string> LoadedObjects() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

TEST(LoaderFolderTest, LoadsFromTheFolderWithDependenciesFromTheSameFolder) {
    auto& loader = TLibraryLoader::Instance();
    ASSERT_FALSE(loader.IsLoaded(libAvutil));
    std::string folder = vantiq::test::MakeTempDir("LibAV");
    for (const char* name : kCopies) {
        if (std::string(name) == "libswscale.so.6")
            continue; // added below
        fs::path from = fs::path(kSystemDir) / name;
        if (fs::exists(from))
            fs::copy_file(fs::canonical(from), fs::path(folder) / name);
    }
    loader.SetLibraryFolder(folder);

    // swscale is missing from the folder; with the system search shut off by an explicit path,
    // the set fails, names the file and leaves nothing of the set loaded.
    std::string missing = folder + "/libswscale.so.6";
    loader.SetLibraryPath(libSwscale, missing);
    EXPECT_FALSE(loader.LoadSet(kEngineLibraries));
    EXPECT_NE(loader.LastError().find("Load library " + missing + " error: "), std::string::npos)
        << loader.LastError();
    for (int i : {libAvcodec, libAvfilter, libAvformat, libAvutil, libSwscale, libSwresample})
        EXPECT_FALSE(loader.IsLoaded(i)) << i;

    fs::copy_file(fs::canonical(fs::path(kSystemDir) / "libswscale.so.6"), missing);
    loader.SetLibraryPath(libSwscale, "");
    ASSERT_TRUE(loader.LoadSet(kEngineLibraries)) << loader.LastError();
    for (int i : {libAvcodec, libAvfilter, libAvformat, libAvutil, libSwscale, libSwresample})
        EXPECT_EQ(fs::path(loader.LoadedPath(i)).parent_path(), fs::path(folder)) << i;

    // Every FFmpeg library in the process is a folder copy, including the ones pulled in as
    // dependencies (avutil and swresample for avcodec, and so on).
    int fromFolder = 0;
    for (const auto& obj : LoadedObjects()) {
        std::string base = fs::path(obj).filename().string();
        if (base.rfind("libav", 0) == 0 || base.rfind("libsw", 0) == 0 ||
            base.rfind("libpostproc", 0) == 0) {
            EXPECT_EQ(fs::path(obj).parent_path(), fs::path(folder)) << obj;
            ++fromFolder;
        }
    }
    EXPECT_GE(fromFolder, 6);
    EXPECT_EQ(ff::avutil_version() >> 16, 57u);
}

} // namespace
