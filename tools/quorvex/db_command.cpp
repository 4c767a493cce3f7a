// quorvex db start|stop|status DIR: the embedded default, a private PostgreSQL server in a
// folder, run by the project's server script installed beside the program.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "child_process.h"
#include "cli_context.h"
#include "commands.h"

namespace qcli {

namespace {

// The installed script beside the program is tried first, then the one in the source tree.
std::string ServerScript() {
    return CCliContext::FindBeside({"quorvex-pg-server", QUORVEX_SOURCE_DIR "/scripts/pg-server"});
}

int RunDb(CCliContext& context, const std::string& action, const std::string& folder) {
    const std::string script = ServerScript();
    if (script.empty()) {
        return Fail("the database script quorvex-pg-server is not installed beside " +
                    CCliContext::ExecutableDir());
    }
    std::string error;
    // The script writes to the command's own output. Its exit status becomes the command's, so the
    // 3 that status gives for a stopped server reaches the caller.
    const int status = CChildProcess::Run({script, action, folder}, &error);
    if (status < 0) {
        return Fail("cannot run " + script + ": " + error);
    }
    // The hint is printed only after a successful start.
    if (action == "start" && status == 0) {
        std::printf("use it with: --db %s   (or: source %s/env)\n", folder.c_str(), folder.c_str());
    }
    (void)context;
    return status;
}

}  // namespace

void AddDbCommand(CLI::App& app, CCliContext& context) {
    CLI::App* db = app.add_subcommand(
        "db", "a private PostgreSQL server in a folder: the catalogue for one machine");
    db->require_subcommand(1);
    for (const char* action : {"start", "stop", "status"}) {
        // Each action gets its own folder string, shared with its callback so that it lives until
        // parsing has filled it.
        auto folder = std::make_shared<std::string>();
        const char* help = std::string(action) == "start"
                               ? "create (once) and start the server of FOLDER"
                           : std::string(action) == "stop" ? "stop the server of FOLDER"
                                                           : "exit 0 when it runs, 3 when not";
        CLI::App* sub = db->add_subcommand(action, help);
        sub->add_option("FOLDER", *folder, "the server's folder")->required();
        // The action is copied into a string because the callback runs after this loop has ended.
        const std::string name = action;
        sub->callback(
            [&context, folder, name]() { context.exitCode = RunDb(context, name, *folder); });
    }
}

}  // namespace qcli
