// Where the program lives and small file-system helpers.
#pragma once

#include <string>

namespace vantiq::platform {

// Folder of the running executable, with a trailing "/".
std::string ExecutableDir();

// True when path names an existing regular file (or a link to one).
bool FileExists(const std::string& path);

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace vantiq::platform
