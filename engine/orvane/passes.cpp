/*
 * Accumulates the first hits of camera samples in per-pixel buffers and turns them into colours
 * afterwards. buildPasses replaces the contents of a PassSet and initialises each new pass. For
 * depth, prepareWorkers has to run before samples arrive, because samples from a worker without a
 * range slot leave the range untouched. resolvePass then folds the worker ranges together and
 * calls resolvePixel for every pixel. Buffer access goes through elementAt, so a pass left without
 * memory takes samples as no-ops.
 */
#include "engine/orvane/passes.h"

#include <algorithm>

#include "engine/runtime/thread_services.h"

namespace ox::tovra::orvane::cpu {

namespace Passes {

namespace {

// Clamp to [0, 1]; a NaN becomes 0.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Clamp to [-1, 1]; a NaN becomes -1.
inline float clampSigned(float v) { return v > -1.0f ? (v < 1.0f ? v : 1.0f) : -1.0f; }

const Rgbf kBlack(0.0f, 0.0f, 0.0f);
const Rgbf kWhite(1.0f, 1.0f, 1.0f);

template <class T>
bool resizeBuffer(ImageBuffer<T>& image, math::Vec2u resolution, math::Vec2u& size)
{
    // The size is cleared before the allocation, so a failed create leaves (0, 0) and not the size
    // of the previous buffer. resolvePass relies on this to detect a pass without a buffer.
    size = math::Vec2u(0, 0);
    if (!image.create(resolution.x, resolution.y))
        return false;
    // Samples are added to whatever the elements hold, so they must start at zero.
    image.zero();
    size = resolution;
    return true;
}

// The element of pixel (x, y); null outside the buffer.
template <class T>
T* elementAt(ImageBuffer<T>& image, u32 x, u32 y)
{
    // x needs its own test: with width 4, pixel (5, 0) would otherwise land on element 5, which is
    // pixel (1, 1).
    if (image.empty() || x >= image.width || y >= image.height)
        return nullptr;
    return &image.pixels[u64(y) * image.width + x];
}

// Element `pixel`; null outside the buffer.
template <class T>
const T* elementAt(const ImageBuffer<T>& image, u32 pixel)
{
    if (image.empty() || u64(pixel) >= image.pixelCount())
        return nullptr;
    return &image.pixels[pixel];
}

} // namespace

// ---- Pass -----------------------------------------------------------------------

Pass::~Pass() = default;

void Pass::prepareWorkers(u32) {}

void Pass::mergeWorkers() {}

bool Pass::init(tovra_sdk::Node passNode, const String& path, math::Vec2u resolution)
{
    node = passNode;
    outputPath = path;
    bool ok = rgb.create(resolution.x, resolution.y);
    if (ok)
        rgb.zero();
    // resize stands on the left of && so that it runs even when the RGB buffer failed; the pixel
    // buffer and `size` then still match this call and not an earlier one.
    ok = resize(resolution) && ok;
    if (!ok)
        logDevError("Orvane: could not allocate the pass buffers (%u x %u).", resolution.x, resolution.y);
    return ok;
}

bool PassSummatoryF1::resize(math::Vec2u resolution) { return resizeBuffer(image, resolution, size); }

bool PassSummatoryF2::resize(math::Vec2u resolution) { return resizeBuffer(image, resolution, size); }

bool PassSummatoryF3::resize(math::Vec2u resolution) { return resizeBuffer(image, resolution, size); }

Rgbf PassSummatoryF3::meanAt(u32 pixel, u32 sampleCount) const
{
    const Rgbf* p = elementAt(image, pixel);
    if (p == nullptr || sampleCount == 0)
        return kBlack;
    const float inv = 1.0f / float(sampleCount);
    return Rgbf(clamp01(p->r * inv), clamp01(p->g * inv), clamp01(p->b * inv));
}

// ---- Normal and Tangent ------------------------------------------------------------

bool Normal::resize(math::Vec2u resolution) { return resizeBuffer(image, resolution, size); }

// Stores a mean, not a sum, so resolvePixel has nothing to divide. With 3 earlier samples, a
// stored 0.5 and a new 0.9, the result is (3 * 0.5 + 0.9) / 4 = 0.6.
void Normal::addDirection(const FirstHitRecord& hit, const math::Vec3f& v)
{
    math::Vec3f* p = elementAt(image, hit.x, hit.y);
    if (p == nullptr)
        return;
    // The first sample overwrites the element, so a render whose sample counts restart at 0 drops
    // the old mean without clearing the buffer.
    if (hit.sampleCount == 0) {
        *p = v;
        return;
    }
    // Running mean over the pixel's samples so far.
    const float k = float(hit.sampleCount);
    const float k1 = k + 1.0f;
    p->x = (k * p->x + v.x) / k1;
    p->y = (k * p->y + v.y) / k1;
    p->z = (k * p->z + v.z) / k1;
}

void Normal::addSample(const FirstHitRecord& hit)
{
    if (hit.frame != nullptr)
        addDirection(hit, hit.frame->normal);
}

Rgbf Normal::resolvePixel(u32 pixel, u32 sampleCount) const
{
    const math::Vec3f* p = elementAt(image, pixel);
    if (p == nullptr || sampleCount == 0)
        return kBlack;
    // `sampleCount` only tells whether the pixel was sampled, since the element is already a mean.
    // A component of -1 gives 0, 0 gives 0.5 and 1 gives 1; a NaN ends up as 0.
    return Rgbf(clamp01((clampSigned(p->x) + 1.0f) * 0.5f), clamp01((clampSigned(p->y) + 1.0f) * 0.5f),
                clamp01((clampSigned(p->z) + 1.0f) * 0.5f));
}

// Shares the buffer type, running mean and colour mapping of Normal; just the vector taken from
// the frame differs.
void Tangent::addSample(const FirstHitRecord& hit)
{
    if (hit.frame != nullptr)
        addDirection(hit, hit.frame->tangent);
}

// ---- Alpha and UV -------------------------------------------------------------------

void Alpha::addSample(const FirstHitRecord& hit)
{
    if (float* p = elementAt(image, hit.x, hit.y))
        *p += 1.0f;
}

Rgbf Alpha::resolvePixel(u32 pixel, u32 sampleCount) const
{
    const float* p = elementAt(image, pixel);
    if (p == nullptr || sampleCount == 0)
        return kBlack;
    // Samples that hit nothing add nothing but still count in `sampleCount`: 3 hits in 4 samples
    // give 0.75.
    return Rgbf(clamp01((1.0f / float(sampleCount)) * *p));
}

void UV::addSample(const FirstHitRecord& hit)
{
    if (math::Vec2f* p = elementAt(image, hit.x, hit.y)) {
        p->x += hit.uv.x;
        p->y += hit.uv.y;
    }
}

Rgbf UV::resolvePixel(u32 pixel, u32 sampleCount) const
{
    const math::Vec2f* p = elementAt(image, pixel);
    if (p == nullptr || sampleCount == 0)
        return kBlack;
    const float c = float(sampleCount);
    return Rgbf(clamp01(p->x / c), clamp01(p->y / c), 0.0f);
}

// ---- Z ----------------------------------------------------------------------------

void Z::addSample(const FirstHitRecord& hit)
{
    math::Vec2f* p = elementAt(image, hit.x, hit.y);
    if (p == nullptr)
        return;
    // Hits are counted beside the depth sum because the pixel's sample count also includes misses,
    // which have no depth to average.
    p->x += hit.depth;
    p->y += 1.0f;
    // A worker the pass was not prepared for keeps no range.
    if (hit.workerIndex < ranges.size()) {
        DepthRange& r = ranges[hit.workerIndex];
        r.minimum = std::min(r.minimum, hit.depth);
        r.maximum = std::max(r.maximum, hit.depth);
    }
}

Rgbf Z::resolvePixel(u32 pixel, u32 sampleCount) const
{
    const math::Vec2f* p = elementAt(image, pixel);
    if (p == nullptr)
        return kBlack;
    const float s = p->x;
    const float n = p->y;
    // Written as a negation so that a NaN count also ends here. Past this test the division by n
    // is defined.
    if (!(n >= kMinNormal))
        return kWhite;
    // `minimum` and `maximum` are the merged values, so mergeWorkers must have run since the last
    // sample for the range to cover every depth.
    float t = (s / n - minimum) / (maximum - minimum);
    // A single depth in the image gives 0 / 0: NaN counts as the near end.
    t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    // The share of samples that hit; sums that outlived a reset of the sample
    // counts (more hits than samples, or no samples) count as full coverage.
    float k = sampleCount > 0 ? n / float(sampleCount) : 1.0f;
    k = k < 1.0f ? k : 1.0f;
    // Misses count as white, the far end. With depth sum 12, 3 hits, 4 samples and a range of 2 to
    // 6, the mean is 4, t is 0.5 and k is 0.75, giving 0.25 + 0.375 = 0.625.
    return Rgbf((1.0f - k) + k * t);
}

void Z::prepareWorkers(u32 workerCount)
{
    // Replaces every slot with an inverted range (huge minimum, zero maximum), which the first
    // depth narrows from both sides. The per-pixel sums are left alone; resize is what zeroes
    // them.
    ranges.assign(workerCount, DepthRange{});
    minimum = 3.4028235e38f;
    maximum = 0.0f;
}

void Z::mergeWorkers()
{
    // Starts again from the inverted range and leaves the worker slots as they are, so merging
    // repeatedly gives the same result and later samples can still widen the range.
    minimum = 3.4028235e38f;
    maximum = 0.0f;
    for (const DepthRange& r : ranges) {
        minimum = std::min(minimum, r.minimum);
        maximum = std::max(maximum, r.maximum);
    }
}

// ---- Material, Object, Albedo, Shadow ------------------------------------------------

namespace {

void addColour(ImageBuffer<Rgbf>& image, const FirstHitRecord& hit, const Rgbf& c)
{
    if (Rgbf* p = elementAt(image, hit.x, hit.y)) {
        p->r += c.r;
        p->g += c.g;
        p->b += c.b;
    }
}

} // namespace

void Material::addSample(const FirstHitRecord& hit) { addColour(image, hit, hit.materialColor); }

void Object::addSample(const FirstHitRecord& hit) { addColour(image, hit, hit.objectColor); }

void Albedo::addSample(const FirstHitRecord& hit) { addColour(image, hit, hit.albedo); }

void Shadow::addSample(const FirstHitRecord&) {}

void Shadow::add(u32 x, u32 y, float light, float visibleLight, bool addVisible)
{
    Rgbf* p = elementAt(image, x, y);
    if (p == nullptr)
        return;
    // The unshadowed light and the count grow even for a blocked sample; that is how a blocked
    // sample darkens the pixel.
    p->r += light;
    if (addVisible)
        p->g += visibleLight;
    p->b += 1.0f;
}

Rgbf Shadow::resolvePixel(u32 pixel, u32 sampleCount) const
{
    const Rgbf* p = elementAt(image, pixel);
    if (p == nullptr)
        return kBlack;
    const float c = float(sampleCount);
    if (c < 1.0f)
        return Rgbf(0.0f, 0.0f, 1.0f);
    const float light = p->r;
    const float visible = p->g;
    if (light >= kMinNormal) {
        // More light samples than camera samples would push the grey below 0.
        const float share = p->b / c;
        // The part of the camera samples without a light sample counts as unshadowed. With light
        // 8, visible 2, 3 light samples and 4 camera samples, the grey is 0.25 * 0.75 + 0.25 =
        // 0.4375.
        return Rgbf(clamp01((visible / light) * share + (1.0f - share)));
    }
    // The light sum is too small to divide by, or is NaN; a NaN differs from everything and so
    // gives red.
    return visible != light ? Rgbf(1.0f, 0.0f, 0.0f) : kWhite;
}

} // namespace Passes

// ---- PassSet ---------------------------------------------------------------------------

void PassSet::clearPasses()
{
    // Deletion goes through the two owning lists. `passes` holds the same pointers, so deleting
    // through it as well would free each pass twice.
    for (Passes::Pass* p : surfacePasses)
        delete p;
    for (Passes::Pass* p : shadowPasses)
        delete p;
    surfacePasses.clear();
    shadowPasses.clear();
    passes.clear();
}

Passes::Pass* PassSet::findPass(const String& name) const
{
    for (Passes::Pass* p : passes)
        if (p != nullptr && p->node.name() == name)
            return p;
    return nullptr;
}

namespace {

// The pass for the first type the node is of, in the fixed test order; null
// for any other node. `shadow` tells which list owns it.
Passes::Pass* makePass(const tovra_sdk::Node& node, bool& shadow)
{
    // Set on every call, so a caller's earlier value cannot send a surface pass to the shadow
    // list.
    shadow = false;
    if (node.isTypeOf(String("zPass")))
        return new Passes::Z;
    if (node.isTypeOf(String("normalPass")))
        return new Passes::Normal;
    if (node.isTypeOf(String("tangentPass")))
        return new Passes::Tangent;
    if (node.isTypeOf(String("materialPass")))
        return new Passes::Material;
    if (node.isTypeOf(String("objectPass")))
        return new Passes::Object;
    if (node.isTypeOf(String("albedoPass")))
        return new Passes::Albedo;
    if (node.isTypeOf(String("alphaPass")))
        return new Passes::Alpha;
    if (node.isTypeOf(String("uvPass")))
        return new Passes::UV;
    if (node.isTypeOf(String("shadowPass"))) {
        shadow = true;
        return new Passes::Shadow;
    }
    return nullptr;
}

} // namespace

bool buildPasses(PassSet& set, tovra_sdk::Scene scene, math::Vec2u resolution)
{
    // Runs before the scene test, so an empty scene handle also drops the old passes. Pass
    // pointers obtained from the set earlier dangle from here on.
    set.clearPasses();
    if (!scene)
        return true;
    // Stays true only while every init succeeds. The loop calls init before testing this flag, so
    // one failure does not stop later passes from being initialised.
    bool allocated = true;
    const tovra_sdk::NodeVector nodes = scene.allPasses();
    for (const tovra_sdk::Node& node : nodes) {
        if (!node)
            continue;
        bool shadow = false;
        Passes::Pass* pass = makePass(node, shadow);
        if (pass == nullptr)
            continue;
        (shadow ? set.shadowPasses : set.surfacePasses).push_back(pass);
        // Both lists receive the pass before init runs, so the set already owns it if the
        // allocation fails.
        set.passes.push_back(pass);
        // A pass whose buffers could not be allocated stays in the set, empty:
        // it ignores samples and resolves to black, and the caller hears of it.
        allocated = pass->init(node, scene.outputPath(node), resolution) && allocated;
    }
    return allocated;
}

bool resolvePass(Passes::Pass& pass, ThreadPool<ThreadRegion>& pool, ImageRgb& output, const ImageU32& sampleCounts)
{
    // Tested before anything is changed. A pass whose allocation failed has size (0, 0) and is
    // therefore refused for any output that has pixels.
    if (output.width != sampleCounts.width || output.height != sampleCounts.height ||
        pass.size.x != output.width || pass.size.y != output.height)
        return false;
    // Has to precede the parallel loop, whose workers read the merged depth range through
    // resolvePixel.
    pass.mergeWorkers();
    if (output.empty() || sampleCounts.empty())
        return true;
    if (pool.workerCount() == 0)
        pool.startOrRunHere(0, false);
    // Each index reads and writes its own element, so workers need no lock as long as their index
    // ranges do not overlap. One index serves all three buffers because their sizes were found
    // equal above.
    pool.runRegion(math::Vec2u(0, 0), math::Vec2u(output.width, output.height), false, [&](ThreadRegion& w) {
        for (u32 i = w.first; i < w.last; ++i)
            output.pixels[i] = pass.resolvePixel(i, sampleCounts.pixels[i]);
    });
    return true;
}

} // namespace ox::tovra::orvane::cpu
