/*
 * Translates HTTP requests on the loopback address into calls on one PreviewModel, and its results
 * into JSON, PNG or text answers. A request first passes the pre-routing check, then reaches its
 * route's handler; handlers that take a form parse it and check its numbers before they touch the
 * model. A helper that refuses a request has already written the answer, so its caller just
 * returns. The handlers hold a reference to the model, which must outlive the server. bind must
 * succeed before run, which blocks until stop is called from elsewhere.
 */
#include "preview/preview_server.h"

#include <httplib.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "preview/embedded_files.h"
#include "preview/form_query.h"

namespace preview {

namespace {

using Json = nlohmann::ordered_json;

// Bytes that are not valid UTF-8 are replaced instead of making the library throw, so odd text in
// a label or value cannot turn the whole answer into a 500. An indent of -1 keeps the JSON on one
// line.
std::string dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void send_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(dump(body), "application/json");
}

// The label is left out of the body when empty, so a client that finds one knows that a particular
// field was refused and not the request as a whole.
void send_error(httplib::Response& res, int status, const std::string& reason,
                const std::string& label = "") {
    Json body = {{"error", reason}};
    if (!label.empty()) body["label"] = label;
    send_json(res, status, body);
}

// Bad input is the caller's fault (400); every other kind of error counts as the server's (500).
void send_failure(httplib::Response& res, const host_io::Status& s) {
    send_error(res, s.kind == host_io::ErrorKind::bad_input ? 400 : 500, s.error);
}

// The same URL yields another picture once a value changes, so no cache may keep it.
void send_png(httplib::Response& res, const std::string& png) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(png, "image/png");
}

// "127.0.0.1", "localhost" or "[::1]", with or without ":PORT".
bool is_local_host(const std::string& host) {
    std::string name = host;
    // An IPv6 address has colons of its own, so it is cut after the bracket and not at the first
    // colon: "[::1]:8080" gives "[::1]", "localhost:8080" gives "localhost". Without a closing
    // bracket the name becomes empty and matches nothing, as does a missing Host header.
    if (!name.empty() && name[0] == '[') {
        const size_t close = name.find(']');
        name = close == std::string::npos ? "" : name.substr(0, close + 1);
    } else {
        const size_t colon = name.find(':');
        if (colon != std::string::npos) name = name.substr(0, colon);
    }
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// "http://" followed by a local host.
bool is_local_origin(const std::string& origin) {
    const std::string scheme = "http://";
    return origin.compare(0, scheme.size(), scheme) == 0 &&
           is_local_host(origin.substr(scheme.size()));
}

}  // namespace

std::string base64(const std::string& bytes) {
    static const char table[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t matter: a plain char of 0x80 or more may be negative, and its sign
        // bits would spill over the other bytes.
        const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        // v has 24 bits, so v >> 18 is at most 63 and needs no mask. "Man" is 0x4D616E, split into
        // 19, 22, 5, 46, which gives "TWFu".
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    // One byte left over: 8 bits fill two characters, the rest is padding, so "M" gives "TQ==".
    if (i + 1 == bytes.size()) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        // Two bytes left over: 16 bits fill three characters, so "Ma" gives "TWE=".
        const uint32_t v =
            (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

// The file name may stand anywhere in the target, so a folder before it does not matter. A target
// ending in "qmtessaline.chm::/a.html" becomes "/help/a.html" if that page is embedded; an unknown
// page or no page at all falls back to the index.
std::string help_page_for(const std::string& target) {
    const std::string file = "qmtessaline.chm";
    const size_t at = target.find(file);
    if (at == std::string::npos) return "";
    // "file.chm::/page.html" names a page of the help file.
    const std::string rest = target.substr(at + file.size());
    if (rest.rfind("::/", 0) == 0) {
        const std::string page = "/help/" + rest.substr(3);
        if (find_embedded_file(page)) return page;
    }
    return "/help/index.html";
}

struct PreviewServer::Impl {
    PreviewModel& model;
    httplib::Server server;
    explicit Impl(PreviewModel& m) : model(m) {}
};

PreviewServer::PreviewServer(PreviewModel& model) : impl_(std::make_unique<Impl>(model)) {
    httplib::Server& s = impl_->server;
    // The handlers run long after this constructor has returned. Capturing m by reference binds
    // them to the caller's model, while the local helpers form_of and panel_xy must be captured by
    // copy.
    PreviewModel& m = model;
    s.set_payload_max_length(kMaxFormBytes);
    // The library's default lets a second server share the port (SO_REUSEPORT), which would
    // split one page's requests between two processes; a port in use is refused instead.
    s.set_socket_options([](socket_t sock) {
        // SO_REUSEADDR still lets a restarted server take its port while old connections linger in
        // TIME_WAIT.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Only this machine's own pages may drive the server: a request must name the server by
    // its loopback address (a Host header of another name is a page of another site that got
    // its name resolved to 127.0.0.1), and a request a browser sends for another site's page
    // (its Origin) is refused too.
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Origin is checked only when present, since plain page loads and command-line clients
        // send none. Handled ends the request here, before any route is tried.
        if (!is_local_host(req.get_header_value("Host")) ||
            (req.has_header("Origin") && !is_local_origin(req.get_header_value("Origin")))) {
            send_error(res, 403, "only pages of this server on 127.0.0.1 may use it");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                               std::exception_ptr) { send_error(res, 500, "internal error"); });

    // Each handler reads its form first; a body that is no form is answered 400.
    auto form_of = [](const httplib::Request& req, httplib::Response& res,
                      std::vector<FormField>* form) {
        host_io::Result<std::vector<FormField>> parsed = parse_form(req.body);
        if (!parsed.ok()) {
            send_error(res, 400, parsed.error);
            return false;
        }
        *form = std::move(parsed.value);
        return true;
    };
    auto panel_xy = [](const std::vector<FormField>& form, httplib::Response& res, int32_t* x,
                       int32_t* y) {
        long long a = 0, b = 0;
        // The range makes the casts to int32_t below lossless. Negative values pass, so a point
        // may lie outside the panel.
        if (!form_whole_number(form, "x", -30000, 30000, &a) || !form_whole_number(form, "y", -30000, 30000, &b)) {
            send_error(res, 400, "x and y must be whole numbers of panel pixels");
            return false;
        }
        *x = static_cast<int32_t>(a);
        *y = static_cast<int32_t>(b);
        return true;
    };

    // The empty alternative matches "/" itself, and the path is looked up exactly as requested.
    // Help names cannot contain a slash, so they stay one level deep.
    s.Get(R"(/(|preview\.js|preview\.css|help/[A-Za-z0-9_.-]+))",
          [](const httplib::Request& req, httplib::Response& res) {
              const EmbeddedFile* f = find_embedded_file(req.path);
              if (!f) return send_error(res, 404, "no such page");
              res.set_content(reinterpret_cast<const char*>(f->data), f->size, f->content_type);
          });
    s.Get("/api/controls", [&m](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, m.controls());
    });
    s.Get("/api/state", [&m](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, m.state());
    });
    s.Post("/api/set", [&m, form_of](const httplib::Request& req, httplib::Response& res) {
        std::vector<FormField> form;
        if (!form_of(req, res, &form)) return;
        SetRefusal refusal;
        host_io::Status st = m.set_values(form, &refusal);
        if (!st.ok()) {
            // For a refused value the reason and label come from the refusal, not from the status
            // text, so the page can mark the field.
            if (st.kind == host_io::ErrorKind::bad_input)
                return send_error(res, 400, refusal.reason, refusal.label);
            return send_failure(res, st);
        }
        // The state is read back because the update-UI command may have changed enabled flags. It
        // is a second locked call, so a change by another request may already show in it.
        send_json(res, 200, m.state());
    });
    s.Post("/api/render", [&m, form_of](const httplib::Request& req, httplib::Response& res) {
        std::vector<FormField> form;
        if (!form_of(req, res, &form)) return;
        long long number = 0, draft = 0;
        // Up to 2^53 a double, the number type of the page's script, holds every whole number
        // exactly, so no two request numbers merge.
        if (!form_whole_number(form, "n", 0, (1LL << 53), &number))
            return send_error(res, 400, "n must be the request's number, 0 or more");
        // draft may be absent, which leaves 0 and means full resolution; a value that is present
        // but wrong is refused.
        if (form_value(form, "draft") && !form_whole_number(form, "draft", 0, 1, &draft))
            return send_error(res, 400, "draft must be 0 or 1");
        // Noted before render is called, because render waits for the model's lock. If render 7
        // holds it when 8 arrives, noting 8 first lets 7 stop midway; noting it later would make 8
        // wait for all of 7.
        m.gate().note(static_cast<uint64_t>(number));
        bool stale = false;
        host_io::Result<Frame> f = m.render(draft != 0, static_cast<uint64_t>(number), &stale);
        // Tested before the result: a dropped render has no frame to send, and it must be answered
        // 409, not as a failure.
        if (stale) return send_error(res, 409, "a newer render was asked for");
        if (!f.ok()) return send_failure(res, f);
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", f.value.render_ms);
        // The body is the bare PNG, so everything else about the frame travels in headers.
        // X-Request repeats the number so that an answer can be matched to its request.
        res.set_header("X-Render-Ms", ms);
        res.set_header("X-Downsample", std::to_string(f.value.downsample));
        res.set_header("X-Frame-Size",
                       std::to_string(f.value.width) + "x" + std::to_string(f.value.height));
        res.set_header("X-Request", std::to_string(number));
        send_png(res, f.value.png);
    });
    s.Post("/api/stop", [&m, form_of](const httplib::Request& req, httplib::Response& res) {
        std::vector<FormField> form;
        if (!form_of(req, res, &form)) return;
        long long number = 0;
        if (!form_whole_number(form, "n", 0, (1LL << 53), &number))
            return send_error(res, 400, "n must be the request's number, 0 or more");
        // Goes to the gate without a locked model call, so it need not wait for the very render it
        // is meant to stop.
        m.gate().note(static_cast<uint64_t>(number));
        // Read from the gate instead of echoing the number, since another request may have noted
        // its own in between.
        send_json(res, 200, Json{{"newest", m.gate().newest()}});
    });
    s.Get("/api/panel.png", [&m](const httplib::Request&, httplib::Response& res) {
        host_io::Result<std::string> png = m.panel_png();
        if (!png.ok()) return send_failure(res, png);
        send_png(res, png.value);
    });
    s.Post("/api/panel/hover",
           [&m, form_of, panel_xy](const httplib::Request& req, httplib::Response& res) {
               std::vector<FormField> form;
               int32_t x = 0, y = 0;
               // The order counts: the coordinates are read only from a form that parsed, and
               // whichever check fails has sent the 400.
               if (!form_of(req, res, &form) || !panel_xy(form, res, &x, &y)) return;
               host_io::Result<std::string> png = m.hover_png(x, y);
               if (!png.ok()) return send_failure(res, png);
               send_png(res, png.value);
           });
    s.Post("/api/panel/click",
           [&m, form_of, panel_xy](const httplib::Request& req, httplib::Response& res) {
               std::vector<FormField> form;
               int32_t x = 0, y = 0;
               if (!form_of(req, res, &form) || !panel_xy(form, res, &x, &y)) return;
               host_io::Result<PreviewModel::Click> c = m.click(x, y);
               if (!c.ok()) return send_failure(res, c);
               Json opened = Json::array();
               std::string help;
               for (const OpenedTarget& t : c.value.opened) {
                   opened.push_back({{"target", t.target}, {"taken", t.taken}});
                   // The first target that stands for a help page decides which page is shown;
                   // later ones are still listed in "opened".
                   if (help.empty()) help = help_page_for(t.target);
               }
               // One JSON answer may carry two pictures, panel and dialog, hence data URLs instead
               // of PNG bodies.
               Json body = {{"panel", "data:image/png;base64," + base64(c.value.panel_png)},
                            {"opened", opened}};
               if (!help.empty()) body["help"] = help;
               if (!c.value.dialog_png.empty()) {
                   body["dialog"] = "data:image/png;base64," + base64(c.value.dialog_png);
                   body["dialog_caption"] = c.value.dialog_caption;
               }
               send_json(res, 200, body);
           });
    s.Get("/api/about.png", [&m](const httplib::Request&, httplib::Response& res) {
        host_io::Result<std::string> png = m.about_png();
        if (!png.ok()) return send_failure(res, png);
        send_png(res, png.value);
    });
    s.Get("/api/preset.json", [&m](const httplib::Request&, httplib::Response& res) {
        // Makes a browser save the preset under this name instead of displaying it.
        res.set_header("Content-Disposition", "attachment; filename=\"preset.json\"");
        res.set_header("Cache-Control", "no-store");
        res.set_content(m.preset().dump(2, ' ', false, Json::error_handler_t::replace) + "\n",
                        "application/json");
    });
    s.Get("/api/command", [&m](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(m.command_line() + "\n", "text/plain; charset=utf-8");
    });
}

// Defined here because unique_ptr can delete Impl only where its type is complete.
PreviewServer::~PreviewServer() = default;

host_io::Result<int> PreviewServer::bind(int port) {
    httplib::Server& s = impl_->server;
    if (port == 0) {
        // The system picks the port, so the caller learns it only from the returned value.
        const int bound = s.bind_to_any_port("127.0.0.1");
        if (bound <= 0) return host_io::Result<int>::failure("no free port on 127.0.0.1");
        return host_io::Result<int>::success(bound);
    }
    if (port < 1 || port > 65535)
        return host_io::Result<int>::failure("--port: " + std::to_string(port) +
                                             " is not a port number 1 to 65535 (0: any free one)");
    // With the socket options set in the constructor, a port another server listens on fails here.
    if (!s.bind_to_port("127.0.0.1", port))
        return host_io::Result<int>::failure("--port: 127.0.0.1:" + std::to_string(port) +
                                             " cannot be bound (in use?)");
    return host_io::Result<int>::success(port);
}

void PreviewServer::run() {
    impl_->server.listen_after_bind();
}

void PreviewServer::stop() {
    impl_->server.stop();
}

}  // namespace preview
