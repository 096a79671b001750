// The INI reader on arbitrary file contents: every section and key the reader lists is read
// back, and a write into the same file must read back as written while the other sections
// survive it.
#include "platform/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/vantiq-ini-fuzz-" +
           std::to_string(::getpid()) + ".ini";
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "ini invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchPath();
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    vantiq::platform::TIniFile ini(path);
    const std::vector<std::string> sections = ini.ReadSections();
    for (const std::string& section : sections) {
        Check(ini.SectionExists(section), "a listed section exists");
        for (const std::string& key : ini.ReadSection(section)) {
            (void)ini.ReadString(section, key, "");
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
        }
    }

    // A plain key and value written into the file read back unchanged.
    const std::string section = sections.empty() ? "fuzz" : sections.front();
    if (section.find_first_of("[]\r\n") == std::string::npos && !section.empty() &&
        section.front() != ' ' && section.back() != ' ') {
        const std::size_t before = sections.size();
        if (ini.WriteString(section, "fuzzKey", "fuzz value")) {
            Check(ini.ReadString(section, "fuzzKey", "") == "fuzz value",
                  "a written value reads back");
            Check(ini.ReadSections().size() == (before == 0 ? 1 : before), "no section lost");
        }
    }
    std::remove(path.c_str());
    return 0;
}
