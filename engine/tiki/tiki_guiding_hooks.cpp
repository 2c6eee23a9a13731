#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

namespace {

TikiGuiding* guidingOf(const TikiCameraPathContext& context)
{
    return context.kernel != nullptr ? context.kernel->guiding : nullptr;
}

} // namespace

void installTikiGuiding(TikiPathHooks& hooks)
{
    hooks.cameraBlock = [](TikiCameraPathContext& context, TikiVertex& vertex, u32 bx, u32 by, double distance,
                           bool direct) {
        TikiGuiding* guiding = guidingOf(context);
        TikiBlockLights* block = guiding != nullptr ? guiding->block(bx, by) : nullptr;
        if (block == nullptr)
            return;
        // The record is what light selection and the light connections of
        // this vertex read and count into.
        if (context.dlGuiding)
            vertex.guidingBlock = block;
        // Only first hits bound the block's depth: a deeper vertex's distance
        // to the camera says nothing about what the block's pixels see.
        if (context.daGuiding && direct)
            block->raiseDaDistance(float(distance));
    };
    hooks.emitterSeen = [](TikiCameraPathContext&, const TikiVertex& previous, u32 lightIndex, bool direct) {
        TikiBlockLights* block = static_cast<TikiBlockLights*>(previous.guidingBlock);
        if (block == nullptr)
            return;
        if (direct)
            block->markDlSeen(lightIndex);
        else
            block->markDaSeen(lightIndex);
    };
}

} // namespace ox::tovra
