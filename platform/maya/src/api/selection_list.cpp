// Selection lists.
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MSelectionList.h>

using namespace tovra_host::detail;

namespace {

bool globMatch(const char* pattern, const char* text)
{
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*')
        return globMatch(pattern + 1, text) || (*text && globMatch(pattern, text + 1));
    return *text && (*pattern == '?' || *pattern == *text) && globMatch(pattern + 1, text + 1);
}

} // namespace

MStatus MSelectionList::add(const MString& matchString, bool)
{
    const std::string pattern = matchString.asChar();
    if (pattern.find('.') != std::string::npos) {
        MStatus s;
        MPlug plug = plugByName(pattern, &s);
        return s ? add(plug) : MStatus(MS::kInvalidParameter);
    }
    std::vector<MObject> matches;
    {
        Scene& sc = scene();
        Lock lock(sc.mutex);
        if (pattern.find_first_of("*?") == std::string::npos) {
            MObject n = nodeByName(pattern);
            if (!n.isNull())
                matches.push_back(n);
        } else {
            for (const MObject& n : sc.nodes)
                if (globMatch(pattern.c_str(), Access::record(n)->name.c_str()))
                    matches.push_back(n);
        }
    }
    if (matches.empty())
        return MS::kInvalidParameter;
    for (const MObject& n : matches) {
        MDagPath path;
        if (MDagPath::getAPathTo(n, path))
            add(path);
        else
            add(n);
    }
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MObject& object)
{
    if (object.isNull())
        return MS::kInvalidParameter;
    m_items.push_back({object, MDagPath(), MPlug(), MObject()});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MDagPath& path, const MObject& component, bool mergeWithExisting)
{
    if (!path.isValid())
        return MS::kInvalidParameter;
    if (mergeWithExisting)
        for (const Item& item : m_items)
            if (item.path == path && item.component == component)
                return MS::kSuccess;
    m_items.push_back({path.node(), path, MPlug(), component});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MPlug& plug)
{
    if (plug.isNull())
        return MS::kInvalidParameter;
    m_items.push_back({plug.node(), MDagPath(), plug, MObject()});
    return MS::kSuccess;
}

MStatus MSelectionList::clear()
{
    m_items.clear();
    return MS::kSuccess;
}

unsigned int MSelectionList::length(MStatus* status) const
{
    return answer(status, MS::kSuccess, static_cast<unsigned int>(m_items.size()));
}

bool MSelectionList::isEmpty(MStatus* status) const { return answer(status, MS::kSuccess, m_items.empty()); }

MStatus MSelectionList::getDependNode(unsigned int index, MObject& object) const
{
    if (index >= m_items.size())
        return MS::kInvalidParameter;
    object = m_items[index].node;
    return MS::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const
{
    if (index >= m_items.size() || !m_items[index].path.isValid())
        return MS::kInvalidParameter;
    path = m_items[index].path;
    return MS::kSuccess;
}

MStatus MSelectionList::getPlug(unsigned int index, MPlug& plug) const
{
    if (index >= m_items.size() || m_items[index].plug.isNull())
        return MS::kInvalidParameter;
    plug = m_items[index].plug;
    return MS::kSuccess;
}
