#pragma once
// MaterialLayer: the layered material of the legacy solvers, built from the
// layered node types ("conductor", "dielectric", "orenNayar", "subsurface",
// "sheet", "complexMaterial", "complexSheet") when the scene is not prepared
// for the orvane solver. It is a microfacet coat (with an optional absorbing
// and scattering medium under it) over an inner lobe, or a thin sheet of two
// interfaces, or, without a layer, a plain substrate carried by `substrate`.
//
// Built and re-parsed on the thread that updates the render scene; prepared
// before shading; read-only while rendering.

#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/materials/layer_inputs.h"
#include "engine/materials/material.h"
#include "engine/materials/substrate.h"

namespace ox::tovra {

class MaterialLayer : public Material, public LayerFields {
public:
    // Base constructor, empty handles and lobes, `substrate` from the same
    // node, then parse (a failure is kept in buildFailed).
    explicit MaterialLayer(const tovra_sdk::Node& node);
    ~MaterialLayer() override;

    // Re-reads the material from its node; true when it can be rendered.
    // False, with buildFailed set and an error logged, for an emitter or a
    // lambert node and for a node left with neither layer nor substrate;
    // false when the substrate reader refuses the node.
    bool parse();

    // The state size, the prepared flag and the layer medium's tables.
    void prepare() override;

    bool hasLayer() const { return static_cast<bool>(layerNode); }

    // ---- members beyond the shared layer fields ------------------------------------
    u8 subsurfaceBase = 0;
    MaterialSubstrate substrate;
};

} // namespace ox::tovra
