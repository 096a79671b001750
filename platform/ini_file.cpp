/*
 * Reads and writes an INI settings file without caching it: every call loads the whole file as
 * lines through ReadLines and scans them with SectionHeader and KeyLine. Reads take no lock. Each
 * write holds the process-wide WriteLock, edits the line list and replaces the file through
 * WriteLinesAtomically, so a reader opens either the old file or the new one. Names compare
 * without regard to case through SameTextAscii, and lines that are neither a header nor a key pass
 * through writes unchanged.
 */
#include "platform/ini_file.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantiq::platform {

namespace {

// Writers of this process take turns; each write is a whole read-modify-replace.
std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    // A missing or unreadable file leaves the stream failed, so the loop never runs and the file
    // reads as empty.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // A CR LF file reads the same as an LF one; a later write stores only LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives true and the name.
bool SectionHeader(const std::string& line, std::string& name) {
    std::string t = TrimWhiteSpace(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    // Text after the closing bracket is ignored, so "[a] ; note" names section a.
    auto close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = TrimWhiteSpace(t.substr(1, close - 1));
    return true;
}

// "key=value" gives true, the key and the raw value.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = TrimWhiteSpace(line);
    // Comment lines (; or #) and bracket lines that failed as headers are never keys.
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[')
        return false;
    auto eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = TrimWhiteSpace(t.substr(0, eq));
    value = TrimWhiteSpace(t.substr(eq + 1));
    // A line such as "=x" has an empty key and is skipped.
    return !key.empty();
}

std::string Unquote(const std::string& v) {
    // Only one pair of the same quote is removed: 'a' gives a, while a value opened with one kind
    // of quote and closed with the other stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Finds a key's value; false when the section or key is missing.
bool Lookup(const std::vector<std::string>& lines, const std::string& section,
            const std::string& key, std::string& value) {
    // The first matching key wins; a section name that appears twice is searched in both places,
    // because each matching header turns inSection on again.
    bool inSection = false;
    for (const auto& line : lines) {
        std::string name, k, v;
        if (SectionHeader(line, name)) {
            inSection = SameTextAscii(name, section);
            continue;
        }
        if (inSection && KeyLine(line, k, v) && SameTextAscii(k, key)) {
            value = Unquote(v);
            return true;
        }
    }
    return false;
}

bool WriteLinesAtomically(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    // The temporary file sits next to the target, so the rename stays within one file system and
    // replaces the target in one step.
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may store fewer bytes than asked; the loop goes on from where it stopped and retries
    // after a signal interrupted it.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    struct stat st {};
    // mkstemp creates the file readable by its owner only, so the target's permission bits are
    // copied over, or 0644 is used for a new file.
    if (ok && ::stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else if (ok)
        fchmod(fd, 0644);
    // Data reaches the disk before the rename points the name at it, so a crash leaves either the
    // old content or the new.
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary file is removed and the target keeps its old content.
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace

// Accepts an optional sign, then decimal digits, or hexadecimal after 0x or $: "-0x10" gives -16
// and "$FF" gives 255, while a bare "-", "0x" or trailing text fails.
bool ParseIniInteger(const std::string& text, long long& value) {
    std::string t = TrimWhiteSpace(text);
    if (t.empty())
        return false;
    int base = 10;
    size_t start = 0;
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        start = 1;
    }
    if (t.size() > start + 2 && t[start] == '0' && (t[start + 1] == 'x' || t[start + 1] == 'X')) {
        base = 16;
        start += 2;
    } else if (t.size() > start + 1 && t[start] == '$') {
        base = 16;
        start += 1;
    }
    if (start >= t.size())
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(t.c_str() + start, &end, base);
    // strtoull would also accept blanks or a sign after the prefix, so the first digit is checked
    // here: "0x-5" fails at the minus.
    if (*end != '\0' || errno == ERANGE || !std::isxdigit(static_cast<unsigned char>(t[start])))
        return false;
    // Only a negative number may reach 2^63, so "-9223372036854775808" gives the minimum value and
    // the same digits without the minus fail.
    if (magnitude > static_cast<unsigned long long>(INT64_MAX) + (negative ? 1 : 0))
        return false;
    value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return true;
}

TIniFile::TIniFile(std::string path) : m_path(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    std::string value;
    // A key that is present but empty yields the empty string, not the default.
    return Lookup(ReadLines(m_path), section, key, value) ? value : defaultValue;
}

long long TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                long long defaultValue) const {
    long long value = 0;
    std::string text;
    if (!Lookup(ReadLines(m_path), section, key, text) || !ParseIniInteger(text, value))
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    // Any non-zero integer reads as true, "-1" and "0x10" included; a value that is not an
    // integer, such as "yes", keeps the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const {
    for (const auto& line : ReadLines(m_path)) {
        std::string name;
        if (SectionHeader(line, name) && SameTextAscii(name, section))
            return true;
    }
    return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    std::string value;
    return Lookup(ReadLines(m_path), section, key, value);
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    bool inSection = false;
    // Keys from every section of that name are gathered, and a key met again in another case keeps
    // its first spelling.
    for (const auto& line : ReadLines(m_path)) {
        std::string name, k, v;
        if (SectionHeader(line, name)) {
            inSection = SameTextAscii(name, section);
            continue;
        }
        if (inSection && KeyLine(line, k, v)) {
            bool seen = false;
            for (const auto& existing : keys)
                seen = seen || SameTextAscii(existing, k);
            if (!seen)
                keys.push_back(k);
        }
    }
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> sections;
    for (const auto& line : ReadLines(m_path)) {
        std::string name;
        if (!SectionHeader(line, name))
            continue;
        bool seen = false;
        for (const auto& s : sections)
            seen = seen || SameTextAscii(s, name);
        if (!seen)
            sections.push_back(name);
    }
    return sections;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // A line break in a value would make a new line of the file: keep values on one line.
    std::string clean = value;
    for (char& c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';
    // The reader trims values and strips one pair of matching quotes: a value that begins or
    // ends with a blank or a quote is written in quotes, so that it reads back as written.
    auto special = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    if (!clean.empty() && (special(clean.front()) || special(clean.back())))
        clean = '"' + clean + '"';
    // The file is read inside the lock, so two writers of this process never each edit a stale
    // copy and lose the other's change.
    std::lock_guard guard(WriteLock());
    auto lines = ReadLines(m_path);
    bool inSection = false;
    // sectionStart marks the header of the first matching section, and lastInSection the last
    // non-blank line in it, after which a new key goes.
    long sectionStart = -1, lastInSection = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name, k, v;
        if (SectionHeader(lines[i], name)) {
            if (inSection)
                break; // end of the first matching section
            inSection = SameTextAscii(name, section);
            if (inSection)
                sectionStart = lastInSection = static_cast<long>(i);
            continue;
        }
        if (!inSection)
            continue;
        if (KeyLine(lines[i], k, v) && SameTextAscii(k, key)) {
            // The key keeps the spelling already in the file; only the text after '=' is replaced.
            lines[i] = k + "=" + clean;
            return WriteLinesAtomically(m_path, lines);
        }
        if (!TrimWhiteSpace(lines[i]).empty())
            lastInSection = static_cast<long>(i);
    }
    // A missing section is appended at the end, after a blank line unless the file already ends
    // with one.
    if (sectionStart < 0) {
        if (!lines.empty() && !TrimWhiteSpace(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + clean);
    } else {
        // Example: for lines "[a]", "x=1", "", "[b]", a new key in a is inserted at index 2, after
        // x=1 and ahead of the blank line.
        lines.insert(lines.begin() + lastInSection + 1, key + "=" + clean);
    }
    return WriteLinesAtomically(m_path, lines);
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::EraseSection(const std::string& section) {
    std::lock_guard guard(WriteLock());
    auto lines = ReadLines(m_path);
    std::vector<std::string> kept;
    bool inSection = false, changed = false;
    // Every section of that name is dropped: its header and each line up to the next header,
    // comments and blank lines included.
    for (const auto& line : lines) {
        std::string name;
        if (SectionHeader(line, name))
            inSection = SameTextAscii(name, section);
        if (inSection)
            changed = true;
        else
            kept.push_back(line);
    }
    // A file without the section is not rewritten, and that counts as success.
    return !changed || WriteLinesAtomically(m_path, kept);
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    std::lock_guard guard(WriteLock());
    auto lines = ReadLines(m_path);
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name, k, v;
        if (SectionHeader(lines[i], name)) {
            inSection = SameTextAscii(name, section);
            continue;
        }
        // Only the first matching key is removed; a later copy of it stays.
        if (inSection && KeyLine(lines[i], k, v) && SameTextAscii(k, key)) {
            lines.erase(lines.begin() + static_cast<long>(i));
            return WriteLinesAtomically(m_path, lines);
        }
    }
    // A missing key counts as success, and the file is left untouched.
    return true;
}

} // namespace vantiq::platform
