// A small JSON reader for tests that compare with a reference tool's JSON output.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantiq::test {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    bool IsNull() const { return m_kind == Kind::Null; }
    Kind GetKind() const { return m_kind; }
    // Strings as they are, numbers and booleans in their source spelling; "" for the rest.
    const std::string& Text() const { return m_text; }
    double Number() const;
    size_t Size() const { return m_items.size(); }
    // A missing member or index yields a null value.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;

private:
    friend class JsonParser;
    Kind m_kind = Kind::Null;
    std::string m_text;
    std::vector<JsonValue> m_items;
    std::map<std::string, JsonValue> m_members;
};

// A null value when the text is not valid JSON.
JsonValue ParseJson(const std::string& text);

} // namespace vantiq::test
