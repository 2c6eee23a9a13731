#pragma once
// Scenes saved with older node layouts of the plug-in: their values and
// connections are moved onto today's attributes while the file opens.
//
// Older releases kept attributes that today's node types no longer declare:
// an array of layers on conductors and dielectrics, a separate input-path node
// behind file textures and image domes, "surface" and "medium" compounds on
// layers and sheets, and "repeatUV"/"rotateUV" on texture transforms. Two
// steps per node carry such a file over:
//   1. addLegacyAttributes, as the node is made while the file opens, gives
//      it the old attributes (dynamic, hidden) so that the host can restore
//      the file's values and connections into them;
//   2. upgradeNode, once the file is read, moves what arrived there onto the
//      current attributes and removes the old ones.
// Each upgrade decides from the node's type and the presence of its old
// attributes alone, so a node in today's layout passes through unchanged.
// Host main thread only, while a file opens; no undo step.

#include <maya/MFnDependencyNode.h>

#include <ox/math.h>
#include <ox/string.h>

namespace ox::tovra_maya {

// The stamp written into every saved scene ("tovraVersion"); a scene without
// it, or stamped lower, predates the current meaning of bump and normal map
// strengths.
constexpr int kSceneVersion = 20200620;

void addLegacyAttributes(MFnDependencyNode& node);
void upgradeNode(MFnDependencyNode& node);

// The single steps, in the order the two above call them; each does nothing
// for nodes of other types.
void addLegacyLayersAttribute(MFnDependencyNode& node);
void addLegacyPathAttribute(MFnDependencyNode& node);
void addLegacySurfaceMediumAttributes(MFnDependencyNode& node);
void addLegacyTexformAttributes(MFnDependencyNode& node);
void upgradeLayersArray(MFnDependencyNode& node);
void upgradeInputPath(MFnDependencyNode& node);
void upgradeSurfaceMedium(MFnDependencyNode& node);
void upgradeTexformUV(MFnDependencyNode& node);

// Bump and normal maps of scenes older than the stamp took their strength
// in percent: it is scaled by 0.01. True when the value was set.
bool upgradeStrength(MFnDependencyNode& node);

// The rotation by a about x, b about y and c about z (radians), as the product
// of the three axis matrices in the order the letters give from left to right
// ("yzx" is Y * Z * X); "xzy", "yxz", "yzx", "zxy" and "zyx" are known, any
// other order means "xyz". Row-vector matrices: row i of X is the image of
// axis i.
ox::math::Mat3d eulerRotationMatrix(double a, double b, double c, const ox::String& order);

// An older image dome's scale and rotation (degrees) in today's convention.
struct DomeTransform {
    ox::math::VecT<3, double> scale;
    ox::math::VecT<3, double> rotation;
};
DomeTransform convertDomeTransform(const ox::math::VecT<3, double>& scale, const ox::math::VecT<3, double>& rotation);

} // namespace ox::tovra_maya
