/*
 * Reads the lens, aperture, sensor and filter settings of the scene's camera and applies
 * diffraction, bloom and sensor dirt to three channel images in place. setScene comes first: it
 * stores the scene handle that the setting readers go through and builds the aperture outline used
 * for diffraction. Each apply method first gets its data ready; diffraction keeps its kernels in
 * lensEffects[0] and bloom in lensEffects[1]. Kernels are reused until a key made from the
 * settings behind them changes. The apply methods also update flags, kernels and counters of the
 * object without locks, so calls on one object must not overlap.
 */
#include "engine/camera/camera_optics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <ox/log.h>
#include <ox/time.h>

#include "engine/camera/diaphragm.h"
#include "engine/camera/sensor.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/image/fft.h"
#include "engine/image/tonemapping_interface.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Element 0 is the same motion step that Camera::readScene uses, so both see one focal length and
// f-stop.
sdk::Input firstStep(const sdk::Node& lens)
{
    const sdk::Input steps = nodeInput(lens, "steps");
    return steps[u64(0)];
}

bool isOffOrEmpty(const String& text)
{
    return text.isEmpty() || text == "never";
}

} // namespace

// Takes the new scene, then derives the aperture outline and the effect flags from it. The handle
// has to be stored first, because every reader called below goes through scene_.
void CameraOptics::setScene(const sdk::Scene& scene)
{
    scene_ = scene;
    // Shape 2 is tested as a disc from its radius alone and needs no outline.
    if (apertureShape() != 2) {
        const sdk::Input aperture = apertureInput();
        // The cap of 65536 blades bounds the outline's memory, and is the same as in
        // Camera::readScene.
        const u32 blades = static_cast<u32>(std::min<u64>(aperture[String("blades")].asUInt(true, nullptr), 1u << 16));
        const float rotation =
            static_cast<float>(aperture[String("rotation")].asReal(true, nullptr) * 0.017453292519943295);
        // Half of focal length over f-stop, in metres: 0.05 m at f/2 gives a radius of 0.0125 m.
        // The f-stop is the one after the exposure mode, so the outline follows a shutter-driven
        // exposure too.
        const float radius = focalLength() / effectiveFStop() * 0.5f;
        aperturePolygon_.resize(blades);
        // With 0 blades this is infinite, but the loop then makes no pass and the outline stays
        // empty.
        const float step = 6.2831855f * (1.0f / static_cast<float>(blades));
        for (u32 i = 0; i < blades; ++i) {
            // Vertices run counter-clockwise at equal angles, starting at the rotation: 6 blades
            // with no rotation lie at 0, 60, 120 degrees and so on.
            const float t = static_cast<float>(i) * step + rotation;
            aperturePolygon_[i] = math::Vec2f(std::cos(t) * radius, std::sin(t) * radius);
        }
    }
    updateFilters();
}


namespace {

// The share of the light an ND filter passes: a factor within what its
// listed choices span (a filter passes no more than all of it). A value that
// is not a positive finite number takes the default, one outside the span
// is held to it; each is reported. Without a list, (0, 1] is the span.
double ndTransmission(const sdk::Input& input)
{
    // A filter without the input passes all light, the neutral factor of the product in
    // updateFilters.
    if (!input)
        return 1.0;
    const double v = positiveDeclaredReal(input, 1.0, "the default");
    double lo = 0.0, hi = 1.0;
    bool listed = false;
    for (u64 k = 0; k < input.enumItemCount(); ++k) {
        const sdk::EnumItem item = input.enumItem(k);
        const double r = item.isValid() ? item.realValue() : 0.0;
        // Items without a positive finite value do not take part in the span. Otherwise one such
        // item would pull the lower end to 0 or make the upper end infinite.
        if (!(r > 0.0) || !std::isfinite(r))
            continue;
        // The first usable item replaces the default span instead of widening it. With items 0.5,
        // 0.25 and 0.125 the span becomes [0.125, 0.5], so an entered 0.8 is held to 0.5.
        lo = listed ? std::min(lo, r) : r;
        hi = listed ? std::max(hi, r) : r;
        listed = true;
    }
    if (v > hi) {
        reportInput(LogType::Warning, input,
                    numberText(v) + String(" is above the greatest listed value ") + numberText(hi) +
                        String(", which is used."));
        return hi;
    }
    // The lower end applies only to a list; without one, any positive value up to 1 is kept.
    if (listed && v < lo) {
        reportInput(LogType::Warning, input,
                    numberText(v) + String(" is below the least listed value ") + numberText(lo) +
                        String(", which is used."));
        return lo;
    }
    return v;
}

} // namespace

// Turns the scene's choices into the effect flags and the ND factor. Kernels are not touched here;
// the ready methods compare keys when an effect is applied.
void CameraOptics::updateFilters()
{
    diffraction = isOffOrEmpty(apertureInput()[String("diffraction")].asString(true, nullptr)) ? 0 : 1;
    const sdk::Input bloomObject = bloomInput();
    const String apply = bloomObject[String("apply")].asString(true, nullptr);
    bloom = isOffOrEmpty(apply) ? 0 : 1;
    // A value set in this flag earlier is lost with each update.
    dirt = 0;
    bloomAtEachLevel = apply == "eachLevel" ? 1 : 0;

    // Stacked filters multiply: factors of 0.5 and 0.25 pass 0.125 of the light. Without any ND
    // filter the factor is 1.
    double product = 1;
    const sdk::Input filters = filtersInput();
    for (u64 i = 0; i < filters.inputCount(); ++i) {
        const sdk::Node filter = filters[i].asNode(false, nullptr);
        if (filter.isTypeOf(String("ndFilter")))
            product *= ndTransmission(nodeInput(filter, "ndNumber"));
    }
    ndFactor_ = static_cast<float>(product);

    // Bloom too faint to see is no bloom.
    if (bloomObject[String("uniform")].asReal(true, nullptr) < 0.001 &&
        bloomObject[String("vertical")].asReal(true, nullptr) < 0.001) {
        bloom = 0;
        bloomAtEachLevel = 0;
    }
}

// The root of all setting readers below. They walk from here to the lens or sensor on every call
// and keep no copy, so they follow edits in the scene.
sdk::Node CameraOptics::camera() const
{
    return scene_ ? scene_.camera() : sdk::Node();
}

sdk::Node CameraOptics::lensNode() const
{
    return nodeInput(camera(), "lens").asNode(false, nullptr);
}

sdk::Node CameraOptics::sensorNode() const
{
    return nodeInput(camera(), "sensor").asNode(false, nullptr);
}

sdk::Input CameraOptics::apertureInput() const
{
    return nodeInput(lensNode(), "aperture");
}

// Codes the shape as 0 for curved blades, 1 for straight ones and 2 for any other text, which
// counts as a disc. insideApertureShape and readyDiffraction depend on these numbers.
int CameraOptics::apertureShape() const
{
    const String shape = apertureInput()[String("shape")].asString(true, nullptr);
    if (shape == "curved")
        return 0;
    if (shape == "straight")
        return 1;
    return 2;
}

sdk::Input CameraOptics::filtersInput() const
{
    return nodeInput(lensNode(), "filters");
}

// The first grating in the list wins; later ones have no effect. An empty node means there is
// none.
sdk::Node CameraOptics::gratingFilterNode() const
{
    const sdk::Input filters = filtersInput();
    for (u64 i = 0; i < filters.inputCount(); ++i) {
        const sdk::Node filter = filters[i].asNode(false, nullptr);
        if (filter.isTypeOf(String("gratingFilter")))
            return filter;
    }
    return sdk::Node();
}

sdk::Input CameraOptics::bloomInput() const
{
    return nodeInput(sensorNode(), "bloom");
}

float CameraOptics::bloomUniform() const
{
    // std::clamp would hand a NaN straight through, as comparisons with it are false, so it is
    // turned into 0 before the range is applied.
    const double v = bloomInput()[String("uniform")].asReal(true, nullptr);
    return static_cast<float>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 10.0));
}

float CameraOptics::bloomVertical() const
{
    const double v = bloomInput()[String("vertical")].asReal(true, nullptr);
    return static_cast<float>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0));
}

math::Vec2u CameraOptics::resolution() const
{
    // The render's own reading: kept in the input's declared range.
    const math::VecT<2, unsigned int> r = tovra_sdk::Scene::resolution(camera(), false);
    return math::Vec2u(r[0], r[1]);
}

// The inputs are in millimetres and the result in metres: 36 becomes 0.036.
math::Vec2f CameraOptics::sensorSize() const
{
    const math::Vec2d s = declaredVec2(nodeInput(sensorNode(), "size"));
    return math::Vec2f(static_cast<float>(s.x * 0.001), static_cast<float>(s.y * 0.001));
}

float CameraOptics::focalLength() const
{
    // Read as the camera reads it, so that a report is made once.
    return static_cast<float>(
        positiveDeclaredReal(firstStep(lensNode())[String("focalLen")], 42.0, "the default focal length") * 0.001);
}

float CameraOptics::fStop() const
{
    // The floor of 0.01 keeps an f-stop of 0 from reaching the divisions by it. Camera::readScene
    // uses the same floor.
    return static_cast<float>(std::max(declaredReal(firstStep(lensNode())[String("fStop")]), 0.01));
}

String CameraOptics::exposureModeText() const
{
    return nodeInput(camera(), "exposureMode").asString(true, nullptr);
}

double CameraOptics::evInput() const
{
    return declaredReal(nodeInput(camera(), "ev"));
}

// The f-stop that the exposure mode leaves in force. In "shutter" mode it is solved from the
// shutter and the exposure value at ISO 100, as in Camera::readScene; in the other modes it is the
// entered one.
float CameraOptics::effectiveFStop() const
{
    if (exposureModeText() == "shutter")
        return static_cast<float>(fStopFromExposure(shutterInput(), 100, evInput()));
    return fStop();
}

float CameraOptics::shutterInput() const
{
    return static_cast<float>(declaredReal(nodeInput(camera(), "shutter")));
}

// The counterpart of effectiveFStop: only "aperture" mode solves for the shutter. It starts from
// the entered f-stop, so the two methods do not call each other in a circle.
float CameraOptics::shutter() const
{
    if (exposureModeText() == "aperture")
        return static_cast<float>(shutterFromExposure(fStop(), 100, evInput()));
    return shutterInput();
}

// In "both" mode shutter and f-stop are fixed by the user, which leaves the ISO as the one value
// to solve for.
float CameraOptics::iso() const
{
    if (exposureModeText() == "both")
        return static_cast<float>(isoFromExposure(shutterInput(), fStop(), evInput()));
    // An ISO that is not a positive number would expose nothing (or NaN):
    // 100 stands in, as the sensor's update reports.
    const double v = nodeInput(sensorNode(), "iso").asReal(true, nullptr);
    return v > 0.0 && std::isfinite(v) ? static_cast<float>(v) : 100.0f;
}

// ---- lens effects ---------------------------------------------------------------------

namespace {

// Callers may pass null when nobody follows the progress.
void report(PostProcessProgress* progress, float fraction, int step, int steps)
{
    if (progress != nullptr)
        progress->postProcessProgress(fraction, step, steps);
}

// Radical inverse of k in a base, in 32-bit fixed point, times 2^-32.
float radicalInverse(u32 k, u32 base)
{
    u64 fixed = 0;
    u64 power = base;
    while (k != 0) {
        // Each digit of k, lowest first, is weighted by 1/base, 1/base^2 and so on. For k = 5 in
        // base 3 the digits are 2 and 1, giving 2/3 + 1/9 = 0.778. The truncated division keeps
        // the sum below 2^32 and so the fixed-point value below 1.
        fixed += u64(k % base) * (0xffffffffull / power);
        k /= base;
        power *= base;
    }
    return float(double(fixed) * (1.0 / 4294967296.0));
}

bool sameSize(const ImageFloat& a, const ImageFloat& b)
{
    return a.width == b.width && a.height == b.height;
}

// The developer switch: debug images of the aperture are written only then.
bool developerSwitch()
{
    // Unset, empty and exactly "0" mean off; any other text switches it on.
    const char* v = std::getenv("TOVRA_DEV");
    return v != nullptr && v[0] != 0 && !(v[0] == '0' && v[1] == 0);
}

// Replaces channel by its convolution with kernel (offset by half the kernel)
// unless the channel is larger than the kernel's spectrum allows without
// wrapping. Returns false when it left the channel as it was.
bool convolveChannel(ImageFloat& channel, const PsfKernel& kernel, ImageSize kernelSize, unsigned threads,
                     u64& nonFinite, bool add, const ImageFloat* mask)
{
    const ImageComplex& K = kernel.spectrum;
    // The transform is circular, so the spectrum needs room for image plus kernel less one: 1000
    // pixels with a kernel of 257 need 1256. With less, light would leave one edge and return at
    // the opposite one. The sums are 64-bit so that they cannot wrap.
    if (K.empty() || u64(channel.width) + kernelSize.x - 1 > K.width ||
        u64(channel.height) + kernelSize.y - 1 > K.height)
        return false;
    // All work is done on copies and the channel is written last, so a failure at any earlier step
    // leaves it unchanged. The mask, too, darkens only the copy.
    ImageFloat source(channel);
    if (source.empty())
        return false;
    if (mask != nullptr)
        source.multiply(*mask);
    ImageFloat result;
    if (!result.create(channel.size()))
        return false;
    if (!result.convolve(K, source, ImageSize(kernelSize.x / 2, kernelSize.y / 2), threads, &nonFinite))
        return false;
    // Adding keeps the sharp image and lays the spread light over it, as bloom needs; swapping
    // replaces the image, as diffraction needs.
    if (add)
        channel.add(result);
    else
        channel.swap(result);
    return true;
}

// Two channels convolved with one real kernel in one complex transform: a
// as the real and b as the imaginary parts, since (a + i b) * k = a * k +
// i (b * k) for a real k. Adds the results (each channel times the mask
// first). The same size rule and result as two convolveChannel calls.
bool convolvePairAdded(ImageFloat& a, ImageFloat& b, const PsfKernel& kernel, ImageSize kernelSize, unsigned threads,
                       u64& nonFinite, const ImageFloat& mask)
{
    const ImageComplex& K = kernel.spectrum;
    if (K.empty() || !sameSize(a, b) || !sameSize(a, mask) || u64(a.width) + kernelSize.x - 1 > K.width ||
        u64(a.height) + kernelSize.y - 1 > K.height)
        return false;
    // Has the spectrum's size, because the two are multiplied element by element below.
    ImageComplex P;
    if (!P.create(K.size()))
        return false;
    // Cells outside the image must be zero, as they are the padding that keeps opposite edges
    // apart. Pixels that are not finite also keep this zero.
    P.fill(Complexf{});
    for (u32 y = 0; y < a.height; ++y)
        for (u32 x = 0; x < a.width; ++x) {
            const float m = mask.at(x, y);
            const float va = a.at(x, y) * m, vb = b.at(x, y) * m;
            Complexf& c = P.at(x, y);
            // One NaN or infinity would spread through the transform to every pixel, so it is left
            // out and counted.
            if (std::isfinite(va))
                c.re = va;
            else
                ++nonFinite;
            if (std::isfinite(vb))
                c.im = vb;
            else
                ++nonFinite;
        }
    if (!fft2d(P, 0, threads))
        return false;
    const u64 n = u64(P.width) * P.height;
    for (u64 i = 0; i < n; ++i) {
        const Complexf k = K.pixels[i], v = P.pixels[i];
        // The complex product of the two spectra, which is a convolution in image space.
        P.pixels[i] = {k.re * v.re - k.im * v.im, k.re * v.im + k.im * v.re};
    }
    if (!fft2d(P, 1, threads))
        return false;
    const float scale = float(K.width) * float(K.height);
    const u32 ox = kernelSize.x / 2, oy = kernelSize.y / 2;
    for (u32 y = 0; y < a.height; ++y) {
        // The result lies shifted by half the kernel: with a kernel of 256, output row 0 is read
        // from row 128. The modulo keeps the index inside the transform.
        const u32 sy = u32((u64(oy) + y) % P.height);
        for (u32 x = 0; x < a.width; ++x) {
            const Complexf& c = P.at(u32((u64(ox) + x) % P.width), sy);
            // Taking the magnitude keeps small negative rounding errors from darkening the image.
            // The two channels are first written here, after both transforms have succeeded, so a
            // failed call changes neither.
            a.at(x, y) += std::fabs(c.re) * scale;
            b.at(x, y) += std::fabs(c.im) * scale;
        }
    }
    return true;
}

} // namespace

// The point is in metres like the polygon, while the radius is in millimetres; the factor near
// 1e-6 turns its square into square metres, so 10 mm gives 1e-4. Curved blades (shape 0) contain
// no point.
static bool insideApertureShape(int shape, const std::vector<math::Vec2f>& polygon, float px, float py, float radius)
{
    if (shape == 1)
        return insideConvexPolygon(math::Vec2f(px, py), polygon);
    if (shape == 2)
        return px * px + py * py < radius * radius * 1.0000001e-6f;
    return false;
}

// Draws the aperture, centred, into an n x n image that is side millimetres wide. Each pixel gets
// value times the share of it that lies inside, optionally dimmed by a mask stretched over the
// aperture's square.
void renderApertureImage(ImageFloat& image, const ImageFloat& mask, float maskRotation, int shape,
                         const std::vector<math::Vec2f>& polygon, float value, float radius, float side, u32 n,
                         unsigned threads)
{
    // Written as a negated comparison so that a NaN side is turned away as well.
    if (!image.createZero(ImageSize(n, n)) || n == 0 || !(side > 0.0f))
        return;
    // These are the aperture's edges in pixels, the left one negated. With radius 10, side 40 and
    // n 4096, lo is -1024 and hi is 3072; one pixel of margin on either side makes the range 1023
    // to 3073. Only this square is sampled, and the rest stays zero.
    const float lo = (radius - side * 0.5f) * float(n) / side;
    const float hi = (side * 0.5f + radius) * float(n) / side;
    const i64 tlo = i64(lo);
    i64 i0 = tlo < 0 ? -tlo - 1 : 0;
    i64 i1 = std::max<i64>(i64(hi) + 1, 0);
    // Both ends are inclusive pixel indices in places below, so they must not pass n - 1.
    i0 = std::min<i64>(i0, n - 1);
    i1 = std::min<i64>(i1, n - 1);
    if (i1 <= i0)
        return;
    const u32 first = u32(i0), end = u32(i1), span = end - first;

    ImageFloat maskCopy;
    if (!mask.empty()) {
        // The caller's mask is kept as it is, so it can be used again for the next aperture image.
        // Rotation comes before the resampling to the drawn square.
        maskCopy.copy(mask);
        maskCopy.rotate(maskRotation);
        maskCopy.resampleSquare(span);
    }
    // 25 sample points per pixel, from the radical inverses in bases 2 and 3; point 1 is (0.5,
    // 0.333). They are computed once and shared, read-only, by all threads.
    const int c = 5;
    float ox[c * c], oy[c * c];
    for (int k = 0; k < c * c; ++k) {
        ox[k] = radicalInverse(u32(k), 2);
        oy[k] = radicalInverse(u32(k), 3);
    }
    const float pitch = side / float(n);
    auto band = [&](u32 x0, u32 x1) {
        for (u32 y = first; y <= end; ++y)
            for (u32 x = x0; x <= x1; ++x) {
                float sum = 0.0f;
                for (int k = 0; k < c * c; ++k) {
                    // From pixel to millimetres from the centre, then to metres for the shape
                    // test. With side 40 and n 4096, pixel coordinate 3072 is 30 mm, less 20 is 10
                    // mm, hence 0.01 m.
                    const float px = ((float(x) + ox[k]) * pitch - side * 0.5f) * 0.001f;
                    const float py = ((float(y) + oy[k]) * pitch - side * 0.5f) * 0.001f;
                    float t = insideApertureShape(shape, polygon, px, py, radius) ? value : 0.0f;
                    if (!maskCopy.empty())
                        t *= maskCopy.sampleBilinear((float(x) + ox[k] - float(first)) / float(span),
                                                     (float(y) + oy[k] - float(first)) / float(span));
                    if (t > 1e-4f)
                        sum += t;
                }
                // Divided by all 25 samples, so an edge pixel with 10 of them inside gets 0.4 of
                // the value.
                image.at(x, y) = sum / float(c * c);
            }
    };
    const unsigned bands = clampThreadCount(threads, span);
    if (bands == 1) {
        band(first, end - 1);
    } else {
        std::vector<std::thread> workers;
        workers.reserve(bands);
        const u32 width = span / bands;
        // Each thread owns a separate range of columns and therefore needs no lock. The last one
        // also takes the remainder: a span of 2050 over 4 bands gives three of 512 columns and one
        // of 514.
        for (unsigned k = 0; k < bands; ++k) {
            const u32 x0 = first + k * width;
            const u32 x1 = k + 1 == bands ? end - 1 : x0 + width - 1;
            workers.emplace_back(band, x0, x1);
        }
        for (std::thread& t : workers)
            t.join();
    }
    // Has to wait for all threads, since the blur reads neighbours across the borders between
    // bands.
    image.gaussianBlur(ImageSize(5, 5), 0.70710677f);
}

// Supplies the object's own shape, outline and grating rotation. radius and side are in
// millimetres, although the stored outline is in metres.
void CameraOptics::renderApertureImage(ImageFloat& image, const ImageFloat& mask, float value, float radius,
                                       float side, u32 n, unsigned threads) const
{
    tovra::renderApertureImage(image, mask, gratingRotation, apertureShape(), aperturePolygon_, value, radius, side,
                               n, threads);
}

// Evaluates the grating filter's output and stores it as a square grey mask for the aperture
// image. No grating filter counts as success with rotation 0; false means that there is one but
// its pixels could not be used.
bool CameraOptics::loadGratingMask()
{
    const sdk::Node grating = gratingFilterNode();
    if (!grating || !grating.isTypeOf(String("gratingFilter"))) {
        gratingRotation = 0;
        return true;
    }
    gratingRotation = float(nodeInput(grating, "rotation").asReal(true, nullptr) * 0.017453292519943295);
    const sdk::Output out = grating.output(String("outBuffer"));
    if (!out)
        return false;
    EvaluateContext context(out);
    const BufRef buffer = out.asBuffer(&context);
    bool ok = false;
    if (buffer.ptr != nullptr && buffer.count > 0) {
        // Elements of any size other than 1 or 3 bytes give a byte count of 0, which the test
        // below turns away.
        const u64 element = buffer.typeSize();
        // Bytes of RGB pixels: either one element per byte or per pixel.
        const u64 bytes = element == 1 ? buffer.count : (element == 3 ? buffer.count * 3 : 0);
        const u64 pixelsN = bytes / 3;
        if (bytes != 0 && bytes % 3 == 0 && pixelsN > 0) {
            // The buffer brings no width, so the pixels are read as a square: 10000 give a side of
            // 100. If the count is not a square number, the root is cut down and the last pixels
            // are not read.
            const u64 side = u64(std::sqrt(double(pixelsN)));
            if (side > 0 && side * side <= pixelsN && side <= 65535 && gratingMask.create(ImageSize(u32(side), u32(side)))) {
                const unsigned char* p =
                    static_cast<const unsigned char*>(buffer.ptr) + buffer.offset;
                for (u32 y = 0; y < side; ++y)
                    for (u32 x = 0; x < side; ++x) {
                        const unsigned char* q = p + 3 * (u64(y) * side + x);
                        // The factor is 1/765, so three bytes of 255 average to 1 and black gives
                        // 0.
                        gratingMask.at(x, y) = float(int(q[0]) + int(q[1]) + int(q[2])) * 0.0013071897f;
                    }
                ok = true;
            }
        }
    }
    // Pixels have been copied by now, and an unusable buffer also comes through here, so a buffer
    // handed over to us is released on either path.
    if (buffer.takeOwnership && buffer.ptr)
        std::free(buffer.ptr);
    return ok;
}

// Collects the settings the diffraction kernels are built from; readyDiffraction rebuilds them
// when two keys differ. Without a scene it returns the default key.
CameraOptics::PreparedFor CameraOptics::diffractionKey() const
{
    PreparedFor k;
    if (!scene_)
        return k;
    const math::Vec2u res = resolution();
    const math::Vec2f sensor = sensorSize();
    k.a = focalLength();
    k.b = effectiveFStop();
    k.c = std::max(sensor.x, sensor.y);
    // The outline's first vertex stands for the blades' count and turn.
    k.d = aperturePolygon_.empty() ? float(apertureShape())
                                   : aperturePolygon_[0].x * 3.0f + aperturePolygon_[0].y + float(aperturePolygon_.size());
    k.w = res.x;
    k.h = res.y;
    return k;
}

// Holds the kernel size rather than the image size, so images of different sizes that share a
// kernel size do not force a rebuild.
CameraOptics::PreparedFor CameraOptics::bloomKey(ImageSize size) const
{
    PreparedFor k;
    k.a = bloomUniform();
    k.b = bloomVertical();
    k.w = bloomKernelSize(size);
    return k;
}

// Chooses the resolution and width of the aperture image; all lengths are in millimetres. For f =
// 50, N = 16 and S = 36 the first ratio is 1.32, so 4096 pixels stay and the side is 1.32 times
// the 3.125 aperture, or 4.12.
DiffractionGeometry diffractionGeometry(float f, float N, float S)
{
    DiffractionGeometry g;
    const float D = f / N;
    const float a = D * 0.5f;
    g.n = 4096;
    const float u = 2.0f / (S * D);
    g.w = f * 1.4848f * u;
    // 1.4848 above is 4096 times 3.625e-4, so this repeats the same formula at double the
    // resolution. It runs at most once: at f = 50, N = 2, S = 36 the ratio goes from 0.165 to 0.33
    // and the loop ends at 8192.
    while (g.w < 1.01f && g.n < 8192) {
        g.n *= 2;
        g.w = u * f * (float(g.n) * 3.625e-4f);
    }
    // At least 1.01 diameters, so the whole aperture fits with a small rim. In the f/2 example the
    // side is 25.25 for a diameter of 25.
    g.side = std::max(g.w, 1.01f) * 2.0f * a;
    return g;
}

// Twice the larger image side, up to 4096: 1920 x 1080 gives 3840, and from 2048 pixels on the
// size stays at 4096. As n is even, the test against 4098 means "more than 4096".
u32 bloomKernelSize(ImageSize size)
{
    const u64 n = 2 * u64(std::max(size.x, size.y));
    return n >= 4098 ? 4096u : u32(n);
}

// Draws the aperture image and has the three channel kernels computed from it. The grating mask
// must be loaded before, which readyDiffraction takes care of.
bool CameraOptics::prepareDiffraction(PostProcessProgress* progress, unsigned threads, int step, int steps)
{
    const bool dev = developerSwitch();
    if (dev && !gratingMask.empty())
        gratingMask.writeDebugImage(String("dif.png"), 255.0f, false);
    report(progress, 0.0f, step, steps);
    const float f = focalLength() * 1000.0f;
    const float N = effectiveFStop();
    const float D = f / N;
    const float a = D * 0.5f;
    const math::Vec2f sensor = sensorSize();
    const float S = std::max(sensor.x, sensor.y) * 1000.0f;
    const math::Vec2u res = resolution();
    const u64 P = 2 * u64(std::max(res.x, res.y));
    // Negated comparisons turn away NaN along with zero and negative values, before any of them is
    // used as a divisor or an image size.
    if (!(f > 0.0f) || !(D > 0.0f) || !(S > 0.0f) || P == 0 || P > 65536 || !std::isfinite(D))
        return false;
    const DiffractionGeometry g = diffractionGeometry(f, N, S);
    const u32 n = g.n;
    ImageFloat aperture;
    renderApertureImage(aperture, gratingMask, 1.0f, a, g.side, n, threads);
    // An aperture that lets no light through, for example under a black mask, has no kernel to
    // offer.
    if (aperture.maxValue() < 1e-8f)
        return false;
    if (dev)
        aperture.writeDebugImage(String("apMap.png"), 255.0f, false);
    report(progress, 0.15f, step, steps);
    report(progress, 0.2f, step, steps);
    return lensEffects[0].computeDiffractionKernels(aperture, u32(P), n, 32, 7.25e-4f, S, threads);
}

void CameraOptics::applyDiffraction(ImageFloat& x, ImageFloat& y, ImageFloat& z, PostProcessProgress* progress,
                                    unsigned threads, int step, int steps)
{
    report(progress, 0.0f, step, steps);
    if (!readyDiffraction(progress, threads, step, steps))
        return;
    // Three empty images are passed over silently; the warning is kept for a real mismatch.
    if (x.empty() || !sameSize(x, y) || !sameSize(x, z)) {
        if (!x.empty() || !y.empty() || !z.empty())
            logWarning("Diffraction skipped: the three channel images differ in size.");
        return;
    }
    report(progress, 0.9f, step, steps);
    logInfo("Compute diffraction...");
    const sys::Time start;
    ImageFloat* channels[3] = {&x, &y, &z};
    const float after[3] = {0.93f, 0.96f, 0.99f};
    u64 dropped = 0;
    for (int i = 0; i < 3; ++i) {
        if (!convolveChannel(*channels[i], lensEffects[0].kernels[i], lensEffects[0].sizes[i], threads, dropped,
                             false, nullptr)) {
            logWarning("Diffraction skipped: a %u x %u image is larger than its kernels were prepared for.",
                       x.width, x.height);
            break;
        }
        report(progress, after[i], step, steps);
    }
    if (dropped != 0)
        logWarning("Diffraction dropped %llu pixels that were not finite.", static_cast<unsigned long long>(dropped));
    nonFinitePixels += dropped;
    logInfo("  %s", start.elapsedToString().buf());
}

// Makes the kernels on first use and again when the settings in the key change. A failed attempt
// also counts as done, so later calls return false without repeating the work or the log lines.
bool CameraOptics::readyDiffraction(PostProcessProgress* progress, unsigned threads, int step, int steps)
{
    if (diffractionDone && diffractionOk && diffractionKey() != diffractionPreparedFor)
        diffractionDone = diffractionOk = 0;
    if (!diffractionDone) {
        diffractionDone = 1;
        if (apertureShape() == 0) {
            logWarning("Curved-blade aperture does not currently support diffraction.");
            return false;
        }
        logInfo("Initialize diffraction data...");
        const sys::Time start;
        loadGratingMask();
        diffractionOk = prepareDiffraction(progress, threads, step, steps) ? 1 : 0;
        // Taken with the kernels just built, so the next call compares against the settings they
        // belong to.
        diffractionPreparedFor = diffractionKey();
        logInfo("  %s", start.elapsedToString().buf());
    }
    return diffractionOk != 0;
}

// Works like readyDiffraction, but the image size takes part in the key. With no scene set, a
// prepared kernel is kept for any size, and the convolution's own size test decides whether it
// fits.
bool CameraOptics::readyBloom(ImageSize size, unsigned threads)
{
    if (bloomDone && bloomOk && scene_ && bloomKey(size) != bloomPreparedFor)
        bloomDone = bloomOk = 0;
    if (!bloomDone) {
        bloomDone = 1;
        logInfo("Initialize bloom data...");
        const sys::Time start;
        bloomOk = prepareBloom(size, threads) ? 1 : 0;
        bloomPreparedFor = bloomKey(size);
        logInfo("  %s", start.elapsedToString().buf());
    }
    return bloomOk != 0;
}

// Builds the kernels ahead of time and returns the estimated seconds for applying the effects. One
// convolution per effect is timed and multiplied; the time spent on building is left out, because
// the clock starts after it.
double CameraOptics::prepareFinalEffects(ImageSize size, bool withDiffraction, bool withBloom, unsigned threads,
                                         const std::function<double()>& clock)
{
    // A blank channel costs what an image does: the transforms do not look
    // at the values.
    ImageFloat blank;
    const auto convolutionSeconds = [&](const LensEffect& effect, int channel) {
        if (!blank.createZero(size))
            return 0.0;
        u64 dropped = 0;
        const double start = clock();
        convolveChannel(blank, effect.kernels[channel], effect.sizes[channel], threads, dropped, false, nullptr);
        // Held at 0 so that a clock that steps back cannot make the estimate negative.
        return std::max(0.0, clock() - start);
    };
    double seconds = 0.0;
    // Diffraction convolves each of the three channels with its own kernel.
    if (withDiffraction && readyDiffraction(nullptr, threads, 0, 1))
        seconds += kDiffractionConvolutions * convolutionSeconds(lensEffects[0], 1);
    // Bloom convolves X and Z in one complex transform and Y in another, and
    // first masks every cell.
    if (withBloom && readyBloom(size, threads))
        seconds += kBloomConvolutions * convolutionSeconds(lensEffects[1], 1);
    return seconds * kLensEffectMargin;
}

bool CameraOptics::prepareBloom(ImageSize size, unsigned threads)
{
    return lensEffects[1].computeBloomKernel(bloomKernelSize(size), bloomUniform(), bloomVertical(), threads);
}

float CameraOptics::bloomMask(const Tonemapping* tonemapping, float x, float y, float z)
{
    // Without a tonemapper the output keeps the input values, so the mask is judged on the
    // untouched middle channel.
    Triple in(x, y, z), out(x, y, z);
    if (tonemapping != nullptr)
        tonemapping->apply(out, in);
    const double d = 1.3 - double(out.y);
    const double g = d >= -80.0 ? std::exp(d) : 0.0;
    const double g2 = g * g;
    // The tenth power makes this a steep switch, 1 / (1 + exp(13 - 10 Y)), around a tonemapped Y
    // of 1.3. Y = 1 gives 0.05, 1.3 gives 0.5 and 1.6 gives 0.95, so mainly pixels brighter than
    // display white feed the bloom.
    const double g10 = (g2 * g2 * g) * (g2 * g2 * g);
    // A NaN luminance saturates nothing.
    const double m = 1.0 / (g10 + 1.0);
    return std::isfinite(m) ? float(m) : 0.0f;
}

void CameraOptics::applyBloom(ImageFloat& x, ImageFloat& y, ImageFloat& z, PostProcessProgress* progress,
                              const Tonemapping* tonemapping, unsigned threads, int step, int steps)
{
    report(progress, 0.0f, step, steps);
    if (!readyBloom(x.size(), threads))
        return;
    if (x.empty() || !sameSize(x, y) || !sameSize(x, z)) {
        if (!x.empty() || !y.empty() || !z.empty())
            logWarning("Bloom skipped: the three channel images differ in size.");
        return;
    }
    report(progress, 0.25f, step, steps);
    logInfo("Compute bloom...");
    const sys::Time start;
    ImageFloat mask;
    if (!mask.create(x.size()))
        return;
    // The mask needs all three channels in their original state, so it is completed before any
    // light is added to one of them.
    for (u32 j = 0; j < x.height; ++j)
        for (u32 i = 0; i < x.width; ++i)
            mask.at(i, j) = bloomMask(tonemapping, x.at(i, j), y.at(i, j), z.at(i, j));
    report(progress, 0.4f, step, steps);
    report(progress, 0.5f, step, steps);
    // X and Z share one complex transform; Y takes its own.
    const PsfKernel& kernel = lensEffects[1].kernels[1];
    const ImageSize kernelSize = lensEffects[1].sizes[1];
    u64 dropped = 0;
    if (!convolvePairAdded(x, z, kernel, kernelSize, threads, dropped, mask)) {
        logWarning("Bloom skipped: a %u x %u image is larger than its kernel was prepared for.", x.width, x.height);
        return;
    }
    report(progress, 0.6f, step, steps);
    report(progress, 0.7f, step, steps);
    // Uses the same mask and kernel as the pair above, so the glow keeps the colour balance of its
    // source.
    if (!convolveChannel(y, kernel, kernelSize, threads, dropped, true, &mask)) {
        logWarning("Bloom skipped: a %u x %u image is larger than its kernel was prepared for.", x.width, x.height);
        return;
    }
    report(progress, 0.8f, step, steps);
    report(progress, 0.9f, step, steps);
    if (dropped != 0)
        logWarning("Bloom dropped %llu pixels that were not finite.", static_cast<unsigned long long>(dropped));
    nonFinitePixels += dropped;
    logInfo("  %s", start.elapsedToString().buf());
    report(progress, 1.0f, step, steps);
}

// Blurs and resizes dirtImage in place, once. The done flag matters for more than speed, since a
// second pass would blur an already blurred image.
bool CameraOptics::prepareSensorDirt()
{
    if (dirtDone)
        return dirtOk != 0;
    dirtDone = 1;
    logInfo("Initialize sensor dirt data...");
    const sys::Time start;
    if (!dirtImage.empty()) {
        const math::Vec2u res = resolution();
        const float N = effectiveFStop();
        const math::Vec2f sensor = sensorSize();
        const double k = (0.5 / double(N)) * 2.0;
        // Blur width in pixels along the more demanding axis; it shrinks as the aperture closes. A
        // 36 x 24 mm sensor at 3600 x 2400 pixels and f/8 gives 25, and f/16 gives 12.5, rounded
        // up to 13. A third of the width serves as sigma.
        const double r = std::max(2.0 / (double(sensor.x) * 1000.0) * k * res.x,
                                  2.0 / (double(sensor.y) * 1000.0) * k * res.y);
        // Also turns away NaN and infinite widths, which must not reach the conversion to u32.
        if (std::isfinite(r) && r > 0.0 && r < 4096.0) {
            const u32 side = u32(std::ceil(r));
            dirtImage.gaussianBlur(ImageSize(side, side), float(r / 3.0));
        }
        // The image becomes three times the resolution on each side; the test keeps that product
        // within 32 bits.
        if (res.x >= 1 && res.y >= 1 && u64(res.x) * 3 <= 0xffffffffull && u64(res.y) * 3 <= 0xffffffffull)
            dirtImage.resizeBicubic(ImageSize(3 * res.x, 3 * res.y), true);
    }
    dirtOk = 1;
    logInfo("  %s", start.elapsedToString().buf());
    return true;
}

void CameraOptics::applySensorDirt(ImageFloat& x, ImageFloat& y, ImageFloat& z)
{
    if (!prepareSensorDirt())
        return;
    // The dirt image is read at the channels' own coordinates: only where it
    // covers them, and only where all three channels have pixels.
    if (dirtImage.empty() || x.empty() || !sameSize(x, y) || !sameSize(x, z))
        return;
    logInfo("Compute sensor dirt... ");
    const sys::Time start;
    // Pixels beyond the dirt image are left as they are.
    const u32 w = std::min(x.width, dirtImage.width), h = std::min(x.height, dirtImage.height);
    for (u32 j = 0; j < h; ++j)
        for (u32 i = 0; i < w; ++i) {
            // One factor for all three channels dims a pixel without shifting its colour.
            const float t = dirtImage.at(i, j);
            x.at(i, j) *= t;
            y.at(i, j) *= t;
            z.at(i, j) *= t;
        }
    logInfo("  %s", start.elapsedToString().buf());
}

} // namespace ox::tovra
