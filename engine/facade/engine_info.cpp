// The engine's static information: version, build date and the notices of
// the libraries it uses.

#include <ox/build_time.h>
#include <ox/version.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/sdk_version.h>

#include "engine/runtime/thread_services.h"
#include "engine/scene/mesh_preprocess.h"

namespace {

constexpr unsigned long long kBuildDate = ox::compileTimeSeconds(__DATE__, __TIME__);

} // namespace

extern "C" OX_API ox::u64 tovraBuildDate()
{
    return kBuildDate;
}

namespace ox::tovra_sdk {

Version Engine::version()
{
    return tovraVersion();
}

u64 Engine::buildDate()
{
    return tovraBuildDate();
}

void Engine::setLowRenderPriority(bool low)
{
    tovra::setLowerRenderPriority(low);
}

bool Engine::lowRenderPriority()
{
    return tovra::lowerRenderPriority();
}

String Engine::thirdPartyLicenseInfo()
{
    // The module's notices are the SDK's: one text for every library linked.
    // Built once, under the thread-safe initialisation of the static, and
    // shared by every caller afterwards.
    static const String notices = [] {
        const ds::Vector<unsigned char>& text = thirdPartyNotices();
        if (text.empty())
            return String();
        return String(reinterpret_cast<const char*>(text.data()), text.size());
    }();
    return notices;
}

bool Engine::optimizeMeshes(const NodeVector& nodes) { return ox::tovra::optimizeMeshes(nodes); }

bool Engine::optimizeMesh(const Node& node) { return ox::tovra::optimizeMesh(node); }

} // namespace ox::tovra_sdk
