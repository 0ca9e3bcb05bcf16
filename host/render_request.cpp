/*
 * Turns command-line options into an open RenderSession. The options are checked first, then the
 * input PNG is read if one was given, the session is opened at that image's size, and the textual
 * assignments are applied to it through its setters. The first failure ends the sequence and is
 * returned in place of a session.
 */
#include "host/render_request.h"

#include "host/io/param_text.h"
#include "host/io/png_io.h"

namespace {

using host_io::Result;
using host_io::Status;
using Opened = Result<std::unique_ptr<RenderSession>>;

// Width and height are passed separately because an input image's size takes the place of the one
// in the options.
SessionOptions session_options(const RenderOptions& o, int32_t width, int32_t height) {
    SessionOptions s;
    s.width = width;
    s.height = height;
    s.deep = o.deep;
    s.quality_high = o.quality_high;
    s.downsample = o.downsample;
    s.threads = o.threads;
    s.capture_dir = o.capture_dir;
    return s;
}

// Each "Label=value" of `arguments` through `apply(label, value)`, `what` naming the option.
template <class Apply>
Status apply_assignments(const std::vector<std::string>& arguments, const std::string& what,
                         Apply apply) {
    // Stops at the first failure. A parse error gets the option's name in front here; an error
    // from apply is returned unchanged, so apply has to word it completely.
    for (const std::string& argument : arguments) {
        Result<host_io::Assignment> a = host_io::parse_assignment(argument);
        if (!a.ok()) return Status::failure(what + ": " + a.error);
        if (Status s = apply(a.value.label, a.value.value); !s.ok()) return s;
    }
    return Status::success();
}

}  // namespace

Status check_render_options(const RenderOptions& o) {
    SessionOptions checked = session_options(o, o.width, o.height);
    // The layer of -i has the image's size, checked when it is read.
    if (!o.input_path.empty()) checked.width = checked.height = 1;
    return check_session_options(checked);
}

Opened open_render(const LoadedModule& module, const RenderOptions& o) {
    // Checked before the PNG is read, so a bad factor or thread count is reported without decoding
    // an image. RenderSession::open checks again, then with the real layer size.
    if (Status checked = check_render_options(o); !checked.ok()) return Opened::failure(checked);

    host_io::Image input;
    int32_t width = o.width, height = o.height;
    if (!o.input_path.empty()) {
        host_io::PngReadOptions read;
        // The PNG is read at the session's depth because set_input refuses an image of the other
        // depth.
        read.depth = o.deep ? host_io::PngDepth::deep : host_io::PngDepth::eight;
        Result<host_io::Image> image = host_io::read_png(o.input_path, read);
        if (!image.ok()) return Opened::failure(image);
        input = std::move(image.value);
        width = input.width;
        height = input.height;
    }
    // A null input makes the session draw its built-in background. A given image is resampled into
    // the session's own copy during open, so the local one may go away afterwards.
    Opened opened = RenderSession::open(module, session_options(o, width, height),
                                        o.input_path.empty() ? nullptr : &input);
    if (!opened.ok()) return opened;
    RenderSession& s = *opened.value;
    Status applied = apply_assignments(o.sets, "--set", [&](const std::string& label,
                                                            const std::string& value) {
        return s.set(label, value);
    });
    // The later groups run only while no failure has occurred, so the message returned belongs to
    // the first bad argument.
    if (applied.ok()) {
        applied = apply_assignments(o.layers, "--layer",
                                    [&](const std::string& label, const std::string& path) {
                                        return s.set_layer(label, path);
                                    });
    }
    if (applied.ok()) {
        applied = apply_assignments(o.masks, "--mask",
                                    [&](const std::string& label, const std::string& path) {
                                        return s.set_mask(label, path);
                                    });
    }
    if (!applied.ok()) return Opened::failure(applied);
    return opened;
}
