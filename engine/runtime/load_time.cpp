#include "engine/runtime/load_time.h"

namespace ox::tovra {

// Definitions in the order the records are built; unloading releases them in
// reverse. Records of this file depend on no other.
const math::AabbT<double> defaultBbox{math::Vec3d(0.0, 0.0, 0.0), math::Vec3d(0.0, 0.0, 0.0)};
const Version engineVersion{24, 6, 0, 0};
std::mutex devLogMutex;
ds::HashMap<String, String> reportedPhotometricFiles;
std::mutex reportedPhotometricFilesMutex;
std::mutex assertionMutex;
std::mutex computeQueueFamilyMutex;
std::array<std::optional<u32>, 2> computeQueueFamilies;
std::mutex bsdfTablesMutex;
std::mutex reportedImageErrorsMutex;
ds::HashMap<String, String> reportedImageErrors;
std::mutex vulkanLoadMutex;
const String vulkanModuleName("libvulkan.so.1");

thread_local String cameraChangeInProgress;

} // namespace ox::tovra

namespace ox {

Version tovraVersion()
{
    return tovra::engineVersion;
}

} // namespace ox
