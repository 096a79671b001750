// A snapshot of one INI section: its keys and values, looked up without regard to case.
// The option builder works on snapshots so that it is a pure function of its inputs.
#pragma once

#include "platform/ini_file.h"

#include <string>
#include <utility>
#include <vector>

namespace vantiq::app {

class TIniSection {
public:
    TIniSection() = default;
    // Pairs of key and value; a later duplicate key (any case) is ignored.
    TIniSection(std::initializer_list<std::pair<std::string, std::string>> values);

    // Reads the whole section (empty when the file or section is missing).
    static TIniSection Load(const platform::TIniFile& file, const std::string& section);

    bool Has(const std::string& key) const;
    // The value, or the default when the key is missing.
    std::string Read(const std::string& key, const std::string& defaultValue = {}) const;
    void Set(const std::string& key, const std::string& value);
    bool Empty() const { return m_values.empty(); }
    const std::vector<std::pair<std::string, std::string>>& Values() const { return m_values; }

private:
    const std::pair<std::string, std::string>* Find(const std::string& key) const;

    std::vector<std::pair<std::string, std::string>> m_values;
};

} // namespace vantiq::app
