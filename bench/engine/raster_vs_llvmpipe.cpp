// Times libVitrelle against Mesa's llvmpipe (through OSMesa) on the same meshes at the same
// resolution and thread count, and reports our peak resident memory. Synthetic slivers are
// drawn by both in per-pixel Phong with two point lights and no textures. A scene capture
// (--capture DIR: points.bin, triangles.bin, scene.json, as `tessaline render --capture`
// writes them) is drawn by us as the module drew it (its size, centre, draw mode, material,
// lights, glass; the ray bump texture and the built-in background where it had them) and by
// llvmpipe with the same Phong as for the slivers, without multisampling.
//
//   vitrelle_vs_llvmpipe [--size WxH] [--meshes 10000,100000,1000000] [--threads 1,2,all]
//                        [--reps N] [--quality 0,1] [--capture DIR]... [--ours-only]
//                        [--compare LIB]
//
// Every (mesh, threads) runs llvmpipe in a child process of its own (it reads LP_NUM_THREADS
// once per process), and every (mesh, threads, quality) runs ours in another, so that the
// peak resident memory (VmHWM) of a child is that case's alone: "peak MB" is the child's
// peak, mesh included; "engine MB" what the renders added to what the child held before
// them. The children of one mesh run one after the other, ours and llvmpipe's interleaved.
// Built without OSMesa, only our figures are printed.
//
// --compare LIB loads another build of the engine (a libVitrelle.so, e.g. of an older commit)
// in a link namespace of its own and draws every rep with both, alternating which goes first,
// in the same process: on a shared, noisy machine the two see the same load. It prints, in
// place of llvmpipe, the other build's time and ours over it (medians, then fastest runs). A
// case whose pictures differ between the two builds, in any rep, fails the run.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/synthetic/synthetic_scene.h"
#include "engine/engine_api.h"

#if defined(VITRELLE_BENCH_OSMESA)
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int width = 1920, height = 1080, reps = 5;
    std::vector<int> qualities{0};
    std::vector<int> meshes{10000, 100000, 1000000};
    std::vector<int> threads;
    std::vector<std::string> captures;
    bool ours_only = false;  // --ours-only: no llvmpipe runs
    std::string compare;     // --compare LIB: another engine build timed beside ours
};

// The engine calls the bench makes: ours (linked) or another build's (dlmopen'ed).
struct EngineCalls {
    void (*set_draw_mode)(unsigned char) = __SetDrawMode;
    void (*set_quality)(unsigned char) = __SetQuality;
    void (*set_deep)(unsigned char) = __SetDeep;
    void (*set_multi_refract)(unsigned char) = __SetUseMultyRefract;
    void (*set_double_side)(unsigned char) = __SetDubleSide;
    void (*set_threads)(int) = vitrelle_set_threads;
    decltype(&__RasterScene) raster_scene = __RasterScene;
    int (*last_status)() = vitrelle_last_status;  // null in builds older than the call
};

// Another build's calls, or false when it cannot be loaded.
bool load_engine(const std::string& path, EngineCalls& e) {
    void* h = dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    bool ok = true;
    auto get = [&](auto& fn, const char* name, bool needed) {
        void* sym = dlsym(h, name);
        if (sym == nullptr && needed) ok = false;
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
    get(e.set_draw_mode, "__SetDrawMode", true);
    get(e.set_quality, "__SetQuality", true);
    get(e.set_deep, "__SetDeep", true);
    get(e.set_multi_refract, "__SetUseMultyRefract", true);
    get(e.set_double_side, "__SetDubleSide", true);
    get(e.set_threads, "vitrelle_set_threads", true);
    get(e.raster_scene, "__RasterScene", true);
    get(e.last_status, "vitrelle_last_status", false);
    if (!ok) std::fprintf(stderr, "%s lacks the engine's calls\n", path.c_str());
    return ok;
}

// One case: a mesh, the frame it is drawn into and how we draw it.
struct NamedMesh {
    std::string name;
    std::string capture;  // the capture's folder; empty: `slivers` synthetic slivers
    int slivers = 0;
    synthetic::Mesh mesh;
    int width = 0, height = 0, center_x = 0, center_y = 0;
    unsigned char draw_mode = 6;
    bool double_side = false, multi_refract = false;
    bool has_scene = false;
    nlohmann::json scene;  // scene.json of a capture
};

// The records of a case: the slivers' Phong, or the capture's own fields.
struct CaseRecords {
    synthetic::Records r;
    std::vector<uint8_t> bump, reflect;
};

void fill_records(const NamedMesh& m, const std::vector<uint8_t>& bg, CaseRecords& out) {
    out.r = synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
    if (!m.has_scene) return;
    const nlohmann::json& s = m.scene;
    synthetic::Records& r = out.r;
    const nlohmann::json& mat = s["material"];
    for (int c = 0; c < 3; ++c) {
        r.material.ambient[c] = mat["ambient"][c].get<float>();
        r.material.diffuse[c] = mat["diffuse"][c].get<float>();
        r.material.specular[c] = mat["specular"][c].get<float>();
    }
    r.material.shininess = mat["shininess"].get<float>();
    r.material.shin_strength = mat["shin_strength"].get<float>();
    r.material.transparency = mat["transparency"].get<float>();
    r.material.self_illum = mat["self_illum"].get<float>();
    for (const nlohmann::json& slot : mat["maps"]) {
        MapSlot3ds& d = r.material.maps[slot["slot"].get<int>()];
        std::memset(&d, 0, sizeof d);
        const std::string name = slot["name"].get<std::string>();
        std::strncpy(d.name, name.c_str(), sizeof d.name - 1);
        d.percent = slot["percent"].get<float>();
        d.scale_u = slot["scale_u"].get<float>();
        d.scale_v = slot["scale_v"].get<float>();
        d.offset_u = slot["offset_u"].get<float>();
        d.offset_v = slot["offset_v"].get<float>();
    }
    for (int t = 0; t < kTextureCount; ++t)
        r.textures[t] = __Texture{};
    const nlohmann::json& tex = s["textures"];
    if (tex[kBumpTexture]["present"].get<int>() != 0) {
        out.bump = synthetic::ray_texture();
        r.textures[kBumpTexture].present = 1;
        r.textures[kBumpTexture].width = 40;
        r.textures[kBumpTexture].height = 40;
        r.textures[kBumpTexture].pixels = out.bump.data();
    }
    if (tex[kReflectTexture]["present"].get<int>() != 0) {
        out.reflect = bg;  // the frame itself, as a layer the size of the frame would be
        r.textures[kReflectTexture].present = 1;
        r.textures[kReflectTexture].width = m.width;
        r.textures[kReflectTexture].height = m.height;
        r.textures[kReflectTexture].pixels = out.reflect.data();
    }
    r.light_count = std::min(2, s["light_count"].get<int>());
    for (int l = 0; l < r.light_count; ++l) {
        const nlohmann::json& j = s["lights"][l];
        for (int c = 0; c < 3; ++c) {
            r.lights[l].position[c] = j["position"][c].get<float>();
            r.lights[l].color[c] = j["color"][c].get<float>();
        }
        r.lights[l].multiplier = j["multiplier"].get<float>();
    }
    const nlohmann::json& g = s["glass"];
    r.glass.glass_on = static_cast<unsigned char>(g["glass_on"].get<int>());
    r.glass.optical_coefficient = g["optical_coefficient"].get<float>();
    r.glass.refraction = g["refraction"].get<float>();
    r.glass.aberration = g["aberration"].get<float>();
}

// Peak and current resident memory of this process, in MB (VmHWM, VmRSS).
void resident_mb(double& peak, double& now) {
    peak = now = 0;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmRSS:", 0) == 0) now = std::atof(line.c_str() + 6) / 1024.0;
    }
}

std::vector<int> parse_list(const std::string& s, int all) {
    std::vector<int> out;
    for (size_t p = 0; p < s.size();) {
        size_t c = s.find(',', p);
        std::string item = s.substr(p, c == std::string::npos ? std::string::npos : c - p);
        out.push_back(item == "all" ? all : std::atoi(item.c_str()));
        p = c == std::string::npos ? s.size() : c + 1;
    }
    return out;
}

bool read_capture(const std::string& dir, NamedMesh& nm) {
    synthetic::Mesh& mesh = nm.mesh;
    auto read = [](const std::string& path, std::string& out) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    };
    std::string points, triangles;
    if (!read(dir + "/points.bin", points) || !read(dir + "/triangles.bin", triangles))
        return false;
    mesh.points.resize(points.size() / sizeof(__Point3ds));
    mesh.triangles.resize(triangles.size() / sizeof(__Triangle3ds));
    std::memcpy(mesh.points.data(), points.data(), mesh.points.size() * sizeof(__Point3ds));
    std::memcpy(mesh.triangles.data(), triangles.data(),
                mesh.triangles.size() * sizeof(__Triangle3ds));
    for (const __Triangle3ds& t : mesh.triangles) {
        for (int i : {t.index0, t.index1, t.index2}) {
            if (i < 0 || i >= static_cast<int>(mesh.points.size())) return false;
        }
    }
    std::string scene;
    if (read(dir + "/scene.json", scene)) {
        try {
            nm.scene = nlohmann::json::parse(scene);
            nm.width = nm.scene["width"].get<int>();
            nm.height = nm.scene["height"].get<int>();
            nm.center_x = nm.scene["center_x"].get<int>();
            nm.center_y = nm.scene["center_y"].get<int>();
            nm.draw_mode = static_cast<unsigned char>(nm.scene["draw_mode"].get<int>());
            nm.double_side = nm.scene["double_side"].get<int>() != 0;
            nm.multi_refract = nm.scene["multi_refract"].get<int>() != 0;
            nm.has_scene = true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ours: copy the background into dst (what a render does before the call), then draw. With a
// second engine, every rep draws with both (the first of the two alternating) and `other_ms`
// gets the other's times; the first rep of each warms caches and is not counted.
std::vector<double> time_ours(const Options& o, int quality, const NamedMesh& m,
                              const std::vector<uint8_t>& bg, synthetic::Records& r,
                              size_t* covered, const EngineCalls* other,
                              std::vector<double>* other_ms) {
    std::vector<uint8_t> dst(bg.size());
    const EngineCalls ours;
    for (const EngineCalls* e : {&ours, other}) {
        if (e == nullptr) continue;
        e->set_draw_mode(m.draw_mode);
        e->set_quality(static_cast<unsigned char>(quality));
        e->set_deep(0);
        e->set_multi_refract(m.multi_refract ? 1 : 0);
        e->set_double_side(m.double_side ? 1 : 0);
    }
    auto draw = [&](const EngineCalls& e) {
        auto start = Clock::now();
        std::memcpy(dst.data(), bg.data(), bg.size());
        e.raster_scene(dst.data(), const_cast<uint8_t*>(bg.data()), m.width, m.height,
                       m.width * 4, static_cast<int>(m.mesh.points.size()),
                       m.mesh.triangle_count(), const_cast<__Triangle3ds*>(m.mesh.triangles.data()),
                       const_cast<__Point3ds*>(m.mesh.points.data()), m.center_x, m.center_y, 1,
                       &r.material, r.textures, r.light_count, r.lights, &r.glass);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (e.last_status != nullptr && e.last_status() != VITRELLE_DRAWN) {
            std::fprintf(stderr, "%s: the engine could not draw\n", m.name.c_str());
            return -1.0;
        }
        return ms;
    };
    std::vector<double> t;
    // Every rep's two pictures are compared: a difference that comes and goes (a race between
    // workers, say) shows in some rep.
    std::vector<uint8_t> ours_dst, other_dst;
    for (int rep = 0; rep <= o.reps; ++rep) {
        const bool other_first = other != nullptr && rep % 2 == 1;
        if (other_first) {
            const double ms = draw(*other);
            if (ms < 0) return {};
            if (rep > 0) other_ms->push_back(ms);
            other_dst = dst;
        }
        const double ms = draw(ours);
        if (ms < 0) return {};
        if (rep > 0) t.push_back(ms);
        if (other == nullptr) continue;
        ours_dst = dst;
        if (!other_first) {
            const double oms = draw(*other);
            if (oms < 0) return {};
            if (rep > 0) other_ms->push_back(oms);
            other_dst = dst;
        }
        if (ours_dst != other_dst) {
            size_t differ = 0;
            for (size_t i = 0; i < dst.size(); i += 4)
                differ += std::memcmp(&ours_dst[i], &other_dst[i], 4) != 0;
            std::fprintf(stderr, "%s: %zu pixels differ from the other build's (rep %d)\n",
                         m.name.c_str(), differ, rep);
            return {};
        }
    }
    if (other != nullptr) dst = ours_dst;
    *covered = 0;
    for (size_t i = 0; i < dst.size(); i += 4)
        *covered += std::memcmp(&dst[i], &bg[i], 3) != 0;
    return t;
}

#if defined(VITRELLE_BENCH_OSMESA)

const char* kVertexShader = R"(#version 120
attribute vec3 position;
attribute vec3 normal;
uniform vec2 size;
uniform vec2 center;
varying vec3 v_normal;
varying vec3 v_position;
void main() {
    v_normal = normal;
    v_position = position;
    vec2 screen = center + position.xy;
    gl_Position = vec4(screen.x / size.x * 2.0 - 1.0, 1.0 - screen.y / size.y * 2.0,
                       -position.z / 8192.0, 1.0);
}
)";

// The same Phong as the engine's glass-off material: ambient, diffuse lifted by self
// illumination, Blinn highlights from two point lights.
const char* kFragmentShader = R"(#version 120
uniform vec3 light_pos[2];
uniform vec3 light_rgb[2];
uniform vec3 ambient;
uniform vec3 diffuse;
uniform vec3 specular;
uniform float exponent;
uniform float strength;
uniform float self_illum;
varying vec3 v_normal;
varying vec3 v_position;
void main() {
    vec3 n = normalize(v_normal);
    if (n.z < 0.0) n = -n;
    vec3 d = vec3(0.0), s = vec3(0.0);
    for (int i = 0; i < 2; ++i) {
        vec3 l = normalize(light_pos[i] - v_position);
        float ndl = dot(n, l);
        if (ndl > 0.0) {
            d += light_rgb[i] * ndl;
            vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
            s += light_rgb[i] * pow(max(dot(n, h), 0.0), exponent);
        }
    }
    vec3 c = ambient * 0.08 + diffuse * (self_illum + (1.0 - self_illum) * d) + specular * s * strength;
    gl_FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

struct Gl {
    OSMesaContext context = nullptr;
    std::vector<uint8_t> buffer;
    GLuint program = 0;
    bool ok = false;
};

GLuint compile(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
    }
    return s;
}

bool gl_open(const NamedMesh& o, const synthetic::Records& r, Gl& gl) {
    const int attributes[] = {OSMESA_FORMAT,
                              OSMESA_RGBA,
                              OSMESA_DEPTH_BITS,
                              24,
                              OSMESA_PROFILE,
                              OSMESA_COMPAT_PROFILE,
                              0};
    gl.context = OSMesaCreateContextAttribs(attributes, nullptr);
    if (gl.context == nullptr) return false;
    gl.buffer.assign(static_cast<size_t>(o.width) * o.height * 4, 0);
    if (!OSMesaMakeCurrent(gl.context, gl.buffer.data(), GL_UNSIGNED_BYTE, o.width, o.height)) {
        return false;
    }
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    gl.program = glCreateProgram();
    glAttachShader(gl.program, vs);
    glAttachShader(gl.program, fs);
    glBindAttribLocation(gl.program, 0, "position");
    glBindAttribLocation(gl.program, 1, "normal");
    glLinkProgram(gl.program);
    GLint linked = 0;
    glGetProgramiv(gl.program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    glUseProgram(gl.program);
    auto loc = [&](const char* name) { return glGetUniformLocation(gl.program, name); };
    glUniform2f(loc("size"), static_cast<float>(o.width), static_cast<float>(o.height));
    glUniform2f(loc("center"), static_cast<float>(o.center_x), static_cast<float>(o.center_y));
    float pos[6] = {}, rgb[6] = {};
    for (int k = 0; k < r.light_count && k < 2; ++k) {
        for (int c = 0; c < 3; ++c) {
            pos[k * 3 + c] = r.lights[k].position[c];
            rgb[k * 3 + c] = r.lights[k].color[c] * r.lights[k].multiplier;
        }
    }
    glUniform3fv(loc("light_pos"), 2, pos);
    glUniform3fv(loc("light_rgb"), 2, rgb);
    glUniform3fv(loc("ambient"), 1, r.material.ambient);
    glUniform3fv(loc("diffuse"), 1, r.material.diffuse);
    glUniform3fv(loc("specular"), 1, r.material.specular);
    glUniform1f(loc("exponent"), 1.0f + 16.0f * r.material.shininess);
    glUniform1f(loc("strength"), r.material.shin_strength / 10.0f);
    glUniform1f(loc("self_illum"), r.material.self_illum);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, o.width, o.height);
    gl.ok = glGetError() == GL_NO_ERROR;
    return gl.ok;
}

double time_llvmpipe(const Options& o, const synthetic::Mesh& m, Gl& gl, size_t* covered) {
    // (o gives the repetitions; the frame is the context's)
    // Non-indexed vertices, as the engine's meshes are; uploaded once, outside the timing.
    std::vector<float> data;
    data.reserve(m.triangles.size() * 18);
    for (const __Triangle3ds& t : m.triangles) {
        for (int i : {t.index0, t.index1, t.index2}) {
            const __Point3ds& p = m.points[i];
            data.insert(data.end(), {p.x, p.y, p.z, p.nx, p.ny, p.nz});
        }
    }
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
    std::vector<double> t;
    for (int rep = 0; rep <= o.reps; ++rep) {
        auto start = Clock::now();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m.triangles.size() * 3));
        glFinish();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (rep > 0) t.push_back(ms);
    }
    *covered = 0;
    for (size_t i = 3; i < gl.buffer.size(); i += 4)
        *covered += gl.buffer[i] != 0;
    glDeleteBuffers(1, &vbo);
    return median(t);
}

#endif

// The time of one case, in a child process of its own, reported through a pipe.
struct Figures {
    double ms = -1, peak_mb = 0, engine_mb = 0;
    double fastest = -1, other_ms = -1, other_fastest = -1;  // with --compare
    size_t covered = 0;
    int triangles = 0, width = 0, height = 0;
};

// The case's mesh and frame, made in the child that uses them (so that its peak memory holds
// this mesh alone).
bool load_case(const Options& o, NamedMesh& nm) {
    nm.width = o.width;
    nm.height = o.height;
    nm.center_x = o.width >> 1;
    nm.center_y = o.height >> 1;
    if (nm.capture.empty()) {
        nm.mesh = synthetic::sliver_field(o.width, o.height, nm.slivers, 12345);
        return true;
    }
    return read_capture(nm.capture, nm);
}

template <typename F>
bool in_child(F&& body, Figures& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Figures f = body();
        ssize_t n = write(fds[1], &f, sizeof f);
        (void)n;
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    const ssize_t n = child > 0 ? read(fds[0], &f, sizeof f) : -1;
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || n != static_cast<ssize_t>(sizeof f)) {
        return false;
    }
    out = f;
    return true;
}

Figures run_ours(const Options& o, NamedMesh m, int threads, int quality) {
    Figures f;
    if (!load_case(o, m)) return f;
    f.triangles = m.mesh.triangle_count();
    f.width = m.width;
    f.height = m.height;
    vitrelle_set_threads(threads);
    EngineCalls other;
    if (!o.compare.empty()) {
        if (!load_engine(o.compare, other)) return f;
        other.set_threads(threads);
    }
    const std::vector<uint8_t> bg = synthetic::background(m.width, m.height);
    CaseRecords cr;
    fill_records(m, bg, cr);
    double peak0, now0;
    resident_mb(peak0, now0);
    std::vector<double> other_ms;
    const std::vector<double> t = time_ours(o, quality, m, bg, cr.r, &f.covered,
                                            o.compare.empty() ? nullptr : &other, &other_ms);
    if (t.empty()) return f;
    f.ms = median(t);
    f.fastest = *std::min_element(t.begin(), t.end());
    if (!other_ms.empty()) {
        f.other_ms = median(other_ms);
        f.other_fastest = *std::min_element(other_ms.begin(), other_ms.end());
    }
    double now;
    resident_mb(f.peak_mb, now);
    f.engine_mb = f.peak_mb - now0;
    return f;
}

Figures run_llvmpipe(const Options& o, NamedMesh m, int threads) {
    Figures f;
    if (!load_case(o, m)) return f;
#if defined(VITRELLE_BENCH_OSMESA)
    char count[16];
    std::snprintf(count, sizeof count, "%d", threads);
    setenv("LP_NUM_THREADS", count, 1);
    const std::vector<uint8_t> bg = synthetic::background(m.width, m.height);
    CaseRecords cr;
    fill_records(m, bg, cr);
    Gl gl;
    if (gl_open(m, cr.r, gl)) f.ms = time_llvmpipe(o, m.mesh, gl, &f.covered);
    if (gl.context != nullptr) OSMesaDestroyContext(gl.context);
#else
    (void)o, (void)m, (void)threads;
#endif
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    o.threads = {1, cores};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--size" && std::sscanf(v, "%dx%d", &o.width, &o.height) == 2) {
            ++i;
        } else if (a == "--meshes") {
            o.meshes = parse_list(v, 0), ++i;
        } else if (a == "--threads") {
            o.threads = parse_list(v, cores), ++i;
        } else if (a == "--reps") {
            o.reps = std::max(1, std::atoi(v)), ++i;
        } else if (a == "--quality") {
            o.qualities = parse_list(v, 0), ++i;
        } else if (a == "--ours-only") {
            o.ours_only = true;
        } else if (a == "--capture") {
            o.captures.push_back(v), ++i;
        } else if (a == "--compare") {
            o.compare = v, o.ours_only = true, ++i;
        } else {
            std::fprintf(stderr,
                         "usage: vitrelle_vs_llvmpipe [--size WxH] [--meshes list] [--threads "
                         "list|all] [--reps N] [--quality 0,1] [--capture DIR]... [--ours-only] "
                         "[--compare LIB]\n");
            return 2;
        }
    }
    std::vector<NamedMesh> meshes;
    for (int n : o.meshes) {
        NamedMesh nm;
        nm.name = std::to_string(n) + " slivers";
        nm.slivers = n;
        meshes.push_back(std::move(nm));
    }
    for (const std::string& dir : o.captures) {
        NamedMesh nm;
        nm.name = dir.substr(dir.find_last_of('/') + 1);
        nm.capture = dir;
        if (!load_case(o, nm)) {
            std::fprintf(stderr, "cannot read the capture in %s\n", dir.c_str());
            return 2;
        }
        nm.mesh = synthetic::Mesh{};  // each child reads it again
        meshes.push_back(std::move(nm));
    }
    if (!o.compare.empty()) {
        std::printf("%d runs each, interleaved with %s; ratio = ours / that build's\n",
                    o.reps, o.compare.c_str());
        std::printf("%-20s %9s %9s %7s %2s %9s %9s %7s %9s %9s %7s\n", "mesh", "triangles",
                    "size", "threads", "q", "ours med", "other med", "ratio", "ours min",
                    "other min", "ratio");
    } else {
    std::printf("median of %d runs; ratio = ours / llvmpipe (no multisampling, same mesh, size and "
                "threads)\n",
                o.reps);
    std::printf("%-20s %9s %9s %7s %2s %9s %9s %7s %8s %9s %10s\n", "mesh", "triangles", "size",
                "threads", "q", "ours ms", "llvm ms", "ratio", "peak MB", "engine MB", "ours px");
    }
    for (const NamedMesh& m : meshes) {
        for (int threads : o.threads) {
            Figures lp;
            const bool have_lp = !o.ours_only &&
                                 in_child([&] { return run_llvmpipe(o, m, threads); }, lp) &&
                                 lp.ms > 0;
            for (int quality : o.qualities) {
                Figures ours;
                if (!in_child([&] { return run_ours(o, m, threads, quality); }, ours) ||
                    ours.ms < 0) {
                    std::fprintf(stderr, "%s: our run with %d threads failed\n", m.name.c_str(),
                                 threads);
                    return 1;
                }
                char size[24], lms[16] = "-", ratio[16] = "-";
                std::snprintf(size, sizeof size, "%dx%d", ours.width, ours.height);
                if (!o.compare.empty()) {
                    std::printf("%-20s %9d %9s %7d %2d %9.2f %9.2f %7.3f %9.2f %9.2f %7.3f\n",
                                m.name.c_str(), ours.triangles, size, threads, quality, ours.ms,
                                ours.other_ms, ours.ms / ours.other_ms, ours.fastest,
                                ours.other_fastest, ours.fastest / ours.other_fastest);
                    std::fflush(stdout);
                    continue;
                }
                if (have_lp) {
                    std::snprintf(lms, sizeof lms, "%.1f", lp.ms);
                    std::snprintf(ratio, sizeof ratio, "%.3f", ours.ms / lp.ms);
                }
                std::printf("%-20s %9d %9s %7d %2d %9.1f %9s %7s %8.0f %9.0f %10zu\n",
                            m.name.c_str(), ours.triangles, size, threads, quality,
                            ours.ms, lms, ratio, ours.peak_mb, ours.engine_mb, ours.covered);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
