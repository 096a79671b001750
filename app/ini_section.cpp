/*
 * Keeps a section's pairs in insertion order and finds keys by a linear, ASCII case-blind scan, so
 * Read, Has and Set all treat "Key" and "KEY" as one key.
 */
#include "app/ini_section.h"

#include "platform/text.h"

namespace vantiq::app {

TIniSection::TIniSection(std::initializer_list<std::pair<std::string, std::string>> values) {
    for (const auto& [key, value] : values)
        if (!Has(key))
            m_values.emplace_back(key, value);
}

TIniSection TIniSection::Load(const platform::TIniFile& file, const std::string& section) {
    TIniSection result;
    // Keys are taken as the file lists them, with no duplicate check here, so Find returns the
    // first of two same-named keys.
    for (const auto& key : file.ReadSection(section))
        result.m_values.emplace_back(key, file.ReadString(section, key, {}));
    return result;
}

const std::pair<std::string, std::string>* TIniSection::Find(const std::string& key) const {
    for (const auto& entry : m_values)
        if (platform::SameTextAscii(entry.first, key))
            return &entry;
    return nullptr;
}

bool TIniSection::Has(const std::string& key) const {
    return Find(key) != nullptr;
}

std::string TIniSection::Read(const std::string& key, const std::string& defaultValue) const {
    const auto* entry = Find(key);
    return entry ? entry->second : defaultValue;
}

void TIniSection::Set(const std::string& key, const std::string& value) {
    // Replaces the value in place, keeping the key's first spelling and position; only an unknown
    // key is appended.
    for (auto& entry : m_values)
        if (platform::SameTextAscii(entry.first, key)) {
            entry.second = value;
            return;
        }
    m_values.emplace_back(key, value);
}

} // namespace vantiq::app
