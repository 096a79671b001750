/*
 * Wraps the operating-system services the program uses: starting helper programs with
 * posix_spawnp, finding the data folder, the login name and environment values, opening files or
 * links with the desktop handler, powering off through systemctl, and telling from the mount table
 * whether a path lies on an optical disc. Failures come back as false or an empty string, with a
 * reason in the error text where the function takes one.
 */
#include "platform/system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantiq::platform {

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Runs a program with an argument vector; waits for it when wait is set. Without waiting,
// started (when given) receives the child's process id and the caller reaps it.
bool Spawn(const char* program, const char* const* argv, bool wait, std::string& error,
           pid_t* started = nullptr) {
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program and returns an error number instead of setting
    // errno, so r is what goes to strerror.
    int r = posix_spawnp(&pid, program, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (r != 0) {
        error = std::string("Cannot start ") + program + ": " + std::strerror(r);
        return false;
    }
    if (!wait) {
        if (started)
            *started = pid;
        return true;
    }
    int status = 0;
    // A failed wait, a child killed by a signal or a non-zero exit status all count as failure.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = std::string(program) + " failed";
        return false;
    }
    return true;
}

// Undoes the octal escapes of /proc/self/mounts ("\040" for a blank).
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded; anything else is copied as
        // it is.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (int k = 1; k <= 3; ++k) {
                char c = s[i + static_cast<size_t>(k)];
                ok = ok && c >= '0' && c <= '7';
                v = v * 8 + (c - '0');
            }
            if (ok) {
                // Example: "\040" gives 4*8*8 = 32, a blank, so "/media/my\040disc" becomes
                // "/media/my disc".
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

std::string GetSpecialFolder(int folderId) {
    // Only the common application-data folder is known; any other id yields an empty string.
    if (folderId != kCommonAppData)
        return {};
    std::string folder;
    // VANTIQ_DATA_DIR comes first, then XDG_DATA_HOME/vantiq, then HOME/.local/share/vantiq; with
    // none of them set there is no folder.
    if (const char* d = std::getenv("VANTIQ_DATA_DIR"); d && *d)
        folder = d;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        folder = WithSlash(x) + "vantiq";
    else if (const char* h = std::getenv("HOME"); h && *h)
        folder = WithSlash(h) + ".local/share/vantiq";
    else
        return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return WithSlash(folder);
}

bool IsFolderWritable(const std::string& folder) {
    if (folder.empty())
        return false;
    // A real file is created and removed, which also catches read-only mounts that permission bits
    // alone would not show.
    std::string name = WithSlash(folder) + "DAXXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    ::close(fd);
    return ::unlink(name.c_str()) == 0;
}

std::string GetLoginName() {
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    // The reentrant lookup of the effective user avoids a shared static buffer; a missing entry
    // gives an empty name, and names are cut to 254 characters.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &result) != 0 || !result || !pw.pw_name)
        return {};
    return std::string(pw.pw_name).substr(0, 254);
}

std::string GetEnvironmentVariable(const std::string& name) {
    // USERPROFILE is answered with HOME; an unset variable yields an empty string.
    const char* v = std::getenv(name == "USERPROFILE" ? "HOME" : name.c_str());
    return v ? v : "";
}

std::string DesktopTarget(const std::string& pathOrUrl) {
    for (const char* scheme : {"http://", "https://", "file://", "mailto:"})
        if (pathOrUrl.rfind(scheme, 0) == 0)
            return pathOrUrl;
    std::error_code ec;
    std::string path = std::filesystem::absolute(pathOrUrl, ec).lexically_normal().string();
    if (ec)
        path = pathOrUrl;
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        // Each byte outside letters, digits and / - _ . ~ is percent-encoded, so a UTF-8 character
        // becomes one %XX per byte.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

bool OpenWithDesktop(const std::string& pathOrUrl, std::string& error) {
    const std::string target = DesktopTarget(pathOrUrl);
    const char* argv[] = {"xdg-open", target.c_str(), nullptr};
    pid_t pid = 0;
    if (!Spawn("xdg-open", argv, false, error, &pid))
        return false;
    // The handler is reaped when it ends, so that no finished child is left behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool PowerOff(std::string& error) {
    // systemctl says why it refused (no permission, authentication cancelled) on its error
    // output: that text is the reason given back.
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of other programs started meanwhile; the copy dup2 makes
    // in the child as its error output does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("Cannot start systemctl: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const char* argv[] = {"systemctl", "poweroff", nullptr};
    pid_t pid = 0;
    int r =
        posix_spawnp(&pid, "systemctl", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The write end is already closed in the parent, so the read below sees end-of-file once the
    // child's copies close.
    if (r != 0) {
        ::close(fds[0]);
        error = std::string("Cannot start systemctl: ") + std::strerror(r);
        return false;
    }
    std::string output;
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // Once 4096 bytes are kept, later output is still read and dropped, so a full pipe never
        // holds systemctl up.
        if (n > 0 && output.size() < 4096)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    ::close(fds[0]);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // The last line that says something.
    std::string reason;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Trailing CR, blanks and full stops are cut, so "Access denied." gives "Access denied".
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '.'))
            line.pop_back();
        if (!line.empty())
            reason = line;
    }
    if (reason.empty())
        reason = waited == pid && WIFEXITED(status)
                     ? "systemctl poweroff ended with status " + std::to_string(WEXITSTATUS(status))
                     : "systemctl poweroff failed";
    error = reason;
    return false;
}

bool IsOnCdRom(const std::string& path, const std::string& mountTable) {
    std::error_code ec;
    // weakly_canonical resolves links and . or .. parts, so the path compares in the form the
    // mount table lists; on error the path is used as given.
    std::string target = std::filesystem::weakly_canonical(path, ec).string();
    if (ec || target.empty())
        target = path;
    std::istringstream in(mountTable);
    std::string line, best, bestType;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        mountPoint = Unescape(mountPoint);
        // The root mount contains every path; any other mount point must equal the path or be a
        // whole-component prefix, so /mnt/cd does not match /mnt/cdx.
        bool contains = target == mountPoint || mountPoint == "/" ||
                        target.rfind(WithSlash(mountPoint), 0) == 0;
        // The longest mount point wins; on a tie the later line, which is the mount stacked on
        // top, replaces the earlier one.
        if (contains && mountPoint.size() >= best.size()) {
            best = mountPoint;
            bestType = type;
        }
    }
    // No containing mount, or any other file system type, gives false.
    return bestType == "iso9660" || bestType == "udf";
}

bool IsOnCdRom(const std::string& path) {
    std::ifstream in("/proc/self/mounts");
    std::stringstream table;
    table << in.rdbuf();
    return IsOnCdRom(path, table.str());
}

std::string FileVersionText(int major, int minor, int release, int build) {
    return " " + std::to_string(major) + "." + std::to_string(minor) + std::to_string(release) +
           std::to_string(build) + " ";
}

std::string RightStr(const std::string& text, size_t n) {
    // Example: RightStr("abcdef", 2) gives "ef"; an n at or above the length gives the whole text.
    return text.size() <= n ? text : text.substr(text.size() - n);
}

} // namespace vantiq::platform
