#include "json_line_map.h"

#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

namespace qcli {

namespace {

// A character iterator that leaves, in a place its owner reads, how far the parser has read:
// the library copies its iterators, so the position cannot live in the iterator itself.
class CMarkingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CMarkingIterator(const char* p, const char** mark) : m_p(p), m_mark(mark) {}
    reference operator*() const { return *m_p; }
    CMarkingIterator& operator++() {
        ++m_p;
        *m_mark = m_p;
        return *this;
    }
    CMarkingIterator operator++(int) {
        CMarkingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CMarkingIterator& other) const { return m_p == other.m_p; }
    bool operator!=(const CMarkingIterator& other) const { return m_p != other.m_p; }

private:
    const char* m_p;
    const char** m_mark;
};

// Records the line of every value. Each event arrives right after its token was read; a
// number's end is found by reading one character beyond it, so the last character read
// (mark - 1) may be that one, and the line is counted from the bytes before it.
class CLineRecorder : public nlohmann::json::json_sax_t {
public:
    CLineRecorder(const std::string& text, const char** mark, std::map<std::string, int>* lines)
        : m_text(text), m_mark(mark), m_lines(lines) {}

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        m_stack.back().key = name;
        // A member is reported on its key's line.
        Record(m_stack.back().path + "/" + CJsonLineMap::Token(name));
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::json::exception& ex) override {
        m_errorPosition = position;
        m_error = ex.what();
        return false;
    }

    size_t ErrorPosition() const { return m_errorPosition; }
    const std::string& Error() const { return m_error; }

private:
    struct SLevel {
        std::string path;
        bool array = false;
        size_t index = 0;
        std::string key;
    };

    // Positions only grow, so the newlines are counted on from the last event.
    int CurrentLine() {
        const size_t read = static_cast<size_t>(*m_mark - m_text.data());
        const size_t end = read > 0 ? read - 1 : 0;
        for (; m_counted < end && m_counted < m_text.size(); ++m_counted) {
            if (m_text[m_counted] == '\n') {
                ++m_line;
            }
        }
        return m_line;
    }
    void Record(const std::string& path) { m_lines->emplace(path, CurrentLine()); }
    // The pointer of the value that starts now.
    std::string Next() {
        if (m_stack.empty()) {
            return "";
        }
        SLevel& level = m_stack.back();
        if (level.array) {
            return level.path + "/" + std::to_string(level.index++);
        }
        return level.path + "/" + Token(level.key);
    }
    static std::string Token(const std::string& name) { return CJsonLineMap::Token(name); }
    bool Value() {
        Record(Next());
        return true;
    }
    bool Open(bool array) {
        SLevel level;
        level.path = Next();
        level.array = array;
        Record(level.path);
        m_stack.push_back(level);
        return true;
    }
    bool Close() {
        m_stack.pop_back();
        return true;
    }

    const std::string& m_text;
    const char** m_mark;
    std::map<std::string, int>* m_lines;
    std::vector<SLevel> m_stack;
    size_t m_counted = 0;
    int m_line = 1;
    size_t m_errorPosition = 0;
    std::string m_error;
};

// "[json.exception.parse_error.101] parse error at line 2, column 7: syntax error ..." gives
// "syntax error ...": the position is reported by the caller in the file's own terms.
std::string StripPrefix(const std::string& what) {
    const size_t column = what.find("column ");
    if (column != std::string::npos) {
        const size_t colon = what.find(": ", column);
        if (colon != std::string::npos) {
            return what.substr(colon + 2);
        }
    }
    const size_t bracket = what.find("] ");
    return bracket != std::string::npos ? what.substr(bracket + 2) : what;
}

}  // namespace

bool CJsonLineMap::Build(const std::string& text, std::string* error, int* errorLine,
                         int* errorColumn) {
    m_lines.clear();
    const char* mark = text.data();
    CLineRecorder recorder(text, &mark, &m_lines);
    CMarkingIterator first(text.data(), &mark);
    CMarkingIterator last(text.data() + text.size(), &mark);
    if (nlohmann::json::sax_parse(first, last, &recorder)) {
        return true;
    }
    // The library counts the characters read, the offending one included.
    const size_t offset = recorder.ErrorPosition() > 0 ? recorder.ErrorPosition() - 1 : 0;
    int line = 1;
    int column = 1;
    Position(text, offset < text.size() ? offset : text.size(), &line, &column);
    if (error != nullptr) {
        *error = StripPrefix(recorder.Error());
    }
    if (errorLine != nullptr) {
        *errorLine = line;
    }
    if (errorColumn != nullptr) {
        *errorColumn = column;
    }
    return false;
}

int CJsonLineMap::LineOf(const std::string& pointer) const {
    std::string p = pointer;
    for (;;) {
        auto it = m_lines.find(p);
        if (it != m_lines.end()) {
            return it->second;
        }
        if (p.empty()) {
            return 1;
        }
        p.erase(p.rfind('/'));
    }
}

void CJsonLineMap::Position(const std::string& text, size_t offset, int* line, int* column) {
    int l = 1;
    size_t lineStart = 0;
    const size_t end = offset < text.size() ? offset : text.size();
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++l;
            lineStart = i + 1;
        }
    }
    *line = l;
    *column = static_cast<int>(end - lineStart) + 1;
}

std::string CJsonLineMap::Token(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace qcli
