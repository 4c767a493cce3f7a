#ifndef QUORVEX_TOOLS_QUORVEX_JSON_LINE_MAP_H
#define QUORVEX_TOOLS_QUORVEX_JSON_LINE_MAP_H

#include <map>
#include <string>

namespace qcli {

// Where each value of a JSON text lies, so that a fault found in a parsed document can be
// reported with the line a person edits. The JSON library keeps no positions in its values;
// this map is built by a separate pass over the same text with the library's event parser,
// reading the position after each token.
class CJsonLineMap {
public:
    // Builds the map of `text`. False on a syntax error: error gets the library's message and
    // errorLine and errorColumn where it stopped (from 1).
    bool Build(const std::string& text, std::string* error, int* errorLine, int* errorColumn);

    // The line (from 1) of the value at a JSON pointer ("/filters/2/event"); an object member
    // is on the line of its key. A pointer not in the map gives the line of its nearest
    // ancestor that is, the document's first line at the latest.
    int LineOf(const std::string& pointer) const;

    // Line and column (from 1) of the byte at `offset` (from 0) of `text`.
    static void Position(const std::string& text, size_t offset, int* line, int* column);

    // The pointer text of a member name or index, escaped as JSON pointers want.
    static std::string Token(const std::string& name);

private:
    std::map<std::string, int> m_lines;
};

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_JSON_LINE_MAP_H
