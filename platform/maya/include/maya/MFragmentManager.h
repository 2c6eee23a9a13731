#pragma once
#include <maya/MString.h>
#include <maya/MTypes.h>

namespace MHWRender {

class MRenderer;

// The viewport's library of shade fragments and fragment graphs.
class TOVRA_HOST_API MFragmentManager {
public:
    bool hasFragment(const MString& fragmentName) const;
    // The registered name (the document's own "name"), empty on failure: a
    // text that is not a fragment (a graph) document, or a name already held.
    MString addShadeFragmentFromBuffer(const char* buffer, bool hidden);
    MString addShadeFragmentFromFile(const MString& fileName, bool hidden);
    MString addFragmentGraphFromBuffer(const char* buffer);
    MString addFragmentGraphFromFile(const MString& fileName);
    bool removeFragment(const MString& fragmentName);

private:
    friend class MRenderer;
    MFragmentManager() = default;
};

} // namespace MHWRender
