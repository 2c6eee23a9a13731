#pragma once
// Tiki: the bidirectional solver of the older family. This file holds what
// the engine object needs to make, configure and delete one: its option
// fields with their defaults, its worker pool (which watches the Escape key
// while the render thread waits on it) and its members in the order they are
// built and released. The path kernels and the render driver come with the
// rest of the solver; until then run() renders nothing and ends the pass.

#include <atomic>
#include <functional>
#include <vector>

#include <ox/pcg_rng.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/image/float_image.h"
#include "engine/runtime/legacy_pools.h"
#include "engine/runtime/vector.h"
#include "engine/solvers/solver_old.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

class Tiki;

// The Tiki's pool. poll() runs on the thread that waits for the workers:
// when the Escape key has been held for more than 10 polls and more than 1.5
// seconds it asks the owner to abort, and the count starts again (a short
// press, or a key held by accident for a moment, does not end a render).
class TikiThreadPool : public ThreadPoolImageOld<TikiThread> {
public:
    explicit TikiThreadPool(Tiki* owner = nullptr) : owner_(owner) {}
    // The workers call this pool's virtual operations: stop them while the
    // derived part still exists.
    ~TikiThreadPool() override { stop(); }

    void runJob(TikiThread& worker) override;
    void poll() override { pollAbortKey(); }
    void pollAbortKey();

    // Seconds on the Escape timer's clock; the engine's monotonic timer when
    // empty (tests give their own).
    std::function<double()> escapeClock;

    // Releases every worker for an iteration and waits for them; false when
    // any worker has failed (its band raised 7 floating-point errors).
    bool releaseAll() { return this->dispatch(true); }

    // Escape-key aborts asked for since construction.
    u32 escapeAborts() const { return escapeAborts_.load(); }

private:
    double escapeNow() const;

    Tiki* owner_;
    std::atomic<u32> escapeAborts_{0};
    // Only the waiting thread polls: no lock.
    u32 escapePolls_ = 0;
    double escapeStart_ = 0.0;
};

class Tiki : public SolverOld {
public:
    // The base on the pass, every member empty, the option fields at their
    // defaults (mode "bpt", path depth 16, the switches off).
    explicit Tiki(tovra_sdk::Node pass);
    // Ends the render thread before any member it uses goes, then releases
    // the members in reverse order (the pool stops its workers first).
    ~Tiki() override;

    Kind kind() const override { return Kind::Tiki; }
    bool supportsKfi() const override { return true; }
    bool applyOption(const SolverOption& option) override;
    // Stops the pool, makes the workers with their fixed bands of the
    // camera's full resolution and sets the wait's poll time to 100 ms.
    void createThreads(u32 threadCount) override;
    void run() override;
    void renderTile(ThreadImageOld& tile) override;

    // ---- option fields --------------------------------------------------------
    i32 maxPathDepth = 16;
    bool useImportonsDL = false;
    bool useImportonsBSDF = false;
    bool usePureRandoms = false;
    bool disableMis = false;
    bool uniqueUnion = false;
    i32 tikiMode = static_cast<i32>(TikiMode::Bpt);
    // Set only by their options; 0 until then.
    i32 depthImportanceContribution = 0;
    i32 depthRadianceContribution = 0;

    // ---- members in declaration order ------------------------------------------

    // Per-band work bookkeeping of the driver.
    struct WorkRecord {
        Vector<u32> bandStarts;
        Vector<u32> bandEnds;
        Vector<u32> bandOwners;
        std::vector<u64> entries;
        Vector<float> alignedScratch; // 32-byte aligned, as every engine Vector
        Vector<u32> order;
    };
    // An image with the per-pixel values it was made from.
    struct VectorImage {
        Vector<float> values;
        ImageFloat image;
    };
    // One 88-byte-class entry of the guiding record: two owned arrays.
    struct GuideEntry {
        Vector<float> first;
        Vector<float> second;
        u8 plain[40] = {};
    };
    struct GuideRecord {
        Vector<float> cells;
        struct Pair {
            Vector<float> a;
            Vector<float> b;
        } pair;
        std::vector<GuideEntry> entries;
    };

    WorkRecord work;
    String modeName;
    TikiThreadPool pool{this};
    VectorImage radiusImage;
    PcgRng rng = seededRng();
    ImageFloat importanceImage;
    ImageFloat varianceImage;
    GuideRecord guide;
    ImageFloat lightImage;
    ImageFloat cameraImage;

    // The generator's fixed start: state 0xea1b84321029ee21, increment
    // 0xb47c73972972b7b7.
    static PcgRng seededRng();
};

} // namespace ox::tovra
