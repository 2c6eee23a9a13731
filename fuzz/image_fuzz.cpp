// Fuzz target over the shared image loader and its users: the file texture's
// load and lookups, the image dome's load (with the conversion to linear) and
// its texel reads, and the height grid's load and mesh. OpenImageIO's readers
// sit behind every one of them; the file name has no extension, so each input
// is offered to every reader OpenImageIO has. Every input must end in a
// success or a clean failure: no crash, no overrun, no leak and no allocation
// sized by a header the file cannot back.

#include <cstddef>
#include <cstdint>

#include <ox/string.h>

#include <tovra_sdk/texture_image.h>

#include "engine/geometry/height_grid.h"
#include "engine/lights/ibl_map.h"
#include "textures/file_texture.h"
#include "quiet_log.h"
#include "scratch_file.h"

namespace {

// Lookups at the corners, the centre and past the edges, with each filter.
void sampleTexture(const ox::tovra::PixelBuffer& image)
{
    const float w = float(image.width());
    const float h = float(image.height());
    const float at[] = {0.0f, 0.5f, 0.999f, 1.0f};
    for (float u : at)
        for (float v : at) {
            (void)ox::nodes::sampleNearest(image, u * w, v * h);
            (void)ox::nodes::sampleBilinear(image, u * w, v * h);
            (void)ox::nodes::sampleBicubic(image, u * w, v * h);
        }
}

// The dome reads texels by index; the first, middle and last suffice.
void readDomeTexels(const ox::tovra::PixelBuffer& image)
{
    const ox::u64 count = ox::u64(image.width()) * image.height();
    if (count == 0)
        return;
    (void)ox::tovra::iblTexel(image, 0);
    (void)ox::tovra::iblTexel(image, count / 2);
    (void)ox::tovra::iblTexel(image, count - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::quietLog();
    const fuzz_support::ScratchInput input("image", data, size);
    if (!input.ok())
        return 0;
    const ox::String path(input.path().c_str());

    using namespace ox::tovra;
    {
        // A cache of this input alone: the shared cache keys on the path and
        // the modification time, which rewriting the file may keep.
        PixelBufferCache cache(1);
        PixelBuffer* texture = nullptr;
        TextureImageSpec spec;
        ox::i32 status = 0;
        if (loadTextureImage(cache, texture, &spec, &status, path, false) && texture)
            sampleTexture(*texture);
        PixelBuffer::release(texture);
    }
    {
        PixelBufferCache cache(1);
        PixelBuffer* dome = nullptr;
        ox::i32 status = 0;
        if (loadTextureImage(cache, dome, nullptr, &status, path, true) && dome)
            readDomeTexels(*dome);
        PixelBuffer::release(dome);
    }
    {
        ImageFloat grid;
        HeightGridBuffers mesh;
        if (loadHeightGrid(grid, path, true, 1.0f, -1.0f))
            (void)heightGridToBuffers(grid, mesh);
    }
    return 0;
}
