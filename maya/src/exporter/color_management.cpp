// Colour management: the host's OCIO configuration and display colour space
// carried into the scene's settings and render passes.

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

void Exporter::exportColorManagement() {}

} // namespace ox::tovra_maya
