#include "engine/post/denoiser.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <ox/log.h>

#include "engine/runtime/thread_services.h"

namespace ox::tovra {

namespace {

// The few parts of the library's C interface we use, declared here because
// the library is only looked up at run time. Handles are opaque pointers.
using OidnDevice = void*;
using OidnFilter = void*;
using OidnBuffer = void*;

enum OidnDeviceType : int { oidnDeviceDefault = 0, oidnDeviceCpu = 1 };
enum OidnFormat : int { oidnFormatFloat3 = 3 };
constexpr int oidnQualityBalanced = 5;
constexpr int oidnQualityHigh = 6;

struct OidnApi {
    OidnDevice (*newDevice)(int type);
    void (*commitDevice)(OidnDevice);
    void (*retainDevice)(OidnDevice);
    void (*releaseDevice)(OidnDevice);
    int (*getDeviceError)(OidnDevice, const char** message);
    bool (*getDeviceBool)(OidnDevice, const char* name);
    OidnFilter (*newFilter)(OidnDevice, const char* type);
    void (*setFilterImage)(OidnFilter, const char* name, OidnBuffer, int format, size_t width, size_t height,
                           size_t byteOffset, size_t pixelByteStride, size_t rowByteStride);
    void (*setFilterBool)(OidnFilter, const char* name, bool value);
    void (*setFilterInt)(OidnFilter, const char* name, int value);
    void (*commitFilter)(OidnFilter);
    void (*executeFilter)(OidnFilter);
    void (*releaseFilter)(OidnFilter);
    OidnBuffer (*newBuffer)(OidnDevice, size_t byteSize);
    OidnBuffer (*newSharedBuffer)(OidnDevice, void* pointer, size_t byteSize);
    void (*writeBuffer)(OidnBuffer, size_t byteOffset, size_t byteSize, const void* source);
    void (*readBuffer)(OidnBuffer, size_t byteOffset, size_t byteSize, void* destination);
    void (*releaseBuffer)(OidnBuffer);
};

// The process-wide library: loaded once, under the mutex, on first use.
struct OidnLibrary {
    std::mutex mutex;
    bool tried = false;
    void* handle = nullptr;
    OidnApi api{};
};

OidnLibrary& library()
{
    static OidnLibrary instance;
    return instance;
}

template <class F>
bool resolve(void* handle, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (slot == nullptr)
        logDevWarning("OpenImageDenoise: entry point %s not found.", name);
    return slot != nullptr;
}

bool resolveAll(void* h, OidnApi& a)
{
    // Every entry is resolved (no early exit) so the developer log names all
    // that are missing.
    bool ok = true;
    ok &= resolve(h, "oidnNewDevice", a.newDevice);
    ok &= resolve(h, "oidnCommitDevice", a.commitDevice);
    ok &= resolve(h, "oidnRetainDevice", a.retainDevice);
    ok &= resolve(h, "oidnReleaseDevice", a.releaseDevice);
    ok &= resolve(h, "oidnGetDeviceError", a.getDeviceError);
    ok &= resolve(h, "oidnGetDeviceBool", a.getDeviceBool);
    ok &= resolve(h, "oidnNewFilter", a.newFilter);
    ok &= resolve(h, "oidnSetFilterImage", a.setFilterImage);
    ok &= resolve(h, "oidnSetFilterBool", a.setFilterBool);
    ok &= resolve(h, "oidnSetFilterInt", a.setFilterInt);
    ok &= resolve(h, "oidnCommitFilter", a.commitFilter);
    ok &= resolve(h, "oidnExecuteFilter", a.executeFilter);
    ok &= resolve(h, "oidnReleaseFilter", a.releaseFilter);
    ok &= resolve(h, "oidnNewBuffer", a.newBuffer);
    ok &= resolve(h, "oidnNewSharedBuffer", a.newSharedBuffer);
    ok &= resolve(h, "oidnWriteBuffer", a.writeBuffer);
    ok &= resolve(h, "oidnReadBuffer", a.readBuffer);
    ok &= resolve(h, "oidnReleaseBuffer", a.releaseBuffer);
    return ok;
}

void* openLibrary()
{
    const char* chosen = std::getenv("TOVRA_OIDN_LIBRARY");
    if (chosen != nullptr && chosen[0] != '\0') {
        void* h = dlopen(chosen, RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr)
            logDevWarning("OpenImageDenoise: %s", dlerror());
        return h;
    }
    for (const char* name : {"libOpenImageDenoise.so.2", "libOpenImageDenoise.so"}) {
        if (void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL))
            return h;
        logDevWarning("OpenImageDenoise: %s", dlerror());
    }
    return nullptr;
}

// The loaded library's entry points, or null (after the one warning) when it
// is not available.
const OidnApi* loadedApi()
{
    OidnLibrary& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    if (!lib.tried) {
        lib.tried = true;
        void* h = openLibrary();
        if (h != nullptr && !resolveAll(h, lib.api)) {
            dlclose(h);
            h = nullptr;
        }
        lib.handle = h;
        if (h == nullptr) {
            lib.api = OidnApi{};
            // The library is not shipped with the renderer, so the user is
            // told where it is looked for.
            ox::logWarning("OpenImageDenoise is not available; images are not denoised. The denoiser is not part of "
                           "this package: install OpenImageDenoise 2 so that libOpenImageDenoise.so.2 is found on the "
                           "library path, or name its library file in TOVRA_OIDN_LIBRARY.");
        }
    }
    return lib.handle != nullptr ? &lib.api : nullptr;
}

const char* const errorNames[] = {"Unknown", "InvalidArgument", "InvalidOperation", "OutOfMemory",
                                  "UnsupportedHardware", "Cancelled"};

bool checkError(const OidnApi& api, OidnDevice device)
{
    const char* message = nullptr;
    // Our own reference keeps the device alive while its error is read.
    if (device != nullptr)
        api.retainDevice(device);
    const int code = api.getDeviceError(device, &message);
    if (device != nullptr)
        api.releaseDevice(device);
    if (code < 1 || code > 6)
        return true;
    ox::logError("An OIDN '%s' error occurred: '%s'", errorNames[code - 1], message != nullptr ? message : "");
    return false;
}

// What one filter run holds; everything still held is released on the way out.
struct FilterRun {
    const OidnApi& api;
    OidnDevice device = nullptr;
    OidnFilter filter = nullptr;
    OidnBuffer albedo = nullptr;
    OidnBuffer normal = nullptr;
    OidnBuffer colour = nullptr;

    explicit FilterRun(const OidnApi& a) : api(a) {}
    FilterRun(const FilterRun&) = delete;
    FilterRun& operator=(const FilterRun&) = delete;
    ~FilterRun()
    {
        releaseBuffer(albedo);
        releaseBuffer(normal);
        releaseBuffer(colour);
        if (filter != nullptr)
            api.releaseFilter(filter);
        if (device != nullptr)
            api.releaseDevice(device);
    }
    void releaseBuffer(OidnBuffer& buffer)
    {
        if (buffer != nullptr)
            api.releaseBuffer(buffer);
        buffer = nullptr;
    }
    // A library step succeeded: no error reported.
    bool ok() { return checkError(api, device); }
    // A creating step succeeded: no error reported and an object handed back.
    bool made(const void* object) { return ok() && object != nullptr; }
};

bool usable(const ImageRgb* image) { return image != nullptr && !image->empty(); }

u64 byteSize(const ImageRgb& image) { return image.pixelCount() * sizeof(math::RgbT<float>); }

} // namespace

bool checkOidnError(OidnDeviceHandle device)
{
    const OidnApi* api = loadedApi();
    return api == nullptr || checkError(*api, device);
}

void reportDenoiseFailure()
{
    {
        OidnLibrary& lib = library();
        std::lock_guard<std::mutex> guard(lib.mutex);
        if (lib.tried && lib.handle == nullptr)
            return;
    }
    ox::logError("Denoiser failed.");
}

void unloadOidnLibrary()
{
    OidnLibrary& lib = library();
    std::lock_guard<std::mutex> guard(lib.mutex);
    if (lib.handle != nullptr)
        dlclose(lib.handle);
    lib.handle = nullptr;
    lib.api = OidnApi{};
    lib.tried = false;
}

namespace {

// How one filter run is set up; the three public calls differ only here.
struct FilterPlan {
    math::Vec2u size;         // the filtered window, from the first pixel
    bool hdr = true;
    int quality = oidnQualityHigh;
    bool tileAlignment = true; // "tileAlignment" 1
    bool tileOverlap = false;  // "tileOverlap" 32
    // Guide buffers made and bound before the colour image (the sensor's
    // development), or after "color" (the tile solvers' tiles).
    bool guidesFirst = true;
};

// The filter on a working copy of `colour`, so that a failure part way
// through never leaves a partly filtered image; the result is copied back
// only after the library finished without error. The guides must already
// have been checked against the window.
bool runFilter(const FilterPlan& plan, bool useGpu, ImageRgb& colour, const ImageRgb* albedo,
               const ImageRgb* normal)
{
    const OidnApi* api = loadedApi();
    if (api == nullptr)
        return false;
    const size_t pixelStride = sizeof(math::RgbT<float>);
    const size_t rowStride = pixelStride * colour.width;

    ImageRgb work;
    if (!work.create(colour.width, colour.height))
        return false;
    std::memcpy(static_cast<void*>(work.pixels), colour.pixels, byteSize(colour));

    FilterRun run(*api);
    run.device = api->newDevice(useGpu ? oidnDeviceDefault : oidnDeviceCpu);
    if (!run.made(run.device))
        return false;
    api->commitDevice(run.device);
    if (!run.ok())
        return false;
    run.filter = api->newFilter(run.device, "RT");
    if (!run.made(run.filter))
        return false;

    const bool shared = api->getDeviceBool(run.device, "systemMemorySupported");
    if (!run.ok())
        return false;
    auto makeBuffer = [&](OidnBuffer& buffer, const ImageRgb& image) {
        const size_t bytes = byteSize(image);
        if (shared) {
            // The library only reads the guides through their shared buffers.
            buffer = api->newSharedBuffer(run.device, const_cast<math::RgbT<float>*>(image.pixels), bytes);
            return run.made(buffer);
        }
        buffer = api->newBuffer(run.device, bytes);
        if (!run.made(buffer))
            return false;
        api->writeBuffer(buffer, 0, bytes, image.pixels);
        return run.ok();
    };
    auto bind = [&](const char* name, OidnBuffer buffer) {
        api->setFilterImage(run.filter, name, buffer, oidnFormatFloat3, plan.size.x, plan.size.y, 0, pixelStride,
                            rowStride);
        return run.ok();
    };
    // The filter keeps its own reference to a bound guide.
    auto bindGuide = [&](const char* name, OidnBuffer& buffer) {
        if (!bind(name, buffer))
            return false;
        run.releaseBuffer(buffer);
        return true;
    };

    if (plan.guidesFirst) {
        if ((albedo && !makeBuffer(run.albedo, *albedo)) || (normal && !makeBuffer(run.normal, *normal)) ||
            !makeBuffer(run.colour, work))
            return false;
        if ((albedo && !bindGuide("albedo", run.albedo)) || (normal && !bindGuide("normal", run.normal)) ||
            !bind("color", run.colour))
            return false;
    } else {
        if (!makeBuffer(run.colour, work) || !bind("color", run.colour))
            return false;
        if (albedo && (!makeBuffer(run.albedo, *albedo) || !bindGuide("albedo", run.albedo)))
            return false;
        if (normal && (!makeBuffer(run.normal, *normal) || !bindGuide("normal", run.normal)))
            return false;
    }
    if (!bind("output", run.colour))
        return false;

    api->setFilterBool(run.filter, "hdr", plan.hdr);
    if (!run.ok())
        return false;
    if (plan.tileAlignment) {
        api->setFilterInt(run.filter, "tileAlignment", 1);
        if (!run.ok())
            return false;
    }
    if (plan.tileOverlap) {
        api->setFilterInt(run.filter, "tileOverlap", 32);
        if (!run.ok())
            return false;
    }
    api->setFilterInt(run.filter, "quality", plan.quality);
    if (!run.ok())
        return false;
    api->setFilterBool(run.filter, "cleanAux", true);
    if (!run.ok())
        return false;

    api->commitFilter(run.filter);
    if (!run.ok())
        return false;
    api->executeFilter(run.filter);
    if (!run.ok())
        return false;
    if (!shared) {
        api->readBuffer(run.colour, 0, byteSize(work), work.pixels);
        if (!run.ok())
            return false;
    }
    std::memcpy(static_cast<void*>(colour.pixels), work.pixels, byteSize(colour));
    return true;
}

// The guides a window of `colour` may use: null or empty ones are dropped.
// False when a guide used holds fewer pixels than the window reads with the
// colour image's rows, or the window does not fit the colour image.
bool checkWindow(const ImageRgb& colour, math::Vec2u size, const ImageRgb*& albedo, const ImageRgb*& normal)
{
    if (colour.empty() || size.x == 0 || size.y == 0 || size.x > colour.width || size.y > colour.height)
        return false;
    const u64 guideNeed = u64(size.y - 1) * colour.width + size.x;
    if (!usable(albedo))
        albedo = nullptr;
    if (!usable(normal))
        normal = nullptr;
    return !((albedo && albedo->pixelCount() < guideNeed) || (normal && normal->pixelCount() < guideNeed));
}

} // namespace

bool runOidnFilter(bool useGpu, ImageRgb& colour, const ImageRgb* albedo, const ImageRgb* normal,
                   math::Vec2u size, bool hdr)
{
    if (!checkWindow(colour, size, albedo, normal))
        return false;
    FilterPlan plan;
    plan.size = size;
    plan.hdr = hdr;
    return runFilter(plan, useGpu, colour, albedo, normal);
}

bool denoiseRgb(bool useGpu, ImageRgb& image)
{
    const ImageRgb* none = nullptr;
    const ImageRgb* alsoNone = nullptr;
    const math::Vec2u size(image.width, image.height);
    if (!checkWindow(image, size, none, alsoNone))
        return false;
    FilterPlan plan;
    plan.size = size;
    plan.hdr = false;
    plan.quality = oidnQualityBalanced;
    plan.tileAlignment = false;
    plan.guidesFirst = false;
    return runFilter(plan, useGpu, image, nullptr, nullptr);
}

bool denoiseRgbWithAux(bool useGpu, ImageRgb& colour, const ImageRgb& albedo, const ImageRgb& normal,
                       math::Vec2u size, bool hdr)
{
    const ImageRgb* a = &albedo;
    const ImageRgb* n = &normal;
    if (!checkWindow(colour, size, a, n))
        return false;
    FilterPlan plan;
    plan.size = size;
    plan.hdr = hdr;
    plan.tileOverlap = true;
    plan.guidesFirst = false;
    return runFilter(plan, useGpu, colour, a, n);
}

bool denoiseImage(ImageRgb& image, u32 w, u32 h, const ImageRgb* albedo, const ImageRgb* normal, bool hdr,
                  bool useGpu)
{
    const u64 n = u64(w) * h;
    auto tooSmall = [n](const ImageRgb* guide) { return guide && !guide->empty() && guide->pixelCount() < n; };
    if (n == 0 || image.empty() || image.pixelCount() < n || tooSmall(albedo) || tooSmall(normal))
        return false;
    // Views of the first w x h pixels, rows of w: the filter then reads the
    // guides with the image's row stride and copies no more than it filters.
    auto view = [w, h](ImageRgb& v, const ImageRgb* source) -> const ImageRgb* {
        if (source == nullptr || source->empty())
            return nullptr;
        v.borrow(source->pixels, w, h);
        return &v;
    };
    ImageRgb colourView, albedoView, normalView;
    colourView.borrow(image.pixels, w, h);
    return runOidnFilter(useGpu, colourView, view(albedoView, albedo), view(normalView, normal), math::Vec2u(w, h),
                         hdr);
}

} // namespace ox::tovra
