#pragma once
// TileSolver: the base of the tile solvers (the Tiki and path guiding), which
// render in iterations over bands of the image into a render-state record
// (TileRenderState) that they save and resume. Beside what every pass solver
// shares (PassSolverBase) it owns that record with its resume step, the
// sample and iteration counts, the save schedule of images and render-state
// files, the image made from the record and the "Quorin" progress record.
//
// Threads: the subclass renders on its own thread (renderThread, or threads
// of its own); the image event posts the record's image under the request
// mutex.

#include <atomic>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/progress.h>

#include "engine/render_state/kfi_resume.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/solvers/pass_solver_base.h"
#include "engine/solvers/render_levels.h"

namespace ox::tovra {

class BandWorker;

// What the "Quorin" progress record is computed from (all counts as the
// solver holds them; seconds from its render timer).
struct QuorinProgressInputs {
    double seconds = 0;          // render timer
    double regionPixels = 0;     // region width x height
    u32 iterations = 0;
    u32 iterationsAtResume = 0;
    u64 samples = 0;             // 0: count iterations
    u64 samplesAtStart = 0;
    u64 elapsedAtStart = 0;
    bool aborting = false;
    u32 endingMode = SolverOptions::EndsByLevel;
    float renderSeconds = 300.0f;
    u32 targetIterations = noIterationLimit;
    u32 samplesLimit = noSampleLimit;
};

// The progress record of a tile solver (type Level, name "Quorin").
tovra_sdk::Progress quorinProgress(const QuorinProgressInputs& in);
// "Post-process", followed by " step/steps" when steps is above 1.
String postProcessProgressText(i32 step, i32 steps);

class TileSolver : public PassSolverBase {
public:
    explicit TileSolver(tovra_sdk::Node pass);

    // Render-state files of the pass after the render: a resumable temporary
    // file that is better than the main one replaces it, any other temporary
    // file is deleted.
    void settleRenderState() override;

    // ---- subclass hooks ---------------------------------------------------------

    // True when the solver writes and resumes render-state files.
    virtual bool supportsKfi() const = 0;
    // Writes an image now (null: the pass's current image) through the
    // render-state record's writer; false when the write failed.
    bool writeImageFile(const String& path, u64 bitDepth, const String& colorSpace, const ImageRgb* image) override;
    // The per-worker work of the subclass's pool.
    virtual void renderTile(BandWorker& tile) = 0;
    // Adjusts what the progress record is computed from to the subclass's
    // own counting; the base's inputs are left as they are.
    virtual void adjustProgressInputs(QuorinProgressInputs& inputs) const;

    // ---- events -------------------------------------------------------------------

    // Makes the image of the camera's region from the render-state record and
    // posts it (not when it cannot be made), then carries out a pending write.
    void notifyImage();
    void notifyProgress();
    void notifyPostProcessProgress(float fraction, i32 step, i32 steps);

    // ---- services for the subclasses ------------------------------------------

    i32 imageSaveIterations() const;
    i32 kfiSaveIterations() const;
    bool imageUpdateDue() const;
    bool imageSaveDue(bool final, bool byTime) const;
    // The same with the timers' readings given (image-save timer, render timer).
    bool imageSaveDue(bool final, bool byTime, double imageSaveSeconds, double renderTimerSeconds) const;
    bool kfiSaveDue(bool final) const;
    // The same with the timers' readings given (render-state-save timer, render timer).
    bool kfiSaveDue(bool final, double kfiSaveSeconds, double renderTimerSeconds) const;

    // What a save of the render state now is made of: the render's flags,
    // the scene hash, the iterations so far, the render-state file and the
    // pass; `developer` as the solver reads developer mode.
    KfiSaveRequest kfiSaveRequest(bool developer) const;
    bool generateImage(bool final, bool denoise);
    bool allocateKfiBuffers(bool unpadded);
    String kfiFilePath() const { return kfiFile; }

    // ---- state ----------------------------------------------------------------------

    String kfiFile;
    TileRenderState kfi;
    float invWidth = 0.0f;
    float invHeight = 0.0f;
    u64 samples = 0;
    u64 samplesAtStart = 0;
    u32 iterations = 0;
    u64 elapsedAtStart = 0;
    u64 ownSecondsAtStart = 0;
    u32 nextImageSaveIteration = 0;
    u32 nextKfiSaveIteration = 0xFFFFFFFFu;
    bool accumulatesSamples = true;
    u64 sceneHash = 0;
    u64 iHost = 0;
    std::atomic<bool> resumed{false};

protected:
    // Re-reads the lens effects, makes the pass image for `iterations` and
    // posts it; level becomes the whole level of the image.
    void updateImage(bool final, bool denoise) override;
    // True when the subclass consumed the option.
    bool applyOption(const SolverOption& option) override = 0;
    void createThreads(u32 workers) override = 0;
    // False only when the render-state buffers cannot be allocated.
    bool resumeStep(u64 sceneHash) override;
    void resetSchedule() override;
    void reportFinishedImage() override;

private:
    // What the render-state record reads of this solver.
    RenderStateOwner stateOwner_;
    // How the last image was made: a float file's copy is made the same way.
    bool lastImageFinal_ = false;
    bool lastImageDenoised_ = false;
};

} // namespace ox::tovra
