/*
 * Expands dropped paths into media files. The set of supported extensions comes from the first two
 * entries of AddFilesFilter, parsed once. Walk recurses through folders depth-first in sorted
 * order and shares one set of canonical folder paths across the whole call, so a folder reached
 * twice is walked once. Walk filters files through IsSupportedMediaName.
 */
#include "app/dropped_files.h"

#include "app/dialogs.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace vantiq::app {

namespace fs = std::filesystem;

namespace {

// Only ASCII A–Z are folded; other bytes, such as those in UTF-8 names, are kept.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The extensions (lower case, without the dot) of the two "All Supported" filters.
const std::set<std::string>& SupportedExtensions() {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> result;
        const auto& filters = AddFilesFilter();
        // The first two filters are taken by position, which are the video and audio "All
        // Supported" lists.
        for (size_t i = 0; i < 2 && i < filters.size(); ++i) {
            const std::string& patterns = filters[i].Patterns;
            size_t start = 0;
            while (start < patterns.size()) {
                size_t end = patterns.find(';', start);
                if (end == std::string::npos)
                    end = patterns.size();
                std::string pattern = patterns.substr(start, end - start);
                // "*.AVI" becomes "avi". The set keeps one copy of a repeated extension, and a
                // trailing ';' ends the loop without producing a pattern.
                if (pattern.rfind("*.", 0) == 0 && pattern.size() > 2)
                    result.insert(Lower(pattern.substr(2)));
                start = end + 1;
            }
        }
        return result;
    }();
    return extensions;
}

bool NameBefore(const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    // Case-insensitive order first, with a byte-wise tie-break that makes the order strict:
    // "b.mp4" comes before "C.mp4", and "A.mp4" comes before "a.mp4".
    return la != lb ? la < lb : a < b;
}

void Walk(const fs::path& folder, std::set<fs::path>& visited, std::vector<std::string>& out,
          const std::atomic<bool>* cancelled) {
    std::error_code ec;
    // Canonical paths resolve links, so a loop of links also stops here. A folder whose path
    // cannot be resolved is skipped.
    fs::path canonical = fs::canonical(folder, ec);
    if (ec || !visited.insert(canonical).second)
        return;
    std::vector<fs::path> entries;
    // Reading stops at the first error, and the entries gathered so far are still used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return NameBefore(a.filename().string(), b.filename().string());
    });
    for (const auto& entry : entries) {
        // Cancellation is checked before each entry, so a deep walk stops promptly. out keeps what
        // was found up to then.
        if (cancelled && *cancelled)
            return;
        const std::string name = entry.filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code sec;
        // is_directory follows links. If both checks fail with an error, the entry is skipped.
        if (fs::is_directory(entry, sec))
            Walk(entry, visited, out, cancelled);
        else if (fs::is_regular_file(entry, sec) && IsSupportedMediaName(name))
            out.push_back(entry.string());
    }
}

} // namespace

bool IsSupportedMediaName(const std::string& fileName) {
    // Only the last path component counts, so dots in folder names are ignored. "a.b/Movie.MKV"
    // gives "mkv", which matches, and a name ending in "." gives false.
    const std::string name = fs::path(fileName).filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return false;
    return SupportedExtensions().count(Lower(name.substr(dot + 1))) > 0;
}

std::vector<std::string> ExpandDroppedPaths(const std::vector<std::string>& paths,
                                            const std::atomic<bool>* cancelled) {
    std::vector<std::string> out;
    // The visited set is shared across all the given paths, so the same folder dropped twice adds
    // its files once.
    std::set<fs::path> visited;
    for (const auto& path : paths) {
        // On cancel the partial list gathered so far is returned.
        if (cancelled && *cancelled)
            break;
        std::error_code ec;
        // Anything that is not a readable folder is kept unchecked, including missing paths and
        // unsupported files.
        if (fs::is_directory(path, ec))
            Walk(path, visited, out, cancelled);
        else
            out.push_back(path);
    }
    return out;
}

} // namespace vantiq::app
