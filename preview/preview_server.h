// The preview's HTTP server, on 127.0.0.1 only. Routes:
//   GET  /                     the page (and /preview.js, /preview.css); /help/NAME the help pages
//   GET  /api/controls         every parameter as registered, with values and enabled flags
//   POST /api/set              a form of Label=value fields: all set, or 400 {"label", "error"}
//                              naming the refused one; answers the state (values, enabled)
//   POST /api/render           n=NUMBER&draft=0|1: the frame (PNG; X-Render-Ms, X-Downsample,
//                              X-Frame-Size headers), 409 when a newer request came meanwhile
//                              (before the render started, or while it ran: it is stopped)
//   POST /api/stop             n=NUMBER: a newer request without a render (the page is about
//                              to change values): the render in flight and every older
//                              request are dropped (409); answers {"newest": the newest noted}
//   GET  /api/panel.png        the "Information" panel after a draw event
//   POST /api/panel/hover      x=X&y=Y (panel pixels): the panel after the hover (PNG)
//   POST /api/panel/click      x=X&y=Y: {"panel": PNG as a data URL, "opened": [...],
//                              "help": "/help/...", "dialog": data URL or absent}
//   GET  /api/about.png        the About box
//   GET  /api/preset.json      the current values as a preset file (a download)
//   GET  /api/command          the equivalent `tessaline render` command line (text)
// Every request with a body is read with parse_form (preview/form_query.h); what cannot be read
// is answered 400 with the reason. No request is answered by a crash: handler faults become 500.
#pragma once

#include <memory>
#include <string>

#include "host/io/status.h"
#include "preview/preview_model.h"

namespace preview {

class PreviewServer {
  public:
    explicit PreviewServer(PreviewModel& model);
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // Binds 127.0.0.1:`port` (0: any free port); the port bound.
    host_io::Result<int> bind(int port);
    // Serves until stop() (from another thread or a signal's watcher).
    void run();
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The help page a target the module opened stands for ("/help/index.html" for the help file),
// or "" when it is no help file.
std::string help_page_for(const std::string& target);

// Base64 of `bytes` (the standard alphabet, padded).
std::string base64(const std::string& bytes);

}  // namespace preview
