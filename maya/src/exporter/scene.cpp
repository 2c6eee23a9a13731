// Whole-scene export: binding, the fixed order of the export steps, the DAG
// walk and the defaults a renderable scene needs.

#include "src/exporter/exporter.h"

#include "src/util.h"

namespace ox::tovra_maya {

MStatus Exporter::exportToScene(tovra_sdk::Scene, bool, MainProgressBar*)
{
    return MS::kNotImplemented;
}

MStatus Exporter::exportModel(bool, MainProgressBar*)
{
    return MS::kNotImplemented;
}

MStatus Exporter::exportPluginNodes()
{
    return MS::kNotImplemented;
}

MStatus Exporter::exportScene(bool, MainProgressBar*)
{
    return MS::kNotImplemented;
}

MStatus Exporter::exportLiveLights()
{
    return MS::kNotImplemented;
}

MStatus Exporter::exportDefaults(bool)
{
    return MS::kSuccess;
}

MStatus Exporter::exportSettingsNode()
{
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
