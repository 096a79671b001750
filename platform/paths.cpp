/*
 * Finds the program's folder from the /proc/self/exe link and joins or checks paths as plain
 * strings with '/' as the separator.
 */
#include "platform/paths.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace vantiq::platform {

std::string ExecutableDir() {
    char buf[PATH_MAX + 1];
    // readlink adds no terminating zero, so the returned length sizes the string; on failure the
    // result is "./".
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace vantiq::platform
