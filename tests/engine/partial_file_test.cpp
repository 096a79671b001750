// Temporary output files: what a crashed or killed run left behind is removed by the next
// run that writes the same final name, and nothing else is.
#include "engine/transcoder/partial_file.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

using vantiq::engine::TPartialFile;
namespace fs = std::filesystem;

void Age(const std::string& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(seconds));
}

std::string Make(const std::string& path, int ageSeconds) {
    std::ofstream(path) << "left behind";
    if (ageSeconds > 0)
        Age(path, ageSeconds);
    return path;
}

TEST(PartialFile, LeftoversOfTheSameNameGoOthersStay) {
    const std::string dir = vantiq::test::MakeTempDir("partial");
    const std::string final = dir + "/clip.wmv";
    // Written by a run that is over (killed): unlocked and more than ten seconds old.
    const std::string stale = Make(dir + "/clip.wmv.a1B2c3.partial", 120);
    const std::string staleEmpty = dir + "/clip.wmv.zzzzzz.partial";
    std::ofstream(staleEmpty).close();
    Age(staleEmpty, 3600);
    // Not ours to remove: a fresh one (its writer may be about to lock it), another output's,
    // names of other shapes, and one whose writer still holds it.
    const std::string fresh = Make(dir + "/clip.wmv.q9w8e7.partial", 0);
    const std::string other = Make(dir + "/clip2.wmv.a1B2c3.partial", 120);
    const std::string shorter = Make(dir + "/clip.wmv.a1B2c.partial", 120);
    const std::string users = Make(dir + "/clip.wmv.partial", 120);
    const std::string dotted = Make(dir + "/clip.wmv.a1-2c3.partial", 120);
    TPartialFile writing;
    ASSERT_TRUE(writing.Create(final)) << writing.Error();
    Age(writing.Path(), 120);

    TPartialFile next;
    ASSERT_TRUE(next.Create(final)) << next.Error();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleEmpty));
    for (const std::string& kept : {fresh, other, shorter, users, dotted, writing.Path()})
        EXPECT_TRUE(fs::exists(kept)) << kept;

    // The first writer finishes; the second finds the name taken and gives up: its file goes.
    ASSERT_TRUE(writing.Commit()) << writing.Error();
    const std::string second = next.Path();
    EXPECT_FALSE(next.Commit([](const std::string&) { return std::string(); }));
    EXPECT_TRUE(fs::exists(final));
    EXPECT_FALSE(fs::exists(second));

    // A writer that is gone without finishing (its object went, as with a killed process, the
    // file stays): a leftover once it is old enough, not while its writer holds it.
    auto abandoned = std::make_unique<TPartialFile>();
    ASSERT_TRUE(abandoned->Create(dir + "/other.avi"));
    const std::string left = abandoned->Path();
    EXPECT_EQ(TPartialFile::RemoveLeftovers(dir + "/other.avi", 0), 0) << "held by its writer";
    abandoned.reset();
    EXPECT_TRUE(fs::exists(left));
    EXPECT_EQ(TPartialFile::RemoveLeftovers(dir + "/other.avi", 0), 1);
    EXPECT_FALSE(fs::exists(left));
}

} // namespace
