#pragma once
// The material-preview renderer "Tovra". Rendering previews lands with the
// exporter; until then it renders nothing and is always safe to unload.
#include <maya/MPxRenderer.h>

namespace ox::tovra_maya {

class PreviewRenderer : public MPxRenderer {
public:
    ~PreviewRenderer() override;
    static void* creator();
};

} // namespace ox::tovra_maya
