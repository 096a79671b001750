// The engine's one exception type: a fixed English text and, where there is one, the
// library's error code. Public operations catch it into their LastError.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace vantiq::engine {

class FFmpegException : public std::runtime_error {
public:
    explicit FFmpegException(const std::string& message, int code = 0)
        : std::runtime_error(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

// printf-style formatting into a std::string (no fixed buffer, no truncation).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace vantiq::engine
