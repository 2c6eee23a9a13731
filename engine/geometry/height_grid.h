#pragma once
// Height grids: a regular grid of heights over the unit square, read from an
// image or generated as smooth random terrain, turned into the triangle-mesh
// buffers of a "gridSurface" node's mesh. Grid point (x, y) of a W x H grid
// lies at (x / (W - 1) - 0.5, 0.5 - y / (H - 1), height): row 0 at y = +0.5,
// the height as local z.

#include <tovra_sdk/handles.h>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/geometry/mesh.h"
#include "engine/image/float_image.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

// Settings of the terrain a "gridSurface" node gets when its path names no
// file.
struct GridNoiseSettings {
    u32 width = 1024;
    u32 height = 1024;
    u64 seed = 120087;
    float minimum = 0.0f;
    float maximum = 0.01f;
    float widthParameter = 64.0f;
    float aspect = 1.5f;
};

// The buffers of a grid: one point per grid point, two triangles per cell.
struct HeightGridBuffers {
    Vector<math::Vec3f> positions;
    Vector<math::Vec3f> normals;
    Vector<math::Vec4f> tangents;
    Vector<math::Vec2f> uvs;
    Vector<math::Vec3u> triangles;
};

// Heights from an image: the mean of each pixel's first min(channels, 3)
// channels; in min-max mode minHeight + (maxHeight - minHeight) times that
// mean clamped to [0, 1]. False (grid empty) for an unreadable image, one of
// 0 or more than 4 channels, or one narrower or lower than 2 pixels.
bool loadHeightGrid(ImageFloat& grid, const String& path, bool minMax, float maxHeight, float minHeight);

// Smooth random terrain: white noise from a PCG32 stream of the seed,
// filtered in the frequency domain by a Gaussian, heights minimum +
// (maximum - minimum) times the modulus of the result. Both sides must be
// powers of two; false (grid empty) otherwise or when memory runs out.
bool spectralNoiseHeights(ImageFloat& grid, u32 width, u32 height, u64 seed, float minimum, float maximum,
                          float widthParameter, float aspect);

// Positions, central-difference normals, tangents along +x (every point: the
// last column takes the backward difference), UVs (x / (W - 1), 1 - y / (H -
// 1)) and 2 (W - 1)(H - 1) triangles in cell order. False, with the buffers
// empty, for a grid narrower or lower than 2 points or when memory runs out.
bool heightGridToBuffers(const ImageFloat& grid, HeightGridBuffers& out);

// Fills the mesh of a "gridSurface" node: heights from the file its path
// names (with "mode" == "minmax", "maxHeight", "minHeight"), or the default
// terrain when the path names no file; the buffers replace the mesh's points,
// normals, tangents, UVs and triangles (empty after a failed load). The mesh
// is marked valid; returns true.
bool buildGridSurfaceMesh(Mesh& mesh, const tovra_sdk::Node& node,
                          const GridNoiseSettings& noise = GridNoiseSettings());

} // namespace ox::tovra
