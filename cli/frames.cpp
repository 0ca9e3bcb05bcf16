/*
 * Turns the text of the frame options into checked values, and those into paths, folders and
 * parameter values for one frame. The two parsers need only the text and return a filled value or
 * a message listing the accepted forms; frame_path joins a parsed pattern with a number, and
 * make_folder_of can then create that path's folder. FrameKeys works in two stages: read checks
 * the keys and stores them by parameter index, and apply evaluates them at one frame and writes
 * the results into the session. Until read has stored a key, apply changes nothing.
 */
#include "cli/frames.h"

#include <filesystem>
#include <regex>
#include <system_error>

#include "host/io/param_text.h"
#include "host/param_store.h"

using host_io::Result;
using host_io::Status;

Result<FrameRange> parse_frame_range(const std::string& text, const std::string& what) {
    // Six digits at most keep std::stoi well inside int32_t, and regex_match must consume the
    // whole text, so signs, spaces and trailing characters are refused.
    static const std::regex count_form("([0-9]{1,6})");
    static const std::regex range_form("([0-9]{1,6})-([0-9]{1,6})");
    const std::string allowed = "; write N for frames 0 to N-1 (N 1 to " +
                                std::to_string(kMostFrames) + ") or A-B for frames A to B";
    std::smatch m;
    FrameRange range;
    if (std::regex_match(text, m, count_form)) {
        const int32_t n = std::stoi(m[1].str());
        // The count becomes an inclusive range, so "24" gives 0 to 23; "0" would give a last frame
        // of -1 and is refused.
        if (n < 1 || n > kMostFrames)
            return Result<FrameRange>::failure(what + " " + text + ": out of range" + allowed);
        range.first = 0;
        range.last = n - 1;
        return Result<FrameRange>::success(range);
    }
    if (std::regex_match(text, m, range_form)) {
        range.first = std::stoi(m[1].str());
        range.last = std::stoi(m[2].str());
        // Equal ends are one frame, as in "7-7". Bounding the last frame also bounds the first,
        // which may not lie above it.
        if (range.first > range.last || range.last >= kMostFrames) {
            return Result<FrameRange>::failure(
                what + " " + text + ": " +
                (range.first > range.last ? "the first frame is after the last"
                                          : "frames are numbered 0 to " +
                                                std::to_string(kMostFrames - 1)) +
                allowed);
        }
        return Result<FrameRange>::success(range);
    }
    return Result<FrameRange>::failure(what + " \"" + text + "\" is not a frame range" + allowed);
}

Result<FramePattern> parse_frame_pattern(const std::string& text) {
    const std::string allowed =
        "; the name takes the frame number through one %d or %0Nd (N 1 to 9), e.g. "
        "'out/frame_%04d.png', and %% for a literal %";
    FramePattern pattern;
    // Literal text goes into the half that part points to: before until the conversion is met,
    // after from then on.
    std::string* part = &pattern.before;
    bool seen = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *part += text[i];
            continue;
        }
        // Tested ahead of the conversion, with both characters consumed, so "%%d" yields the
        // literal text "%d" and no frame number.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        // For "%04d" the width becomes 4 and j lands on the 'd'. "%4d" and "%012d" leave j on a
        // digit, which the next test refuses.
        if (j + 1 < text.size() && text[j] == '0' && text[j + 1] >= '1' && text[j + 1] <= '9') {
            width = text[j + 1] - '0';
            j += 2;
        }
        if (j >= text.size() || text[j] != 'd' || seen) {
            return Result<FramePattern>::failure(
                "-o \"" + text + "\": " +
                (seen ? "more than one frame number" : "'%' not followed by d or 0Nd") + allowed);
        }
        seen = true;
        pattern.width = width;
        part = &pattern.after;
        // Leaves i on the 'd', and the loop's own increment steps past it.
        i = j;
    }
    if (!seen)
        return Result<FramePattern>::failure("-o \"" + text + "\": no frame number" + allowed);
    return Result<FramePattern>::success(pattern);
}

std::string frame_path(const FramePattern& p, int32_t frame) {
    std::string number = std::to_string(frame);
    // Width is a minimum: with width 4, frame 7 gives "0007" and frame 12345 stays whole. Width 0
    // never pads.
    if (static_cast<int>(number.size()) < p.width)
        number.insert(0, static_cast<size_t>(p.width) - number.size(), '0');
    return p.before + number + p.after;
}

Status make_folder_of(const std::string& file, const std::string& what) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(file).parent_path();
    std::error_code ec;
    // A bare file name has an empty parent path, so there is nothing to create. The error_code
    // overloads report file system errors without throwing.
    if (folder.empty() || fs::is_directory(folder, ec)) return Status::success();
    // create_directories also returns false when it created nothing, for example because another
    // process made the folder in the meantime, so only a folder that is still absent counts as a
    // failure.
    if (!fs::create_directories(folder, ec) && !fs::is_directory(folder, ec)) {
        return Status::io_failure(what + " \"" + file + "\": cannot make folder \"" +
                                  folder.string() + "\": " + ec.message());
    }
    return Status::success();
}

Status FrameKeys::read(RenderSession& s, const std::vector<std::string>& arguments,
                       int32_t length) {
    for (const std::string& argument : arguments) {
        Result<host_io::KeyAssignment> a = host_io::parse_key_assignment(argument);
        if (!a.ok()) return Status::failure("--key: " + a.error);
        if (a.value.frame >= length) {
            return Status::failure("--key \"" + argument + "\": frame " +
                                   std::to_string(a.value.frame) +
                                   " is outside the sequence, frames 0 to " +
                                   std::to_string(length - 1) +
                                   "; give --length for a part of a longer sequence");
        }
        Result<PF_ParamIndex> index = s.find(a.value.label, "--key");
        if (!index.ok()) return index;
        std::vector<host_io::ParamKey>& list = keys_[index.value];
        for (const host_io::ParamKey& earlier : list) {
            if (earlier.frame == a.value.frame) {
                return Status::failure("--key \"" + argument + "\": \"" + a.value.label +
                                       "\" already has a key at frame " +
                                       std::to_string(a.value.frame));
            }
        }
        host_io::ParamKey key;
        key.frame = a.value.frame;
        // The key starts as a copy of the session's current value and the text is parsed into that
        // copy; the session's own value is not assigned until apply.
        key.def = s.value(index.value);
        Status set =
            host_io::set_param_from_text(key.def, a.value.value, s.layer_width(), s.layer_height());
        if (!set.ok()) return Status::failure("--key: " + set.error);
        // Keys stay in argument order; nothing here sorts them by frame.
        list.push_back(key);
    }
    return Status::success();
}

Status FrameKeys::apply(RenderSession& session, int32_t frame) const {
    for (const auto& [index, param_keys] : keys_) {
        PF_ParamDef value{};
        Status at = host_io::param_at_frame(param_keys, frame, value);
        if (!at.ok()) return Status::failure("--key: " + at.error);
        // Written only after the evaluation succeeded. If a later parameter fails, the ones before
        // it in the map keep their new values.
        session.value(index) = value;
    }
    return Status::success();
}
