// Times libVitrelle against Mesa's llvmpipe (through OSMesa) on the same meshes at the same
// resolution and thread count: per-pixel Phong with two point lights and a depth test in both,
// one sample per pixel, no textures. Prints each engine's median time over the repetitions and
// their ratio (ours / llvmpipe), measured in one run.
//
//   vitrelle_vs_llvmpipe [--size WxH] [--meshes 10000,100000,1000000] [--threads 1,all]
//                        [--reps N] [--quality 0|1] [--capture DIR]...
//
// llvmpipe reads its thread count (LP_NUM_THREADS) once per process, so each thread count runs
// in a child process of its own. --capture DIR adds the mesh of a scene capture
// (points.bin, triangles.bin) to the list. Built without OSMesa, only our times are printed.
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
#include <vector>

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
    int width = 1920, height = 1080, reps = 5, quality = 0;
    std::vector<int> meshes{10000, 100000, 1000000};
    std::vector<int> threads;
    std::vector<std::string> captures;
};

struct NamedMesh {
    std::string name;
    synthetic::Mesh mesh;
};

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

bool read_capture(const std::string& dir, synthetic::Mesh& mesh) {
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
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ours: copy the background into dst (what a render does before the call), then draw.
double time_ours(const Options& o, const synthetic::Mesh& m, const std::vector<uint8_t>& bg,
                 synthetic::Records& r, size_t* covered) {
    std::vector<uint8_t> dst(bg.size());
    __SetDrawMode(6);
    __SetQuality(static_cast<unsigned char>(o.quality));
    __SetDeep(0);
    __SetUseMultyRefract(0);
    __SetDubleSide(0);
    std::vector<double> t;
    for (int rep = 0; rep <= o.reps; ++rep) {
        auto start = Clock::now();
        std::memcpy(dst.data(), bg.data(), bg.size());
        __RasterScene(dst.data(), const_cast<uint8_t*>(bg.data()), o.width, o.height, o.width * 4,
                      static_cast<int>(m.points.size()), m.triangle_count(),
                      const_cast<__Triangle3ds*>(m.triangles.data()),
                      const_cast<__Point3ds*>(m.points.data()), o.width >> 1, o.height >> 1, 1,
                      &r.material, r.textures, r.light_count, r.lights, &r.glass);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (rep > 0) t.push_back(ms);  // the first run warms caches and the thread pool
    }
    *covered = 0;
    for (size_t i = 0; i < dst.size(); i += 4)
        *covered += std::memcmp(&dst[i], &bg[i], 3) != 0;
    return median(t);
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

bool gl_open(const Options& o, const synthetic::Records& r, Gl& gl) {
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
    glUniform2f(loc("center"), static_cast<float>(o.width >> 1), static_cast<float>(o.height >> 1));
    float pos[6], rgb[6];
    for (int k = 0; k < 2; ++k) {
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

// One thread count, in its own process.
void run(const Options& o, int threads, const std::vector<NamedMesh>& meshes) {
    char count[16];
    std::snprintf(count, sizeof count, "%d", threads);
    setenv("LP_NUM_THREADS", count, 1);
    vitrelle_set_threads(threads);
    const std::vector<uint8_t> bg = synthetic::background(o.width, o.height);
    synthetic::Records r = synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
#if defined(VITRELLE_BENCH_OSMESA)
    Gl gl;
    const bool have_gl = gl_open(o, r, gl);
    if (!have_gl) std::printf("(llvmpipe through OSMesa could not start; ours only)\n");
#endif
    for (const NamedMesh& nm : meshes) {
        size_t ours_px = 0;
        const double ours = time_ours(o, nm.mesh, bg, r, &ours_px);
#if defined(VITRELLE_BENCH_OSMESA)
        if (have_gl) {
            size_t gl_px = 0;
            const double lp = time_llvmpipe(o, nm.mesh, gl, &gl_px);
            std::printf("%-22s %7d %10.2f %10.2f %7.3f %10zu %10zu\n", nm.name.c_str(), threads,
                        ours, lp, ours / lp, ours_px, gl_px);
            std::fflush(stdout);
            continue;
        }
#endif
        std::printf("%-22s %7d %10.2f %10s %7s %10zu %10s\n", nm.name.c_str(), threads, ours, "-",
                    "-", ours_px, "-");
        std::fflush(stdout);
    }
#if defined(VITRELLE_BENCH_OSMESA)
    if (gl.context != nullptr) OSMesaDestroyContext(gl.context);
#endif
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
            o.quality = std::atoi(v), ++i;
        } else if (a == "--capture") {
            o.captures.push_back(v), ++i;
        } else {
            std::fprintf(stderr,
                         "usage: vitrelle_vs_llvmpipe [--size WxH] [--meshes list] [--threads "
                         "list|all] [--reps N] [--quality 0|1] [--capture DIR]...\n");
            return 2;
        }
    }
    std::vector<NamedMesh> meshes;
    for (int n : o.meshes) {
        meshes.push_back(
            {std::to_string(n) + " slivers", synthetic::sliver_field(o.width, o.height, n, 12345)});
    }
    for (const std::string& dir : o.captures) {
        NamedMesh nm{"capture " + dir.substr(dir.find_last_of('/') + 1), {}};
        if (!read_capture(dir, nm.mesh)) {
            std::fprintf(stderr, "cannot read the capture in %s\n", dir.c_str());
            return 2;
        }
        meshes.push_back(std::move(nm));
    }
    std::printf("%dx%d, quality %d, median of %d runs; ratio = ours / llvmpipe\n", o.width,
                o.height, o.quality, o.reps);
    std::printf("%-22s %7s %10s %10s %7s %10s %10s\n", "mesh", "threads", "ours ms", "llvm ms",
                "ratio", "ours px", "llvm px");
    std::fflush(stdout);
    for (int threads : o.threads) {
        pid_t child = fork();
        if (child == 0) {
            run(o, threads, meshes);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the run with %d threads failed\n", threads);
            return 1;
        }
    }
    return 0;
}
