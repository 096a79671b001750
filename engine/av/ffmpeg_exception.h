// The engine's one exception type: a fixed English text and, where there is one, the
// library's error code. Public operations catch it into their LastError.
#pragma once

#include "platform/text.h"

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

// The engine's texts are formatted with the platform's printf-style Format (platform/text.h).
using platform::Format;
using platform::FormatV;

} // namespace vantiq::engine
