#ifndef QUORVEX_TOOLS_QUORVEX_CLI_CONTEXT_H
#define QUORVEX_TOOLS_QUORVEX_CLI_CONTEXT_H

#include <quorvex/quorvex.h>
#include <quorvex/save_meta.h>

#include <memory>
#include <string>

namespace qcli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitInterrupted = 130;

// What the subcommands share: the library's log (every library message the command shows
// comes from there), the facade, the catalogue connection and the exit code. The facade goes
// before the catalogue it uses.
class CCliContext {
public:
    CCliContext() = default;
    ~CCliContext();
    CCliContext(const CCliContext&) = delete;
    CCliContext& operator=(const CCliContext&) = delete;

    // Set from the command line before any command runs.
    std::string logDir;
    int logLevel = 2;

    // Opens the library's log (the folder is created when missing); nothing the library says
    // is seen before. False with the reason.
    bool OpenLog(std::string* error);
    CQuorvex& Quorvex();
    // Connects the catalogue. `db` is a libpq connection string, a folder that `quorvex db
    // start` serves, or empty for libpq's environment (PGHOST, PGPORT, ...). Null with the
    // library's message when the database cannot be reached.
    CSaveMeta* Catalogue(const std::string& db, std::string* error);
    // The message of the library's last log line.
    std::string LastLogLine();
    // The library's own words for a call refused with `code`: the log line it wrote (when it
    // differs from `before`, the line before the call) and the code's text.
    std::string Refusal(const std::string& before, int code);

    int exitCode = kExitOk;

    // The folder the program lies in, and the first of `candidates` (paths relative to that
    // folder, then absolute ones) that exists; empty when none does.
    static std::string ExecutableDir();
    static std::string FindBeside(const std::initializer_list<std::string>& candidates);
    // A connection string for a folder served by `quorvex db start`; empty when `folder` is
    // not one.
    static std::string ConnInfoOfFolder(const std::string& folder);

private:
    std::unique_ptr<CSaveMeta> m_catalogue;
    std::unique_ptr<CQuorvex> m_quorvex;
    bool m_logOpen = false;
};

// A path as the command shows it: relative to the working folder when it lies below it.
std::string ShownPath(const std::string& path);

// Prints "quorvex: <message>" on standard error and returns kExitFailure.
int Fail(const std::string& message);
// "-1040 Invalid node value." for a library code.
std::string CodeText(int code);
// "DWB_ERR_NOT_FOUND (-2)" for a catalogue code.
std::string CatalogueCodeText(int code);

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_CLI_CONTEXT_H
