// image_relmse: how far images are from a reference, as the relative mean
// squared error over every pixel and colour channel,
//   relMSE = mean((I - R)^2 / (R^2 + 0.01)),
// the 0.01 keeping near-black reference pixels from dominating. Also the
// same after scaling each image to the reference's mean, which leaves the
// noise and takes out an overall brightness error, and the ratio of the
// means.
//
// Usage: image_relmse REFERENCE IMAGE...
// Prints one line per image: "relmse X scaled Y mean-ratio Z FILE". An image
// with non-finite pixels reads "inf"; a black one has no scaled figure
// ("-"). Exit status 1 when an image cannot be read or its size differs
// from the reference's, 2 on a usage error.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgb; // three channels per pixel
};

bool readRgb(const std::string& path, Image& image, std::string& error)
{
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        error = OIIO::geterror();
        return false;
    }
    const OIIO::ImageSpec spec = in->spec();
    if (spec.nchannels < 1 || spec.width <= 0 || spec.height <= 0 || spec.depth != 1) {
        error = "not a flat image with colour channels";
        return false;
    }
    const size_t pixels = size_t(spec.width) * size_t(spec.height);
    std::vector<float> all(pixels * size_t(spec.nchannels));
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, all.data())) {
        error = in->geterror();
        return false;
    }
    image.width = spec.width;
    image.height = spec.height;
    image.rgb.resize(pixels * 3);
    // A grey image counts its one channel three times.
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            image.rgb[i * 3 + size_t(c)] = all[i * size_t(spec.nchannels) + size_t(spec.nchannels >= 3 ? c : 0)];
    return true;
}

double mean(const std::vector<float>& v)
{
    double sum = 0;
    for (const float x : v)
        sum += x;
    return v.empty() ? 0.0 : sum / double(v.size());
}

bool allFinite(const std::vector<float>& v)
{
    for (const float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

double relMse(const Image& reference, const Image& image, double scale)
{
    double sum = 0;
    for (size_t i = 0; i < reference.rgb.size(); ++i) {
        const double r = reference.rgb[i];
        const double d = scale * double(image.rgb[i]) - r;
        sum += d * d / (r * r + 0.01);
    }
    return sum / double(reference.rgb.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REFERENCE IMAGE...\n", argv[0]);
        return 2;
    }
    Image reference;
    std::string error;
    if (!readRgb(argv[1], reference, error)) {
        std::fprintf(stderr, "%s: cannot read: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!allFinite(reference.rgb)) {
        std::fprintf(stderr, "%s: the reference has non-finite pixels\n", argv[1]);
        return 1;
    }
    const double referenceMean = mean(reference.rgb);
    int status = 0;
    for (int a = 2; a < argc; ++a) {
        Image image;
        if (!readRgb(argv[a], image, error)) {
            std::fprintf(stderr, "%s: cannot read: %s\n", argv[a], error.c_str());
            status = 1;
            continue;
        }
        if (image.width != reference.width || image.height != reference.height) {
            std::fprintf(stderr, "%s: %d x %d, the reference is %d x %d\n", argv[a], image.width, image.height,
                         reference.width, reference.height);
            status = 1;
            continue;
        }
        if (!allFinite(image.rgb)) {
            std::printf("relmse inf scaled inf mean-ratio inf %s\n", argv[a]);
            continue;
        }
        const double m = mean(image.rgb);
        std::printf("relmse %.6g ", relMse(reference, image, 1.0));
        if (m > 0.0 && referenceMean > 0.0)
            std::printf("scaled %.6g mean-ratio %.6g %s\n", relMse(reference, image, referenceMean / m),
                        m / referenceMean, argv[a]);
        else
            std::printf("scaled - mean-ratio %.6g %s\n", referenceMean > 0.0 ? m / referenceMean : 0.0, argv[a]);
    }
    return status;
}
