/*
 * Holds the table of subcommands, each row joining a name and help text to the function that adds
 * its options and returns its action.
 */
#include "cli/subcommands.h"

const std::vector<Subcommand>& subcommands() {
    // Built on the first call and shared by later ones, so the returned reference stays valid. The
    // preview row exists only when TESSALINE_HAS_PREVIEW is defined, which shifts the rows after
    // it: find a row by name, not by position.
    static const std::vector<Subcommand> table = {
        {"info", "Show a module's PiPL properties and what global setup returned",
         define_info_command},
        {"params", "List every parameter as the module registers it", define_params_command},
        {"ui", "Run the update-UI command and show which parameters are enabled or greyed",
         define_ui_command},
        {"panel", "Draw the \"Information\" panel, optionally after a hover; say what a click opened",
         define_panel_command},
        {"about", "Show the About box as an image", define_about_command},
#ifdef TESSALINE_HAS_PREVIEW
        {"preview", "Tune the effect in a browser page on 127.0.0.1", define_preview_command},
#endif
        {"render", "Render one frame of an effect over an image or the built-in background",
         define_render_command},
        {"sequence", "Render frames with parameters keyed and interpolated between frames",
         define_sequence_command},
        {"demo", "Render the three plug-ins' defaults over the built-in background",
         define_demo_command},
    };
    return table;
}
