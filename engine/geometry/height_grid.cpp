/*
 * Turns a grid of heights into the buffers of a triangle mesh. The heights come either from an
 * image file or from noise filtered between two Fourier transforms, and both sources fill the same
 * row-major float grid. A second stage takes differences between neighbouring heights to get
 * normals and tangents, and the last step moves the finished buffers into the mesh. Failure
 * travels as emptiness: a source that fails early leaves an empty grid, which gives empty buffers
 * and so an empty mesh.
 */
#include "engine/geometry/height_grid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <OpenImageIO/imageio.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/path.h>
#include <ox/pcg_rng.h>

#include <tovra_sdk/texture_image.h>

#include "engine/image/complex_image.h"

namespace ox::tovra {

namespace {

// v & (v - 1) drops the lowest set bit, so only a power of two becomes 0: 8 & 7 is 0, but 12 & 11
// is 8. Zero would pass that test and is excluded first.
bool isPowerOfTwo(u32 v) { return v != 0 && (v & (v - 1)) == 0; }

// A missing input reads as an empty string, so a node without "mode" does not match "minmax" and
// keeps its heights unscaled.
String inputText(const tovra_sdk::Node& node, const char* name)
{
    const String key(name);
    return node.hasInput(key) ? node.input(key).asString() : String();
}

double inputReal(const tovra_sdk::Node& node, const char* name, double fallback)
{
    const String key(name);
    return node.hasInput(key) ? node.input(key).asReal() : fallback;
}

} // namespace

bool loadHeightGrid(ImageFloat& grid, const String& path, bool minMax, float maxHeight, float minHeight)
{
    // Cleared before the first check, so that an early return cannot leave the heights of a
    // previous load behind.
    grid.clear();
    // The image library opens by name, and the open of a FIFO waits for a writer.
    if (const String refusal = fs::nonRegularFileError(path); !refusal.isEmpty()) {
        logError("Height grid image not loaded: %s", refusal.buf());
        return false;
    }
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path.buf());
    if (!in)
        return false;
    const OIIO::ImageSpec& spec = in->spec();
    const int channels = spec.nchannels;
    // The position formulas divide by W - 1 and H - 1.
    if (channels < 1 || channels > 4 || spec.width < 2 || spec.height < 2 || spec.depth != 1)
        return false;
    // Every pixel becomes a point of the mesh (position, normal, tangent, UV
    // and two triangles: 72 bytes) after its decoded channels and its height:
    // the header's claim is bounded on all of that before anything is
    // allocated, and the triangles' 32-bit indices must reach every point.
    ImageDecodeLimit limit = imageDecodeLimit();
    // With 2^32 points the highest index is 2^32 - 1, the last one a u32 can hold.
    constexpr u64 kIndexedPoints = u64(1) << 32;
    // A configured limit of 0 is replaced as well, so the index bound applies whatever the setting
    // says.
    if (limit.maxPixels == 0 || limit.maxPixels > kIndexedPoints)
        limit.maxPixels = kIndexedPoints;
    // The cost per pixel is the decoded floats, one float of height and the 72 bytes of mesh; an
    // RGB image counts 12 + 4 + 72 = 88 bytes.
    const String problem = imageSizeProblem(spec.width, spec.height, spec.depth, channels,
                                            u64(channels) * 4 + 4 + 72, limit);
    if (!problem.isEmpty()) {
        logError("Height grid image not loaded: %s [%s]", problem.buf(), path.buf());
        return false;
    }
    const u32 w = u32(spec.width), h = u32(spec.height);
    std::vector<float> pixels;
    try {
        // The product is formed in 64 bits: 70000 x 70000 pixels are 4.9 billion, which would wrap
        // in 32.
        pixels.resize(u64(w) * h * u64(channels));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, pixels.data()))
        return false;
    if (!grid.create(ImageSize(w, h)) || grid.empty())
        return false;
    // A fourth channel is left out of the mean: (0.2, 0.4, 0.6, 1) gives 0.4. With two channels
    // both count.
    const int used = std::min(channels, 3);
    for (u64 i = 0; i < u64(w) * h; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < used; ++c)
            sum += pixels[i * u64(channels) + u64(c)];
        float height = sum / float(used);
        // Outside min-max mode the mean is stored as it is, negative or above 1 included. In this
        // mode a mean of 0.25 between heights 2 and 10 becomes 2 + 8 * 0.25 = 4.
        if (minMax) {
            // Written so that NaN falls to the lower end.
            const float t = !(height > 0.0f) ? 0.0f : (height < 1.0f ? height : 1.0f);
            height = minHeight + (maxHeight - minHeight) * t;
        }
        grid.pixels[i] = height;
    }
    return true;
}

bool spectralNoiseHeights(ImageFloat& grid, u32 width, u32 height, u64 seed, float minimum, float maximum,
                          float widthParameter, float aspect)
{
    grid.clear();
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return false;
    ImageComplex image;
    if (!grid.create(ImageSize(width, height)) || grid.empty() || !image.create(ImageSize(width, height))) {
        grid.clear();
        return false;
    }
    // The reference seeding: initial state 1, sequence `seed`.
    PcgRng rng(seed, 1);
    // Each pixel takes one draw, row by row, so the loop order is part of what a seed means:
    // swapping the loops would give another terrain.
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            image.at(x, y) = Complexf{float(double(rng.uniformUInt()) * (1.0 / 4294967296.0)), 0.0f};
    if (!image.fft(0)) {
        grid.clear();
        return false;
    }
    // These are variances, in squared grid steps. A width parameter of 64 gives 9 * 4096 = 36864,
    // a deviation of 192 steps in x; an aspect of 1.5 scales the variance, not the deviation,
    // giving 55296 or about 235 steps in y.
    const double sx2 = 9.0 * double(widthParameter) * double(widthParameter);
    const double sy2 = sx2 * double(aspect);
    // The weight is 1 at this index, (512, 512) for a 1024 x 1024 grid, and falls off on all
    // sides.
    const double cx = double(width / 2), cy = double(height / 2);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const double dx = double(x) - cx, dy = double(y) - cy;
            const float g = float(std::exp(-0.5 * (dx * dx / sx2 + dy * dy / sy2)));
            Complexf& c = image.at(x, y);
            c.re *= g;
            c.im *= g;
        }
    }
    if (!image.fft(1)) {
        grid.clear();
        return false;
    }
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const Complexf& c = image.at(x, y);
            // The modulus is never negative, but it is not clamped above either: maximum is the
            // height at modulus 1, not an upper bound.
            const double modulus = std::sqrt(double(c.re) * c.re + double(c.im) * c.im);
            grid.at(x, y) = float(double(minimum) + double(maximum - minimum) * modulus);
        }
    }
    return true;
}

bool heightGridToBuffers(const ImageFloat& grid, HeightGridBuffers& out)
{
    out = HeightGridBuffers();
    const u64 W = grid.width, H = grid.height;
    if (W < 2 || H < 2 || grid.pixels == nullptr)
        return false;
    const u64 points = W * H;
    // A 3 x 2 grid has 6 points and 2 * 2 * 1 = 4 triangles.
    const u64 triangles = 2 * (W - 1) * (H - 1);
    if (!out.positions.create(points) || !out.normals.create(points) || !out.tangents.create(points) ||
        !out.uvs.create(points) || !out.triangles.create(triangles)) {
        // Some buffers may already have been created; resetting them together keeps a partly
        // filled set from reaching the caller.
        out = HeightGridBuffers();
        return false;
    }
    // Reads without a bounds check, so the callers below must keep x and y inside the grid.
    const auto h = [&grid, W](u64 x, u64 y) { return grid.pixels[x + y * W]; };
    const float sx = float(W - 1), sy = float(H - 1);
    for (u64 y = 0; y < H; ++y) {
        for (u64 x = 0; x < W; ++x) {
            const u64 i = x + y * W;
            out.positions[i] = math::Vec3f(float(x) / sx - 0.5f, 0.5f - float(y) / sy, h(x, y));
            out.uvs[i] = math::Vec2f(float(x) / sx, 1.0f - float(y) / sy);
            // Neighbours are held to the grid, a border point standing in for its own missing
            // neighbour. The test comes before the subtraction because x - 1 would wrap at 0.
            const u64 xl = x > 0 ? x - 1 : 0, xr = x + 1 < W ? x + 1 : W - 1;
            const u64 yu = y > 0 ? y - 1 : 0, yd = y + 1 < H ? y + 1 : H - 1;
            // This is the negated slope: neighbours lie 2 / sx apart, so the difference is
            // multiplied by sx / 2. With W = 3 and heights 0 and 1 on either side, gx is -1. In gy
            // the rows are swapped, since y falls as the row number grows.
            const float gx = (h(xl, y) - h(xr, y)) * sx / 2.0f;
            const float gy = (h(x, yd) - h(x, yu)) * sy / 2.0f;
            // With z fixed at 1 the length is at least 1 for finite slopes, so the division below
            // cannot meet a zero.
            const math::Vec3f n(gx, gy, 1.0f);
            out.normals[i] = n / std::sqrt(math::dot(n, n));
            // Every point gets a whole tangent: the last column, which has no
            // neighbour to the right, takes the slope towards its left one.
            const float slope = x + 1 < W ? (h(x + 1, y) - h(x, y)) * sx : (h(x, y) - h(x - 1, y)) * sx;
            out.tangents[i] = math::Vec4f(1.0f, 0.0f, slope, 0.0f);
        }
    }
    u64 t = 0;
    for (u64 y = 0; y + 1 < H; ++y) {
        for (u64 x = 0; x + 1 < W; ++x) {
            const u32 i = u32(x + y * W);
            // The two triangles share the diagonal from i + 1 to i + W and wind the same way. For
            // W = 3 the first cell gives (0, 1, 3) and (1, 4, 3).
            out.triangles[t++] = math::Vec3u(i, i + 1, i + u32(W));
            out.triangles[t++] = math::Vec3u(i + 1, i + u32(W) + 1, i + u32(W));
        }
    }
    return true;
}

bool buildGridSurfaceMesh(Mesh& mesh, const tovra_sdk::Node& node, const GridNoiseSettings& noise)
{
    ImageFloat grid;
    const String path = node ? node.asPath() : String();
    // Only a path that names no file leads to the noise. A file that exists but fails to load is
    // not replaced by terrain; the mesh ends up empty.
    if (!path.isEmpty() && ox::Path::isFile(path, true)) {
        const bool minMax = inputText(node, "mode") == String("minmax");
        loadHeightGrid(grid, ox::Path::canonical(path), minMax, float(inputReal(node, "maxHeight", 1.0)),
                       float(inputReal(node, "minHeight", 0.0)));
    } else {
        spectralNoiseHeights(grid, noise.width, noise.height, noise.seed, noise.minimum, noise.maximum,
                             noise.widthParameter, noise.aspect);
    }
    HeightGridBuffers buffers;
    heightGridToBuffers(grid, buffers); // a failed load leaves the buffers empty
    // The grid delivers triangles only; quads kept from earlier contents would index into points
    // that are replaced below.
    mesh._vQuads.release();
    mesh._vVertices = std::move(buffers.positions);
    mesh._vNormals = std::move(buffers.normals);
    mesh._vTangents = std::move(buffers.tangents);
    mesh._vUVs = std::move(buffers.uvs);
    mesh._vTriangles = std::move(buffers.triangles);
    // Follows the new buffers, so an empty mesh does not claim a UV channel.
    mesh.options.uvChannelCount = mesh._vVertices.empty() ? 0 : 1;
    mesh.valid = true;
    return true;
}

} // namespace ox::tovra
