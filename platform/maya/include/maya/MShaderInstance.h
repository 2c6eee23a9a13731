#pragma once
#include <maya/MStateManager.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTextureManager.h>
#include <maya/MTypes.h>

#include <string>
#include <utility>
#include <vector>

namespace MHWRender {

// A built shader whose parameters an override sets by their resolved names.
// A name the shader does not have, or a value of another type than the
// parameter's, is an invalid parameter.
class TOVRA_HOST_API MShaderInstance {
public:
    MStatus setParameter(const MString& name, bool value);
    MStatus setParameter(const MString& name, int value);
    MStatus setParameter(const MString& name, float value);
    MStatus setParameter(const MString& name, const MTextureAssignment& texture);
    MStatus setParameter(const MString& name, const MSamplerState& sampler);

    // The host's own: the resolved parameter names the shader has (with their
    // fragment types, "bool", "int", "float", "texture2", "sampler"..., when
    // known), and what was set, in order, as text.
    explicit MShaderInstance(std::vector<std::string> parameterNames, std::vector<std::string> parameterTypes = {});
    const std::vector<std::pair<std::string, std::string>>& parametersSet() const { return m_set; }

private:
    MStatus record(const MString& name, const char* type, std::string value);
    std::vector<std::string> m_names;
    std::vector<std::string> m_types;
    std::vector<std::pair<std::string, std::string>> m_set;
};

} // namespace MHWRender
