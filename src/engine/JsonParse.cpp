#include "engine/JsonParse.h"

#include <vector>

namespace Engine {

namespace {

// One open object or array while a document is read: its last member name or element index.
struct JsonLevel {
    bool array = false;
    std::string key;
    std::size_t index = 0;
};

// Builds the document through the library's own DOM builder, counting levels on the way, so a
// refused document is never built past the limit (the parser itself does not recurse).
template <class Document>
class LimitedBuilder {
public:
    using string_t = typename Document::string_t;
    using binary_t = typename Document::binary_t;

    LimitedBuilder(Document& root, int maxDepth, std::vector<JsonLevel>& levels)
        : m_dom(root, false), m_maxDepth(maxDepth), m_levels(levels) {
        m_levels.clear();
    }

    bool null() { return Value() && m_dom.null(); }
    bool boolean(bool value) { return Value() && m_dom.boolean(value); }
    bool number_integer(typename Document::number_integer_t value) {
        return Value() && m_dom.number_integer(value);
    }
    bool number_unsigned(typename Document::number_unsigned_t value) {
        return Value() && m_dom.number_unsigned(value);
    }
    bool number_float(typename Document::number_float_t value, const string_t& text) {
        return Value() && m_dom.number_float(value, text);
    }
    bool string(string_t& value) { return Value() && m_dom.string(value); }
    bool binary(binary_t& value) { return Value() && m_dom.binary(value); }
    bool start_object(std::size_t length) { return Open(false) && m_dom.start_object(length); }
    bool key(string_t& name) {
        m_levels.back().key = name;
        return m_dom.key(name);
    }
    bool end_object() { return Close() && m_dom.end_object(); }
    bool start_array(std::size_t length) { return Open(true) && m_dom.start_array(length); }
    bool end_array() { return Close() && m_dom.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& failure) {
        m_error = failure.what();
        return false;
    }

    const std::string& Error() const { return m_error; }

private:
    using Level = JsonLevel;

    // A scalar value ends at once: the next element of an array has the next index.
    bool Value() {
        if (!m_levels.empty() && m_levels.back().array) ++m_levels.back().index;
        return true;
    }
    bool Open(bool array) {
        if (static_cast<int>(m_levels.size()) >= m_maxDepth) {
            m_error = "JSON nested deeper than " + std::to_string(m_maxDepth) + " levels at " + Path();
            return false;
        }
        m_levels.emplace_back();
        m_levels.back().array = array;
        m_levels.back().index = 0;
        return true;
    }
    bool Close() {
        m_levels.pop_back();
        return Value();
    }
    // Where the value being opened stands: "accounts.list[2]", or "(the document)".
    std::string Path() const {
        std::string path;
        for (const Level& level : m_levels) {
            if (level.array) {
                path += "[" + std::to_string(level.index) + "]";
            } else {
                if (!path.empty()) path += '.';
                path += level.key;
            }
        }
        return path.empty() ? "(the document)" : path;
    }

    nlohmann::detail::json_sax_dom_parser<Document> m_dom;
    int m_maxDepth;
    std::vector<Level>& m_levels;
    std::string m_error;
};

template <class Document>
Document Parse(std::string_view text, std::string& error, const JsonLimits& limits) {
    error.clear();
    if (text.size() > limits.maxBytes) {
        error = "JSON text of " + std::to_string(text.size()) + " bytes is larger than the limit of " +
                std::to_string(limits.maxBytes) + " bytes";
        return Document(Document::value_t::discarded);
    }
    // The level stack of this thread, kept between documents: reading a small document (a
    // config row) then allocates nothing for it.
    thread_local std::vector<JsonLevel> levels;
    Document root;
    LimitedBuilder<Document> builder(root, limits.maxDepth, levels);
    if (!Document::sax_parse(text.begin(), text.end(), &builder) || !builder.Error().empty()) {
        error = builder.Error().empty() ? "JSON text could not be read" : builder.Error();
        return Document(Document::value_t::discarded);
    }
    return root;
}

}  // namespace

Json TryParseJson(std::string_view text, std::string& error, const JsonLimits& limits) {
    return Parse<Json>(text, error, limits);
}

nlohmann::json ParseSortedJson(std::string_view text, const JsonLimits& limits) {
    std::string error;
    nlohmann::json document = Parse<nlohmann::json>(text, error, limits);
    if (document.is_discarded()) throw JsonParseError(error);
    return document;
}

Json ParseJson(std::string_view text, const JsonLimits& limits) {
    std::string error;
    Json document = TryParseJson(text, error, limits);
    if (document.is_discarded()) throw JsonParseError(error);
    return document;
}

}  // namespace Engine
