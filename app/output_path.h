// Output folders and output file names.
#pragma once

#include "app/dialogs.h"
#include "app/settings.h"

#include <mutex>
#include <set>
#include <string>

namespace vantiq::app {

struct TOutputPath {
    bool Ok = false;
    std::string Path;  // the full output path when Ok
    std::string Error; // a message for the user otherwise
};

// Makes sure the folder stored under key ("OutPutDir" or "SnapOutPutDir") can take files:
// when it does not exist and cannot be created together with its missing parents, or exists
// but cannot be written, the user is told ("Cannot create output directory:...") and the
// default folder is created, stored under key and used instead. When the default folder
// cannot be made usable either, the result is an error and nothing is stored. The folder of a
// good result ends with "/".
TOutputPath EnsureOutputFolder(TSettings& settings, IDialogs& dialogs, const std::string& key);

// The output file for a source: output folder + the source's file name without its last
// extension + "_(new)" + suffix, or "_(new_" + n + ")" for the first n = 1, 2, ... whose name
// is free. A name is free when nothing of that name exists in the folder and it is not in
// reserved (names already given to other jobs of the same run). suffix is "." + extension.
TOutputPath MakeOutputPath(TSettings& settings, IDialogs& dialogs, const std::string& sourcePath,
                           const std::string& suffix,
                           const std::set<std::string>* reserved = nullptr);

// The naming rule alone, for a folder that ends with "/".
TOutputPath FreeOutputName(const std::string& folder, const std::string& sourcePath,
                           const std::string& suffix,
                           const std::set<std::string>* reserved = nullptr);

// The output names given to the jobs of one run. The jobs' worker threads ask it again for a
// name when theirs was taken by another program during the run, so it has its own lock.
class TOutputNames {
public:
    void Clear();
    // The free name for that source in folder (FreeOutputName, the names given out counted
    // as taken), now given out.
    TOutputPath Take(const std::string& folder, const std::string& sourcePath,
                     const std::string& suffix);
    // Gives a name back (its job was not made).
    void Release(const std::string& path);

private:
    std::mutex m_lock;
    std::set<std::string> m_names; // guarded by m_lock
};

// The file name without its folder and without its last extension.
std::string BaseName(const std::string& path);
// The file-name part of a path.
std::string FileNamePart(const std::string& path);
// The folder part of a path, with its final "/" ("" for a bare name).
std::string FolderPart(const std::string& path);

} // namespace vantiq::app
