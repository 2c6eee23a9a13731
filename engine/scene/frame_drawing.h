#pragma once
// Normal and tangent-frame drawing: a developer aid that shows, for one mesh
// of the scene, its vertex normals (TOVRA_DRAW_NORMALS=1) or the tangent
// frames of its primitives (TOVRA_DRAW_TANGENT_FRAMES=1) as small coloured
// cylinders, instances of the debug cylinder (radius 0.03, height 1, centred
// on its local Z axis) that the scene update keeps in intersector slot 1.
//
// This file computes the cylinders; the world build adds them as instances
// with one of four plain Lambert materials.

#include <vector>

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

class EngineScene;
class Mesh;

enum class FrameDrawMode : u8 {
    none,
    normals,       // one cylinder per polygon corner along its vertex normal
    tangentFrames, // three per primitive: tangent, bitangent, normal
};

// Colours of the drawn cylinders, also the index of their material.
enum class FrameColour : u8 { red = 0, green = 1, blue = 2, yellow = 3 };

// The Lambert nodes of the four colours and their reflectances.
inline constexpr const char* kFrameMaterialNames[4] = {"__r__mat__", "__g__mat__", "__b__mat__", "__y__mat__"};
inline constexpr double kFrameMaterialColours[4][3] = {{0.6, 0, 0}, {0, 0.6, 0}, {0, 0, 0.6}, {0.6, 0.6, 0}};

struct DrawnCylinder {
    u64 pathHash = 0;
    FrameColour colour = FrameColour::red;
    math::MatT<4, double> xform = math::MatT<4, double>::identity(); // column-vector form
};

// The switches: normals win over tangent frames.
FrameDrawMode frameDrawMode();

// The placement of a debug cylinder running from P along Z for length s
// (radius 0.03 s), its local X, Y, Z axes turned into the given ones, then
// placed by `xform` (the drawn instance's transform).
math::MatT<4, double> cylinderTransform(const math::Vec3d& X, const math::Vec3d& Y, const math::Vec3d& Z,
                                        const math::Vec3d& P, double s, const math::MatT<4, double>& xform);

// The X and Y axes drawn around a unit normal d: the auxiliary axis is
// (0, 1, 0), or (1, 0, 0) when d is (0, ±1, 0).
void normalAxes(const math::Vec3d& d, math::Vec3d& X, math::Vec3d& Y);

// Whether a mesh can be drawn in that mode: normals mode needs vertex normals.
bool canDrawFrames(const Mesh& mesh, FrameDrawMode mode);

// The cylinders of one mesh instance (path hash h, transform xform); `flip`
// turns the drawn normals round (normals mode only). Path hashes are h + 1
// on, three or four per primitive. Empty for a mesh without primitives or for
// mode none; corners that name missing points are skipped.
std::vector<DrawnCylinder> frameCylinders(const Mesh& mesh, FrameDrawMode mode, bool flip, u64 h,
                                          const math::MatT<4, double>& xform);

// The drawing step of the world build: the first instance (from slot 10) of
// a mesh that can be drawn in `mode` gets its cylinders as new instances of
// the debug cylinder (intersector slot 1), with the four Lambert materials
// (found by name in the SDK scene or created there). Nothing happens without
// such an instance or without the debug cylinder.
void drawFrames(EngineScene& scene, FrameDrawMode mode);

} // namespace ox::tovra
