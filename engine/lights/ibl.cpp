/*
 * Turns a dome's picture into light: nodes become a held image, a brightness scale and a
 * placement, and each lookup becomes a texel scaled into spectral lanes. Ibl owns the direction
 * map and the emitter side by side and forwards radiance queries to the emitter, which reads the
 * map through a pointer. The order is setNodes, then prepareFor, then lookups: building the
 * importance tables resets the map's radius to 0, and the emitter answers black until prepareFor
 * hands it the map. Cell numbers tie the two halves together, since densities and closest-texel
 * reads both go by cell.
 */
#include "engine/lights/ibl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include <ox/log.h>
#include <ox/path.h>

#include <tovra_sdk/film_fit.h>

#include "engine/camera/camera_optics.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/runtime/assertion.h"
#include "engine/scene/engine_scene.h"
#include "engine/geometry/input_reports.h"
#include "engine/spectral/spectrum_table.h"

namespace ox::tovra {

namespace {

math::Vec3f texelOf(const PixelBuffer& image, u64 x, u64 y) { return iblTexel(image, y * image.width() + x); }

// The dome's light tables have 2048 x 1024 cells: a latitude-longitude
// picture of 16384 x 8192 already gives every cell 64 texels, so a larger one
// is refused rather than decoded (within the process-wide limit, which may be
// lower).
ImageDecodeLimit domeDecodeLimit()
{
    // 16384 * 8192 is 134,217,728 pixels. A process-wide limit of 0 counts as unlimited here and
    // becomes this number, while a lower limit such as 1,000,000 stays as it is.
    constexpr u64 kDomeMaxPixels = u64(16384) * 8192;
    ImageDecodeLimit limit = imageDecodeLimit();
    if (limit.maxPixels == 0 || limit.maxPixels > kDomeMaxPixels)
        limit.maxPixels = kDomeMaxPixels;
    return limit;
}

} // namespace

// ---- IblEmitter ----------------------------------------------------------------

IblEmitter::IblEmitter() : Emitter(tovra_sdk::Node())
{
    // Material flag bit 0x01 marks the image dome's emitter.
    flags |= 0x01;
}

IblEmitter::~IblEmitter() { PixelBuffer::release(image); }

// The override's path wins over the dome's own file, and a dome of a type other than imageDome
// supplies no path. Brightness, white spectrum and filter are read from the dome in either case,
// so an override swaps only the picture.
bool IblEmitter::load(PixelBufferCache& cache, const tovra_sdk::Node& dome, const tovra_sdk::Node& overrideIn)
{
    changed = 0;
    if (dome != loadedDome || overrideIn != overrideNode) {
        loadedDome = dome;
        overrideNode = overrideIn;
        changed = 1;
    }
    // Set before loading can fail, because setupProjection and prepare read their settings from
    // this node whether or not an image is held.
    node = dome;

    String path;
    tovra_sdk::Node source;
    if (overrideIn && overrideIn.isTypeOf(String("path")))
        source = overrideIn;
    else if (dome && dome.type() == String("imageDome"))
        source = dome;
    if (source) {
        path = source.scene().resolveInputPath(source, false);
        // A file that cannot be found resolves to nothing; keep the path as
        // given so the failure names it.
        if (path.isEmpty())
            path = source.asPath();
    }

    // Remembers which pixels were held before the load; comparing addresses afterwards tells
    // whether the importance tables have to be rebuilt.
    const unsigned char* previous = image != nullptr ? image->pixels : nullptr;
    i32 status = -1;
    if (path.isEmpty()) {
        PixelBuffer::release(image);
        status = TextureNotFound;
    } else {
        loadTextureImage(cache, image, nullptr, &status, path, true, domeDecodeLimit());
    }
    lastStatus = status;

    if (image != nullptr) {
        changed = image->pixels != previous ? 1 : 0;
        const double luminance = lightAmount(dome.input(String("luminance")), 0.0);
        const double multiplier = lightAmount(dome.input(String("multiplier")), 1.0);
        power = float(luminance * multiplier);
        // Catches NaN as well, which fails the finiteness test, so a bad product cannot spread
        // into the lanes.
        if (!std::isfinite(power) || power < 0)
            power = 0.0f; // too large for a float: lights nothing
        SpectrumTable white;
        whiteReferenceSpectrum(white, rgbSpectraOf(dome));
        whiteRadiant = spectrumIntegral(white);
        // The luminous integral of the dome's white is the divisor in toLanes, which makes a texel
        // scale to the requested luminance instead of to the raw size of the spectrum.
        whiteLuminous = luminousIntegral(white);
        // Any other text, including an empty one, selects the closest texel.
        bilinear = dome.input(String("interpolation")).asString().compareNoCase(String("bilinear")) == 0;
        return true;
    }

    changed = 1;
    const Path where(path, true);
    String shown = where.canonical();
    if (shown.isEmpty())
        shown = where.normalized();
    // The image is what the dome was asked to show: without it the render
    // is not the scene's, an error.
    const char* what = nullptr;
    switch (status) {
    // With no path to show, the message stays null and nothing is logged: a dome without a file is
    // simply dark, not an error.
    case TextureNotFound: what = shown.isEmpty() ? nullptr : "does not exist"; break;
    case TextureNotRegular: what = "is not a regular file"; break;
    case TextureReadFailed: what = "cannot be read"; break;
    case TextureBadChannels: what = "has a pixel layout the dome cannot use"; break;
    case TextureTooLarge: what = "is larger than an image dome may be"; break;
    default: what = "cannot be loaded"; break;
    }
    if (what != nullptr) {
        // Names the node that supplied the path, so a bad override is reported under its own name
        // and not the dome's.
        const tovra_sdk::Node named = source ? source : dome;
        reportInput(LogType::Error, named ? named.name() : String("(unnamed)"), String("file"),
                    String::format("the image '%s' %s; the dome gives no light.", shown.buf(), what));
    }
    return false;
}

// Needs the image already loaded, since cameraFit works from its size; without an image cameraFit
// falls through to the spherical branch. The result is a scale and offset such that pixel * scale
// + offset is an image coordinate.
void IblEmitter::setupProjection(u32 width, u32 height)
{
    const double iw = image != nullptr ? double(image->width()) : 0.0;
    const double ih = image != nullptr ? double(image->height()) : 0.0;
    const String mode = node ? node.input(String("projection")).asString() : String();
    if (mode.compareNoCase(String("cameraFit")) == 0 && iw > 0 && ih > 0) {
        const math::VecT<2, double> fit = tovra_sdk::fitFilmToResolution(
            tovra_sdk::FilmFit::Overscan, {iw, ih}, {double(width), double(height)}, 1.0);
        // If a 2000 x 1000 image is fitted to 2000 x 2000, the vertical offset is (1000 - 2000) *
        // 0.5 / 1000 = -0.5 and the scale is 2. The film then spans -0.5 to 1.5, and radiance
        // returns black outside 0 to 1.
        filmOffset = {float((iw - fit.x) * 0.5 / iw), float((ih - fit.y) * 0.5 / ih)};
        filmScale = {float(fit.x / iw), float(fit.y / ih)};
        projection = kIblCameraFit;
    } else if (mode.compareNoCase(String("cameraStretch")) == 0) {
        filmOffset = {0.0f, 0.0f};
        filmScale = {1.0f, 1.0f};
        projection = kIblCameraStretch;
    } else {
        filmOffset = {0.0f, 0.0f};
        filmScale = {0.0f, 0.0f};
        projection = kIblSpherical;
    }
    // Raster positions in pixels map straight to image coordinates.
    filmScale = {width > 0 ? filmScale.x / float(width) : 0.0f, height > 0 ? filmScale.y / float(height) : 0.0f};
}

math::Vec3f IblEmitter::texelClosest(u32 cell, float u, float v) const
{
    if (image == nullptr || image->pixels == nullptr)
        return {0.0f, 0.0f, 0.0f};
    // The low 11 bits are the column and the next 10 the row: cell 6149 = 3 * 2048 + 5 is column
    // 5, row 3. The masks keep both in range for any cell value.
    const u32 col = cell & (IblSphericalMap::kColumns - 1);
    const u32 row = (cell >> 11) & (IblSphericalMap::kRows - 1);
    // The upper bound is the last float below the next cell's edge. A coordinate that rounding
    // pushed onto the edge would otherwise read the neighbour, whose texel does not belong to this
    // cell's density.
    const float ulo = float(col) / 2048.0f, uhi = std::nextafter(float(col + 1) / 2048.0f, 0.0f);
    const float vlo = float(row) / 1024.0f, vhi = std::nextafter(float(row + 1) / 1024.0f, 0.0f);
    // Written as a negated comparison so that NaN also lands on the lower edge.
    u = !(u > ulo) ? ulo : std::min(u, uhi);
    v = !(v > vlo) ? vlo : std::min(v, vhi);
    // The float product can round up to the full width when u is just below 1; the minimum keeps
    // the index on the last texel.
    const u64 x = std::min<u64>(u64(float(image->width()) * u), image->width() - 1);
    const u64 y = std::min<u64>(u64(float(image->height()) * v), image->height() - 1);
    return texelOf(*image, x, y);
}

math::Vec3f IblEmitter::texelAt(float u, float v) const
{
    if (image == nullptr || image->pixels == nullptr || !(u >= 0) || !(v >= 0))
        return {0.0f, 0.0f, 0.0f};
    const u64 x = std::min<u64>(u64(float(image->width()) * u), image->width() - 1);
    const u64 y = std::min<u64>(u64(float(image->height()) * v), image->height() - 1);
    return texelOf(*image, x, y);
}

math::Vec3f IblEmitter::texelBilinear(float u, float v) const
{
    if (image == nullptr || image->pixels == nullptr || !(u >= 0) || !(v >= 0))
        return {0.0f, 0.0f, 0.0f};
    const u64 w = image->width(), h = image->height();
    const float px = float(w) * u, py = float(h) * v;
    const u64 x = std::min<u64>(u64(px), w - 1), y = std::min<u64>(u64(py), h - 1);
    const float fx = px - float(x), fy = py - float(y);
    u64 x2;
    float wx, wx2;
    // Texel centres lie at .5, so the half of the texel decides which neighbour takes part. At px
    // = 10.25 the neighbour is 9, with weights 0.75 for texel 10 and 0.25 for texel 9.
    if (fx >= 0.5f) {
        x2 = x + 1 < w ? x + 1 : 0;
        wx = 1.5f - fx;
        wx2 = fx - 0.5f;
    } else {
        x2 = x > 0 ? x - 1 : w - 1;
        wx = fx + 0.5f;
        wx2 = 0.5f - fx;
    }
    u64 y2;
    float wy, wy2;
    if (fy >= 0.5f) {
        // At the top and bottom rows the neighbour is the row itself; the two weights still add up
        // to 1, so the edge keeps its brightness.
        y2 = y + 1 < h ? y + 1 : y;
        wy = 1.5f - fy;
        wy2 = fy - 0.5f;
    } else {
        y2 = y > 0 ? y - 1 : y;
        wy = fy + 0.5f;
        wy2 = 0.5f - fy;
    }
    const math::Vec3f a = texelOf(*image, x, y), b = texelOf(*image, x2, y);
    const math::Vec3f c = texelOf(*image, x, y2), d = texelOf(*image, x2, y2);
    const float w00 = wx * wy, w10 = wx2 * wy, w01 = wx * wy2, w11 = wx2 * wy2;
    return {a.x * w00 + b.x * w10 + c.x * w01 + d.x * w11, a.y * w00 + b.y * w10 + c.y * w01 + d.y * w11,
            a.z * w00 + b.z * w10 + c.z * w01 + d.z * w11};
}

// The same factor applies to every texel: with power 1000 and a white integral of 500 the lanes
// are doubled. Before a successful load the integral is not positive and the result is black.
void IblEmitter::toLanes(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& rgb) const
{
    out = colourLanes(lanes, rgb);
    const float s = whiteLuminous > 0 ? float(double(power) / whiteLuminous) : 0.0f;
    out *= s;
}

i32 IblEmitter::radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& d,
                         const math::Vec2f& filmPosition, EnvironmentRole role) const
{
    if (image == nullptr || map == nullptr) {
        out = Lanes8{};
        return -1;
    }
    const math::Vec2f uv = map->directionToUv({double(d.x), double(d.y), double(d.z)});
    const u32 cell = IblSphericalMap::cellOf(uv);
    // Camera projection changes only what the background role shows; the other roles keep the
    // spherical lookup, so lighting does not depend on the camera.
    if (role != EnvironmentRole::Background || projection == kIblSpherical) {
        // Tests the world direction, before the map's rotation, so the horizon stays level when
        // the dome is turned. The camera-projected path below does not apply this cut.
        if (hemispherical && d.z < 1e-6f) {
            out = Lanes8{};
            return -1;
        }
        const math::Vec3f rgb = bilinear && role != EnvironmentRole::Illumination ? texelBilinear(uv.x, uv.y)
                                                                                   : texelClosest(cell, uv.x, uv.y);
        toLanes(out, lanes, rgb);
        return i32(cell);
    }
    const float s = filmPosition.x * filmScale.x + filmOffset.x;
    const float t = filmPosition.y * filmScale.y + filmOffset.y;
    // Outside the picture the result is black but the cell is still returned, unlike the -1 given
    // below the horizon. The negated form rejects NaN too.
    if (!(s >= 0 && s < 1 && t >= 0 && t < 1)) {
        out = Lanes8{};
        return i32(cell);
    }
    toLanes(out, lanes, bilinear ? texelBilinear(s, t) : texelAt(s, t));
    return i32(cell);
}

void IblEmitter::prepare()
{
    hemispherical = node ? u8(node.input(String("hemispherical")).asBool()) : 0;
    flags |= kMaterialPrepared;
    emitterFlags |= kTextured;
}

// Expects point as a unit direction from the scene centre and the frame's normal pointing inward,
// as the map's samplePoint produces them. The start points fill a disk that touches the bounding
// sphere at the sampled point, so the parallel rays cover the whole scene.
double IblEmitter::sampleDirection(Lanes8& weights, math::Vec3d& origin, const math::Vec3d& point,
                                   math::Vec3d& direction, const ShadingFrame& frame, double u0, double u1) const
{
    // The ray starts on the disk of the scene's radius that faces the
    // bounding sphere from the side of the sampled dome point, and travels
    // along the dome's inward normal.
    const math::Vec2d disk = concentricDiskSample(u0, u1);
    const double r = sceneRadius;
    const math::Vec3d base(sceneCenter.x + r * (disk.x * frame.tangent.x + disk.y * frame.bitangent.x),
                           sceneCenter.y + r * (disk.x * frame.tangent.y + disk.y * frame.bitangent.y),
                           sceneCenter.z + r * (disk.x * frame.tangent.z + disk.y * frame.bitangent.z));
    origin = {base.x + r * point.x, base.y + r * point.y, base.z + r * point.z};
    direction = {double(frame.normal.x), double(frame.normal.y), double(frame.normal.z)};
    // The weight pi and the returned density 1/pi multiply to 1. The density is per area of the
    // unit disk, without the scene radius, and directionPdf must return the same constant.
    weights = Lanes8::splat(float(std::numbers::pi));
    return 0.3183098861837907;
}

bool IblEmitter::emissionConnected() const { return false; }

// Not a supported query for the dome: a call records an assertion and leaves the output unwritten.
void IblEmitter::radianceTowards(Lanes8&, const ShadingRecord&, const math::Vec3f&) const { recordAssertion("0"); }

void IblEmitter::evalEmission(Lanes8& out, const WavelengthSet& wavelengths, const LightSample& sample) const
{
    if (hemispherical && sample.direction.z < 1e-6f) {
        out = Lanes8{};
        return;
    }
    // The sample's primitive is the importance cell it was drawn from, so the texel read matches
    // the density it was chosen with.
    toLanes(out, wavelengths, texelClosest(sample.primitive, sample.uv.x, sample.uv.y));
}

void IblEmitter::emissionAtSample(Lanes8& out, const WavelengthSet& wavelengths, const EmissionPoint& point,
                                  const math::Vec3f& direction, const math::Vec2f*) const
{
    // Here the direction runs from the dome into the scene, opposite to evalEmission, so the sign
    // flips: light travelling upward would come from below the horizon.
    if (hemispherical && direction.z > -1e-6f) {
        out = Lanes8{};
        return;
    }
    toLanes(out, wavelengths, texelClosest(point.primitive, point.uv.x, point.uv.y));
}

double IblEmitter::directionPdf(const math::Vec3d&, const math::Vec3d&, const ShadingFrame&) const
{
    return 0.3183098861837907;
}

// ---- Ibl -------------------------------------------------------------------------

Ibl::Ibl() = default;
Ibl::~Ibl() = default;

void Ibl::setNodes(PixelBufferCache& cache, const tovra_sdk::Node& dome, const tovra_sdk::Node& overrideIn,
                   EnvironmentRole role)
{
    node = dome;
    overrideNode = overrideIn;
    math::Vec2d scale{1.0, 1.0}, offset{0.0, 0.0};
    math::Mat3d xform = math::Mat3d::identity();
    if (dome) {
        // Held to their declared ranges: an infinite scale or offset maps
        // every direction to no texel at all.
        const math::VecT<2, double> s = declaredVec2(nodeInput(dome, "scale"));
        const math::VecT<2, double> o = declaredVec2(nodeInput(dome, "offset"));
        // Both values are percentages: a scale of 100 becomes 1.0 and an offset of 25 becomes a
        // quarter of the image.
        scale = {s.x * 0.01, s.y * 0.01};
        offset = {o.x * 0.01, o.y * 0.01};
        xform = dome.input(String("xform")).asMat3();
    }
    map.setMapping(scale, offset, xform);
    const bool loaded = emitter.load(cache, dome, overrideIn);
    // A change of placement alone does not rebuild the tables. They are indexed in image space,
    // and the map applies scale, offset and rotation when it converts a cell to a direction.
    if (loaded && emitter.changed) {
        map.buildImportance(emitter.image, int(role));
        emitter.emitterFlags &= u16(~kNotLightSampled);
    }
}

void Ibl::prepareFor(double sceneRadius, u32 filmWidth, u32 filmHeight)
{
    // Has to follow setNodes, whose table build clears the radius; cell areas, and with them the
    // densities, derive from it.
    map.setRadius(float(sceneRadius));
    emitter.setupProjection(filmWidth, filmHeight);
    // Points into this same object, so the emitter's lookups are valid only while this Ibl lives
    // and stays at its address.
    emitter.map = &map;
    prepareModelStates(3.0f, 0.2f);
}

bool Ibl::isAnalytic() const { return false; }

void Ibl::prepare(EngineScene& scene)
{
    // Without a camera a film of one pixel stands in, which keeps the projection's division by the
    // film size meaningful.
    math::Vec2u film{1, 1};
    if (scene.cameraNode) {
        CameraOptics optics;
        optics.setScene(scene.cameraNode.scene());
        film = optics.resolution();
    }
    prepareFor(scene.worldData.radius, film.x, film.y);
}

// Hands out pointers to members, which remain owned by this Ibl; without an image both outputs are
// null and the dome takes no part as a light.
bool Ibl::lightGeometry(Intersector** intersector, Emitter** emitterOut)
{
    if (emitter.image == nullptr) {
        *intersector = nullptr;
        *emitterOut = nullptr;
        return false;
    }
    *intersector = &map;
    *emitterOut = &emitter;
    return true;
}

i32 Ibl::radiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction,
                  const math::Vec2f& filmPosition, EnvironmentRole role) const
{
    return emitter.radiance(out, lanes, direction, filmPosition, role);
}

// Probability of the cell divided by its area on the sphere of the scene's radius; -1 means no
// density. With radius 1 and uniform tables, a cell at the equator has probability 4.77e-7 and
// area 9.41e-6, giving about 0.0507.
float Ibl::cellPdf(const LightSample& sample) const
{
    const double p = map.cellProbability(sample.primitive);
    // Comes before the row lookup because an out-of-range cell has probability 0, so the index
    // into the row weights is never past its end.
    if (!(p > 0))
        return -1.0f;
    const double area = double(map.rowWeight[sample.primitive >> 11]) * double(map.cellAreaScale);
    return area > 0 ? float(p / area) : -1.0f;
}

void Ibl::sunRadiance(Lanes8& out, const WavelengthSet& lanes, const math::Vec3f& direction, float scale) const
{
    domeSunRadiance(out, lanes, direction, scale);
}

} // namespace ox::tovra
