#pragma once
// Render-as delegates: a mesh whose "renderAs" input names an analytic shape
// ("box", "infinityCove", "sphere", "cylinder", "plane", "disk") is traced as
// that shape, fitted to its points, instead of its polygons. The mesh build
// computes the shape's frame and half sizes (MeshOptions::boxFrame, boxSize);
// the delegate, centred on its own origin, only takes the size, and the mesh
// answers every surface question with the delegate's.
//
// The infinity cove is the box with its top face left out and its top
// roundings kept: seen from inside, a floor that curves up into four walls.
//
// All "renderAs" comparisons ignore case, except that a change of the text
// between two builds is detected exactly (so "Box" after "box" replaces the
// delegate).

#include <ox/string.h>

namespace ox::tovra {

class BevelBoxSurface;
class Mesh;

// "box" or "infinityCove".
bool renderAsBoxOrCove(const String& renderAs);
bool renderAsDisk(const String& renderAs);
bool renderAsPlane(const String& renderAs);
// Neither a box or cove nor "sphere", "cylinder", "plane" or "disk": the
// mesh traces its own polygons (also for unknown texts).
bool rendersOwnGeometry(const String& renderAs);
// The same for the mesh's current options.
bool rendersOwnGeometry(const Mesh& mesh);

// The mesh's box delegate: a new BevelBoxSurface with zero parameters that
// refuses emitter materials when "renderAs" changed since the previous build
// (or the mesh holds no box yet), else the existing one.
BevelBoxSurface* ensureBoxDelegate(Mesh& mesh);

// Creates, replaces, resizes or removes the mesh's delegate for its current
// options and sets the mesh's flags (emitter materials forbidden for the box
// and cove, cone footprints for the plane and disk) and, with a delegate,
// its local bounds.
void updateRenderAsDelegate(Mesh& mesh);

} // namespace ox::tovra
