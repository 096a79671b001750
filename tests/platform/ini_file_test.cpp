/*
 * Tests TIniFile against exact file contents. Each test gets its own empty folder from the IniTest
 * fixture. Slurp and Spit read and write raw bytes, so the expected text includes every byte and
 * line break. The tests cover defaults for a missing file, values read back exactly as written,
 * case-blind matching that keeps the file's own lines, integer and boolean parsing, and junk lines
 * that survive rewriting. Two tests check the on-disk file after a write that fails and after
 * writers killed mid-loop.
 */
#include "platform/ini_file.h"
#include "tests/support/test_support.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using vantiq::platform::TIniFile;

namespace {

std::string Slurp(const std::string& path) {
    // Binary mode, so the comparison sees the exact bytes on disk with no newline translation.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the next line opens it.
    std::ofstream(path, std::ios::binary) << text;
}

class IniTest : public ::testing::Test {
protected:
    // MakeTempDir empties and recreates a folder unique to this process and call, so no test sees
    // another's settings.ini.
    std::string dir = vantiq::test::MakeTempDir("ini");
    std::string path = dir + "/settings.ini";
};

TEST_F(IniTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("settings", "OutPutDir", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("settings", "priority", 1), 1);
    EXPECT_TRUE(ini.ReadBool("lstformat", "0", true));
    // Reading a missing file must not create it or any section.
    EXPECT_FALSE(ini.SectionExists("settings"));
    ASSERT_TRUE(ini.WriteInteger("settings", "priority", 3));
    // The first write creates the file with just one section header and one key line.
    EXPECT_EQ(Slurp(path), "[settings]\npriority=3\n");
}

TEST_F(IniTest, ValuesReadBackAsWrittenWhateverTheirEdges) {
    TIniFile ini(path);
    // Leading and trailing spaces, tabs and quote characters must come back exactly as written, so
    // reading must not trim or unquote them.
    for (const std::string value :
         {"out ", " out", "'q'", "\"q\"", "\"half", "tab\t", "plain", "in side", "\"", "'"}) {
        ASSERT_TRUE(ini.WriteString("settings", "OutPutDir", value));
        EXPECT_EQ(ini.ReadString("settings", "OutPutDir", "-"), value) << value;
    }
    ini.WriteString("settings", "OutPutDir", "/home/a b");
    EXPECT_EQ(Slurp(path), "[settings]\nOutPutDir=/home/a b\n"); // no quotes when not needed
}

TEST_F(IniTest, SectionsAndKeysMatchWithoutRegardToCase) {
    Spit(path,
         "[Settings]\nPriority=2\nSnapOutPutDir = /tmp/snap \n[formatInfo1]\nparaZoom=lbox\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("settings", "priority", 1), 2);
    // The line "SnapOutPutDir = /tmp/snap " reads as "/tmp/snap": the spaces around the "=" and
    // the trailing space are not part of the value.
    EXPECT_EQ(ini.ReadString("SETTINGS", "snapOutPutDir", ""), "/tmp/snap");
    EXPECT_EQ(ini.ReadString("formatinfo1", "parazoom", ""), "lbox");
    EXPECT_TRUE(ini.ValueExists("FORMATINFO1", "PARAZOOM"));
    // A write to a differently spelt key replaces the existing line, keeping other lines.
    ASSERT_TRUE(ini.WriteString("settings", "PRIORITY", "0"));
    EXPECT_EQ(Slurp(path),
              "[Settings]\nPriority=0\nSnapOutPutDir = /tmp/snap \n[formatInfo1]\nparaZoom=lbox\n");
    ASSERT_TRUE(ini.WriteString("formatInfo1", "paraVolume", "256"));
    ASSERT_TRUE(ini.WriteString("settings", "mute", "1"));
    // A new key goes after the last line of its own section, so "mute=1" lands before the
    // "[formatInfo1]" header.
    EXPECT_EQ(Slurp(path), "[Settings]\nPriority=0\nSnapOutPutDir = /tmp/snap \nmute=1\n"
                           "[formatInfo1]\nparaZoom=lbox\nparaVolume=256\n");
    ASSERT_TRUE(ini.WriteString("formatInfo7", "Description", "x"));
    // Sections come back in file order and spelt as in the file, not as they were asked for.
    EXPECT_EQ(ini.ReadSections(),
              (std::vector<std::string>{"Settings", "formatInfo1", "formatInfo7"}));
    EXPECT_EQ(ini.ReadSection("formatinfo1"), (std::vector<std::string>{"paraZoom", "paraVolume"}));
}

TEST_F(IniTest, IntegersAndBooleans) {
    Spit(path, "[s]\na=12\nb= -7\nc=0x1F\nd=12abc\ne=\nf=3.5\ng=99999999999999999999\nt=1\n"
               "u=0\nv=5\nw=yes\n");
    TIniFile ini(path);
    const struct {
        const char* key;
        long long expected;
    } rows[] = {{"a", 12}, {"b", -7}, {"c", 31}, {"d", -1}, {"e", -1}, {"f", -1}, {"g", -1}};
    for (const auto& r : rows)
        EXPECT_EQ(ini.ReadInteger("s", r.key, -1), r.expected) << r.key;
    EXPECT_TRUE(ini.ReadBool("s", "t", false));
    EXPECT_FALSE(ini.ReadBool("s", "u", true));
    EXPECT_TRUE(ini.ReadBool("s", "v", false)); // any non-zero number
    EXPECT_TRUE(ini.ReadBool("s", "w", true));  // not a number: the default
    EXPECT_FALSE(ini.ReadBool("s", "w", false));
    ASSERT_TRUE(ini.WriteBool("s", "t", false));
    EXPECT_EQ(ini.ReadString("s", "t", ""), "0");
}

TEST_F(IniTest, JunkIsSkippedOnReadingAndKeptOnWriting) {
    const char raw[] = "\x01\x02\xff\xfe\0garbage [no close\n=novalue\n[ok]\nkey=value\n";
    // The array holds a NUL byte. Using sizeof minus the terminator keeps the NUL and everything
    // after it, which a C-string constructor would cut off.
    std::string junk(raw, sizeof raw - 1);
    Spit(path, junk);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("ok", "key", ""), "value");
    // An empty key name never matches and gives the default.
    EXPECT_EQ(ini.ReadString("ok", "", "d"), "d");
    ASSERT_TRUE(ini.WriteString("ok", "key", "new"));
    EXPECT_EQ(ini.ReadString("ok", "key", ""), "new");
    // The unreadable lines are written back unchanged around the new value.
    EXPECT_NE(Slurp(path).find("garbage [no close"), std::string::npos);
    // A value with a line break stays on one line.
    ASSERT_TRUE(ini.WriteString("ok", "two", "a\nb"));
    EXPECT_EQ(ini.ReadString("ok", "two", ""), "a b");
    EXPECT_TRUE(ini.EraseSection("OK"));
    EXPECT_FALSE(ini.SectionExists("ok"));
}

TEST_F(IniTest, AnUnwritableFolderFailsTheWriteAndLeavesTheFileAlone) {
    // The superuser ignores permission bits, so the write would succeed and the test would prove
    // nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    Spit(path, "[s]\nk=1\n");
    // The file itself stays writable; only the folder refuses new entries. The write must still
    // fail and leave the old content in place.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::owner_exec);
    TIniFile ini(path);
    EXPECT_FALSE(ini.WriteString("s", "k", "2"));
    // The permissions are restored before reading, so the folder can be removed and recreated
    // later.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_EQ(Slurp(path), "[s]\nk=1\n");
}

TEST_F(IniTest, KilledWritersNeverLeaveABrokenFile) {
    // A child rewrites the file in a loop and is killed at a random moment: what is on disk
    // must always be one of the complete versions. A first version is there before any child
    // runs, so a child killed before its first write (a slow start) still leaves a complete file.
    ASSERT_TRUE(TIniFile(path).WriteInteger("settings", "key0", 0));
    for (int round = 0; round < 20; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed and never returns into the test body.
        if (child == 0) {
            TIniFile ini(path);
            for (long i = 0;; ++i) {
                for (int k = 0; k < 20; ++k)
                    ini.WriteInteger("settings", "key" + std::to_string(k), i);
            }
        }
        // Varies the moment of the kill. Round 0 waits 2000 µs, round 8 waits 2000 + 13600 = 15600
        // µs, and round 9 wraps to 2000 + 300 = 2300 µs.
        usleep(2000 + (round * 1700) % 15000);
        kill(child, SIGKILL);
        // Reaping the child ensures nothing else writes the file while it is checked.
        waitpid(child, nullptr, 0);
        TIniFile ini(path);
        auto keys = ini.ReadSection("settings");
        ASSERT_FALSE(keys.empty());
        // Every key present reads back as a number, and the file ends with a complete line.
        for (const auto& k : keys)
            EXPECT_NE(ini.ReadInteger("settings", k, -1), -1) << k;
        std::string text = Slurp(path);
        ASSERT_FALSE(text.empty());
        // A file cut short mid-write would end without a line break.
        EXPECT_EQ(text.back(), '\n');
    }
}

} // namespace
