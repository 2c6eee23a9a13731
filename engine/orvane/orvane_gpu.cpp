/*
 * Moves finished samples from the render workers into the film on the GPU, and falls back to
 * summing them on the processor. Workers fill batches and queue the full ones in add; the control
 * thread takes them out in drain and finishPass, and consume either splats a batch or adds it
 * directly. The mutex covers just the queue and the spare batches, since the film, the slot
 * counter and the failure flag belong to the control side. Calls go in the order initialise,
 * prepare, clear, then drain during each pass and finishPass after it.
 */
#include "engine/orvane/orvane_gpu.h"

#include <cstring>
#include <utility>

#include <ox/log.h>
#include <ox/string.h>

#include "engine/gpu/compute_program.h"

namespace ox::tovra::orvane::cpu {

static_assert(sizeof(math::RgbT<float>) == 12, "the film's XYZ sums are read back as packed triples");

void addSamplesOnProcessor(const GpuSampleBatch& batch, ImageRgb& pixelSums, ImageF32 (&classImages)[8])
{
    // Coordinates count half pixels: with w = 4, x2 = 5 and y2 = 3 fall in pixel (2, 1), index 1 *
    // 4 + 2 = 6, and in sub-pixel 3 * 8 + 5 = 29 of the class image.
    const u32 w = pixelSums.width, h = pixelSums.height;
    for (u32 i = 0; i < batch.size(); ++i) {
        const GpuSampleRecord& r = batch.records[i];
        const u8 bucket = batch.buckets[i];
        const u32 x2 = r.coords & 0xFFFFu, y2 = r.coords >> 16;
        if (bucket >= 8 || x2 >= 2 * w || y2 >= 2 * h)
            continue;
        math::RgbT<float>& sum = pixelSums.pixels[u64(y2 / 2) * w + x2 / 2];
        sum.r += r.x;
        sum.g += r.y;
        sum.b += r.z;
        ImageF32& image = classImages[bucket];
        // A class image of another size loses its Y share, while the pixel's XYZ sum above still
        // counts the sample.
        if (image.width == 2 * w && image.height == 2 * h)
            image.pixels[u64(y2) * image.width + x2] += r.y;
    }
}

GpuSamplePath::GpuSamplePath() = default;

GpuSamplePath::~GpuSamplePath()
{
    // Film before context: the film's buffers and programs hang on it.
    m_film.reset();
    m_context.reset();
}

bool GpuSamplePath::initialise()
{
    // The first outcome is final: later calls return it without trying the device again.
    if (m_initialised)
        return m_contextReady;
    m_initialised = true;
    m_context = std::make_unique<VulkanContext>();
    String text;
    m_contextReady = initGpu(*m_context, text);
    if (!m_contextReady) {
        m_context.reset();
        logInfo("No usable GPU: the orvane solver accumulates its samples on the processor.");
    }
    return m_contextReady;
}

bool GpuSamplePath::prepare(math::Vec2u resolution)
{
    if (!m_contextReady)
        return false;
    if (m_film != nullptr && !m_failed && m_film->ready() && m_film->resolution == resolution)
        return true;
    // A new film for every new size, and after a failure.
    m_film.reset();
    m_failed = false;
    m_nextSlot = 0;
    auto film = std::make_unique<GpuSampleFilm>(m_context.get());
    // The film stays local until setup succeeds, so a failure leaves m_film null and active()
    // false.
    if (!film->setup(kGpuSampleBatchSize, resolution)) {
        logWarning("The GPU sample film could not be set up for %u x %u pixels; the orvane solver accumulates its "
                   "samples on the processor.",
                   resolution.x, resolution.y);
        return false;
    }
    m_film = std::move(film);
    logInfo("The orvane solver accumulates its samples on the GPU.");
    return true;
}

// The context survives, so a later prepare can build a film without another initialise.
void GpuSamplePath::release()
{
    m_film.reset();
    m_failed = false;
}

void GpuSamplePath::add(GpuSampleBatch& batch, const GpuSampleRecord& record, u8 bucket)
{
    batch.records.push_back(record);
    batch.buckets.push_back(bucket);
    // Until the batch is full it belongs to its worker alone, so the usual append takes no lock.
    if (batch.size() < kGpuSampleBatchSize)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait ends only when the control thread drains, so it must keep calling drain while
    // workers run, even after the film has failed.
    m_drained.wait(lock, [this] { return m_full.size() < kMaxQueuedBatches; });
    m_full.push_back(std::move(batch));
    // Reusing a drained batch keeps its vectors' capacity and saves allocating on each handover.
    if (!m_spare.empty()) {
        batch = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        batch = GpuSampleBatch();
        batch.records.reserve(kGpuSampleBatchSize);
        batch.buckets.reserve(kGpuSampleBatchSize);
    }
    batch.clear();
}

void GpuSamplePath::drain(ImageRgb& pixelSums, ImageF32 (&classImages)[8])
{
    for (;;) {
        GpuSampleBatch batch;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_full.empty())
                return;
            batch = std::move(m_full.front());
            m_full.pop_front();
        }
        // Waiting workers wake before the slow splat, as the queue already has a free place; the
        // lock is not held while consuming.
        m_drained.notify_all();
        consume(batch, pixelSums, classImages);
        batch.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.size() < kMaxQueuedBatches)
            m_spare.push_back(std::move(batch));
    }
}

void GpuSamplePath::finishPass(const std::vector<GpuSampleBatch*>& partial, ImageRgb& pixelSums,
                               ImageF32 (&classImages)[8])
{
    // Tests for a film rather than active(): after a failure during the pass, the queued and
    // partial batches must still be added on the processor.
    if (m_film == nullptr)
        return;
    drain(pixelSums, classImages);
    for (GpuSampleBatch* batch : partial) {
        consume(*batch, pixelSums, classImages);
        // Emptied here, or the next pass would count these samples again.
        batch->clear();
    }
    if (active() && !readBack(pixelSums, classImages))
        fail("could not read its sums back", pixelSums, classImages);
}

void GpuSamplePath::clear(ImageRgb& pixelSums, ImageF32 (&classImages)[8])
{
    m_nextSlot = 0;
    if (active() && !m_film->clear(0))
        fail("could not be cleared", pixelSums, classImages);
}

void GpuSamplePath::consume(GpuSampleBatch& batch, ImageRgb& pixelSums, ImageF32 (&classImages)[8])
{
    const u32 n = batch.size();
    if (n == 0)
        return;
    if (active()) {
        // The slots take turns, so a slot's staging memory is rewritten only
        // after its last upload has been waited for.
        const u32 slot = m_nextSlot;
        m_nextSlot = (m_nextSlot + 1) % kGpuFilmSlots;
        // The copy fits because add hands a batch over on reaching kGpuSampleBatchSize, the size
        // the film was set up with.
        std::memcpy(m_film->sampleSlots[slot], batch.records.data(), u64(n) * sizeof(GpuSampleRecord));
        // Sample i's class is byte i mod 4 of word i / 4, the lowest first:
        // the bytes in order on a little-endian host; the tail of the last
        // word is left out of the splat.
        std::memcpy(m_film->indexSlots[slot], batch.buckets.data(), n);
        if (m_film->splatProduction(n, slot))
            return;
        fail("could not splat its samples", pixelSums, classImages);
    }
    // Must follow fail, whose read-back overwrites the images and would wipe out samples added
    // before it.
    addSamplesOnProcessor(batch, pixelSums, classImages);
}

bool GpuSamplePath::readBack(ImageRgb& pixelSums, ImageF32 (&classImages)[8])
{
    GpuSampleFilm& film = *m_film;
    const u64 pixels = u64(film.resolution.x) * film.resolution.y;
    if (pixelSums.pixelCount() != pixels || !film.downloadSums())
        return false;
    // Replaces the image instead of adding to it: the film holds running totals since its last
    // clear, so adding would count earlier passes twice.
    std::memcpy(static_cast<void*>(pixelSums.pixels), film.xyz.data(), pixels * sizeof(math::RgbT<float>));
    for (u32 k = 0; k < kGpuFilmBuckets; ++k) {
        if (classImages[k].pixelCount() != 4 * pixels)
            return false;
        std::memcpy(classImages[k].pixels, film.luminances[k].data(), 4 * pixels * sizeof(float));
    }
    return true;
}

void GpuSamplePath::fail(const char* what, ImageRgb& pixelSums, ImageF32 (&classImages)[8])
{
    // What the film holds is taken over when it can still be read; from
    // here on the samples are added on the processor.
    const bool kept = readBack(pixelSums, classImages);
    // Turns active() off until prepare or release resets it, so later batches go straight to the
    // processor.
    m_failed = true;
    if (kept)
        logError("The GPU sample film %s; the render goes on on the processor.", what);
    else
        logError("The GPU sample film %s and its sums are lost since the last pass; the render goes on on the "
                 "processor.",
                 what);
}

} // namespace ox::tovra::orvane::cpu
