// The program's --info command, run as a separate process.
#include "tests/support/test_support.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace {

struct Result {
    // Stays -1 when the process cannot be started.
    int exitCode = -1;
    std::string out, err;
};

// Single-quotes for the shell; each ' becomes '\'' (close, escaped quote, reopen), e.g. it's gives
// 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result RunInfo(const std::vector<std::string>& files) {
    std::string errFile = vantiq::test::MakeTempDir("info-cmd") + "/stderr.txt";
    std::string command = Quote(VANTIQ_PROGRAM) + " --info";
    for (const auto& f : files)
        command += " " + Quote(f);
    // Standard error goes to a file, so it is checked apart from the report on standard output.
    command += " 2>" + Quote(errFile);
    Result r;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    int status = pclose(pipe);
    // The exit code, or 128 plus the signal number when a signal ended the program, as the shell
    // reports it.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream err(errFile);
    std::stringstream text;
    text << err.rdbuf();
    r.err = text.str();
    return r;
}

using vantiq::test::Fixture;

TEST(InfoCommand, PrintsTheReportOfEachFile) {
    Result r = RunInfo({Fixture("clip.mp4"), Fixture("Überraschung – clip ñ 1.mp4")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Report lines end in "\r\n", and the format name follows the file name directly.
    EXPECT_NE(r.out.find("File Name: " + Fixture("clip.mp4") + "\r\nFormat Name: mov,mp4"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("File Name: " + Fixture("Überraschung – clip ñ 1.mp4") + "\r\n"),
              std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(InfoCommand, BadFilesFailWithoutStoppingTheOthers) {
    std::string missing = Fixture("no such file.mp4");
    Result r = RunInfo({missing, Fixture("random.mp4"), Fixture("tone.mp3"), Fixture("empty.mp4")});
    // Exit code 1 marks that some file failed, yet tone.mp3 is still reported.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("File Name: " + Fixture("tone.mp3") + "\r\n"), std::string::npos);
    // One line per failed file, in the order the files were given, and none for the file that
    // worked.
    EXPECT_EQ(r.err, "vantiq: " + missing + ": No such file or directory\n" + "vantiq: " +
                         Fixture("random.mp4") + ": Invalid data found when processing input\n" +
                         "vantiq: " + Fixture("empty.mp4") +
                         ": Invalid data found when processing input\n");
}

TEST(InfoCommand, NoFilesIsAUsageError) {
    Result r = RunInfo({});
    // No file names gives exit code 2 and the usage line on standard error.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("usage: vantiq --info FILE..."), std::string::npos);
}

} // namespace
