/*
 * Reads JSON text in tests into a JsonValue tree: JsonParser walks the text once, recursing into
 * objects and arrays, and keeps numbers and booleans as their text. ParseJson returns a default
 * JsonValue when the text fails to parse or has anything but whitespace after the value. Lookups
 * by a missing key or an index out of range return one shared static value instead of throwing, so
 * chains such as v["a"][0] can go on. Number converts the stored text with strtod on each call.
 */
#include "tests/media/json_value.h"

#include <cctype>
#include <cstdlib>

namespace vantiq::test {

namespace {
// One static instance, returned by reference so the result of a missed lookup stays valid after
// the call.
const JsonValue& NullValue() {
    static const JsonValue null;
    return null;
}
} // namespace

// Converts on each call; text that does not begin with a number gives 0, as strtod does.
double JsonValue::Number() const {
    return std::strtod(m_text.c_str(), nullptr);
}

// Uses find, so a missing key is neither inserted nor an error; it yields the shared null value.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    auto it = m_members.find(key);
    return it == m_members.end() ? NullValue() : it->second;
}

const JsonValue& JsonValue::operator[](size_t index) const {
    return index < m_items.size() ? m_items[index] : NullValue();
}

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : m_text(text) {}

    // The whole text must be one value plus whitespace, e.g. "1 2" fails because the position
    // stops before the 2.
    bool Parse(JsonValue& out) {
        if (!Value(out))
            return false;
        Skip();
        return m_pos == m_text.size();
    }

private:
    void Skip() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    // Compares at the current position and moves past the word only when it matches, so a failed
    // try leaves the position as it was.
    bool Literal(const char* word) {
        std::string w(word);
        if (m_text.compare(m_pos, w.size(), w) != 0)
            return false;
        m_pos += w.size();
        return true;
    }
    // Writes the code point as UTF-8 in one to three bytes, e.g. 0xE9 gives 0xC3 0xA9.
    static void AppendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Reads from the opening quote to the closing one, copying unescaped bytes as they are; text
    // that ends first gives false.
    bool String(std::string& out) {
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            return false;
        ++m_pos;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            char e = m_text[m_pos++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            // Takes the next four characters as a hex number for strtoul.
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    return false;
                unsigned cp = static_cast<unsigned>(
                    std::strtoul(m_text.substr(m_pos, 4).c_str(), nullptr, 16));
                m_pos += 4;
                AppendUtf8(out, cp);
                break;
            }
            // Any other escaped character, such as \" or \\, stands for itself.
            default:
                out += e;
            }
        }
        return false;
    }
    bool Value(JsonValue& v) {
        Skip();
        if (m_pos >= m_text.size())
            return false;
        char c = m_text[m_pos];
        if (c == '{') {
            v.m_kind = JsonValue::Kind::Object;
            ++m_pos;
            Skip();
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                ++m_pos;
                return true;
            }
            for (;;) {
                Skip();
                std::string key;
                if (!String(key))
                    return false;
                Skip();
                if (m_pos >= m_text.size() || m_text[m_pos++] != ':')
                    return false;
                // The entry is created by the map's operator[] and parsed in place; a repeated key
                // parses into the same entry.
                if (!Value(v.m_members[key]))
                    return false;
                Skip();
                if (m_pos >= m_text.size())
                    return false;
                char d = m_text[m_pos++];
                if (d == '}')
                    return true;
                if (d != ',')
                    return false;
            }
        }
        if (c == '[') {
            v.m_kind = JsonValue::Kind::Array;
            ++m_pos;
            Skip();
            if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            for (;;) {
                // The item is appended before it is parsed, so the nested value is filled where it
                // will stay.
                v.m_items.emplace_back();
                if (!Value(v.m_items.back()))
                    return false;
                Skip();
                if (m_pos >= m_text.size())
                    return false;
                char d = m_text[m_pos++];
                if (d == ']')
                    return true;
                if (d != ',')
                    return false;
            }
        }
        if (c == '"') {
            v.m_kind = JsonValue::Kind::String;
            return String(v.m_text);
        }
        // When "true" does not match, the position is unchanged and "false" is tried; the last two
        // characters then tell which one matched, "ue" only for true.
        if (Literal("true") || Literal("false")) {
            v.m_kind = JsonValue::Kind::Bool;
            v.m_text = m_text[m_pos - 1] == 'e' && m_text[m_pos - 2] == 'u' ? "true" : "false";
            return true;
        }
        // null is consumed but leaves the value's kind as it was.
        if (Literal("null"))
            return true;
        size_t start = m_pos;
        // Numbers are taken loosely as any run of digits, signs, dots and e or E, e.g. "1.5e3",
        // and kept as text for Number.
        while (m_pos < m_text.size() &&
               (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '-' ||
                m_text[m_pos] == '+' || m_text[m_pos] == '.' || m_text[m_pos] == 'e' ||
                m_text[m_pos] == 'E'))
            ++m_pos;
        // Nothing matched, so no value starts here.
        if (start == m_pos)
            return false;
        v.m_kind = JsonValue::Kind::Number;
        v.m_text = m_text.substr(start, m_pos - start);
        return true;
    }

    // Keeps only a reference to the text, which ParseJson's caller holds alive for the whole
    // parse.
    const std::string& m_text;
    size_t m_pos = 0;
};

JsonValue ParseJson(const std::string& text) {
    JsonValue v;
    JsonParser parser(text);
    // On failure a new value is returned, so a partly filled tree is never handed out.
    if (!parser.Parse(v))
        return JsonValue();
    return v;
}

} // namespace vantiq::test
