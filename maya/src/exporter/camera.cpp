// Camera export: the camera node with its sensor and lens, the IPR camera and
// the render region.

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

MStatus Exporter::exportCamera(MObjectHandle)
{
    return MS::kNotImplemented;
}

MStatus Exporter::updateCamera(MObjectHandle, tovra_sdk::Node&)
{
    return MS::kNotImplemented;
}

MStatus Exporter::linkedCameraNodes(MObjectHandle, tovra_sdk::Node& outCamera, tovra_sdk::Node& outSensor,
                                    tovra_sdk::Node& outLens)
{
    outCamera = tovra_sdk::Node();
    outSensor = tovra_sdk::Node();
    outLens = tovra_sdk::Node();
    return MS::kNotImplemented;
}

tovra_sdk::Node Exporter::currentCameraNode()
{
    return tovra_sdk::Node();
}

bool Exporter::applySettingsCamera()
{
    return false;
}

bool Exporter::applyIprResolution()
{
    return false;
}

void Exporter::setIprCamera(ox::String) {}

void Exporter::setRegion(u64, u64, u64, u64) {}

MStatus Exporter::exportAimGroupCameras(MObjectHandle)
{
    return MS::kFailure;
}

bool setCameraRegion(tovra_sdk::Scene, tovra_sdk::Node, double, u64, u64, u64, u64)
{
    return false;
}

} // namespace ox::tovra_maya
