#include "preview_support.h"

#include <maya/MImage.h>

#include <cstdio>

namespace ox::tovra_maya::preview_test {
namespace {

using Swatches = PreviewTest;

void save(const tovra_host::SwatchImage& image, const char* file)
{
    MImage out;
    out.create(image.width, image.height, 4, MImage::kFloat);
    float* p = out.floatPixels();
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        p[i] = std::min(1.0f, image.pixels[i]);
    out.writeToFile(file, "png");
}

TEST_F(Swatches, Probe)
{
    const MObject red = tovra_host::createNode("lambert", "red");
    ASSERT_TRUE(tovra_host::setAttribute("red.colorR", 0.8));
    ASSERT_TRUE(tovra_host::setAttribute("red.colorG", 0.05));
    ASSERT_TRUE(tovra_host::setAttribute("red.colorB", 0.05));
    const tovra_host::SwatchImage image = show(red);
    std::printf("%u x %u updates %zu\n", image.width, image.height, image.updates);
    auto m = middle(image), c = corner(image);
    std::printf("middle %f %f %f corner %f %f %f\n", m[0], m[1], m[2], c[0], c[1], c[2]);
    save(image, "/tmp/swatch_red.png");
    for (unsigned y = 0; y < image.height; y += 8) {
        for (unsigned x = 0; x < image.width; x += 8)
            std::printf("%6.2f/%5.2f ", image.pixels[(y * image.width + x) * 4], image.pixels[(y * image.width + x) * 4 + 1]);
        std::printf("\n");
    }
    std::printf("%s\n", log.all().c_str());
}

} // namespace
} // namespace ox::tovra_maya::preview_test
