#pragma once
// CameraOptics: what a solver's post-process knows of the active camera. It
// keeps the SDK scene and answers exposure queries (effective f-number,
// shutter, ISO) straight from the camera's inputs, builds the straight-blade
// aperture outline, multiplies the lens's ND filters into one transmission
// factor, and holds the lens-effect flags and images. Every query reads the
// scene's current active camera; only the members below are cached.

#include <functional>
#include <utility>
#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/image/float_image.h"
#include "engine/image/lens_psf.h"

namespace ox::tovra {

class Tonemapping;

// Where the lens effects report how far they are: a solver's post-process
// progress (fraction of the current step, step, steps).
class PostProcessProgress {
public:
    virtual ~PostProcessProgress() = default;
    virtual void postProcessProgress(float fraction, int step, int steps) = 0;
};

// The aperture transmission image of the diffraction model: n x n pixels over a
// square of side L (mm) centred on the optical axis, 5 x 5 samples per pixel,
// of the shape (0 curved: nothing, 1 straight: the polygon in metres, 2
// circular: radius a mm) times the optional mask (resampled over the
// aperture's pixel range after turning it by maskRotation), then a 5 x 5
// Gaussian blur. The columns are shared out among `threads` threads.
// The aperture image's size for the diffraction model: n = 4096, doubled to
// 8192 when the aperture would not fill the image, w = n x 725 nm x N / S, and
// the side L = max(w, 1.01) x D (mm) it covers.
struct DiffractionGeometry {
    u32 n = 0;
    float w = 0;
    float side = 0;
};
DiffractionGeometry diffractionGeometry(float focalLengthMm, float fNumber, float sensorExtentMm);

// The bloom kernel's side for images of `size`: twice the larger side, at
// most 4096.
u32 bloomKernelSize(ImageSize size);

void renderApertureImage(ImageFloat& image, const ImageFloat& mask, float maskRotation, int shape,
                         const std::vector<math::Vec2f>& polygon, float value, float radius, float side, u32 n,
                         unsigned threads);

class CameraOptics {
public:
    CameraOptics() = default;

    // Stores the scene, builds the aperture polygon, then updateFilters.
    void setScene(const tovra_sdk::Scene& scene);
    // Re-reads the lens-effect flags and the ND factor.
    void updateFilters();

    tovra_sdk::Node camera() const;
    tovra_sdk::Node lensNode() const;
    tovra_sdk::Node sensorNode() const;
    tovra_sdk::Input apertureInput() const;
    // 0 for "curved", 1 for "straight", 2 for anything else.
    int apertureShape() const;
    tovra_sdk::Input filtersInput() const;
    // The first "gratingFilter" node of the lens's filters, else a null node.
    tovra_sdk::Node gratingFilterNode() const;
    tovra_sdk::Input bloomInput() const;
    float bloomUniform() const;   // clamped to [0, 10]
    float bloomVertical() const;  // clamped to [0, 1]
    // The camera's "resolution", each side rounded to the closest integer.
    math::Vec2u resolution() const;
    math::Vec2f sensorSize() const; // metres
    float focalLength() const;      // metres
    float fStop() const;            // the lens f-number, at least 0.01
    // In exposure mode "shutter" the f-number that reaches EV at the shutter
    // input; otherwise the lens f-number.
    float effectiveFStop() const;
    float shutterInput() const;
    // In mode "aperture" the shutter that reaches EV at the lens f-number;
    // otherwise the shutter input.
    float shutter() const;
    // In mode "both" the ISO that reaches EV at shutter input and lens
    // f-number; otherwise the sensor's "iso".
    float iso() const;
    float ndFactor() const { return ndFactor_; }
    bool diffractionEnabled() const { return diffraction != 0; }
    bool bloomEnabled() const { return bloom != 0; }
    bool dirtEnabled() const { return dirt != 0; }
    bool hasLensEffects() const { return diffraction != 0 || bloom != 0 || dirt != 0; }
    bool bloomEachLevel() const { return bloomAtEachLevel != 0; }

    const std::vector<math::Vec2f>& aperturePolygon() const { return aperturePolygon_; }
    // Replaces the outline (metres) as setScene would build it.
    void setAperturePolygon(std::vector<math::Vec2f> polygon) { aperturePolygon_ = std::move(polygon); }

    // ---- lens effects, on the three CIE X, Y, Z channels in place ------------------
    // Each is prepared once per optics (the first call sets its done flag);
    // later calls reuse the kernels. progress may be null. A channel that does
    // not have the first channel's size, or an image larger than the kernels
    // were prepared for, is left as it is (logged). Non-finite pixels never
    // enter a convolution: they are dropped and counted in the log.
    void applyDiffraction(ImageFloat& x, ImageFloat& y, ImageFloat& z, PostProcessProgress* progress,
                          unsigned threads, int step, int steps);
    void applyBloom(ImageFloat& x, ImageFloat& y, ImageFloat& z, PostProcessProgress* progress,
                    const Tonemapping* tonemapping, unsigned threads, int step, int steps);
    void applySensorDirt(ImageFloat& x, ImageFloat& y, ImageFloat& z);
    // The effect's kernels as its application needs them, prepared when
    // they are not (or were prepared for another camera or size); whether
    // the effect can be applied.
    bool readyDiffraction(PostProcessProgress* progress, unsigned threads, int step, int steps);
    bool readyBloom(ImageSize size, unsigned threads);
    // Prepares the kernels of the final image's diffraction and bloom (those
    // asked for) for channel images of `size` ahead of their application,
    // and returns the seconds applying them to such an image will take: one
    // blank channel convolved with each kernel, timed by `clock` (seconds),
    // times the transforms the effect makes, with a margin for the rest.
    double prepareFinalEffects(ImageSize size, bool withDiffraction, bool withBloom, unsigned threads,
                               const std::function<double()>& clock);
    // Transforms of one application: diffraction one per channel; bloom one
    // for X and Z together and one for Y.
    static constexpr double kDiffractionConvolutions = 3.0;
    static constexpr double kBloomConvolutions = 2.0;
    // Splitting the image into channels, the bloom mask and joining them
    // again, on top of the transforms.
    static constexpr double kLensEffectMargin = 1.25;
    // Aperture image and diffraction kernels for the camera's resolution;
    // true on success.
    bool prepareDiffraction(PostProcessProgress* progress, unsigned threads, int step, int steps);
    // The bloom kernel for images of `size`; always true.
    bool prepareBloom(ImageSize size, unsigned threads);
    // Blurs and resamples dirtImage once; true.
    bool prepareSensorDirt();
    // The grating filter's rotation and mask; false (mask kept) when its
    // buffer is not square RGB bytes.
    bool loadGratingMask();
    void renderApertureImage(ImageFloat& image, const ImageFloat& mask, float value, float radius, float side,
                             u32 n, unsigned threads) const;
    // The bloom mask of one pixel: a logistic step of slope 10 at tonemapped
    // luminance 1.3.
    static float bloomMask(const Tonemapping* tonemapping, float x, float y, float z);
    // Pixels dropped from the convolutions so far for not being finite.
    u64 nonFinitePixels = 0;
    // What the prepared kernels were built for: a later application whose
    // camera or bloom settings differ prepares them again rather than
    // spreading light with a kernel of another aperture or scale.
    struct PreparedFor {
        float a = -1, b = -1, c = -1, d = -1;
        u32 w = 0, h = 0;
        bool operator==(const PreparedFor&) const = default;
    };
    PreparedFor diffractionPreparedFor, bloomPreparedFor;
    PreparedFor diffractionKey() const;
    PreparedFor bloomKey(ImageSize size) const;

    // Diffraction, bloom and a third record no effect fills.
    LensEffect lensEffects[3];
    const tovra_sdk::Scene& scene() const { return scene_; }

    // Lens-effect state, filled by the lens effects.
    float gratingRotation = 0; // radians; 0 without a grating filter
    ImageFloat gratingMask;    // grey transmission of the grating filter
    ImageFloat dirtImage;      // sensor dirt transmission
    // Once-flags of diffraction, bloom and dirt: done, and succeeded.
    u8 diffractionDone = 0, diffractionOk = 0;
    u8 bloomDone = 0, bloomOk = 0;
    u8 dirtDone = 0, dirtOk = 0;

private:
    String exposureModeText() const;
    double evInput() const;

    tovra_sdk::Scene scene_{static_cast<tovra_sdk::interfaces::IScene*>(nullptr)};
    std::vector<math::Vec2f> aperturePolygon_;
    float ndFactor_ = 1;
    u8 diffraction = 0;
    u8 bloom = 0;
    u8 dirt = 0;
    u8 bloomAtEachLevel = 0;
};

} // namespace ox::tovra
