// Settings files in the INI profile format.
//
// The semantics the program relies on: section and key names match without regard to case;
// every read opens the file and every write goes straight to it, no copy is kept in memory;
// a missing key yields the caller's default; integers are decimal text; booleans are "1" and
// "0" and any non-zero number reads as true. A write replaces the file through a temporary
// file and a rename, so a crash never leaves a half-written file behind. A file that does not
// exist reads as empty and is created by the first write. Lines that are not "[section]" or
// "key=value" (junk, binary data) are skipped on reading and kept as they are on writing.
#pragma once

#include <string>
#include <vector>

namespace vantiq::platform {

class TIniFile {
public:
    explicit TIniFile(std::string path);

    const std::string& FileName() const { return m_path; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Decimal (or "0x" hexadecimal) integer; anything else gives the default.
    long long ReadInteger(const std::string& section, const std::string& key,
                          long long defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Keys of a section in file order (empty when the section is missing).
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSections() const;

    // Writes return false (and leave the file as it was) when the file cannot be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, long long value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);
    bool EraseSection(const std::string& section);
    bool DeleteKey(const std::string& section, const std::string& key);

private:
    std::string m_path;
};

// The same integer rule as TIniFile::ReadInteger, for values read elsewhere.
bool ParseIniInteger(const std::string& text, long long& value);

} // namespace vantiq::platform
