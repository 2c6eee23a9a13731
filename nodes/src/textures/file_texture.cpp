// The file texture: loading at Prep, lookups at Eval.

#include "textures/file_texture.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include <OpenImageIO/imageio.h>

#include <ox/float_env.h>
#include <ox/fs.h>
#include <ox/math_routines.h>
#include <ox/pcg_rng.h>

#include "textures/projected_uv.h"

namespace ox::nodes {

namespace {

// Variations, colour ranges and distances from full opacity smaller than this count as zero in the
// tests below.
constexpr double kZero = 1e-12;
constexpr double kThird = 0.3333333333333333;

// The fallback reader refuses images with more channels than a lookup keeps
// on the stack (and, as every loader, images over the decode limit).
constexpr int kMaxFallbackChannels = 64;

bool equalsNoCase(const String& a, const char* b) { return a.compare(String(b), true) == 0; }

// A processor from space to "linear" through OpenImageIO's default
// configuration; empty when the pair cannot be converted.
OIIO::ColorProcessorHandle processorToLinear(const String& space)
{
    // Whatever OpenImageIO throws ends here as an empty handle. applyColorProcessor and Eval both
    // read an empty handle as "leave the colour alone", so an unknown space costs the conversion
    // and not the render.
    try {
        OIIO::ColorConfig config("");
        return config.createColorProcessor(space.buf(), "linear", "", "");
    } catch (...) {
        return OIIO::ColorProcessorHandle();
    }
}

bool outputConnected(const Out& binding) { return binding.output && binding.output->connected(); }

String nodeName(INode* node) { return node->name(); }

// ---- pixel access ------------------------------------------------------------

i64 wrapIndex(i64 i, i64 n)
{
    // The C++ remainder takes the sign of the dividend, so -1 % 8 is -1 and needs the second step
    // to become 7. n must not be zero; usable() has ruled that out before a sampler runs.
    i %= n;
    return i < 0 ? i + n : i;
}

// std::clamp needs its upper bound not below its lower one, so n must be at least 1.
i64 clampIndex(i64 i, i64 n) { return std::clamp<i64>(i, 0, n - 1); }

// Reads one pixel as floats. The index counts whole pixels, not bytes or channels, and is not
// checked here; the samplers clamp or wrap it first. Bytes are scaled so that 255 gives 1 and 51
// gives 0.2. One-channel pixels are spread over red, green and blue, and formats without alpha
// leave t.a as Texel initialises it.
template <i32 Format>
Texel fetch(const unsigned char* pixels, u64 index)
{
    Texel t;
    if constexpr (Format == tovra::PixelFloat) {
        const float l = reinterpret_cast<const float*>(pixels)[index];
        t.r = t.g = t.b = l;
    } else if constexpr (Format == tovra::PixelRgbFloat) {
        const float* p = reinterpret_cast<const float*>(pixels) + index * 3;
        t.r = p[0];
        t.g = p[1];
        t.b = p[2];
    } else if constexpr (Format == tovra::PixelRgbaFloat) {
        const float* p = reinterpret_cast<const float*>(pixels) + index * 4;
        t.r = p[0];
        t.g = p[1];
        t.b = p[2];
        t.a = p[3];
    } else if constexpr (Format == tovra::PixelRgb8) {
        const unsigned char* p = pixels + index * 3;
        t.r = p[0] / 255.0f;
        t.g = p[1] / 255.0f;
        t.b = p[2] / 255.0f;
    } else {
        const unsigned char* p = pixels + index * 4;
        t.r = p[0] / 255.0f;
        t.g = p[1] / 255.0f;
        t.b = p[2] / 255.0f;
        t.a = p[3] / 255.0f;
    }
    return t;
}

// Alpha is weighted like the colour channels. The sum has to start as an explicit Texel{0, 0, 0,
// 0}, or a default alpha would be added to the result.
void accumulate(Texel& sum, const Texel& t, float w)
{
    sum.r += t.r * w;
    sum.g += t.g * w;
    sum.b += t.b * w;
    sum.a += t.a * w;
}


// x and y are in texels, not 0..1. With a width of 4, u = 0.6 arrives as 2.4 and reads column 2;
// an x equal to the width is held on the last column.
template <i32 Format>
Texel nearestOf(const tovra::PixelBuffer& image, float x, float y)
{
    const i64 w = image.width(), h = image.height();
    const i64 col = clampIndex(static_cast<i64>(x), w);
    const i64 row = clampIndex(static_cast<i64>(y), h);
    return fetch<Format>(image.pixels, u64(row * w + col));
}

// Blends the four texels whose centres surround the point; centres lie at half-integers. For x =
// 2.75 the column is 2 and fx is 0.75, so the right neighbour takes part: column 2 weighs 1.5 -
// 0.75 = 0.75 and column 3 weighs 0.25. Each pair of weights adds up to 1.
template <i32 Format>
Texel bilinearOf(const tovra::PixelBuffer& image, float x, float y)
{
    const i64 w = image.width(), h = image.height();
    const i64 col = clampIndex(static_cast<i64>(x), w);
    const i64 row = clampIndex(static_cast<i64>(y), h);
    const float fx = x - static_cast<float>(col);
    const float fy = y - static_cast<float>(row);

    i64 row2;
    float wRow, wRow2;
    if (fy >= 0.5f) {
        // Rows stop at the top and bottom edge: the missing neighbour is replaced by the row
        // itself, which then gets the full weight.
        row2 = row + 1 == h ? row : row + 1;
        wRow = 1.5f - fy;
        wRow2 = fy - 0.5f;
    } else {
        row2 = row == 0 ? row : row - 1;
        wRow = fy + 0.5f;
        wRow2 = 0.5f - fy;
    }
    i64 col2;
    float wCol, wCol2;
    if (fx >= 0.5f) {
        // Columns wrap, unlike rows: the last column blends with the first, so the picture closes
        // seamlessly along U.
        col2 = col + 1 == w ? 0 : col + 1;
        wCol = 1.5f - fx;
        wCol2 = fx - 0.5f;
    } else {
        col2 = col == 0 ? w - 1 : col - 1;
        wCol = fx + 0.5f;
        wCol2 = 0.5f - fx;
    }
    Texel sum{0, 0, 0, 0};
    accumulate(sum, fetch<Format>(image.pixels, u64(row * w + col)), wRow * wCol);
    accumulate(sum, fetch<Format>(image.pixels, u64(row * w + col2)), wRow * wCol2);
    accumulate(sum, fetch<Format>(image.pixels, u64(row2 * w + col)), wRow2 * wCol);
    accumulate(sum, fetch<Format>(image.pixels, u64(row2 * w + col2)), wRow2 * wCol2);
    return sum;
}

// Weights of the uniform cubic B-spline for four neighbouring texels, with t the fraction past the
// second. They add up to 1: t = 0 gives 1/6, 2/3, 1/6 and 0. So even at a texel centre the
// neighbours have a share, and the result is smoother than the stored pixels.
void bsplineWeights(float t, float out[4])
{
    const float s = 1.0f - t;
    out[0] = s * s * s * 0.16666667f;
    out[1] = t * t * t * 0.5f + (0.6666667f - t * t);
    out[2] = s * s * s * 0.5f + (0.6666667f - s * s);
    out[3] = t * t * t * 0.16666667f;
}

template <i32 Format>
Texel bicubicOf(const tovra::PixelBuffer& image, float x, float y)
{
    const i64 w = image.width(), h = image.height();
    // Moves texel centres onto whole numbers, so that the fraction handed to bsplineWeights is
    // measured from a centre.
    const float c = x - 0.5f, d = y - 0.5f;
    const i64 ic = static_cast<i64>(c), id = static_cast<i64>(d);
    float wx[4], wy[4];
    bsplineWeights(c - static_cast<float>(ic), wx);
    bsplineWeights(d - static_cast<float>(id), wy);
    i64 cols[4];
    // The four columns start one before the base texel and wrap: with a width of 8 and ic = 0 they
    // are 7, 0, 1 and 2. Rows wrap the same way below, where the bilinear filter holds them at the
    // edge.
    for (int i = 0; i < 4; ++i)
        cols[i] = wrapIndex(ic - 1 + i, w);
    Texel sum{0, 0, 0, 0};
    // The filter is separable: each of the four rows is reduced to one texel with the column
    // weights, and the row weights then combine those four. That takes 16 fetches per lookup.
    for (int j = 0; j < 4; ++j) {
        const i64 rowStart = wrapIndex(id - 1 + j, h) * w;
        Texel line{0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            accumulate(line, fetch<Format>(image.pixels, u64(rowStart + cols[i])), wx[i]);
        accumulate(sum, line, wy[j]);
    }
    return sum;
}

// The precondition of the samplers above, which divide by, clamp to and index with the image size
// without looking at it again. dispatch tests it on each lookup.
bool usable(const tovra::PixelBuffer& image)
{
    return image.pixels && image.width() > 0 && image.height() > 0;
}

enum class Filter { Nearest, Bilinear, Bicubic };

template <Filter K, i32 Format>
Texel filtered(const tovra::PixelBuffer& image, float x, float y)
{
    if constexpr (K == Filter::Nearest)
        return nearestOf<Format>(image, x, y);
    else if constexpr (K == Filter::Bilinear)
        return bilinearOf<Format>(image, x, y);
    else
        return bicubicOf<Format>(image, x, y);
}

// Turns the run-time pixel format into a template argument once per lookup, so the fetches inside
// a filter do not branch on it. An unusable image or a format not listed gives opaque black. A new
// format needs a case here and a branch in fetch, whose last branch assumes four bytes per pixel.
template <Filter K>
Texel dispatch(const tovra::PixelBuffer& image, float x, float y)
{
    if (!usable(image))
        return Texel{0, 0, 0, 1};
    switch (image.format) {
    case tovra::PixelFloat: return filtered<K, tovra::PixelFloat>(image, x, y);
    case tovra::PixelRgbFloat: return filtered<K, tovra::PixelRgbFloat>(image, x, y);
    case tovra::PixelRgbaFloat: return filtered<K, tovra::PixelRgbaFloat>(image, x, y);
    case tovra::PixelRgb8: return filtered<K, tovra::PixelRgb8>(image, x, y);
    case tovra::PixelRgba8: return filtered<K, tovra::PixelRgba8>(image, x, y);
    default: return Texel{0, 0, 0, 1};
    }
}

// A pixel of the fallback buffer, completed to four channels.
Texel fallbackLookup(const FileTextureRecord& r, float x, float y)
{
    const OIIO::ImageBuf& image = r.fallbackImage;
    const int n = image.nchannels();
    // The array is fixed because this runs per lookup. The interpolating calls write as many
    // values as the image has channels, so it relies on readFallback having refused images with
    // more than kMaxFallbackChannels. It is also longer than four, so px[3] exists for images with
    // fewer channels.
    float px[kMaxFallbackChannels] = {};
    px[3] = 1;
    {
        const FloatEnvScope floatEnv;
        switch (r.settings.interpolation) {
        case InterpolationBilinear: image.interppixel(x, y, px, OIIO::ImageBuf::WrapPeriodic); break;
        case InterpolationBicubic: image.interppixel_bicubic(x, y, px, OIIO::ImageBuf::WrapPeriodic); break;
        default:
            image.getpixel(static_cast<int>(x), static_cast<int>(y), 0, px, std::min(n, kMaxFallbackChannels),
                           OIIO::ImageBuf::WrapBlack);
            break;
        }
    }
    const i64 alpha = r.settings.alphaChannel;
    const bool hasAlpha = r.settings.hasAlpha && alpha >= 0 && alpha < n;
    // A grey image answers with grey instead of pure red. This fill leaves px[0] and px[1] of a
    // two-channel image alone, so the alpha picked below still reads the stored channel.
    if (n == 1) {
        px[1] = px[2] = px[0];
    } else if (n == 2) {
        px[2] = px[1];
    }
    if (n < 4)
        px[3] = hasAlpha ? px[alpha] : 1.0f;
    else if (hasAlpha && alpha > 3)
        px[3] = px[alpha]; // an alpha beyond the fourth channel is carried in A
    return Texel{px[0], px[1], px[2], px[3]};
}

// The component of c at the alpha channel; an alpha beyond the fourth
// channel was carried into A by the lookup.
double alphaOf(const Rgba& c, i64 channel)
{
    switch (channel) {
    case 0: return c.r;
    case 1: return c.g;
    case 2: return c.b;
    default: return c.a;
    }
}

} // namespace

// One cache for all file textures of the process. As a function-local static it is built on first
// use, and the language makes that construction thread-safe.
tovra::PixelBufferCache& fileTextureCache()
{
    static tovra::PixelBufferCache cache;
    return cache;
}

// ---- lookups, colour helpers -----------------------------------------------------

Texel sampleNearest(const tovra::PixelBuffer& image, float x, float y)
{
    return dispatch<Filter::Nearest>(image, x, y);
}

Texel sampleBilinear(const tovra::PixelBuffer& image, float x, float y)
{
    return dispatch<Filter::Bilinear>(image, x, y);
}

Texel sampleBicubic(const tovra::PixelBuffer& image, float x, float y)
{
    return dispatch<Filter::Bicubic>(image, x, y);
}

// An empty processor means no conversion is needed or possible, and the colour comes back
// unchanged. Otherwise the values pass through single precision, since the processor works on
// floats.
Vec3 applyColorProcessor(const Vec3& color, const OIIO::ColorProcessorHandle& processor)
{
    if (!processor)
        return color;
    float px[3] = {static_cast<float>(color.x), static_cast<float>(color.y), static_cast<float>(color.z)};
    // The three floats are presented as an image of one pixel: width 1, height 1, 3 channels,
    // followed by the channel, pixel and row strides in bytes.
    processor->apply(px, 1, 1, 3, sizeof(float), 3 * sizeof(float), 3 * sizeof(float));
    return Vec3(px[0], px[1], px[2]);
}

// Alpha is coverage, not colour, so it bypasses the conversion.
Rgba applyColorProcessor(const Rgba& color, const OIIO::ColorProcessorHandle& processor)
{
    const Vec3 rgb = applyColorProcessor(Vec3(color.r, color.g, color.b), processor);
    return Rgba(rgb.x, rgb.y, rgb.z, color.a);
}

Vec3 varyFileTextureColor(const Vec3& rgb, double w, u64 hash)
{
    PcgRng rng(hash);
    const double u = rng.uniformDouble() * 0.8 + 0.1;

    const double hue = math::rgbToHue(math::RgbT<double>(rgb.x, rgb.y, rgb.z));
    const double hi = std::max({rgb.x, rgb.y, rgb.z});
    const double lo = std::min({rgb.x, rgb.y, rgb.z});
    // A colour whose largest channel is zero (or below) has no saturation to
    // speak of; dividing by it would give an infinite one.
    const double sat = (std::fabs(hi - lo) >= kZero && hi > kZero) ? (hi - lo) / hi : 0.0;

    // One turn is added or taken off, which is enough while the shift stays below 360 degrees;
    // with w = 1 it is at most 144.
    double h = (u - 0.5) * w * 360 + hue;
    if (h < 0 || std::isnan(h))
        h += 360;
    else if (h >= 360)
        h -= 360;
    // A NaN is still NaN after adding 360, so it is caught here and becomes hue 0.
    if (std::isnan(h))
        h = 0;

    // A positive w moves the brightness towards 1, a negative one towards 0, and the less
    // saturated the colour, the further it moves. Mid grey (hi = 0.5, sat = 0) with u = 0.9 goes
    // to 0.725 for w = 0.5 and to 0.275 for w = -0.5. A fully saturated colour keeps its
    // brightness and changes in hue alone.
    double v = hi + (1 - sat) * (w >= 0 ? 1 - hi : hi) * (w * u);
    // std::clamp would let a NaN through, so it is tested first.
    v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);

    const Rgba c = math::hsvToRgba(math::HsvT<double>(h, sat, v));
    return Vec3(c.r, c.g, c.b);
}

// Maps a UV position on the upright picture to the matching position in the stored one, for the
// EXIF codes 2 to 8; any other code leaves it unchanged. Codes 5 to 8 swap the axes: code 6 sends
// (0.2, 0.3) to (0.3, 0.8). Because it works on fractions, the caller must scale by the stored
// width and height afterwards, not before.
math::VecT<2, float> orientTextureCoord(float u, float v, i32 orientation)
{
    using V2 = math::VecT<2, float>;
    switch (orientation) {
    case 2: return V2(1 - u, v);
    case 3: return V2(1 - u, 1 - v);
    case 4: return V2(u, 1 - v);
    case 5: return V2(v, u);
    case 6: return V2(v, 1 - u);
    case 7: return V2(1 - v, 1 - u);
    case 8: return V2(1 - v, u);
    default: return V2(u, v);
    }
}

// ---- settings -------------------------------------------------------------------

void FileTextureSettings::reset(bool border, bool variation, bool keepColorSpace, const String& scene)
{
    // Copied before the whole struct is overwritten below. The string passed as scene must not be
    // a reference into these settings either, as it is read after they have been cleared.
    const String keptSpace = colorSpace;
    const u8 keptAuto = isAuto;
    *this = FileTextureSettings();
    if (keepColorSpace) {
        colorSpace = keptSpace;
        isAuto = keptAuto;
    }
    sceneColorSpace = scene;
    borderConnected = border ? 1 : 0;
    variationActive = variation ? 1 : 0;
}

// Decides whether Prep may keep the image it has. It compares the settings the load works from,
// plus the file's modification time, so a picture saved again under the same name is read again.
// borderConnected is left out: Prep has already stored its new value, Eval reads it from there,
// and no reload is needed.
bool FileTextureSettings::matches(const FileTextureSettings& a, const FileTextureSettings& b)
{
    return a.used == b.used && a.colorSpace == b.colorSpace && a.isAuto == b.isAuto &&
           a.sceneColorSpace == b.sceneColorSpace && a.invert == b.invert &&
           a.interpolationName == b.interpolationName && a.interpolation == b.interpolation &&
           a.orientationName == b.orientationName && a.orientation == b.orientation &&
           a.variationActive == b.variationActive && a.strictAlpha == b.strictAlpha &&
           a.path.canonical() == b.path.canonical() && a.path.isFile() == b.path.isFile() &&
           a.path.mtime() == b.path.mtime();
}

// Puts the record in its state without an image. The colour space setting survives the reset
// because the border colour still has to be converted, and with no file to ask, "auto" or an empty
// name falls back on the scene's space. The reset must come first, since the space is read from
// the settings it leaves behind.
void FileTextureRecord::unload(bool border, bool variationOn, const String& sceneSpace)
{
    settings.reset(border, variationOn, true, sceneSpace);
    fallbackImage.reset();
    const String& space = settings.colorSpace;
    if (space.isEmpty() || equalsNoCase(space, "auto"))
        toLinear = sceneSpace.isEmpty() ? OIIO::ColorProcessorHandle() : processorToLinear(sceneSpace);
    else
        toLinear = processorToLinear(space);
}

// ---- Init and Prep -----------------------------------------------------------------

bool fileTextureInitRecord(INode* node, FileTextureRecord& r, bool embedded)
{
    // Nothing in the record is cleared when the binding fails.
    if (!bindRecord(node, r))
        return false;
    r.embedded = embedded ? 1 : 0;
    // Unlike unload, Init keeps nothing, not even the colour space. The first Prep then compares
    // its settings with plain defaults.
    r.settings.reset(false, false, false, String());
    r.toLinear.reset();
    tovra::PixelBuffer::release(r.pixels);
    r.fallbackImage.reset();
    return true;
}

namespace {

// Reads the file with OpenImageIO alone, whole, in its own pixel type, into
// the record's fallback buffer. False (logged) when it cannot.
bool readFallback(FileTextureRecord& r, const String& canonical)
{
    std::string error;
    try {
        std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(canonical.buf());
        if (!input) {
            // Without an input object the message sits in the library's global error state; once a
            // file is open, errors are asked from the input itself.
            error = OIIO::geterror();
        } else {
            // A reference into the input, valid while input is alive, which covers all its uses in
            // this block.
            const OIIO::ImageSpec& fileSpec = input->spec();
            // The buffer takes what the header claims: bound it first.
            const String problem = tovra::imageSizeProblem(
                fileSpec.width, fileSpec.height, fileSpec.depth, fileSpec.nchannels,
                u64(std::max(fileSpec.nchannels, 0)) * u64(fileSpec.format.size()), tovra::imageDecodeLimit());
            if (!problem.isEmpty()) {
                error = problem.buf();
            } else if (fileSpec.nchannels > kMaxFallbackChannels) {
                error = "the image has more than 64 channels";
            } else {
                OIIO::ImageSpec bufSpec = fileSpec;
                // The pixels are left uninitialised because read_image fills them all. If the read
                // fails, the buffer is dropped at the end, so the garbage is not seen by a lookup.
                r.fallbackImage.reset(bufSpec, OIIO::InitializePixels::No);
                if (!input->read_image(0, 0, 0, fileSpec.nchannels, fileSpec.format,
                                       r.fallbackImage.localpixels()))
                    error = input->geterror(true);
                else
                    return true;
                // Guarantees a text for the log, as a failed read may leave no message.
                if (error.empty())
                    error = "the pixels could not be read";
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown failure";
    }
    // Success has already returned from inside the try block, so whatever arrives here has failed.
    r.fallbackImage.reset();
    if (!error.empty())
        ox::logError("OIIO file read failed for %s: %s", canonical.buf(), error.c_str());
    return false;
}

// The header of a file the shared loader read: alpha channel, orientation
// and colour-space attributes live there.
OIIO::ImageSpec readHeader(const String& canonical, const tovra::TextureImageSpec& decoded)
{
    try {
        std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(canonical.buf());
        if (input)
            return input->spec();
        (void)OIIO::geterror();
    } catch (...) {
    }
    // The pixels are in memory but OpenImageIO cannot open the file, so a minimal header is made
    // from what the decoder reported. It has no Orientation attribute, so "useExif" then leaves
    // the picture as stored.
    OIIO::ImageSpec spec(decoded.width(), decoded.height(), decoded.channels(), OIIO::TypeDesc::FLOAT);
    const String space = decoded.stringAttribute(String("oiio:ColorSpace"));
    if (!space.isEmpty())
        spec.attribute("oiio:ColorSpace", space.buf());
    return spec;
}

// Turns the orientation setting into the EXIF code that orientTextureCoord takes. The names are
// listed in the order of the codes, starting at 2: "flipHorizontal" at index 0 gives 2 and
// "rotateRight" at index 4 gives 6. Reordering the list would change what each name does. An
// unknown name gives 1, the picture as stored.
i32 orientationCode(const String& name, const OIIO::ImageSpec& spec)
{
    static const StringVector named{String("flipHorizontal"), String("rotate180"), String("flipVertical"),
                                    String("transpose"),      String("rotateRight"), String("transverse"),
                                    String("rotateLeft")};
    const String trimmed = name.trim();
    const i64 index = named.find(trimmed, true);
    i32 code = 1;
    if (index >= 0) {
        code = static_cast<i32>(index) + 2;
    } else if (equalsNoCase(trimmed, "useExif")) {
        // A file without the attribute answers 0, which quietly becomes 1. A value above 8 is
        // reported below before it becomes 1 too.
        code = spec.get_int_attribute("Orientation", 0);
        if (code < 1)
            code = 1;
    }
    if (code < 1 || code > 8) {
        ox::logError("Invalid EXIF Orientation: %d", code);
        code = 1;
    }
    return code;
}

// Settles the name of the image's space in order of precedence: the setting, for "auto" the file
// name, then the attribute stored in the file, and last the extension. Each step runs only if
// those before it left the name empty.
String resolveColorSpace(INode* node, const FileTextureSettings& s, const OIIO::ImageSpec& spec)
{
    String space = s.colorSpace;
    if (equalsNoCase(space, "auto"))
        space = tovra_sdk::ColorConfig::parseColorSpace(s.path.file(false), false);
    if (space.isEmpty()) {
        const String fromFile(spec.get_string_attribute("oiio:ColorSpace", "").c_str());
        if (!fromFile.isEmpty())
            space = tovra_sdk::ColorConfig::findColorSpace(fromFile);
    }
    // A name the configuration does not know is dropped with a warning, so the extension decides,
    // as if no name had been given.
    if (!space.isEmpty() && tovra_sdk::ColorConfig::findColorSpace(space).isEmpty()) {
        ox::logWarning("%s uses non-existent color space '%s'.", nodeName(node).buf(), space.buf());
        space = String();
    }
    if (space.isEmpty()) {
        // With no name from any source, "wood.png" counts as sRGB and "wood.exr" as linear.
        const String ext = s.path.ext(false).toLower(true);
        const bool display = ext == "png" || ext == "jpg" || ext == "tga" || ext == "bmp";
        space = String(display ? "sRGB" : "linear");
    }
    return space;
}

// Opens the image of r.settings.path (an existing file) and fixes what is
// derived from it. False when no image could be read (the record is then
// unloaded).
bool loadImage(INode* node, FileTextureRecord& r)
{
    // The order matters below: r.spec has to be set first, because the alpha channel, the
    // orientation and the colour space are all derived from it.
    FileTextureSettings& s = r.settings;
    const String canonical = s.path.canonical();
    const FloatEnvScope floatEnv;
    // Counts attempts, including those that fail.
    ++r.loadCount;

    tovra::TextureImageSpec decoded;
    i32 status = -1;
    s.loaded = tovra::loadTextureImage(fileTextureCache(), r.pixels, &decoded, &status, canonical, false) ? 1 : 0;
    if (s.loaded) {
        r.spec = readHeader(canonical, decoded);
        // A picture left by an earlier fallback read is dropped, since r.pixels now holds the
        // image and Eval prefers it.
        r.fallbackImage.reset();
    } else if (status != tovra::TextureTooLarge && status != tovra::TextureNotRegular && readFallback(r, canonical)) {
        // The fallback was tried because the shared loader failed for a reason other than size or
        // file type. Files refused for those two reasons do not get a second reader.
        s.loaded = 1;
        r.spec = r.fallbackImage.spec();
    } else {
        return false;
    }

    const int channels = r.spec.nchannels;
    // The channel the header names wins. Without a valid one, an image with more than three
    // channels uses its fourth: five channels and alpha_channel = -1 give channel 3. With three or
    // fewer there is no alpha.
    s.alphaChannel = r.spec.alpha_channel;
    if (s.alphaChannel >= 0 && s.alphaChannel < channels) {
        s.hasAlpha = 1;
    } else if (channels > 3) {
        s.alphaChannel = 3;
        s.hasAlpha = 1;
    } else {
        s.hasAlpha = 0;
    }

    s.orientation = orientationCode(s.orientationName, r.spec);
    // Any name other than these two means nearest-texel lookup.
    s.interpolation = equalsNoCase(s.interpolationName, "bilinear")  ? InterpolationBilinear
                      : equalsNoCase(s.interpolationName, "bicubic") ? InterpolationBicubic
                                                                     : InterpolationNone;
    s.resolvedColorSpace = resolveColorSpace(node, s, r.spec);
    // An empty handle, not an identity processor, marks linear images, so Eval can skip the
    // conversion altogether.
    if (equalsNoCase(s.resolvedColorSpace, "linear"))
        r.toLinear.reset();
    else
        r.toLinear = processorToLinear(s.resolvedColorSpace);
    return true;
}

} // namespace

// Stores the new settings in place, compares them with a copy of the old ones and reloads only on
// a difference. Fields derived by loadImage are not touched before that comparison, so they remain
// valid when the image is kept.
bool fileTexturePrepRecord(INode* node, FileTextureRecord& r)
{
    texture3dPrepKinds(r);

    const String colorSpace = r.colorSpace.prepValue();
    const String interpolation = r.interpolation.prepValue();
    const String orientation = r.orientation.prepValue();
    const bool invert = r.invert.prepValue();
    const double variation = r.variation.prepValue();
    const bool strictAlpha = r.strictAlpha.prepValue();

    // s refers to r.settings itself, so the old state has to be copied before the first
    // assignment.
    const FileTextureSettings previous = r.settings;
    FileTextureSettings& s = r.settings;
    const bool borderConnected = r.borderColor.connected();
    s.colorSpace = colorSpace;
    s.isAuto = equalsNoCase(colorSpace, "auto") ? 1 : 0;
    // An embedded record counts as used, because its owner reads it without connecting an output.
    // The flag does not stop an unused texture from loading; it decides whether a missing image is
    // reported, and a change of it makes matches() fail.
    s.used = (r.embedded || outputConnected(r.outVector) || outputConnected(r.outVectorInv) ||
              outputConnected(r.outColor) || outputConnected(r.outColorInv) || outputConnected(r.outAlpha) ||
              outputConnected(r.outAlphaInv) || outputConnected(r.outRes) || outputConnected(r.outMin) ||
              outputConnected(r.outMax) || outputConnected(r.outAverage) || outputConnected(r.outAverageInv))
                 ? 1
                 : 0;

    const sdk::Node self(node);
    s.path = Path(self.asPath(), true);
    if (equalsNoCase(s.path.ext(true), ".tx")) {
        ox::logError("OpenImageIO is crashing with .tx files, so I have disabled their use for now.");
        // An empty path is not a file, so the record is unloaded below without a second message.
        s.path = Path();
    } else if (!s.path.isFile()) {
        // Found next to the scene, or kept as entered so that a texture in
        // use can say which file it misses.
        sdk::Scene scene = self.scene();
        const String resolved = scene ? scene.resolveInputPath(self, false) : String();
        if (!resolved.isEmpty())
            s.path = Path(resolved, true);
    }

    s.interpolationName = interpolation;
    s.orientationName = orientation;
    s.invert = invert ? 1 : 0;
    s.strictAlpha = strictAlpha ? 1 : 0;
    s.variationActive = std::fabs(variation) >= kZero ? 1 : 0;
    s.borderConnected = borderConnected ? 1 : 0;

    // Stays empty when there is no scene, no settings node or no such input. unload then leaves
    // the border colour unconverted for an "auto" texture.
    String sceneSpace;
    if (sdk::Scene scene = self.scene()) {
        if (const sdk::Node settingsNode = scene.settings(false)) {
            if (const sdk::Input in = settingsNode.findInput(String("colorSpace")))
                sceneSpace = in.asString(false);
        }
    }
    s.sceneColorSpace = sceneSpace;

    if (FileTextureSettings::matches(s, previous))
        return true;

    // unload resets r.settings, and with it the path and the used flag that the messages below
    // need, so both are saved here.
    const Path attempted = s.path;
    const bool wasUsed = s.used != 0;
    bool loaded = false;
    if (attempted.isFile())
        loaded = loadImage(node, r);
    if (!loaded) {
        // The settings are now without the path, so an existing file that cannot be read differs
        // again at the next Prep and is tried once more.
        r.unload(borderConnected, s.variationActive != 0, sceneSpace);
        // The picture the scene asks for is missing from the image: an error.
        if (wasUsed) {
            if (attempted.isFile())
                ox::logError("Node '%s', input 'file': the image '%s' %s; the texture gives its border colour.",
                             nodeName(node).buf(), attempted.canonical().buf(),
                             fs::nonRegularFileError(attempted.canonical()).isEmpty() ? "cannot be read"
                                                                                      : "is not a regular file");
            else if (!attempted.isEmpty())
                ox::logError("Node '%s', input 'file': the image '%s' does not exist; the texture gives its border "
                             "colour.",
                             nodeName(node).buf(), attempted.input().buf());
        }
    }
    // A missing image is not a failed Prep: rendering goes on with the border colour.
    return true;
}

// ---- Eval ------------------------------------------------------------------------

bool fileTextureEvalRecord(EvalCtx* ctx, const FileTextureRecord& r, void* out)
{
    const FileTextureSettings& s = r.settings;

    // Outputs that need no lookup.
    if (r.outColorSpace.is(ctx))
        return writeOut(out, s.resolvedColorSpace);
    if (r.outRes.is(ctx))
        return writeOut(out, Vec2(r.spec.width, r.spec.height));
    if (r.outAspect.is(ctx)) {
        // No image ever read: no aspect either, rather than a division by zero.
        const double aspect =
            r.spec.height > 0 ? double(static_cast<float>(r.spec.width) / static_cast<float>(r.spec.height)) : 0.0;
        return writeOut(out, aspect);
    }

    // One call yields both the coordinate and the border and variation values, so group must not
    // be read before it.
    FileTextureUvGroup group;
    const Vec2 uv = evalUvCoord(ctx, r, group);
    Rgba border = group.borderColor;
    const double w = group.variation;
    if (s.variationActive) {
        const Vec3 v = varyFileTextureColor(Vec3(border.r, border.g, border.b), w, ctx->hash());
        border = Rgba(v.x, v.y, v.z, border.a);
    }

    const math::VecT<2, float> st =
        orientTextureCoord(static_cast<float>(uv.x), static_cast<float>(uv.y), s.orientation);
    // Normals are data, so they are left unconverted. A scalar lookup is left raw too when the
    // space is "auto": the same PNG feeding a roughness is read as stored, but converted if the
    // user names its space.
    const bool convert = r.toLinear && !ctx->isForNormal() && !(ctx->isForScalar() && s.isAuto);

    const tovra::PixelBuffer* image = r.pixels;
    // Positions outside the picture take the border path. The tests are written so that a NaN
    // coordinate fails them and ends there as well, instead of reaching the casts to an index. The
    // shared image excludes 1, the fallback includes it.
    bool inside = false;
    if (s.loaded && st.x >= 0 && st.y >= 0) {
        if (image)
            inside = usable(*image) && st.x < 1 && st.y < 1;
        else
            inside = r.fallbackImage.localpixels() != nullptr && st.x <= 1 && st.y <= 1;
    }

    if (inside) {
        Texel texel;
        if (image) {
            const float x = st.x * static_cast<float>(image->width());
            const float y = st.y * static_cast<float>(image->height());
            switch (s.interpolation) {
            case InterpolationBilinear: texel = sampleBilinear(*image, x, y); break;
            case InterpolationBicubic: texel = sampleBicubic(*image, x, y); break;
            default: texel = sampleNearest(*image, x, y); break;
            }
        } else {
            texel = fallbackLookup(r, st.x * static_cast<float>(r.spec.width),
                                   st.y * static_cast<float>(r.spec.height));
        }
        Rgba c(texel.r, texel.g, texel.b, texel.a);

        // Alpha outputs skip the variation, because without strictAlpha they use the mean of the
        // colour channels and would change with it.
        if (s.variationActive && !r.outAlpha.is(ctx) && !r.outAlphaInv.is(ctx)) {
            const Vec3 v = varyFileTextureColor(Vec3(c.r, c.g, c.b), w, ctx->hash());
            c = Rgba(v.x, v.y, v.z, c.a);
        }
        // Inversion acts on the stored values, before any colour conversion; alpha is inverted
        // with the rest.
        if (s.invert)
            c = Rgba(1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a);

        // Vector outputs leave before the conversion, so they carry the stored numbers.
        if (r.outVector.is(ctx))
            return writeOut(out, Vec3(c.r, c.g, c.b));
        if (r.outVectorInv.is(ctx))
            return writeOut(out, Vec3(1 - c.r, 1 - c.g, 1 - c.b));

        if (convert)
            c = applyColorProcessor(c, r.toLinear);

        if (r.outColor.is(ctx)) {
            if (s.hasAlpha) {
                const double a = alphaOf(c, s.alphaChannel);
                // An opaque texel needs no border, which saves converting it. Otherwise the colour
                // is laid over the border: a = 0.25 gives a quarter texel and three quarters
                // border.
                if (std::fabs(1 - a) >= kZero) {
                    // A connected border is taken as it comes. An unconnected one is a plain
                    // colour setting and is converted like the image, so that both sides of the
                    // blend are in the same space.
                    const Rgba b = (!s.borderConnected && convert) ? applyColorProcessor(border, r.toLinear) : border;
                    c.r = c.r * a + b.r * (1 - a);
                    c.g = c.g * a + b.g * (1 - a);
                    c.b = c.b * a + b.b * (1 - a);
                }
            }
            return writeOut(out, Rgba(std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0),
                                      std::clamp(c.b, 0.0, 1.0), std::clamp(c.a, 0.0, 1.0)));
        }
        if (r.outColorInv.is(ctx))
            return writeOut(out, Rgba(1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a));
        if (r.outAlpha.is(ctx) || r.outAlphaInv.is(ctx)) {
            // Without strictAlpha the darker of brightness and alpha wins: a texel of mean 0.4 and
            // alpha 1 gives 0.4, while strictAlpha gives 1. An image without alpha then serves as
            // a mask through its brightness.
            const double mean = (c.r + (c.g + c.b)) * kThird;
            double alpha;
            if (s.hasAlpha) {
                alpha = alphaOf(c, s.alphaChannel);
                if (!s.strictAlpha)
                    alpha = std::min(mean, alpha);
            } else {
                alpha = s.strictAlpha ? c.a : mean;
            }
            // NaN is handled before the clamp, which would pass it on. The inverse output is taken
            // from the clamped value and so stays within 0..1.
            alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
            return writeOut(out, r.outAlpha.is(ctx) ? alpha : 1 - alpha);
        }
        if (r.outAverage.is(ctx))
            return writeOut(out, (c.r + (c.g + c.b)) * kThird);
        if (r.outAverageInv.is(ctx))
            return writeOut(out, ((1 - c.g) + (1 - c.b) + (1 - c.r)) * kThird);
        if (r.outDir.is(ctx))
            return writeOut(out, r.dir.value(ctx));
        if (r.outFile.is(ctx))
            return writeOut(out, r.file.value(ctx));
        if (r.outExt.is(ctx))
            return writeOut(out, r.ext.value(ctx));
        if (r.outPath.is(ctx))
            return writeOut(out, Path::join(r.dir.value(ctx), r.file.value(ctx) + r.ext.value(ctx)));
        // outR ... outAInv, outMin, outMax.
        return writeTextureOutput(r, ctx, c, out);
    }

    // Border: outside the image, or no image.
    if (s.invert)
        border = Rgba(1 - border.r, 1 - border.g, 1 - border.b, 1 - border.a);
    // Same order as for a texel: variation, inversion, then the raw vector and alpha outputs, and
    // the colour conversion after those have returned.
    if (r.outVector.is(ctx))
        return writeOut(out, Vec3(border.r, border.g, border.b));
    if (r.outVectorInv.is(ctx))
        return writeOut(out, Vec3(1 - border.r, 1 - border.g, 1 - border.b));
    if (r.outAlpha.is(ctx))
        return writeOut(out, border.a);
    if (r.outAlphaInv.is(ctx))
        return writeOut(out, 1 - border.a);
    if (!s.borderConnected && convert)
        border = applyColorProcessor(border, r.toLinear);
    return writeTextureOutput(r, ctx, border, out);
}

} // namespace ox::nodes

using ox::nodes::FileTextureRecord;

TOVRA_NODE_API bool fileTextureInit(ox::nodes::INode* node, void** userData)
{
    if (!node)
        return ox::nodes::detail::reportNullInitNode();
    if (!userData)
        return false;
    // A non-null pointer on entry means the record already lives inside another one, so nothing is
    // allocated. This must be read before *userData is filled in below, or a fresh record would
    // look embedded.
    const bool embedded = *userData != nullptr;
    if (!embedded) {
        // Allocation failure is returned as false rather than thrown across the plugin interface.
        auto* record = new (std::nothrow) FileTextureRecord();
        if (!record)
            return false;
        *userData = record;
    }
    return ox::nodes::fileTextureInitRecord(node, *static_cast<FileTextureRecord*>(*userData), embedded);
}

TOVRA_NODE_API bool fileTexturePrep(ox::nodes::INode* node, void* userData)
{
    FileTextureRecord* record = ox::nodes::recordPrep<FileTextureRecord>(node, userData);
    return record && ox::nodes::fileTexturePrepRecord(node, *record);
}

TOVRA_NODE_API bool fileTextureEval(ox::nodes::EvalCtx* ctx, void* out)
{
    const FileTextureRecord* record = ox::nodes::evalRecord<FileTextureRecord>(ctx);
    if (!record)
        return false;
    return ox::nodes::fileTextureEvalRecord(ctx, *record, out);
}

TOVRA_NODE_API bool fileTextureFree(ox::nodes::INode* node, void** userData)
{
    return ox::nodes::recordFree<FileTextureRecord>(node, userData);
}
