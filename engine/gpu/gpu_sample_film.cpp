/*
 * Feeds sample batches to compute programs that add them to image sums, and runs outlier and
 * filter programs on the device. setup() checks sizes and memory, builds the programs and creates
 * the buffers; only then is notReady cleared, which the operations test first. The host writes
 * records through sampleSlots and indexSlots, a splat uploads the slot and runs, and results stay
 * in device memory until a download brings them to the staging half. New buffers hold undefined
 * data, so clear() comes before the first splat.
 */
#include "engine/gpu/gpu_sample_film.h"

#include <cstring>
#include <exception>
#include <initializer_list>
#include <limits>
#include <new>

#include <ox/log.h>

#include "engine/gpu/compute_shaders.h"
#include "engine/gpu/shader_constants.h"

namespace ox::tovra {

namespace {

// Indices of the programs inside their groups.
enum OutlierProgram : u32 { outlierMeasure = 0, outlierMerge = 1, luminanceHalves = 2 };

// bindings counts storage buffers numbered from 0 and must match the buffer list passed to
// runProgram(): the measure and merge programs' 11 are merged, outliers, eight luminances and
// samplesDone.
struct ProgramSpec {
    const SpirvCode* code;
    WorkgroupRequest request;
    u32 pushBytes;
    u32 bindings;
};

std::unique_ptr<GpuSampleFilm::ProgramGroup> buildGroup(GpuSampleFilm* film, std::initializer_list<ProgramSpec> specs,
                                                        bool& ok)
{
    auto group = std::make_unique<GpuSampleFilm::ProgramGroup>();
    group->film = film;
    for (const ProgramSpec& spec : specs) {
        auto program = std::make_unique<ComputeProgram>(film->context, spec.request, spec.code, spec.pushBytes);
        for (u32 b = 0; b < spec.bindings; ++b)
            program->addBinding(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, b);
        // build() stands first so that it runs even after an earlier failure. A program that
        // failed still takes its place in the group, which keeps later indices right, and ok never
        // goes back to true.
        ok = program->build() && ok;
        group->programs.push_back(std::move(program));
    }
    return group;
}

void releaseGroup(std::unique_ptr<GpuSampleFilm::ProgramGroup>& group)
{
    if (group == nullptr)
        return;
    for (std::unique_ptr<ComputeProgram>& program : group->programs)
        program->release();
    group.reset();
}

ComputeProgram* programOf(const std::unique_ptr<GpuSampleFilm::ProgramGroup>& group, u32 index)
{
    return group != nullptr && index < group->programs.size() ? group->programs[index].get() : nullptr;
}

// Binds the buffers in order from binding 0 and runs the program once, waited for.
bool runProgram(ComputeProgram* program, std::initializer_list<const GpuBufferPair*> buffers,
                const WorkgroupExtent& extent, const void* push)
{
    if (program == nullptr || !program->built())
        return false;
    u32 binding = 0;
    bool ok = true;
    // The bind stands before ok so that the remaining buffers are bound to their own numbers even
    // after a failure; the dispatch is then skipped.
    for (const GpuBufferPair* buffer : buffers)
        ok = program->bindBuffer(binding++, *buffer) && ok;
    program->updateDescriptors();
    return ok && program->dispatch(extent, true, push);
}

} // namespace

GpuSampleFilm::GpuSampleFilm(VulkanContext* ctx) : context(ctx)
{
    uniforms.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

GpuSampleFilm::~GpuSampleFilm()
{
    release();
}

// Can be called again for another size, since it releases the old film first. The sizes are stored
// before they are checked, so after a failure they may hold rejected values.
bool GpuSampleFilm::setup(u32 samplesPerBatch, math::Vec2u size)
{
    release();
    batchSize = samplesPerBatch;
    resolution = size;
    resolution2x2 = math::Vec2u(2 * size.x, 2 * size.y);
    regionSize = size;
    regionBegin = math::Vec2u(0, 0);
    regionEnd = size;
    if (context == nullptr || !context->ready()) {
        logWarning("The GPU sample film needs a running GPU context.");
        return false;
    }
    // Sub-pixel coordinates travel in 16 bits, element counts in 31.
    const u64 subPixels = u64(size.x) * size.y * 4;
    // A side of 32768 doubles to sub-pixel coordinates up to 65535, the last that 16 bits hold.
    // 32768 x 16384 passes the side limit but has 2^31 sub-pixels, one more than maxCount, and is
    // refused. Where the subPixels product could wrap in 64 bits, a side is already over its
    // limit.
    constexpr u64 maxCount = u64(std::numeric_limits<i32>::max());
    if (size.x == 0 || size.y == 0 || size.x > 32768 || size.y > 32768 || subPixels > maxCount ||
        samplesPerBatch == 0 || samplesPerBatch > maxCount) {
        logWarning("The GPU sample film cannot hold %u x %u pixels in batches of %u samples.", size.x, size.y,
                   samplesPerBatch);
        return false;
    }
    try {
        // The memory estimate comes first to refuse an oversized film before anything is created.
        // A later failure may leave some programs and buffers made, which release() removes.
        if (!fitsDeviceMemory() || !buildPrograms() || !createBuffers()) {
            release();
            return false;
        }
    } catch (const std::exception& e) {
        // No memory type with the buffer's properties, or a shader that does
        // not make a module.
        logWarning("The GPU sample film could not be set up: %s", e.what());
        release();
        return false;
    }
    return !notReady;
}

// A pixel takes 45 four-byte values in each half, 180 bytes, and 16 bytes more on the device for
// the four spare buffers. 1920 x 1080 pixels need 373,248,000 bytes of staging and 406,425,600 of
// device memory before the batches. Driver rounding and the uniform block are not counted, so
// createBuffers() can still fail.
bool GpuSampleFilm::fitsDeviceMemory() const
{
    const u64 pixels = u64(resolution.x) * resolution.y;
    // Per copy: eight luminance sums, merged and outliers at 2 x 2; counts,
    // XYZ and iterations at 1 x 1; sixteen batches.
    const u64 pairBytes = (10 * 4 * pixels + 5 * pixels) * 4 + u64(batchSize) * (16 + 4) * kGpuFilmSlots;
    const u64 deviceBytes = pairBytes + 4 * pixels * 4;
    const VkPhysicalDeviceMemoryProperties& table = context->device.memoryProperties;
    bool deviceFound = false, stagingFound = false;
    const u32 deviceType = context->findMemoryType(~0u, kGpuDeviceMemory, &deviceFound);
    const u32 stagingType = context->findMemoryType(~0u, kGpuStagingMemory, &stagingFound);
    bool fits = deviceFound && stagingFound;
    if (fits) {
        const u32 deviceHeap = table.memoryTypes[deviceType].heapIndex;
        const u32 stagingHeap = table.memoryTypes[stagingType].heapIndex;
        // Where both memory types draw on one heap, the two halves compete for it and their sum
        // has to fit. Heap sizes are totals, not what is free now.
        if (deviceHeap == stagingHeap)
            fits = deviceBytes + pairBytes <= table.memoryHeaps[deviceHeap].size;
        else
            fits = deviceBytes <= table.memoryHeaps[deviceHeap].size &&
                   pairBytes <= table.memoryHeaps[stagingHeap].size;
    }
    if (!fits)
        logWarning("The GPU sample film needs %llu MiB of GPU memory for %u x %u pixels, more than the device has.",
                   static_cast<unsigned long long>((deviceBytes + pairBytes) >> 20), resolution.x, resolution.y);
    return fits;
}

bool GpuSampleFilm::buildPrograms()
{
    bool ok = true;
    // Both variants take the same constants and the same 12 bindings, so splatProduction() need
    // not know which one was built.
    const SpirvCode& production =
        context->atomicFloatSupported ? spirvProductionSplatAtomic() : spirvProductionSplatExchange();
    // The order here must follow OutlierProgram, whose values index the group.
    outlierPrograms = buildGroup(this,
                                 {{&spirvOutlierMeasure(), kImageWorkgroup, sizeof(OutlierConstants), 11},
                                  {&spirvOutlierMerge(), kImageWorkgroup, sizeof(OutlierConstants), 11},
                                  {&spirvLuminanceHalves(), kImageWorkgroup, sizeof(LuminanceHalvesConstants), 12}},
                                 ok);
    basicSplatProgram = buildGroup(this, {{&spirvBasicSplat(), kBufferWorkgroup, sizeof(SplatConstants), 2}}, ok);
    productionSplatProgram = buildGroup(this, {{&production, kBufferWorkgroup, sizeof(SplatConstants), 12}}, ok);
    errorPrograms = buildGroup(this,
                               {{&spirvOklabError(), kBufferWorkgroup, sizeof(OklabErrorConstants), 3},
                                {&spirvCam16Error(), kBufferWorkgroup, sizeof(Cam16ErrorConstants), 3}},
                               ok);
    filterProgram =
        buildGroup(this, {{&spirvProgressiveFilter(), kImageWorkgroup, sizeof(ProgressiveFilterConstants), 2}}, ok);
    // A film whose splat cannot run would leave the image black while
    // reporting a working GPU path.
    if (!ok)
        logWarning("The GPU sample film's compute programs did not build.");
    return ok;
}

bool GpuSampleFilm::createBuffers()
{
    const u64 pixels = u64(resolution.x) * resolution.y;
    // setup() has limited four times the pixel count to 2^31 - 1, so these casts and 3 * n1 below
    // cannot overflow.
    const i32 n1 = i32(pixels);
    const i32 n2 = i32(pixels * 4);
    const i32 batch = i32(batchSize);
    // Any failure stops at once; the failing create has said why.
    notReady = true;
    for (u32 k = 0; k < kGpuFilmSlots; ++k)
        if (!sampleBatches[k].create16(context, batch, kGpuDataBuffer) ||
            !indexBatches[k].create(context, batch, kGpuDataBuffer))
            return false;
    if (!merged.create(context, n2, kGpuDataBuffer) || !outliers.create(context, n2, kGpuDataBuffer))
        return false;
    for (GpuBufferPair& pair : luminances)
        if (!pair.create(context, n2, kGpuDataBuffer))
            return false;
    if (!samplesDone.create(context, n1, kGpuDataBuffer) || !xyz.create(context, 3 * n1, kGpuDataBuffer))
        return false;
    for (GpuBuffer& buffer : deviceBuffers)
        if (!buffer.create(context, u32(n1), kGpuDataBuffer, kGpuDeviceMemory))
            return false;
    if (!iterations.create(context, n1, kGpuDataBuffer))
        return false;
    if (!uniforms.create16(context, 4, kGpuUniformBuffer, kGpuUniformMemory) || !uniforms.map())
        return false;
    hostImage.reset(new (std::nothrow) float[pixels * 3]);
    if (hostImage == nullptr) {
        logWarning("Unable to allocate the GPU sample film's host image.");
        return false;
    }
    // These pointers lead into the staging mappings, so they are valid only until release(), which
    // clears them.
    hostMerged = static_cast<float*>(merged.data());
    for (u32 k = 0; k < kGpuFilmSlots; ++k) {
        sampleSlots[k] = static_cast<GpuSampleRecord*>(sampleBatches[k].data());
        indexSlots[k] = static_cast<u32*>(indexBatches[k].data());
    }
    notReady = false;
    return true;
}

bool GpuSampleFilm::splatBasic(u32 count, u32 slot)
{
    if (notReady || slot >= kGpuFilmSlots)
        return false;
    // A count above the batch size is cut to it: 5000 records with a batch of 4096 splat 4096.
    // Zero records succeed without an upload or a run.
    const SplatConstants push{{resolution.x, resolution.y}, std::min(count, batchSize), 0};
    if (push.sizeSamples == 0)
        return true;
    // A failed upload stops the run, which would otherwise add stale device records to the sums.
    // The whole slot is uploaded, whatever the count.
    return sampleBatches[slot].upload() &&
           runProgram(programOf(basicSplatProgram, 0), {&xyz, &sampleBatches[slot]},
                      {0, 0, push.sizeSamples, 1}, &push);
}

bool GpuSampleFilm::splatProduction(u32 count, u32 slot)
{
    if (notReady || slot >= kGpuFilmSlots)
        return false;
    const SplatConstants push{{resolution.x, resolution.y}, std::min(count, batchSize), 0};
    if (push.sizeSamples == 0)
        return true;
    const auto& l = luminances;
    // The list order sets the bindings: 0 to 7 are the luminance sums, 8 samplesDone, 9 xyz, 10
    // the records and 11 their indices. Both uploads must succeed, or records would be paired with
    // another batch's indices.
    return sampleBatches[slot].upload() && indexBatches[slot].upload() &&
           runProgram(programOf(productionSplatProgram, 0),
                      {&l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6], &l[7], &samplesDone, &xyz,
                       &sampleBatches[slot], &indexBatches[slot]},
                      {0, 0, push.sizeSamples, 1}, &push);
}

// One constants layout serves both programs, so value is the factor for measuring and the
// iteration count for merging. The run works on device halves, so the host sees a new merged only
// after downloadMerged().
bool GpuSampleFilm::runOutlierProgram(u32 index, float value)
{
    if (notReady)
        return false;
    const OutlierConstants push{{resolution2x2.x, resolution2x2.y}, value};
    const auto& l = luminances;
    return runProgram(programOf(outlierPrograms, index),
                      {&merged, &outliers, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6], &l[7], &samplesDone},
                      {resolution2x2.x, resolution2x2.y, 0, 2}, &push);
}

bool GpuSampleFilm::measureOutliers(float factor)
{
    return runOutlierProgram(outlierMeasure, factor);
}

bool GpuSampleFilm::mergeOutliers(u32 productionIterations)
{
    return runOutlierProgram(outlierMerge, float(productionIterations));
}

bool GpuSampleFilm::filterProgressive(const GpuBufferPair& image, u32 iteration)
{
    if (notReady || image.device.empty() || u64(image.device.count) < 3 * u64(resolution.x) * resolution.y)
        return false;
    const ProgressiveFilterConstants push{{resolution.x, resolution.y},
                                          {regionSize.x, regionSize.y},
                                          {regionBegin.x, regionBegin.y},
                                          {regionEnd.x, regionEnd.y},
                                          iteration};
    return runProgram(programOf(filterProgram, 0), {&image, &iterations}, {regionSize.x, regionSize.y, 0, 2},
                      &push);
}

bool GpuSampleFilm::clear(int)
{
    if (notReady)
        return false;
    bool ok = true;
    // 0 and 0.0f have the same bits, so integer only picks the matching call. The fill stands
    // before ok, so one failure does not stop the rest.
    auto zeroPair = [&ok](GpuBufferPair& pair, bool integer) {
        std::memset(pair.data(), 0, pair.byteSize());
        ok = (integer ? pair.device.fillInt(0) : pair.device.fillFloat(0.0f)) && ok;
    };
    for (GpuBufferPair& pair : luminances)
        zeroPair(pair, false);
    zeroPair(samplesDone, true);
    zeroPair(xyz, false);
    ok = deviceBuffers[2].fillFloat(0.0f) && ok;
    ok = deviceBuffers[3].fillInt(0) && ok;
    std::memset(uniforms.mapped, 0, uniforms.byteSize());
    return ok;
}

bool GpuSampleFilm::downloadSums()
{
    if (notReady)
        return false;
    // Stops at the first failed copy, so after false some staging halves may be new and others
    // old.
    bool ok = xyz.download() && samplesDone.download();
    for (const GpuBufferPair& pair : luminances)
        ok = ok && pair.download();
    return ok;
}

bool GpuSampleFilm::downloadMerged()
{
    return !notReady && merged.download();
}

// Also serves a film that was never or only partly set up, since null handles and groups are
// skipped. The resolution, the region and batchSize keep their values, so ready() is the test for
// a usable film.
void GpuSampleFilm::release()
{
    hostImage.reset();
    // Pairs are released whole (staging included), so that a set-up after
    // this one creates its buffers afresh instead of over live ones.
    for (GpuBufferPair* pair : {&samplesDone, &xyz, &merged, &outliers, &iterations})
        pair->release();
    for (GpuBufferPair& pair : luminances)
        pair.release();
    for (u32 k = 0; k < kGpuFilmSlots; ++k) {
        sampleBatches[k].release();
        indexBatches[k].release();
    }
    for (GpuBuffer& buffer : deviceBuffers)
        buffer.destroy();
    uniforms.unmap();
    uniforms.destroy();
    sampleSlots.fill(nullptr);
    indexSlots.fill(nullptr);
    hostMerged = nullptr;
    releaseGroup(outlierPrograms);
    releaseGroup(basicSplatProgram);
    releaseGroup(productionSplatProgram);
    releaseGroup(errorPrograms);
    releaseGroup(filterProgram);
    notReady = true;
}

} // namespace ox::tovra
