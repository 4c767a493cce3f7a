#ifndef QUORVEX_TOOLS_QUORVEX_COMMANDS_H
#define QUORVEX_TOOLS_QUORVEX_COMMANDS_H

namespace CLI {
class App;
}

namespace qcli {

class CCliContext;

// Each adds one subcommand (with its own subcommands) to the program; the command runs from
// the parser's callback and leaves its exit code in the context.
void AddDbCommand(CLI::App& app, CCliContext& context);
void AddRulesCommand(CLI::App& app, CCliContext& context);
void AddPackagesCommand(CLI::App& app, CCliContext& context);
void AddCatalogueCommand(CLI::App& app, CCliContext& context);
void AddDataFileCommand(CLI::App& app, CCliContext& context);
void AddPlotCommand(CLI::App& app, CCliContext& context);
void AddRecordCommand(CLI::App& app, CCliContext& context);
void AddPlayCommand(CLI::App& app, CCliContext& context);
void AddSearchCommand(CLI::App& app, CCliContext& context);
void AddDemoCommand(CLI::App& app, CCliContext& context);

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_COMMANDS_H
