// Reads the names of the shared libraries an ELF file needs (its DT_NEEDED entries).
#pragma once

#include <string>
#include <vector>

namespace vantiq::engine {

// Empty when the file cannot be read or is not a 64-bit ELF shared object.
std::vector<std::string> ElfNeededLibraries(const std::string& path);

} // namespace vantiq::engine
