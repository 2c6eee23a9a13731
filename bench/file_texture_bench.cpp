// File textures: evaluations per second on one thread, through the node's
// outColor as a render worker reads it (UV from the shading point, colour
// converted from sRGB), and the bare pixel-buffer lookups underneath, per
// filter, over a fixed pseudo-random set of texture coordinates on a
// 512 x 512 RGBA image.

#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tovra_sdk/tovra_sdk.h>

#include "textures/file_texture.h"

namespace {

namespace sdk = ox::tovra_sdk;
using Vec2f = ox::math::VecT<2, float>;

// Side of the image in pixels. The PNG writer and the scaling of the lookup coordinates both use
// it, so the two stay in step.
constexpr int kSize = 512;

// Builds the 4096 coordinate pairs once, from a fixed seed, so that the filters and both kinds of
// benchmark read the same points in the same order.
const std::vector<Vec2f>& coords()
{
    static const std::vector<Vec2f> uv = [] {
        std::vector<Vec2f> v;
        ox::u32 x = 12345;
        auto next = [&] {
            x = x * 1664525u + 1013904223u;
            // The top 24 bits fit a float's significand exactly, so the result lies in [0, 1) and
            // never rounds up to 1.
            return static_cast<float>(x >> 8) * 0x1p-24f;
        };
        for (int i = 0; i < 4096; ++i) {
            // The first draw is stored before the second is made, because two next() calls in one
            // argument list could run in either order.
            const float a = next();
            v.push_back(Vec2f(a, next()));
        }
        return v;
    }();
    return uv;
}

// A 512 x 512 8-bit RGBA PNG (so the node converts sRGB to linear).
std::string imagePath()
{
    static const std::string path = [] {
        // The process id keeps benchmarks running at the same time from sharing a file.
        const std::string name = "tovra_file_texture_bench_" + std::to_string(::getpid()) + ".png";
        const std::filesystem::path p = std::filesystem::temp_directory_path() / name;
        std::vector<unsigned char> px(size_t(kSize) * kSize * 4);
        // The cast keeps bits 24 to 31 of the product: for i = 1 it is 0x9E3779B1, which gives
        // 0x9E, or 158.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
        std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(p.string());
        OIIO::ImageSpec spec(kSize, kSize, 4, OIIO::TypeDesc::UINT8);
        out->open(p.string(), spec);
        out->write_image(OIIO::TypeDesc::UINT8, px.data());
        out->close();
        // atexit takes a plain function pointer, so the lambda cannot capture the path and reads
        // this static instead. The string is constructed before the handler is registered, so it
        // still exists when the handler runs.
        static const std::string written = p.string();
        std::atexit([] { std::remove(written.c_str()); });
        return p.string();
    }();
    return path;
}

// An evaluation context with a single UV. The benchmark overwrites `uv` between evaluations
// instead of building a new context for each point.
class UvCtx : public sdk::EvalCtx {
public:
    const Vec2f* uvs() const override { return &uv; }
    ox::u64 numUVs() const override { return 1; }
    ox::u64 hash() const override { return 1; }
    Vec2f uv;
};

void nodeEval(benchmark::State& state, const char* interpolation)
{
    // Created on the first call and kept until the process ends, so the node definitions are
    // loaded once for all the filters.
    static sdk::Scene* scene = [] {
        auto* s = new sdk::Scene();
        s->loadDefs(ox::String());
        return s;
    }();
    sdk::Node node = scene->createNode("fileTexture", ox::String("benchTexture"));
    const std::filesystem::path p(imagePath());
    // The node takes the path in three parts: /tmp/a.png would become the directory /tmp, the stem
    // a and the extension .png.
    node.findInput(ox::String("dir")).set(p.parent_path().string().c_str());
    node.findInput(ox::String("file")).set(p.stem().string().c_str());
    node.findInput(ox::String("ext")).set(".png");
    node.findInput(ox::String("interpolation")).set(interpolation);
    sdk::Node consumer = scene->createNode("color", ox::String("benchConsumer"));
    consumer.findInput(ox::String("color")).connect(node.output(ox::String("outColor")));
    if (!node.nodePrep()) {
        state.SkipWithError("prep failed");
        return;
    }
    // Fetched once before the loop, so finding the output by name is not part of the measured
    // time.
    ox::nodes::IOutput* out = node.output(ox::String("outColor")).impl();
    const std::vector<Vec2f>& uv = coords();
    UvCtx ctx;
    for (auto _ : state) {
        double acc = 0;
        for (const Vec2f& c : uv) {
            ctx.uv = c;
            ox::math::RgbaT<double> colour;
            out->asRgba(&colour, &ctx);
            acc += colour.r;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uv.size()));
    // The scene outlives this call, so both nodes are removed to keep them from piling up over
    // repeated runs.
    scene->removeNode(consumer);
    scene->removeNode(node);
}

// The filter is a template argument, so its call target is known at compile time and no run-time
// function pointer is added to the measured loop.
template <ox::nodes::Texel (*Sample)(const ox::tovra::PixelBuffer&, float, float)>
void lookup(benchmark::State& state)
{
    ox::tovra::PixelBuffer* image = nullptr;
    if (!ox::tovra::loadTextureImage(ox::nodes::fileTextureCache(), image, nullptr, nullptr,
                                     ox::String(imagePath().c_str()), false)) {
        state.SkipWithError("load failed");
        return;
    }
    const std::vector<Vec2f>& uv = coords();
    for (auto _ : state) {
        float acc = 0;
        // The lookups take pixel coordinates, not UVs: 0.5 becomes 256, and the largest possible
        // value stays just below 512.
        for (const Vec2f& c : uv)
            acc += Sample(*image, c.x * kSize, c.y * kSize).r;
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uv.size()));
    // Gives back the image obtained from loadTextureImage once the loop has finished reading it.
    ox::tovra::PixelBuffer::release(image);
}

void BM_FileTextureEvalNearest(benchmark::State& s) { nodeEval(s, "none"); }
void BM_FileTextureEvalBilinear(benchmark::State& s) { nodeEval(s, "bilinear"); }
void BM_FileTextureEvalBicubic(benchmark::State& s) { nodeEval(s, "bicubic"); }
void BM_FileTextureLookupNearest(benchmark::State& s) { lookup<ox::nodes::sampleNearest>(s); }
void BM_FileTextureLookupBilinear(benchmark::State& s) { lookup<ox::nodes::sampleBilinear>(s); }
void BM_FileTextureLookupBicubic(benchmark::State& s) { lookup<ox::nodes::sampleBicubic>(s); }

BENCHMARK(BM_FileTextureEvalNearest);
BENCHMARK(BM_FileTextureEvalBilinear);
BENCHMARK(BM_FileTextureEvalBicubic);
BENCHMARK(BM_FileTextureLookupNearest);
BENCHMARK(BM_FileTextureLookupBilinear);
BENCHMARK(BM_FileTextureLookupBicubic);

} // namespace
