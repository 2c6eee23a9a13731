#include "src/preview_renderer.h"

namespace ox::tovra_maya {

PreviewRenderer::~PreviewRenderer() = default;

void* PreviewRenderer::creator() { return new PreviewRenderer(); }

} // namespace ox::tovra_maya
