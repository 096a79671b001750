// The texts of the libraries' error codes, one table for every part that opens files (the
// transcoder's inputs and outputs, the probe, the player), so that the same failure reads the
// same wherever it shows.
#pragma once

#include <string>

namespace vantiq::engine {

// The text of a library result for messages about opening a file: "No such file or
// directory", "Permission denied", "Invalid data found when processing input", ...; a code
// the table does not know gives "Error number <code> occurred".
std::string OpenErrorText(int code);

// The library's own text of an error code (av_strerror), for failures past opening; "Error
// number <code> occurred" when the library has none. Needs avutil loaded.
std::string LibraryErrorString(int code);

} // namespace vantiq::engine
