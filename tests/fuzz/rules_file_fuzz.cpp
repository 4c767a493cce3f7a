// Rules files are written by hand: the reader must refuse any text with a line and a message
// and never crash. What it accepts must come back the same through the file form it writes
// (the form `packages show` prints), and every fault must point into the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rules_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qcli::SRules rules;
    qcli::SRulesError error;
    if (!qcli::CRulesFile::Parse(text, &rules, &error)) {
        int lines = 1;
        for (char c : text) {
            lines += c == '\n' ? 1 : 0;
        }
        if (error.message.empty() || error.line < 1 || error.line > lines) {
            __builtin_trap();
        }
        return 0;
    }
    const std::string again = qcli::CRulesFile::Format(qcli::CRulesFile::ToJson(rules));
    qcli::SRules reread;
    if (!qcli::CRulesFile::Parse(again, &reread, &error) ||
        !qcli::CRulesFile::SameSettings(rules, reread)) {
        __builtin_trap();
    }
    return 0;
}
