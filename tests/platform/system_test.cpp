/*
 * Tests platform helpers: special folders chosen from environment variables, a folder-writability
 * probe, small string and version formatting, CD-ROM detection from mount-table text, and the
 * targets passed to the desktop opener. It also checks that the xdg-open and systemctl programs
 * are found through PATH. Several tests change the process-wide VANTIQ_DATA_DIR, XDG_DATA_HOME and
 * PATH and put them back at the end. They therefore rely on no other test reading these variables
 * at the same time.
 */
#include "platform/system.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace vantiq::platform;

namespace {

TEST(System, CommonDataFolderFollowsTheEnvironment) {
    // The "/sub" folder does not exist yet. The check after the call shows GetSpecialFolder
    // creates it.
    std::string dir = vantiq::test::MakeTempDir("data") + "/sub";
    setenv("VANTIQ_DATA_DIR", dir.c_str(), 1);
    EXPECT_EQ(GetSpecialFolder(kCommonAppData), dir + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    unsetenv("VANTIQ_DATA_DIR");
    // With VANTIQ_DATA_DIR unset, the folder becomes XDG_DATA_HOME plus "/vantiq/".
    setenv("XDG_DATA_HOME", "/tmp/vantiq-xdg-test", 1);
    EXPECT_EQ(GetSpecialFolder(kCommonAppData), "/tmp/vantiq-xdg-test/vantiq/");
    unsetenv("XDG_DATA_HOME");
    // An unknown folder id gives an empty string.
    EXPECT_EQ(GetSpecialFolder(5), "");
}

TEST(System, WritableFolderTestLeavesNothingBehind) {
    std::string dir = vantiq::test::MakeTempDir("writable");
    EXPECT_TRUE(IsFolderWritable(dir));
    // The probe must leave no file of its own behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_FALSE(IsFolderWritable(dir + "/missing"));
    EXPECT_FALSE(IsFolderWritable(""));
    // The superuser would pass the writability probe even in a read-only folder, so this check
    // runs only for other users.
    if (geteuid() != 0) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_exec);
        EXPECT_FALSE(IsFolderWritable(dir));
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    }
}

TEST(System, SmallQueries) {
    EXPECT_FALSE(GetLoginName().empty());
    EXPECT_EQ(GetEnvironmentVariable("USERPROFILE"), std::getenv("HOME"));
    // The minor, release and build parts run together with no separators: (3,6,0,0) gives
    // "6"+"0"+"0" → " 3.600 ", and (1,0,12,3) gives "0"+"12"+"3" → " 1.0123 ".
    EXPECT_EQ(FileVersionText(3, 6, 0, 0), " 3.600 ");
    EXPECT_EQ(FileVersionText(1, 0, 12, 3), " 1.0123 ");
    EXPECT_EQ(RightStr("abcdef", 3), "def");
    // A count longer than the text gives the whole text.
    EXPECT_EQ(RightStr("ab", 3), "ab");
}

TEST(System, CdRomFromTheMountTable) {
    // The text is in the kernel's mount-table format, where "\040" stands for a space in a mount
    // point. Only the iso9660 and udf mounts should count as disc drives.
    const char* table = "/dev/vda1 / ext4 rw 0 0\n"
                        "/dev/sr0 /media/cd\\040rom iso9660 ro 0 0\n"
                        "/dev/sr1 /media/dvd udf ro 0 0\n"
                        "tmpfs /media/cdx tmpfs rw 0 0\n";
    EXPECT_TRUE(IsOnCdRom("/media/cd rom/film.avi", table));
    EXPECT_TRUE(IsOnCdRom("/media/dvd", table));
    // This path lies under the tmpfs mount, so it is not on a disc.
    EXPECT_FALSE(IsOnCdRom("/media/cdx/film.avi", table));
    EXPECT_FALSE(IsOnCdRom("/home/user/film.avi", table));
}

TEST(System, TheDesktopHandlerGetsAddressesAsTheyAreAndPathsAsFileUrls) {
    EXPECT_EQ(DesktopTarget("https://example.org/help/"), "https://example.org/help/");
    // A space, each UTF-8 byte of "ü" and the percent sign itself are each percent-encoded.
    EXPECT_EQ(DesktopTarget("/home/a b/ü%"), "file:///home/a%20b/%C3%BC%25");
    // The ".." step is resolved away.
    EXPECT_EQ(DesktopTarget("/tmp/x/../y"), "file:///tmp/y");
    // A relative name is neither an option nor an address.
    const std::string relative = DesktopTarget("-x");
    // A relative name is made absolute, so "-x" reaches the handler as a file URL and cannot be
    // read as an option.
    EXPECT_EQ(relative.rfind("file:///", 0), 0u);
    EXPECT_EQ(relative.substr(relative.size() - 3), "/-x");
    // Without "//" after the scheme the text counts as a path, not an address.
    EXPECT_EQ(DesktopTarget("http:evil").rfind("file:///", 0), 0u);
}

TEST(System, TheDesktopHandlerLeavesNoFinishedChildBehind) {
    // A stand-in handler that ends at once.
    std::string dir = vantiq::test::MakeTempDir("xdg");
    // A script that exits at once, placed first on PATH so it is found before any real xdg-open.
    std::string fake = dir + "/xdg-open";
    std::ofstream(fake) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    std::string oldPath = std::getenv("PATH");
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    std::string error;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(OpenWithDesktop("/tmp", error)) << error;
    setenv("PATH", oldPath.c_str(), 1);
    // Every child is reaped by the library: none is left to this process.
    bool zombies = true;
    // Polls for up to 200 × 10 ms ≈ 2 s, since the library may reap its children after
    // OpenWithDesktop has returned.
    for (int tries = 0; tries < 200 && zombies; ++tries) {
        zombies = false;
        // Each thread's "children" file lists the pids of its living or unreaped children. Any pid
        // read means a child is left.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream children(entry.path().string() + "/children");
            std::string pid;
            if (children >> pid)
                zombies = true;
        }
        if (zombies)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(zombies);
}

TEST(System, StartingAMissingProgramIsReported) {
    std::string error;
    std::string oldPath = std::getenv("PATH");
    // With this PATH, xdg-open cannot be found.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(OpenWithDesktop("/tmp", error));
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_NE(error.find("xdg-open"), std::string::npos);
}

// A stand-in systemctl on PATH: its error output is the reason a refused power-off gives.
TEST(System, ARefusedPowerOffGivesTheSystemsReason) {
    // The cases: an error message printed by systemctl becomes the reason, and a silent failure
    // gives its exit status. The last script exits 0 only when its first argument is "poweroff",
    // so it also checks the argument passed.
    std::string bin = vantiq::test::MakeTempDir("fake-systemctl");
    const struct {
        const char* script;
        bool ok;
        const char* reason;
    } cases[] = {
        {"#!/bin/sh\necho 'Call to PowerOff failed: Access denied' >&2\nexit 1\n", false,
         "Call to PowerOff failed: Access denied"},
        {"#!/bin/sh\nexit 3\n", false, "systemctl poweroff ended with status 3"},
        {"#!/bin/sh\n[ \"$1\" = poweroff ] || exit 9\nexit 0\n", true, ""},
    };
    std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    for (const auto& c : cases) {
        std::string script = bin + "/systemctl";
        {
            // The inner scope closes the stream before the script is made executable and run.
            // Running a file still open for writing fails on Linux.
            std::ofstream out(script);
            out << c.script;
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::string error;
        EXPECT_EQ(PowerOff(error), c.ok) << c.script;
        EXPECT_EQ(error, c.reason) << c.script;
    }
    setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
