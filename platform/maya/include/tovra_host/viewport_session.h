#pragma once
// Viewport 2.0 drawing one node over several frames, as tests drive it: the
// override made through the creator registered for the node's draw
// classification lives as long as the session. The shader is built at the
// first draw (fragmentName, getCustomMappings, the mappings resolved against
// the fragment's parameters) and again after a plug change the override says
// needs it; every draw runs updateDG, then updateShader on a shader instance
// of the fragment's parameters (a value of another type than the parameter's
// is refused, as the host refuses it). Also what the fragment manager holds.
#include <maya/MAttributeParameterMapping.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MTypes.h>

#include <memory>
#include <string>
#include <vector>

#include "tovra_host/viewport.h"

namespace tovra_host {

class TOVRA_HOST_API ViewportSession {
public:
    explicit ViewportSession(const MObject& node);
    ~ViewportSession();
    ViewportSession(const ViewportSession&) = delete;
    ViewportSession& operator=(const ViewportSession&) = delete;

    // Null when no override is registered for the node's draw classification.
    MHWRender::MPxShadingNodeOverride* override() const { return m_override.get(); }
    ViewportDraw draw();
    // The viewport's question after a change of the plug; true (and the shader
    // is built again at the next draw) when the override asks for a rebuild.
    bool plugChanged(const MPlug& plug);
    // How often the shader was built.
    unsigned int builds() const { return m_builds; }
    // The resolved mappings of the shader built last.
    const MHWRender::MAttributeParameterMappingList& mappings() const { return m_mappings; }

private:
    void build();
    std::unique_ptr<MHWRender::MPxShadingNodeOverride> m_override;
    bool m_built = false;
    unsigned int m_builds = 0;
    std::string m_fragment;
    MHWRender::MAttributeParameterMappingList m_mappings;
    std::vector<std::string> m_parameters;
    std::vector<std::string> m_types;
};

// The text a fragment or graph was registered with ("" for none, and for the
// host's own fragments).
TOVRA_HOST_API std::string fragmentText(const std::string& name);
// The parameters of a fragment or graph, in the order of its properties.
TOVRA_HOST_API std::vector<std::string> fragmentParameters(const std::string& name);
// How many times a fragment or graph of that name was handed to the manager,
// accepted or not.
TOVRA_HOST_API unsigned int fragmentAddRequests(const std::string& name);

} // namespace tovra_host
