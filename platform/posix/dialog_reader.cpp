// Reader of dialog descriptions, the "DIALOG" resources of a module on Linux.
//
// A description is UTF-8 text, one statement per line; blank lines and lines starting with '#'
// are skipped. Numbers are decimal integers; text is in double quotes, where \" and \\ stand for
// a quote and a backslash. Positions and sizes are dialog units.
//
//   dialog ID WIDTH HEIGHT                      first statement, exactly once
//   style WORD...                               popup caption sysmenu modalframe center 3dlook
//   caption "TEXT"
//   font "NAME" POINTS
//   button ID X Y W H "TEXT" [default]          a push button; "default": Enter presses it
//   text ID X Y W H "TEXT"                      a static text (ID -1 for none)
//   picture ID X Y W H BITMAP                   a static picture of bitmap resource BITMAP
//
// Anything else, a missing or repeated `dialog`, a negative size, a text longer than the record
// holds or more than DIALOG_MAX_ITEMS items makes the description malformed.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/window.h"

namespace {

struct Cursor {
    const char* p;
    const char* end;  // end of the line

    void skip_blanks() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
    }
    bool at_end() {
        skip_blanks();
        return p == end;
    }
    bool word(std::string& out) {
        skip_blanks();
        out.clear();
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '"')
            out += *p++;
        return !out.empty();
    }
    bool integer(int32_t& out) {
        skip_blanks();
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) negative = (*p++ == '-');
        if (p == end || *p < '0' || *p > '9') return false;
        int64_t v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > 1000000000) return false;
        }
        if (p < end && *p != ' ' && *p != '\t' && *p != '\r') return false;
        out = static_cast<int32_t>(negative ? -v : v);
        return true;
    }
    // A quoted text into a buffer of `capacity` bytes (NUL included).
    bool quoted(char* out, size_t capacity) {
        skip_blanks();
        if (p == end || *p != '"') return false;
        ++p;
        size_t n = 0;
        while (p < end && *p != '"') {
            char c = *p++;
            if (c == '\\') {
                if (p == end || (*p != '"' && *p != '\\')) return false;
                c = *p++;
            }
            if (n + 1 >= capacity) return false;
            out[n++] = c;
        }
        if (p == end) return false;  // no closing quote
        ++p;
        out[n] = '\0';
        return true;
    }
};

bool read_box(Cursor& c, DialogItem& item) {
    return c.integer(item.id) && c.integer(item.x) && c.integer(item.y) && c.integer(item.width) &&
           c.integer(item.height) && item.width >= 0 && item.height >= 0 &&
           (item.id >= 0 || item.id == DIALOG_NO_ID);
}

bool read_style(Cursor& c, uint32_t& style) {
    static const struct {
        const char* name;
        uint32_t bit;
    } kStyles[] = {{"popup", DIALOG_STYLE_POPUP},     {"caption", DIALOG_STYLE_CAPTION},
                   {"sysmenu", DIALOG_STYLE_SYSMENU}, {"modalframe", DIALOG_STYLE_MODALFRAME},
                   {"center", DIALOG_STYLE_CENTER},   {"3dlook", DIALOG_STYLE_3DLOOK}};
    std::string w;
    while (!c.at_end()) {
        if (!c.word(w)) return false;
        bool known = false;
        for (const auto& s : kStyles) {
            if (w == s.name) {
                style |= s.bit;
                known = true;
            }
        }
        if (!known) return false;
    }
    return true;
}

// One statement; false when malformed.
bool read_statement(Cursor& c, DialogTemplate& d, bool& seen_dialog) {
    std::string keyword;
    if (!c.word(keyword)) return false;
    if (keyword == "dialog") {
        if (seen_dialog) return false;
        seen_dialog = true;
        return c.integer(d.id) && c.integer(d.width) && c.integer(d.height) && d.width >= 0 &&
               d.height >= 0 && c.at_end();
    }
    if (!seen_dialog) return false;
    if (keyword == "style") return read_style(c, d.style);
    if (keyword == "caption") return c.quoted(d.caption, sizeof d.caption) && c.at_end();
    if (keyword == "font")
        return c.quoted(d.font_name, sizeof d.font_name) && c.integer(d.font_size) &&
               d.font_size > 0 && c.at_end();
    if (keyword != "button" && keyword != "text" && keyword != "picture") return false;
    if (d.item_count >= DIALOG_MAX_ITEMS) return false;
    DialogItem& item = d.items[d.item_count];
    std::memset(&item, 0, sizeof item);
    if (!read_box(c, item)) return false;
    if (keyword == "picture") {
        item.kind = DIALOG_ITEM_PICTURE;
        if (!c.integer(item.bitmap_id) || !c.at_end()) return false;
    } else {
        item.kind = keyword == "button" ? DIALOG_ITEM_BUTTON : DIALOG_ITEM_TEXT;
        if (!c.quoted(item.text, sizeof item.text)) return false;
        std::string flag;
        if (item.kind == DIALOG_ITEM_BUTTON && c.word(flag)) {
            if (flag != "default") return false;
            item.flags |= DIALOG_ITEM_DEFAULT;
        }
        if (!c.at_end()) return false;
    }
    d.item_count += 1;
    return true;
}

int parse_text(const char* text, size_t size, DialogTemplate* dialog) {
    DialogTemplate d;
    std::memset(&d, 0, sizeof d);
    bool seen_dialog = false;
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!line_end) line_end = end;
        if (std::memchr(p, '\0', line_end - p)) return 0;
        Cursor c{p, line_end};
        c.skip_blanks();
        if (!c.at_end() && *c.p != '#' && !read_statement(c, d, seen_dialog)) return 0;
        p = line_end + (line_end < end ? 1 : 0);
    }
    if (!seen_dialog) return 0;
    *dialog = d;
    return 1;
}

}  // namespace

extern "C" {

int parse_dialog_template(const char* text, size_t size, DialogTemplate* dialog) {
    if (!text || !dialog) return 0;
    try {
        return parse_text(text, size, dialog);
    } catch (...) {  // no exception leaves the platform layer
        return 0;
    }
}

int load_dialog_template(ModuleHandle module, int32_t dialog_id, DialogTemplate* dialog) {
    const ResourceEntry* entry = find_resource(module, "DIALOG", dialog_id);
    if (!entry || !entry->data) return 0;
    return parse_dialog_template(reinterpret_cast<const char*>(entry->data), entry->size, dialog);
}

void map_dialog_units(const DialogTemplate* dialog, int32_t x, int32_t y, int32_t* pixel_x,
                      int32_t* pixel_y) {
    const double points = (dialog && dialog->font_size > 0) ? dialog->font_size : 8.0;
    // "MS Sans Serif" 8 point: 6 x 13 pixel base units; other sizes in proportion
    const double base_x = 6.0 * points / 8.0, base_y = 13.0 * points / 8.0;
    if (pixel_x) *pixel_x = static_cast<int32_t>(std::lround(x * base_x / 4.0));
    if (pixel_y) *pixel_y = static_cast<int32_t>(std::lround(y * base_y / 8.0));
}
}
