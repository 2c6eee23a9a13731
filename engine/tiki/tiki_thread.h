#pragma once
// TikiThread: one Tiki worker, an image band worker of the Tiki's pool with
// its own records (its camera and light paths, its sampler, the random
// stream of its radius pass, its photon list), and the one-block allocation
// of workers.

#include <cstdlib>
#include <new>

#include "engine/runtime/worker_pools.h"
#include "engine/sampling/lds_tiki.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

// n records of T in one 32-byte aligned block, constructed in order. When a
// constructor throws, the records already built are destroyed in reverse
// order, the block is freed and the result is null.
template <class T>
T* tikiCreateArray(u32 n)
{
    if (n == 0)
        return nullptr;
    const u64 bytes = (u64(n) * sizeof(T) + 31) & ~u64(31);
    void* block = std::aligned_alloc(32, bytes);
    if (block == nullptr)
        return nullptr;
    T* items = static_cast<T*>(block);
    u32 built = 0;
    try {
        for (; built < n; ++built)
            new (items + built) T();
    } catch (...) {
        while (built > 0)
            items[--built].~T();
        std::free(block);
        return nullptr;
    }
    return items;
}

template <class T>
void tikiDestroyArray(T* items, u32 n)
{
    if (items == nullptr)
        return;
    for (u32 i = n; i > 0; --i)
        items[i - 1].~T();
    std::free(items);
}

class TikiThread : public BandWorker {
public:
    // Creates both paths (the camera path with its lens); throws
    // std::bad_alloc when they cannot be made.
    TikiThread();
    ~TikiThread() override = default;
    TikiThread(const TikiThread&) = delete;
    TikiThread& operator=(const TikiThread&) = delete;

    static TikiThread* createArray(u32 n) { return tikiCreateArray<TikiThread>(n); }
    static void destroyArray(TikiThread* threads, u32 n) { tikiDestroyArray(threads, n); }

    // Hands part of this band to the thief (the pool's band split, refusing
    // a band narrower than 4 and, past the middle of the last row, a band
    // with no row below). Only this worker's thread calls it, while the
    // thief spins on its request word.
    bool splitWork(TikiThread& thief) { return splitBand(*this, thief); }

    u32 iteration = 0; // the Tiki's iteration this band belongs to
    u32 samples = 0;   // taken in this iteration

    TikiPath cameraPath;
    TikiGuideCounters guideCounters; // its emission-guide grids and the current sample's guide data
    TikiPath lightPath;
    LdsSystemTiki2::Sampler sampler;
    StandardRandomManager radiusRandom; // the importon radius pass's stream
    Vector<TikiPhoton> photons;
    TikiConnection connection;
    TikiShadowOutput shadow;
    // The worker's camera- and light-path walk: its records, the solver's
    // settings and the kernels' hooks (the driver sets it up per render).
    TikiCameraPathContext context;
};

} // namespace ox::tovra
