// An output file written under a temporary name beside its final name, so that a file under
// the final name is always a complete conversion.
//
// Create makes "<final name>.<six random characters>.partial" in the final name's folder (a
// name no other file has: created exclusively) and keeps a handle on that folder, so that the
// rename and the removal find the file even when the folder was moved meanwhile. Commit
// renames it to the final name (atomically); Discard removes it. After a crash or a power
// loss only such a ".partial" file can be left, never a broken file under the final name; the
// next Create for that final name removes it (a temporary file is locked while its writer
// lives, so one that is unlocked and unchanged for ten seconds has nobody to finish it).
//
// Names that are not plain files (a device such as /dev/full, a pipe, a protocol URL) are
// written in place: Applies() says whether a name gets a temporary file.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vantiq::engine {

// Asked when the final name is taken by then (another program made it during the run): the
// next name to try in the same folder, or "" to give up (the commit then fails).
using TNameTakenCallback = std::function<std::string(const std::string& takenName)>;

// A handle on an output folder, shared by every output of the process that writes into the
// folder of that path while any of them holds it: the outputs of one batch follow their folder
// when it is moved or replaced during the batch, and a batch of any size holds one descriptor
// per folder.
class TOutputFolder {
public:
    ~TOutputFolder();
    TOutputFolder(const TOutputFolder&) = delete;
    TOutputFolder& operator=(const TOutputFolder&) = delete;
    // The folder of that path (".", or the path up to its last "/"), or nullptr with the errno
    // in error.
    static std::shared_ptr<TOutputFolder> Acquire(const std::string& folder, int& error);
    int Fd() const { return m_fd; }

private:
    explicit TOutputFolder(int fd) : m_fd(fd) {}
    int m_fd;
};

class TPartialFile {
public:
    // The suffix of every temporary name.
    static constexpr const char* kSuffix = ".partial";

    TPartialFile() = default;
    ~TPartialFile(); // the file stays as it is (unlocked)
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    // True when fileName is a plain path that does not name an existing non-regular file.
    static bool Applies(const std::string& fileName);
    // Creates the temporary file for finalName; false with Error() on failure.
    bool Create(const std::string& finalName);
    // The folder handle the file is made in (kept by a parked job, see TTranscodeJob).
    std::shared_ptr<TOutputFolder> Folder() const { return m_folder; }
    // The temporary file's full path ("" before Create).
    const std::string& Path() const { return m_path; }
    // A path that reaches the file through the folder handle, wherever the folder is now (for
    // opening the file after Create).
    std::string OpenPath() const;
    // Renames the temporary file to the final name. Without a callback an existing file of
    // that name is replaced (as writing to it would); with one, nothing is ever replaced and
    // the callback names the next candidate. The name used is FinalName() afterwards. False
    // with Error() on failure (the temporary file is then removed).
    bool Commit(const TNameTakenCallback& nameTaken = nullptr);
    // Removes the temporary file (nothing when there is none).
    void Discard();
    const std::string& FinalName() const { return m_finalName; }
    const std::string& Error() const { return m_error; }
    int ErrorCode() const { return m_errorCode; } // errno of the failure

    // Removes the temporary files of finalName that were left behind: "<final name>.<six
    // letters or digits>.partial", locked by nobody and unchanged for olderThanSeconds. The
    // number removed.
    static int RemoveLeftovers(const std::string& finalName, int olderThanSeconds = 10);

private:
    void CloseFolder();
    void Unlock();
    void SetError(int code);

    std::string m_finalName; // full path
    std::string m_path;      // full path of the temporary file
    std::string m_leaf;      // its name inside the folder
    std::shared_ptr<TOutputFolder> m_folder;
    int m_lock = -1; // the temporary file, locked while it is being written
    std::string m_error;
    int m_errorCode = 0;
};

} // namespace vantiq::engine
