/*
 * Turns the subcommand table into a CLI11 parser, parses argv with it and runs the action of the
 * subcommand that was named, whose return value becomes the exit status. Each entry's define()
 * registers options on its own CLI::App and hands back the action, so the options are filled by
 * parse() before the action reads them. Bad arguments leave through report_bad_input, while help
 * and version requests leave through CLI11's own exit.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/subcommands.h"

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CliStreams io{out, err};
    CLI::App app{"tessaline: runs the Tessaline effect modules the way the compositing host does"};
    app.name("tessaline");
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tessaline ") + TESSALINE_VERSION);
    app.footer(kExitStatusHelp);

    std::vector<std::pair<CLI::App*, SubcommandAction>> actions;
    for (const Subcommand& s : subcommands()) {
        CLI::App* sub = app.add_subcommand(s.name, s.help);
        sub->footer(kExitStatusHelp);
        actions.emplace_back(sub, s.define(*sub));
    }

    // An unknown first word is most likely a mistyped subcommand: say which ones there are.
    if (argc > 1 && argv[1][0] != '-') {
        // Collects the names as "a, b" while looking for a match. This runs before parse(), so a
        // word starting with '-' is left to the parser, and an empty first word counts as unknown.
        std::string names;
        bool known = false;
        for (const Subcommand& s : subcommands()) {
            known = known || argv[1] == std::string(s.name);
            names += (names.empty() ? "" : ", ") + std::string(s.name);
        }
        if (!known)
            return report_bad_input(io, "unknown subcommand '" + std::string(argv[1]) +
                                            "'; the subcommands are " + names);
    }

    try {
        // CLI11 derives the help and version requests from ParseError, so their handlers must come
        // before the general one.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        if (message.empty()) message = "bad arguments";
        return report_bad_input(io, message + " (see tessaline --help)");
    }

    try {
        for (auto& [sub, action] : actions)
            if (sub->parsed()) return action(io);
    } catch (const std::exception& e) {
        // Nothing below throws on purpose; a library failure still gets one line.
        err << "tessaline: " << e.what() << "\n";
        return kExitModuleError;
    }
    return report_bad_input(io, "no subcommand given (see tessaline --help)");
}
