// quorvex: the library's whole job from a terminal: a camera's metadata recorded, replayed,
// searched with analytics rules, and drawn.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "cli_context.h"
#include "commands.h"

int main(int argc, char** argv) {
    qcli::CCliContext context;
    // The log folder comes from QUORVEX_LOG_DIR when it is set and not empty, else a per-user
    // folder keyed by the uid; for uid 1000 that is /tmp/quorvex-log-1000. The --log option
    // registered below starts from this value, so an explicit --log still wins.
    const char* logEnv = std::getenv("QUORVEX_LOG_DIR");
    context.logDir = logEnv != nullptr && logEnv[0] != '\0'
                         ? logEnv
                         : "/tmp/quorvex-log-" + std::to_string(getuid());

    CLI::App app{
        "quorvex: records a network camera's object metadata, replays it, searches it with\n"
        "analytics rules and draws it. Database: --db CONNINFO (a libpq connection string, or a\n"
        "folder served by `quorvex db start`), else $QUORVEX_DB, else libpq's environment."};
    app.name("quorvex");
    // Exactly one subcommand must be given; a bare "quorvex" is a parse error that app.exit
    // reports.
    app.require_subcommand(1);
    app.add_option("--log", context.logDir, "folder of the library's log (QuorvexLog.txt)")
        ->capture_default_str();
    app.add_option("--log-level", context.logLevel, "highest level logged: 1 Error .. 4 Debug")
        ->check(CLI::Range(1, 4))
        ->capture_default_str();

    qcli::AddDbCommand(app, context);
    qcli::AddRulesCommand(app, context);
    qcli::AddPackagesCommand(app, context);
    qcli::AddCatalogueCommand(app, context);
    qcli::AddDataFileCommand(app, context);
    qcli::AddRecordCommand(app, context);
    qcli::AddPlayCommand(app, context);
    qcli::AddSearchCommand(app, context);
    qcli::AddPlotCommand(app, context);
    qcli::AddDemoCommand(app, context);

    // Each subcommand's callback runs inside parse and stores its outcome in context.exitCode,
    // which main returns. Parse errors, including --help, go through app.exit; any other exception
    // becomes a Fail message.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::exception& e) {
        return qcli::Fail(e.what());
    }
    return context.exitCode;
}
