// image_agreement: whether renders of one scene by several solvers show one
// image, region by region, within the images' own noise.
//
// Every solver gives two independent renders; the second is rendered with the
// camera turned half a turn about its view axis, so that its pixels draw other
// sample sequences (orvane draws the same ones in every run) while the image,
// turned back here, is the same. A solver's image is the mean of the two; its
// noise comes from their difference: the variance of a region's mean is the
// sum of the squared block means of the difference over the square of the
// block count, over 4 (blocks of a few pixels, so that the reconstruction
// filter's correlation of neighbours stays inside them).
//
// The image is cut into GRID x GRID regions; for every pair of solvers and
// every region the difference of the grey means (the mean of the three
// channels) is given in sigma and in percent, with the largest, the number
// above 3 sigma and the whole image's mean ratio with its sigma, in grey and
// in each colour channel (a colour error shows in one channel alone).
//
// With -p the renders are paired: every first run draws the same sample
// sequences, and so does every second (one renderer that draws the same
// numbers in every run, e.g. orvane rendering adaptively and uniformly), so
// their differences share most of their noise. A pair's noise then comes from
// the blocks of the difference of the two solvers' differences, which
// resolves far smaller biases than two independent noises would.
//
// Usage: image_agreement [-g GRID] [-b BLOCK] [-p] NAME RUN1 RUN2 NAME RUN1 RUN2 ...
// Exit status 1 when an image cannot be read or sizes differ, 2 on a usage
// error.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    // The colour channels (one for a grey image) and, last, their mean; row-major.
    std::vector<std::vector<double>> planes;
    std::vector<double>& grey() { return planes.back(); }
    const std::vector<double>& grey() const { return planes.back(); }
    float largest = 0;        // over every channel
};

bool readPlanes(const std::string& path, Image& image, std::string& error)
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
    const int channels = spec.nchannels >= 3 ? 3 : 1;
    image.planes.assign(size_t(channels) + 1, std::vector<double>(pixels));
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c)
            image.largest = std::max(image.largest, all[i * size_t(spec.nchannels) + size_t(c)]);
    for (size_t i = 0; i < pixels; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const double v = all[i * size_t(spec.nchannels) + size_t(c)];
            image.planes[size_t(c)][i] = v;
            sum += v;
        }
        image.grey()[i] = sum / channels;
    }
    return true;
}

// A solver's two renders: the mean image and the difference (the second
// turned back half a turn).
struct Solver {
    std::string name;
    Image mean;
    Image difference;
};

struct Region {
    double mean = 0;
    double variance = 0; // of the mean
};

// The mean of the region [x0, x1) x [y0, y1) and its variance from the blocks
// of the difference image, in the image's plane `plane` (the last: grey).
Region region(const Solver& s, int x0, int y0, int x1, int y1, int block, size_t plane)
{
    const std::vector<double>& mean = s.mean.planes[plane];
    const std::vector<double>& difference = s.difference.planes[plane];
    Region r;
    double sum = 0, squares = 0;
    int pixels = 0;
    for (int by = y0; by < y1; by += block)
        for (int bx = x0; bx < x1; bx += block) {
            double d = 0;
            int n = 0;
            for (int y = by; y < std::min(by + block, y1); ++y)
                for (int x = bx; x < std::min(bx + block, x1); ++x) {
                    const size_t i = size_t(y) * size_t(s.mean.width) + size_t(x);
                    sum += mean[i];
                    d += difference[i];
                    ++n;
                }
            pixels += n;
            squares += d * d;
        }
    if (pixels == 0)
        return r;
    r.mean = sum / pixels;
    // var(mean of d) = sum of the block sums' squares / pixels^2; the mean of
    // two renders has a quarter of the difference's variance.
    r.variance = squares / (double(pixels) * double(pixels)) / 4.0;
    return r;
}

// The variance of the difference of q's and p's means over the region when
// their renders are paired: from the blocks of the difference of their
// run differences.
double pairedVariance(const Solver& p, const Solver& q, int x0, int y0, int x1, int y1, int block, size_t plane)
{
    const std::vector<double>& dp = p.difference.planes[plane];
    const std::vector<double>& dq = q.difference.planes[plane];
    double squares = 0;
    int pixels = 0;
    for (int by = y0; by < y1; by += block)
        for (int bx = x0; bx < x1; bx += block) {
            double d = 0;
            for (int y = by; y < std::min(by + block, y1); ++y)
                for (int x = bx; x < std::min(bx + block, x1); ++x) {
                    const size_t i = size_t(y) * size_t(p.mean.width) + size_t(x);
                    d += dq[i] - dp[i];
                    ++pixels;
                }
            squares += d * d;
        }
    return pixels > 0 ? squares / (double(pixels) * double(pixels)) / 4.0 : 0.0;
}

void usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [-g GRID] [-b BLOCK] [-p] NAME RUN1 RUN2 NAME RUN1 RUN2 ...\n", program);
}

} // namespace

int main(int argc, char** argv)
{
    int grid = 4, block = 4;
    bool paired = false;
    int a = 1;
    for (; a + 1 < argc && argv[a][0] == '-'; a += 2) {
        const std::string option = argv[a];
        if (option == "-p") {
            paired = true;
            --a;
            continue;
        }
        const int value = std::atoi(argv[a + 1]);
        if (option == "-g" && value > 0)
            grid = value;
        else if (option == "-b" && value > 0)
            block = value;
        else {
            usage(argv[0]);
            return 2;
        }
    }
    if ((argc - a) < 6 || (argc - a) % 3 != 0) {
        usage(argv[0]);
        return 2;
    }
    std::vector<Solver> solvers;
    for (; a < argc; a += 3) {
        Solver s;
        s.name = argv[a];
        Image first, second;
        std::string error;
        for (int k = 0; k < 2; ++k)
            if (!readPlanes(argv[a + 1 + k], k == 0 ? first : second, error)) {
                std::fprintf(stderr, "%s: cannot read: %s\n", argv[a + 1 + k], error.c_str());
                return 1;
            }
        if (first.width != second.width || first.height != second.height ||
            first.planes.size() != second.planes.size() ||
            (!solvers.empty() && first.width != solvers.front().mean.width) ||
            (!solvers.empty() && first.height != solvers.front().mean.height) ||
            (!solvers.empty() && first.planes.size() != solvers.front().mean.planes.size())) {
            std::fprintf(stderr, "%s: the images differ in size\n", s.name.c_str());
            return 1;
        }
        // Pixels held at 1 are cut short, not rendered.
        if (std::max(first.largest, second.largest) >= 1.0f)
            std::printf("%s: warning: pixels reach %g; an image limited to 1 would cut them\n", s.name.c_str(),
                        double(std::max(first.largest, second.largest)));
        s.mean = first;
        s.difference = first;
        const int w = first.width, h = first.height;
        for (size_t c = 0; c < first.planes.size(); ++c)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    const double turned = second.planes[c][size_t(h - 1 - y) * size_t(w) + size_t(w - 1 - x)];
                    s.mean.planes[c][i] = 0.5 * (first.planes[c][i] + turned);
                    s.difference.planes[c][i] = first.planes[c][i] - turned;
                }
        solvers.push_back(std::move(s));
    }
    const int w = solvers.front().mean.width, h = solvers.front().mean.height;
    const size_t grey = solvers.front().mean.planes.size() - 1;

    // Each solver's whole image, and how its two runs compare with each other
    // (a turned camera that changed the image would show here).
    for (const Solver& s : solvers) {
        const Region all = region(s, 0, 0, w, h, block, grey);
        double half = 0;
        for (const double d : s.difference.grey())
            half += d;
        half /= double(s.difference.grey().size());
        const double z = all.variance > 0 ? half / std::sqrt(4.0 * all.variance) : 0.0;
        std::printf("%-8s mean %.6g +- %.2g (%.2f %%); run 1 - run 2: %+.2f sigma\n", s.name.c_str(), all.mean,
                    std::sqrt(all.variance), all.mean > 0 ? 100.0 * std::sqrt(all.variance) / all.mean : 0.0, z);
    }

    int worstOverall = 0;
    double worstZ = 0;
    for (size_t i = 0; i < solvers.size(); ++i)
        for (size_t j = i + 1; j < solvers.size(); ++j) {
            const Solver& p = solvers[i];
            const Solver& q = solvers[j];
            std::string channels;
            for (size_t c = 0; c <= grey; ++c) {
                const Region pa = region(p, 0, 0, w, h, block, c);
                const Region qa = region(q, 0, 0, w, h, block, c);
                const double ratio = pa.mean != 0 ? qa.mean / pa.mean : 0.0;
                const double ratioSigma =
                    pa.mean == 0 || qa.mean == 0 ? 0.0
                    : paired ? std::sqrt(pairedVariance(p, q, 0, 0, w, h, block, c)) / pa.mean
                             : ratio * std::sqrt(pa.variance / (pa.mean * pa.mean) + qa.variance / (qa.mean * qa.mean));
                char text[96];
                std::snprintf(text, sizeof text, "%s%s %.4f +- %.4f (%+.1f sigma)", c == 0 ? "" : ", ",
                              c == grey ? "grey" : grey == 1 ? "value" : c == 0 ? "R" : c == 1 ? "G" : "B",
                              ratio, ratioSigma, ratioSigma > 0 ? (ratio - 1.0) / ratioSigma : 0.0);
                channels += text;
            }
            std::printf("%s against %s: whole image ratio %s\n", q.name.c_str(), p.name.c_str(), channels.c_str());
            int over = 0;
            double worst = 0;
            std::string rows;
            for (int gy = 0; gy < grid; ++gy) {
                rows += "   ";
                for (int gx = 0; gx < grid; ++gx) {
                    const int x0 = gx * w / grid, x1 = (gx + 1) * w / grid;
                    const int y0 = gy * h / grid, y1 = (gy + 1) * h / grid;
                    const Region pr = region(p, x0, y0, x1, y1, block, grey);
                    const Region qr = region(q, x0, y0, x1, y1, block, grey);
                    const double sigma = paired ? std::sqrt(pairedVariance(p, q, x0, y0, x1, y1, block, grey))
                                                : std::sqrt(pr.variance + qr.variance);
                    const double z = sigma > 0 ? (qr.mean - pr.mean) / sigma : 0.0;
                    const double percent = pr.mean != 0 ? 100.0 * (qr.mean / pr.mean - 1.0) : 0.0;
                    if (std::fabs(z) > 3.0)
                        ++over;
                    if (std::fabs(z) > std::fabs(worst))
                        worst = z;
                    char cell[48];
                    std::snprintf(cell, sizeof cell, " %+6.1fs %+6.1f%%", z, percent);
                    rows += cell;
                }
                rows += "\n";
            }
            std::printf("  regions (sigma, percent), largest %+.1f sigma, %d of %d above 3 sigma\n%s", worst, over,
                        grid * grid, rows.c_str());
            worstOverall += over;
            if (std::fabs(worst) > std::fabs(worstZ))
                worstZ = worst;
        }
    std::printf("largest %+.1f sigma; %d regions above 3 sigma\n", worstZ, worstOverall);
    return 0;
}
