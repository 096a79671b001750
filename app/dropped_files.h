// Files and folders handed to the list by drag and drop or on the command line: a file is
// taken as it is, a folder stands for every supported media file inside it, sub-folders
// included, in name order.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace vantiq::app {

// True when the name's extension is one of the Add dialog's "All Supported Video Formats" or
// "All Supported Audio Formats" patterns, whatever its letter case.
bool IsSupportedMediaName(const std::string& fileName);

// The paths in order, each folder replaced by the supported files below it: the entries of a
// folder are taken in name order (letter case ignored first), a sub-folder at its place among
// them. Names beginning with "." are passed over inside folders, a folder reached twice
// (through a link) is walked once, and folders that cannot be read are passed over.
// cancelled, when given, is polled between entries.
std::vector<std::string> ExpandDroppedPaths(const std::vector<std::string>& paths,
                                            const std::atomic<bool>* cancelled = nullptr);

} // namespace vantiq::app
