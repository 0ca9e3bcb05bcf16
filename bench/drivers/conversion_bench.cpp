// Pixel conversions at 1920 x 1080 against memcpy of the same bytes, at both depths. The
// destination exists already (as for the output world), so the loops are measured, not page
// allocation; the "alloc" variants include allocating and releasing a fresh frame as a render
// does. The closing table gives each conversion's speed as a fraction of memcpy's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/page_memory.h"
#include "engine/engine_api.h"
#include "drivers/layer_conversion.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStride = kWidth * 4;  // channels, unpadded: the same bytes as one memcpy

// At 8 bits a buffer holds 7680 * 1080 = 8,294,400 bytes, and deep doubles that. Resizing fills
// dst with zeros, so its pages are already touched when timing starts.
struct Buffers {
    std::vector<unsigned char> src, dst;
    explicit Buffers(bool deep) {
        const size_t bytes = size_t(kStride) * kHeight * (deep ? 2 : 1);
        src.resize(bytes);
        dst.resize(bytes);
        // The multiplication binds before the shift, and the cast keeps bits 7 to 14 of the
        // product. The pattern is the same on every run: i = 0 gives 0, i = 1 gives 243.
        for (size_t i = 0; i < bytes; ++i)
            src[i] = static_cast<unsigned char>(i * 2654435761u >> 7);
        // Odd offsets are the high bytes on a little-endian machine, so clearing their top bit
        // caps a channel at 0x7fff; 243 at offset 1 becomes 115.
        if (deep)  // keep 16-bit channels within 0..32768
            for (size_t i = 1; i < bytes; i += 2)
                src[i] &= 0x7f;
    }
    size_t bytes() const { return src.size(); }
};

// The values index kNames, so both lists must keep the same order. Finalize also relies on kMemcpy
// coming first and kToFrameAlloc last.
enum Kind { kMemcpy, kToFrame, kToLayer, kToTexture, kCopy, kToFrameAlloc };
const char* const kNames[] = {"memcpy",           "layer_to_frame",    "frame_to_layer",
                              "layer_to_texture", "copy_layer_pixels", "layer_to_frame+alloc"};

void BM_Convert(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const bool deep = state.range(1) != 0;
    // Apart from copy_layer_pixels, the conversions take no depth argument, so the depth is set
    // before the loop.
    __SetDeep(deep ? 1 : 0);
    Buffers b(deep);
    unsigned char* dst = b.dst.data();
    void* host = b.dst.data();
    // One failed call keeps this false through the remaining iterations, and it is tested only
    // after the timed loop.
    bool ok = true;
    for (auto _ : state) {
        switch (kind) {
            case kMemcpy:
                std::memcpy(b.dst.data(), b.src.data(), b.bytes());
                break;
            case kToFrame:
                ok &= layer_to_frame(&dst, b.src.data(), kWidth, kHeight, kStride);
                break;
            case kToLayer:
                ok &= frame_to_layer(&host, b.src.data(), kWidth, kHeight, kStride);
                break;
            case kToTexture:
                ok &= layer_to_texture(&dst, b.src.data(), kWidth, kHeight, kStride);
                break;
            case kCopy:
                ok &= copy_layer_pixels(b.dst.data(), b.src.data(), kWidth, kHeight, kStride,
                                        kStride, deep);
                break;
            case kToFrameAlloc: {
                // The null pointer asks for a new frame in each iteration, which page_free must
                // release before the next one.
                unsigned char* fresh = nullptr;
                ok &= layer_to_frame(&fresh, b.src.data(), kWidth, kHeight, kStride);
                page_free(fresh);
                break;
            }
        }
        // Nothing reads the output, so these two calls keep the compiler from dropping the writes.
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    if (!ok) state.SkipWithError("conversion failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.bytes()));
    // The label doubles as the key under which SummaryReporter stores the time, for example
    // "memcpy 8-bit"; Finalize rebuilds the same string, leading space included.
    state.SetLabel(std::string(kNames[kind]) + (deep ? " deep" : " 8-bit"));
}
BENCHMARK(BM_Convert)
    ->ArgsProduct({{kMemcpy, kToFrame, kToLayer, kToTexture, kCopy, kToFrameAlloc}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Collects each run's time and prints the conversions as fractions of memcpy's speed.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates and failed runs are left out. With repetitions, the last one overwrites
            // the earlier times.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_[run.report_label] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nspeed as a fraction of memcpy (1920x1080, same bytes; higher is faster)\n");
        for (const char* depth : {" 8-bit", " deep"}) {
            const auto base = times_.find(std::string("memcpy") + depth);
            // Without a memcpy time, as when a filter excludes it, this depth has no base and is
            // skipped.
            if (base == times_.end()) continue;
            for (int k = kToFrame; k <= kToFrameAlloc; ++k) {
                const auto it = times_.find(std::string(kNames[k]) + depth);
                if (it == times_.end()) continue;
                // Both times cover the same bytes, so memcpy at 500 and a conversion at 1000 print
                // 0.50.
                std::printf("  %-22s %-6s %.2f\n", kNames[k], depth + 1, base->second / it->second);
            }
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
