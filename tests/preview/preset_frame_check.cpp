// preset_frame_check MODULE WxH PRESET.json FRAME.png: renders frame 0 of MODULE over the
// built-in background of WxH with the preset applied (host/preset.h, as `render --preset`
// reads it) and compares the decoded pixels with FRAME.png. Exit 0 when every pixel is equal,
// 1 when not, 2 on bad input.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/io/png_io.h"
#include "host/preset.h"
#include "host/render_session.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MODULE WxH PRESET.json FRAME.png\n", argv[0]);
        return 2;
    }
    SessionOptions o;
    if (std::sscanf(argv[2], "%dx%d", &o.width, &o.height) != 2) return 2;
    auto session = RenderSession::open(argv[1], o);
    if (!session.ok()) return std::fprintf(stderr, "%s\n", session.error.c_str()), 2;
    if (host_io::Status s = apply_preset_file(*session.value, argv[3]); !s.ok())
        return std::fprintf(stderr, "%s\n", s.error.c_str()), 2;
    host_io::Image rendered;
    if (host_io::Status s = session.value->render(0, rendered); !s.ok())
        return std::fprintf(stderr, "%s\n", s.error.c_str()), 2;
    auto page = host_io::read_png(argv[4]);
    if (!page.ok()) return std::fprintf(stderr, "%s\n", page.error.c_str()), 2;
    const host_io::Image& a = rendered;
    const host_io::Image& b = page.value;
    if (a.width != b.width || a.height != b.height || a.deep != b.deep) {
        std::fprintf(stderr, "sizes differ: rendered %dx%d, page %dx%d\n", a.width, a.height,
                     b.width, b.height);
        return 1;
    }
    long differing = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            differing += std::memcmp(&a.row8(y)[x], &b.row8(y)[x], sizeof(PF_Pixel)) != 0;
    std::printf("%dx%d, %ld pixels differ\n", a.width, a.height, differing);
    return differing == 0 ? 0 : 1;
}
