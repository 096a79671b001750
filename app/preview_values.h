// Values the preview panels and the per-file editors show and act on: the one mapping between
// a seek bar and a time, the time texts and the shortened file names of their labels.
#pragma once

#include <cstdint>
#include <string>

namespace vantiq::app {

// The time a seek bar position stands for: truncate(position / maximum x duration), position
// taken within 0..maximum. False (no seek) when the bar has no width (maximum <= 0) or the
// duration is 0 (a still image) or unknown (negative).
bool SeekTarget(int position, int maximum, std::int64_t duration, std::int64_t& target);

// The bar position of a time: maximum x time / duration within 0..maximum; 0 when the bar has
// no width or the duration is 0 or unknown.
int BarPosition(std::int64_t time, int maximum, std::int64_t duration);

// Whole seconds, rounded (half to even), as "h:mm:ss" with the hours not padded; a negative
// time shows as "0:00:00".
std::string ClockText(std::int64_t microseconds);

// "%d.%.3d Second": whole seconds and milliseconds, both truncated; a negative (unknown) time
// shows as "0.000 Second".
std::string SecondsText(std::int64_t microseconds);

// The extension of the file-name part of a path, with its dot ("" when it has none).
std::string ExtensionOf(const std::string& path);

// A path for a label: the path itself when it has at most limit characters, else its first
// keep characters, "..", its extension and two blanks. Characters, not bytes: a name outside
// ASCII is never cut inside a letter.
std::string ShortPathText(const std::string& path, size_t limit, size_t keep);
// Whether ShortPathText shortens the path.
bool PathNeedsShortening(const std::string& path, size_t limit);

} // namespace vantiq::app
