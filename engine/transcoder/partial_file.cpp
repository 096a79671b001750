/*
 * Writes outputs under a temporary name and renames them into place. Create acquires a shared
 * descriptor for the final name's folder, sweeps stale leftovers, then exclusively creates a
 * randomly tagged ".partial" file relative to that descriptor and keeps it open with an flock
 * held. Commit and Discard act on the leaf name through the same descriptor, then drop the lock
 * and their share of the folder. RemoveLeftovers uses that flock to tell a live writer's file from
 * an abandoned one.
 */
#include "engine/transcoder/partial_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantiq::engine {

namespace {

// "proto:..." as the libraries read it: letters, digits, '+', '-', '.' before a colon, more
// than one character (so that "C:" stays a name).
bool HasProtocol(const std::string& name) {
    auto colon = name.find(':');
    // A colon at index 0 or 1 means no protocol: "C:out.mp4" stays a file name, while "ab:x"
    // counts as one.
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = name[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "a/b/c.mp4" gives "a/b", "/c.mp4" gives "/", and "c.mp4" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomTag() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // sizeof kChars is 63 including the terminator, so the range is 0..61, one index per letter or
    // digit.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string tag(6, 'x');
    for (char& c : tag)
        c = kChars[pick(generator)];
    return tag;
}

// Renames without replacing; EEXIST when the name is taken.
int RenameNoReplace(int folder, const std::string& from, const std::string& to) {
    // EINVAL or ENOSYS means the no-replace rename is not supported here; any other errno, EEXIST
    // included, is final.
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails on a taken name.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
        ::unlinkat(folder, from.c_str(), 0);
        return 0;
    }
    // Any other link failure falls through to the check-then-rename below.
    if (errno == EEXIST)
        return EEXIST;
    // Nor hard links (FAT): check, then rename (the small gap is the file system's limit).
    struct stat info {};
    if (::fstatat(folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

// "<leaf>.<six letters or digits>.partial"
bool IsTemporaryNameOf(const std::string& name, const std::string& leaf) {
    const std::string suffix = TPartialFile::kSuffix;
    // Example: leaf "a.mp4" (5 characters) needs a name of 5+1+6+8 = 20 characters, such as
    // "a.mp4.Ab3x9Q.partial".
    if (name.size() != leaf.size() + 1 + 6 + suffix.size() ||
        name.compare(0, leaf.size(), leaf) != 0 || name[leaf.size()] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // Indices leaf.size()+1 through leaf.size()+6 are the six tag characters.
    for (size_t i = leaf.size() + 1; i < leaf.size() + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

} // namespace

TOutputFolder::~TOutputFolder() {
    ::close(m_fd);
}

std::shared_ptr<TOutputFolder> TOutputFolder::Acquire(const std::string& folder, int& error) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<TOutputFolder>> folders; // guarded by lock
    std::lock_guard guard(lock);
    // Expired entries are dropped on every call, so the map keeps only folders someone still
    // holds.
    std::erase_if(folders, [](const auto& entry) { return entry.second.expired(); });
    // operator[] inserts an empty entry on a miss; the failure path below erases it again. Keys
    // are the strings as given, so "a" and "./a" get separate descriptors.
    if (auto held = folders[folder].lock())
        return held;
    // An O_PATH descriptor serves only as the base for the *at calls and for the /proc path in
    // OpenPath.
    int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        folders.erase(folder);
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<TOutputFolder> handle(new TOutputFolder(fd));
    folders[folder] = handle;
    return handle;
}

TPartialFile::~TPartialFile() {
    Unlock();
}

void TPartialFile::Unlock() {
    if (m_lock >= 0)
        ::close(m_lock); // the lock goes with the descriptor
    m_lock = -1;
}

int TPartialFile::RemoveLeftovers(const std::string& finalName, int olderThanSeconds) {
    // Opened by path rather than through a held folder, since this static sweep works without a
    // TPartialFile.
    const int folder = ::open(FolderOf(finalName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    DIR* entries = ::fdopendir(folder); // owns folder from here on
    if (!entries) {
        ::close(folder);
        return 0;
    }
    const std::string leaf = LeafOf(finalName);
    // Names are gathered before any removal, so the directory is not changed while readdir walks
    // it.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries))
        if (IsTemporaryNameOf(entry->d_name, leaf))
            names.emplace_back(entry->d_name);
    int removed = 0;
    const time_t now = ::time(nullptr);
    for (const std::string& name : names) {
        // O_NOFOLLOW makes a symbolic link with a matching name fail to open, so it is skipped.
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // Its writer holds the lock from the moment it made the file; a writer that has just
        // made it and not locked it yet has made it within those seconds (locking follows at once).
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            now - info.st_mtime >= olderThanSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlinkat(folder, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(entries);
    return removed;
}

// The text stays until the next Create clears it.
void TPartialFile::SetError(int code) {
    m_errorCode = code;
    m_error = std::strerror(code);
}

void TPartialFile::CloseFolder() {
    m_folder.reset();
}

// "out/" and protocol names are refused, as is an existing directory or device; a path that does
// not exist yet is accepted because stat fails.
bool TPartialFile::Applies(const std::string& fileName) {
    if (fileName.empty() || fileName.back() == '/' || HasProtocol(fileName))
        return false;
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return false;
    return true;
}

bool TPartialFile::Create(const std::string& finalName) {
    Unlock();
    CloseFolder();
    m_finalName = finalName;
    m_path.clear();
    m_leaf.clear();
    m_error.clear();
    m_errorCode = 0;
    int error = 0;
    // The folder is keyed by the text before the last "/", so outputs named through the same
    // folder string share one descriptor.
    m_folder = TOutputFolder::Acquire(FolderOf(finalName), error);
    if (!m_folder) {
        SetError(error);
        return false;
    }
    // Uses the default age of ten seconds.
    RemoveLeftovers(finalName);
    // Only EEXIST, a tag collision, is retried; 100 collisions in a row end with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string leaf = LeafOf(finalName) + "." + RandomTag() + kSuffix;
        int fd =
            ::openat(m_folder->Fd(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB); // nobody else has it yet
            m_lock = fd;
            m_leaf = leaf;
            auto slash = finalName.rfind('/');
            // Example: "dir/out.mp4" gives "dir/out.mp4.Ab3x9Q.partial"; this text names the
            // original location, while OpenPath follows the descriptor.
            m_path = slash == std::string::npos ? leaf : finalName.substr(0, slash + 1) + leaf;
            return true;
        }
        if (errno != EEXIST) {
            SetError(errno);
            CloseFolder();
            return false;
        }
    }
    SetError(EEXIST);
    CloseFolder();
    return false;
}

std::string TPartialFile::OpenPath() const {
    if (m_leaf.empty() || !m_folder)
        return m_path;
    // Example: folder descriptor 7 gives "/proc/self/fd/7/out.mp4.Ab3x9Q.partial", which the
    // kernel resolves to wherever that folder is now.
    return "/proc/self/fd/" + std::to_string(m_folder->Fd()) + "/" + m_leaf;
}

bool TPartialFile::Commit(const TNameTakenCallback& nameTaken) {
    if (m_leaf.empty() || !m_folder) {
        SetError(ENOENT);
        return false;
    }
    std::string target = m_finalName;
    int error = 0;
    if (!nameTaken) {
        const int fd = m_folder->Fd();
        // renameat replaces an existing file of that name in one step.
        error = ::renameat(fd, m_leaf.c_str(), fd, LeafOf(target).c_str()) == 0 ? 0 : errno;
    } else {
        // Only the leaf of each candidate is used, so the rename always stays in the held folder;
        // the callback is asked at most 100 times.
        for (int attempt = 0;; ++attempt) {
            error = RenameNoReplace(m_folder->Fd(), m_leaf, LeafOf(target));
            if (error != EEXIST || attempt >= 100)
                break;
            std::string next = nameTaken(target);
            // Giving up leaves error at EEXIST, so the commit fails.
            if (next.empty() || next == target)
                break;
            target = next;
        }
    }
    if (error != 0) {
        SetError(error);
        // On failure the temporary file is removed as well.
        Discard();
        return false;
    }
    // FinalName() changes only on success, to the name actually used.
    m_finalName = target;
    m_leaf.clear();
    m_path.clear();
    Unlock();
    CloseFolder();
    return true;
}

void TPartialFile::Discard() {
    // After a Commit the leaf is empty, so a later Discard removes nothing.
    if (!m_leaf.empty() && m_folder)
        ::unlinkat(m_folder->Fd(), m_leaf.c_str(), 0);
    m_leaf.clear();
    m_path.clear();
    Unlock();
    CloseFolder();
}

} // namespace vantiq::engine
