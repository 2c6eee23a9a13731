#pragma once
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <vector>

namespace MHWRender {

// How one shader parameter is fed: from a node attribute, or (with an empty
// attribute name) by the override itself. Viewport 2.0 fills in the name the
// parameter has in the built shader.
class TOVRA_HOST_API MAttributeParameterMapping {
public:
    MAttributeParameterMapping(const MString& parameterName, const MString& attributeName, bool allowConnection,
        bool allowRename);

    MString parameterName() const { return m_parameterName; }
    MString attributeName() const { return m_attributeName; }
    // The parameter's name in the built shader; empty until the shader is built.
    MString resolvedParameterName() const { return m_resolvedName; }
    bool allowConnection() const { return m_allowConnection; }
    bool allowRename() const { return m_allowRename; }
    void setResolvedParameterName(const MString& name) { m_resolvedName = name; }

private:
    MString m_parameterName;
    MString m_attributeName;
    MString m_resolvedName;
    bool m_allowConnection;
    bool m_allowRename;
};

class TOVRA_HOST_API MAttributeParameterMappingList {
public:
    void append(const MAttributeParameterMapping& mapping) { m_items.push_back(mapping); }
    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    // Null past the end.
    const MAttributeParameterMapping* operator[](unsigned int index) const
    {
        return index < m_items.size() ? &m_items[index] : nullptr;
    }
    // The mapping of that parameter name, or null.
    const MAttributeParameterMapping* findByParameterName(const MString& parameterName) const;
    void clear() { m_items.clear(); }

private:
    std::vector<MAttributeParameterMapping> m_items;
    friend class MShaderInstance;
};

} // namespace MHWRender
