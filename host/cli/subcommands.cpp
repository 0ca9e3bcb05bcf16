/*
 * Hands out one fixed table that ties each command's name and help line to its define function.
 */
#include "host/cli/subcommands.h"

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> table = {
        {"info", "Show a module's PiPL properties and what global setup returned",
         define_info_command},
        {"params", "List every parameter as the module registers it", define_params_command},
    };
    return table;
}
