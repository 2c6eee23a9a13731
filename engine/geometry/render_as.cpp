/*
 * Turns the mesh's "renderAs" text into an analytic surface held by the mesh and keeps that
 * surface's size in step with the options. updateRenderAsDelegate picks a branch by the text;
 * refreshDelegate then obtains the surface from delegateOfKind or ensureBoxDelegate, resizes it
 * and hands its bounds and any change on to the mesh. Reuse depends on comparing options with
 * previousOptions, so the update has to run while previousOptions still holds the preceding
 * build's text.
 */
#include "engine/geometry/render_as.h"

#include <algorithm>
#include <memory>

#include "engine/geometry/bevel_box.h"
#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/sphere_surface.h"

namespace ox::tovra {

namespace {

bool sameText(const String& a, const char* b) { return a.compareNoCase(String(b)) == 0; }

// The existing delegate when "renderAs" is unchanged and it is of the wanted
// kind; otherwise a new one in its place.
template <class Kind>
Kind* delegateOfKind(Mesh& mesh)
{
    if (mesh.options.renderAs == mesh.previousOptions.renderAs)
        if (Kind* existing = dynamic_cast<Kind*>(mesh.renderAsDelegate.get()))
            return existing;
    // The new surface is made while the mesh still holds the old one, so their addresses differ
    // and refreshDelegate can tell a replacement from a reuse by comparing pointers.
    auto created = std::make_unique<Kind>();
    Kind* raw = created.get();
    mesh.setDelegate(std::move(created));
    return raw;
}

} // namespace

bool renderAsBoxOrCove(const String& renderAs) { return sameText(renderAs, "box") || sameText(renderAs, "infinityCove"); }
bool renderAsDisk(const String& renderAs) { return sameText(renderAs, "disk"); }
bool renderAsPlane(const String& renderAs) { return sameText(renderAs, "plane"); }

bool rendersOwnGeometry(const String& renderAs)
{
    return !renderAsBoxOrCove(renderAs) && !sameText(renderAs, "sphere") && !sameText(renderAs, "cylinder") &&
           !renderAsPlane(renderAs) && !renderAsDisk(renderAs);
}

bool rendersOwnGeometry(const Mesh& mesh) { return rendersOwnGeometry(mesh.options.renderAs); }

BevelBoxSurface* ensureBoxDelegate(Mesh& mesh)
{
    // Worked out before delegateOfKind runs, because that call may put a box into the mesh;
    // afterwards a box made under an unchanged text would pass for an old one and miss noEmitter.
    const bool existed = mesh.options.renderAs == mesh.previousOptions.renderAs &&
                         dynamic_cast<BevelBoxSurface*>(mesh.renderAsDelegate.get()) != nullptr;
    BevelBoxSurface* box = delegateOfKind<BevelBoxSurface>(mesh);
    if (!existed)
        box->noEmitter = true;
    return box;
}

namespace {

// Runs `resize` on the delegate `get` returns and takes the delegate's box
// over into the mesh. The mesh holds the delegate's scene after a commit, so
// a new or resized delegate marks the mesh for a commit as well.
template <class Kind, class Get, class Resize>
void refreshDelegate(Mesh& mesh, Get get, Resize resize)
{
    const Surface* before = mesh.renderAsDelegate.get();
    Kind* delegate = get(mesh);
    const bool created = delegate != before;
    // The flag is set aside and cleared so that after the resize it shows only what the resize
    // did. Merging it back keeps a delegate that awaits a commit dirty at an equal size, but that
    // alone does not mark the mesh.
    const bool pending = delegate->dirty;
    delegate->dirty = false;
    resize(*delegate);
    const bool changed = created || delegate->dirty;
    delegate->dirty = changed || pending;
    std::copy(delegate->bounds, delegate->bounds + 6, mesh.bounds);
    if (changed)
        mesh.dirty = true;
}

} // namespace

void updateRenderAsDelegate(Mesh& mesh)
{
    mesh.noEmitter = false;
    mesh.coneFootprint = false;
    const MeshOptions& o = mesh.options;
    const String& kind = o.renderAs;
    const double bx = o.boxSize.x, by = o.boxSize.y, bz = o.boxSize.z;
    // boxSize holds half sizes, so the mean of x and y serves as a radius: half sizes 1 and 3 give
    // 2. Full extents, as for the box and the plane, are doubled instead.
    const float across = float((bx + by) / 2.0);

    if (renderAsBoxOrCove(kind)) {
        const math::Vec3f size(float(2.0 * bx), float(2.0 * by), float(2.0 * bz));
        const i32 mode = sameText(kind, "infinityCove") ? kBoxNoTopFace : kBoxAllFaces;
        const bool relative = boxRelativeRounding(o.rounding);
        refreshDelegate<BevelBoxSurface>(mesh, ensureBoxDelegate, [&](BevelBoxSurface& box) {
            box.setParameters(size, float(o.radius), relative, mode);
        });
        mesh.noEmitter = true;
        return;
    }
    if (sameText(kind, "sphere")) {
        refreshDelegate<SphereSurface>(mesh, delegateOfKind<SphereSurface>, [&](SphereSurface& sphere) {
            // An equal sphere returns with dirty still false, which refreshDelegate reads as no
            // change; a different one writes its box as three minima followed by three maxima.
            if (sphere.centre == math::Vec3f(0.0f, 0.0f, 0.0f) && sphere.radius == across)
                return;
            sphere.centre = math::Vec3f(0.0f, 0.0f, 0.0f);
            sphere.radius = across;
            for (int k = 0; k < 3; ++k) {
                sphere.bounds[k] = -across;
                sphere.bounds[k + 3] = across;
            }
            sphere.dirty = true;
        });
        return;
    }
    if (sameText(kind, "cylinder")) {
        refreshDelegate<CylinderSurface>(mesh, delegateOfKind<CylinderSurface>,
                                         [&](CylinderSurface& c) { c.setSize(across, float(2.0 * bz)); });
        return;
    }
    if (renderAsPlane(kind)) {
        refreshDelegate<QuadSurface>(mesh, delegateOfKind<QuadSurface>,
                                     [&](QuadSurface& q) { q.setSize(float(2.0 * bx), float(2.0 * by)); });
        mesh.coneFootprint = true;
        return;
    }
    if (renderAsDisk(kind)) {
        refreshDelegate<DiskSurface>(mesh, delegateOfKind<DiskSurface>, [&](DiskSurface& d) { d.setRadius(across); });
        mesh.coneFootprint = true;
        return;
    }
    // No delegate for any other text; the mesh's own bounds stay.
    if (kind != mesh.previousOptions.renderAs && mesh.renderAsDelegate) {
        // A mesh without a delegate does not get here, so going from one unknown text to another
        // does not mark it dirty.
        mesh.setDelegate(nullptr);
        mesh.dirty = true;
    }
}

} // namespace ox::tovra
