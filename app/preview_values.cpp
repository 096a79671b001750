/*
 * Converts between seek-bar positions and media times, and formats times and paths for labels.
 * SeekTarget and BarPosition map in opposite directions through 128-bit products. ShortPathText
 * counts UTF-8 characters, not bytes.
 */
#include "app/preview_values.h"

#include "app/output_folder.h"
#include "app/output_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantiq::app {

bool SeekTarget(int position, int maximum, std::int64_t duration, std::int64_t& target) {
    if (maximum <= 0 || duration <= 0)
        return false;
    // Example: position 50 of maximum 100 on a 10,000,000 µs file gives 5,000,000; a position of
    // -5 counts as 0.
    const std::int64_t p = std::clamp(position, 0, maximum);
    // 128 bits: a position of 2^31 times a duration of days does not overflow.
    target = static_cast<std::int64_t>(static_cast<__int128>(p) * duration / maximum);
    return true;
}

int BarPosition(std::int64_t time, int maximum, std::int64_t duration) {
    if (maximum <= 0 || duration <= 0)
        return 0;
    const std::int64_t t = std::clamp<std::int64_t>(time, 0, duration);
    // Example: 2,500,000 µs of 10,000,000 on a bar of 1000 gives 250; a time past the duration
    // gives maximum.
    return static_cast<int>(static_cast<__int128>(maximum) * t / duration);
}

std::string ClockText(std::int64_t microseconds) {
    // Example: 3,725,400,000 µs is 3725.4 s, rounded to 3725, and shown as "1:02:05".
    std::int64_t seconds =
        microseconds <= 0 ? 0 : static_cast<std::int64_t>(std::nearbyint(microseconds / 1e6));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%.2d:%.2d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string SecondsText(std::int64_t microseconds) {
    const std::int64_t us = std::max<std::int64_t>(microseconds, 0);
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%.3d Second", static_cast<long long>(us / 1000000),
                  static_cast<int>(us / 1000 % 1000));
    return text;
}

std::string ExtensionOf(const std::string& path) {
    const std::string name = FileNamePart(path);
    const auto dot = name.rfind('.');
    // Only the name part is searched, so a dot in a folder name is ignored; "a.tar.gz" gives
    // ".gz".
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool PathNeedsShortening(const std::string& path, size_t limit) {
    return CharacterCount(path) > limit;
}

std::string ShortPathText(const std::string& path, size_t limit, size_t keep) {
    if (!PathNeedsShortening(path, limit))
        return path;
    // The byte where character number keep starts.
    size_t bytes = 0, characters = 0;
    while (bytes < path.size()) {
        // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) start a character, and the
        // loop stops at the start of character number keep, counted from 0. Example: "día" with
        // keep 2 stops at byte 3 and keeps "dí".
        if ((static_cast<unsigned char>(path[bytes]) & 0xC0) != 0x80) {
            if (characters == keep)
                break;
            ++characters;
        }
        ++bytes;
    }
    return path.substr(0, bytes) + ".." + ExtensionOf(path) + "  ";
}

} // namespace vantiq::app
