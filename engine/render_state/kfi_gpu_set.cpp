/*
 * Tonemaps a caller's xyz and merged buffers into RGB floats with Vulkan compute programs. A
 * successful setup must come first; it builds the programs, creates the outputs and keeps pointers
 * to the caller's two buffers, which must outlive their use here. One path has two steps:
 * tonemap1x1 or tonemap2x2 fills an intermediate image, and clampResolve or downsampleResolve then
 * turns it into rgbOut with a kernel. The region methods write rgbOut in a single run over the
 * rectangle given to setRegion. Results reach the host through readOut, and release drops the
 * programs, after which runs return false until the next setup.
 */
#include "engine/render_state/kfi_gpu_set.h"

#include <algorithm>
#include <cstring>

#include <ox/log.h>

#include "engine/camera/tonemapping.h"
#include "engine/gpu/compute_shaders.h"
#include "engine/gpu/vulkan_context.h"

namespace ox::tovra::kfi {

namespace {

constexpr u32 kStorage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
constexpr u32 kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
// The length is fixed: a non-null kernel passed to the resolve methods must point at 16 readable
// floats.
constexpr u32 kKernelBytes = 16 * sizeof(float);

// A built 1-D program of the shader with its bindings in order.
std::unique_ptr<ComputeProgram> makeProgram(VulkanContext* context, const SpirvCode& code, u32 pushBytes,
                                            std::initializer_list<u32> bindingTypes)
{
    // Binding numbers follow the position in bindingTypes, so each list must match the order in
    // which a run hands its buffers to bindAll.
    auto program = std::make_unique<ComputeProgram>(context, kBufferWorkgroup, &code, pushBytes);
    u32 binding = 0;
    for (u32 type : bindingTypes)
        program->addBinding(type, 1, binding++);
    // A program that does not build only warns; its runs then fail.
    program->build();
    return program;
}

// Accepts an empty pointer, so teardown also works after a setup that stopped before every program
// was made.
void drop(std::unique_ptr<ComputeProgram>& program)
{
    if (program) {
        program->release();
        program.reset();
    }
}

// Binds the buffers at bindings 0, 1, ... and applies the writes.
template <class... Buffers>
bool bindAll(ComputeProgram& program, const Buffers&... buffers)
{
    u32 binding = 0;
    // In the fold below the bind call stands before ok, so the remaining buffers are still bound
    // after one fails. The result is true only if all of them succeeded.
    bool ok = true;
    ((ok = program.bindBuffer(binding++, buffers) && ok), ...);
    program.updateDescriptors();
    return ok;
}

WorkgroupExtent linear(u64 count)
{
    // The narrowing loses nothing for image-sized counts: setup admits at most 178956970 pixels
    // (0x7fffffff / 12), and regions are cut to the image.
    return WorkgroupExtent{0, 0, u32(count), 1};
}

} // namespace

// Tries the known operators in turn. A null pointer makes each dynamic_cast yield null, so it ends
// with the default head, as does an operator of some other type.
TonemapConstantsHead tonemapHeadFor(const Tonemapping* tonemapping)
{
    TonemapConstantsHead head;
    if (const auto* r = dynamic_cast<const Reinhard*>(tonemapping)) {
        head.op = TonemapConstantsHead::Reinhard;
        head.reinhardExposureBias = r->exposure;
        head.reinhardBurn = r->burn;
    } else if (const auto* a = dynamic_cast<const Aces2*>(tonemapping)) {
        head.op = TonemapConstantsHead::Aces;
        head.acesExposureBias = a->exposure;
    } else if (const auto* f = dynamic_cast<const FilmicHable*>(tonemapping)) {
        head.op = TonemapConstantsHead::FilmicHable;
        head.hableA = f->shoulderStrength;
        head.hableB = f->linearStrength;
        head.hableC = f->linearAngle;
        head.hableD = f->toeStrength;
        head.hableE = f->toeNumerator;
        head.hableF = f->toeDenominator;
        head.hableExposureBias = f->exposure;
        head.hableInverseWhite = f->whiteScale;
    } else if (const auto* c = dynamic_cast<const FalseColor*>(tonemapping)) {
        head.op = TonemapConstantsHead::FalseColour;
        head.falseColourExposureBias = c->exposure;
        head.falseColourGamma = c->gamma;
    }
    return head;
}

KfiGpuSet::KfiGpuSet(VulkanContext* ctx) : context(ctx)
{
    // Must be set before setup creates the buffer, because the resolve programs declare the
    // kernel's binding as a uniform buffer.
    weights.descriptorType = kUniform;
}

KfiGpuSet::~KfiGpuSet()
{
    destroyBuffers();
}

bool KfiGpuSet::setup(math::Vec2u size, GpuBufferPair& xyz, GpuBufferPair& merged)
{
    // The staging halves of an earlier setup go too: new ones replace them.
    destroyBuffers();
    // Three floats a pixel of the doubled image must still be an i32 count.
    const u64 pixels = u64(size.x) * size.y;
    // The two uses of 12 differ. In the limit it counts floats (2 x 2 doubled pixels of 3
    // channels); in the xyz size it counts bytes (3 floats of 4 bytes). A merged pixel takes 16
    // bytes.
    if (context == nullptr || pixels == 0 || 12 * pixels > u64(0x7fffffff) ||
        xyz.byteSize() < 12 * pixels || merged.byteSize() < 16 * pixels || xyz.device.empty() ||
        merged.device.empty())
        return false;
    resolution = size;
    resolution2x2 = math::Vec2u(2 * size.x, 2 * size.y);
    // The region starts as the whole image, so region runs work without a call to setRegion. A
    // later setup resets it.
    regionBegin = math::Vec2u(0, 0);
    regionEnd = size;
    regionSize = size;

    subPixelPrograms = std::make_unique<SubPixelPrograms>();
    // Only the addresses are kept, here and in the other program groups. The caller's pairs must
    // not move or be destroyed while runs may still use them.
    subPixelPrograms->xyz = &xyz;
    subPixelPrograms->merged = &merged;
    subPixelPrograms->tonemap1x1 =
        makeProgram(context, spirvTonemapMerged1x1(), sizeof(ImageTonemapConstants), {kStorage, kStorage, kStorage});
    subPixelPrograms->tonemap2x2 =
        makeProgram(context, spirvTonemapMerged2x2(), sizeof(ImageTonemapConstants), {kStorage, kStorage, kStorage});

    resolvePrograms = std::make_unique<ResolvePrograms>();
    resolvePrograms->clamp =
        makeProgram(context, spirvClampCopy(), sizeof(ResolveConstants), {kStorage, kStorage, kUniform});
    resolvePrograms->downsample =
        makeProgram(context, spirvKernelDownsample(), sizeof(ResolveConstants), {kStorage, kStorage, kUniform});

    regionPrograms = std::make_unique<RegionPrograms>();
    regionPrograms->xyz = &xyz;
    regionPrograms->merged = &merged;
    regionPrograms->tonemapResolve = makeProgram(context, spirvTonemapKernel(), sizeof(RegionTonemapConstants),
                                                 {kStorage, kStorage, kStorage, kUniform});
    regionPrograms->tonemap =
        makeProgram(context, spirvTonemapMerged(), sizeof(RegionTonemapConstants), {kStorage, kStorage, kStorage});
    regionPrograms->luminanceTonemap = makeProgram(context, spirvTonemapLuminance(), sizeof(RegionTonemapConstants),
                                                   {kStorage, kStorage, kStorage});

    plainPrograms = std::make_unique<PlainPrograms>();
    plainPrograms->xyz = &xyz;
    plainPrograms->tonemap =
        makeProgram(context, spirvTonemapPlain(), sizeof(RegionTonemapConstants), {kStorage, kStorage});

    // Fits in i32 together with the factor 4 used for rgb2x2, thanks to the limit checked at the
    // top.
    const i32 pixelFloats = i32(3 * pixels);
    bool ok = rgbOut.create(context, pixelFloats, GpuTransferSrcDst);
    ok = rgb1x1.create(context, pixelFloats, GpuTransferSrcDst) && ok;
    ok = rgb2x2.create(context, 4 * pixelFloats, GpuTransferSrcDst) && ok;
    ok = ok && weights.create16(context, 4, kGpuUniformBuffer, kGpuUniformMemory);
    // The mapping stays open until release, as writeKernel and clear write through it.
    ok = ok && weights.map();
    if (ok && clear())
        return true;
    // Takes down whatever was created, so a failed setup leaves a set whose run methods return
    // false.
    destroyBuffers();
    return false;
}

void KfiGpuSet::setRegion(math::Vec2u begin, math::Vec2u end)
{
    regionBegin = begin;
    regionEnd = end;
    // A reversed range gives size 0 instead of wrapping: begin 10 with end 4 yields 0. Clipping to
    // the image is left to regionConstants.
    regionSize = math::Vec2u(end.x > begin.x ? end.x - begin.x : 0, end.y > begin.y ? end.y - begin.y : 0);
}

ImageTonemapConstants KfiGpuSet::imageConstants(const Tonemapping* tonemapping, float factor) const
{
    ImageTonemapConstants push;
    push.head = tonemapHeadFor(tonemapping);
    push.sizeImage1x1[0] = resolution.x;
    push.sizeImage1x1[1] = resolution.y;
    push.factorImageMultiplier = factor;
    return push;
}

RegionTonemapConstants KfiGpuSet::regionConstants(const Tonemapping* tonemapping, float factor) const
{
    // A region reaching past the image is cut to it, so the run never counts
    // invocations for pixels that do not exist.
    const u32 bx = std::min(regionBegin.x, resolution.x), by = std::min(regionBegin.y, resolution.y);
    // The lower bound bx keeps ex - bx from going negative. For an image 100 wide and a region
    // from 90 to 130, bx is 90, ex is 100 and the size is min(40, 10) = 10. A region wholly
    // outside gets size 0.
    const u32 ex = std::clamp(regionEnd.x, bx, resolution.x), ey = std::clamp(regionEnd.y, by, resolution.y);
    RegionTonemapConstants push;
    push.head = tonemapHeadFor(tonemapping);
    push.sizeImage[0] = resolution.x;
    push.sizeImage[1] = resolution.y;
    push.sizeRegion[0] = std::min(regionSize.x, ex - bx);
    push.sizeRegion[1] = std::min(regionSize.y, ey - by);
    push.beginRegion[0] = bx;
    push.beginRegion[1] = by;
    push.endRegion[0] = ex;
    push.endRegion[1] = ey;
    push.factor = factor;
    return push;
}

// A null kernel is written as 16 zeros, so weights from an earlier run do not linger in the shared
// buffer.
bool KfiGpuSet::writeKernel(const float* kernel)
{
    if (weights.mapped == nullptr)
        return false;
    if (kernel != nullptr)
        std::memcpy(weights.mapped, kernel, kKernelBytes);
    else
        std::memset(weights.mapped, 0, kKernelBytes);
    return true;
}

// The caller must have checked subPixelPrograms. The download at the end refreshes the host half
// of out, which runResolve later uploads again.
bool KfiGpuSet::runImageTonemap(ComputeProgram& program, GpuBufferPair& out, const Tonemapping* tonemapping,
                                float factor, bool wait)
{
    const ImageTonemapConstants push = imageConstants(tonemapping, factor);
    const bool bound = bindAll(program, out, *subPixelPrograms->xyz, *subPixelPrograms->merged);
    return bound && program.dispatch(linear(u64(resolution.x) * resolution.y), wait, &push) && out.download();
}

bool KfiGpuSet::tonemap1x1(const Tonemapping* tonemapping, float factor, bool wait)
{
    return subPixelPrograms && runImageTonemap(*subPixelPrograms->tonemap1x1, rgb1x1, tonemapping, factor, wait);
}

bool KfiGpuSet::tonemap2x2(const Tonemapping* tonemapping, float factor, bool wait)
{
    return subPixelPrograms && runImageTonemap(*subPixelPrograms->tonemap2x2, rgb2x2, tonemapping, factor, wait);
}

bool KfiGpuSet::runResolve(ComputeProgram& program, GpuBufferPair& in, float* destination, const float* kernel,
                           bool wait)
{
    // The host half of the input is sent to the device first, so the resolve reads what the
    // staging memory holds. Without the download in runImageTonemap, this would replace the fresh
    // pixels with older ones.
    if (!in.upload() || !writeKernel(kernel))
        return false;
    const ResolveConstants push{{resolution.x, resolution.y}};
    const bool bound = bindAll(program, rgbOut, in, weights);
    return bound && program.dispatch(linear(u64(resolution.x) * resolution.y), wait, &push) &&
           readOut(destination, wait);
}

// Reads rgb1x1, so tonemap1x1 has to run first for the image wanted; downsampleResolve depends on
// tonemap2x2 and rgb2x2 in the same way.
bool KfiGpuSet::clampResolve(float* destination, const float* kernel, bool wait)
{
    return resolvePrograms && runResolve(*resolvePrograms->clamp, rgb1x1, destination, kernel, wait);
}

bool KfiGpuSet::downsampleResolve(float* destination, const float* kernel, bool wait)
{
    return resolvePrograms && runResolve(*resolvePrograms->downsample, rgb2x2, destination, kernel, wait);
}

// One invocation per pixel of the clipped region. The push constants carry the region's start, so
// the shader can place a linear index in the image.
bool KfiGpuSet::runRegion(ComputeProgram& program, const RegionTonemapConstants& push, bool wait)
{
    return program.dispatch(linear(u64(push.sizeRegion[0]) * push.sizeRegion[1]), wait, &push);
}

bool KfiGpuSet::tonemapRegionResolve(float* destination, const float* kernel, const Tonemapping* tonemapping,
                                     float factor, bool wait)
{
    if (!regionPrograms || !writeKernel(kernel))
        return false;
    ComputeProgram& program = *regionPrograms->tonemapResolve;
    const RegionTonemapConstants push = regionConstants(tonemapping, factor);
    // The weights come last because the uniform buffer is the fourth binding this program was made
    // with.
    const bool bound = bindAll(program, rgbOut, *regionPrograms->xyz, *regionPrograms->merged, weights);
    return bound && runRegion(program, push, wait) && readOut(destination, wait);
}

bool KfiGpuSet::tonemapRegion(float* destination, const Tonemapping* tonemapping, float factor, bool wait)
{
    if (!regionPrograms)
        return false;
    ComputeProgram& program = *regionPrograms->tonemap;
    const RegionTonemapConstants push = regionConstants(tonemapping, factor);
    const bool bound = bindAll(program, rgbOut, *regionPrograms->xyz, *regionPrograms->merged);
    return bound && runRegion(program, push, wait) && readOut(destination, wait);
}

// Needs only the xyz buffer and does not read back: the pixels stay on the device until readOut is
// called.
bool KfiGpuSet::tonemapPlain(float factor, const Tonemapping* tonemapping, bool wait)
{
    if (!plainPrograms)
        return false;
    ComputeProgram& program = *plainPrograms->tonemap;
    const RegionTonemapConstants push = regionConstants(tonemapping, factor);
    return bindAll(program, rgbOut, *plainPrograms->xyz) && runRegion(program, push, wait);
}

// Copies the full image, even after a region run, so destination needs room for width x height x 3
// floats. Null just refreshes the staging pixels, and passing the staging pointer itself avoids a
// copy onto itself.
bool KfiGpuSet::readOut(float* destination, bool)
{
    if (!rgbOut.download())
        return false;
    const float* staging = rgbOutPixels();
    if (destination != nullptr && destination != staging)
        std::memcpy(destination, staging, u64(resolution.x) * resolution.y * 3 * sizeof(float));
    return true;
}

// Zeroes both halves of rgbOut and the kernel; the two intermediate images are left as they are.
// The integer argument is not used.
bool KfiGpuSet::clear(int)
{
    if (rgbOut.data() == nullptr || weights.mapped == nullptr)
        return false;
    std::memset(rgbOut.data(), 0, rgbOut.byteSize());
    std::memset(weights.mapped, 0, kKernelBytes);
    return rgbOut.device.fillInt(0);
}

// Gives up the programs and the device memory but only unmaps the staging halves; destroyBuffers
// releases the pairs fully. The program groups are tested for null, so a repeated call passes over
// them.
void KfiGpuSet::release()
{
    for (GpuBufferPair* pair : {&rgbOut, &rgb1x1, &rgb2x2}) {
        pair->device.destroy();
        pair->staging.unmap();
    }
    weights.unmap();
    if (subPixelPrograms) {
        // Programs are released one by one before their group is reset, since drop calls release
        // on each ahead of deleting it.
        drop(subPixelPrograms->tonemap1x1);
        drop(subPixelPrograms->tonemap2x2);
        subPixelPrograms.reset();
    }
    if (resolvePrograms) {
        drop(resolvePrograms->clamp);
        drop(resolvePrograms->downsample);
        resolvePrograms.reset();
    }
    if (regionPrograms) {
        drop(regionPrograms->tonemapResolve);
        drop(regionPrograms->tonemap);
        drop(regionPrograms->luminanceTonemap);
        regionPrograms.reset();
    }
    if (plainPrograms) {
        drop(plainPrograms->tonemap);
        plainPrograms.reset();
    }
    resolution = math::Vec2u(0, 0);
    resolution2x2 = math::Vec2u(0, 0);
}

void KfiGpuSet::destroyBuffers()
{
    // Comes first so that the programs are gone and the mappings closed before the buffers behind
    // them are destroyed.
    release();
    rgbOut.release();
    rgb1x1.release();
    rgb2x2.release();
    weights.destroy();
}

} // namespace ox::tovra::kfi
