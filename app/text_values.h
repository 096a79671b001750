// Text tests of the settings values: integers, numbers, blanks and the keyword "as source".
#pragma once

#include <cstdint>
#include <string>

namespace vantiq::app {

// The keyword that keeps the source's value.
inline constexpr const char* kAsSource = "as source";

// True when the whole text is a signed 32-bit decimal integer (optional sign, digits only).
bool ParseInt32(const std::string& text, std::int32_t& value);
bool IsIntegerText(const std::string& text);
// True when the whole text is a finite decimal real number or an integer.
bool ParseNumber(const std::string& text, double& value);
bool IsNumberText(const std::string& text);
// Empty or only blanks.
bool IsBlank(const std::string& text);
// "as source" in any letter case, blanks around it ignored.
bool IsAsSource(const std::string& text);

} // namespace vantiq::app
