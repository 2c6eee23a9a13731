// Plain value containers and argument lists.
#include <maya/MArgList.h>
#include <maya/MDagPathArray.h>
#include <maya/MPlugArray.h>

#include <limits>

MStatus MPlugArray::append(const MPlug& plug)
{
    m_items.push_back(plug);
    return MS::kSuccess;
}

MStatus MPlugArray::insert(const MPlug& plug, unsigned int index)
{
    if (index > m_items.size())
        return MS::kInvalidParameter;
    m_items.insert(m_items.begin() + index, plug);
    return MS::kSuccess;
}

MStatus MPlugArray::remove(unsigned int index)
{
    if (index >= m_items.size())
        return MS::kInvalidParameter;
    m_items.erase(m_items.begin() + index);
    return MS::kSuccess;
}

MStatus MPlugArray::setLength(unsigned int length)
{
    m_items.resize(length);
    return MS::kSuccess;
}

MStatus MPlugArray::clear()
{
    m_items.clear();
    return MS::kSuccess;
}

MStatus MDagPathArray::append(const MDagPath& path)
{
    m_items.push_back(path);
    return MS::kSuccess;
}

MStatus MDagPathArray::remove(unsigned int index)
{
    if (index >= m_items.size())
        return MS::kInvalidParameter;
    m_items.erase(m_items.begin() + index);
    return MS::kSuccess;
}

MStatus MDagPathArray::clear()
{
    m_items.clear();
    return MS::kSuccess;
}

// --- MArgList ---------------------------------------------------------------------

const unsigned int MArgList::kInvalidArgIndex = std::numeric_limits<unsigned int>::max();

namespace {

bool inRange(const std::vector<MString>& args, unsigned int index, MStatus* status)
{
    const bool ok = index < args.size();
    if (status)
        *status = ok ? MS::kSuccess : MS::kInvalidParameter;
    return ok;
}

} // namespace

unsigned int MArgList::length(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return static_cast<unsigned int>(m_args.size());
}

MString MArgList::asString(unsigned int index, MStatus* status) const
{
    return inRange(m_args, index, status) ? m_args[index] : MString();
}

int MArgList::asInt(unsigned int index, MStatus* status) const
{
    if (!inRange(m_args, index, status))
        return 0;
    if (!m_args[index].isInt()) {
        if (status)
            *status = MS::kInvalidParameter;
        return 0;
    }
    return m_args[index].asInt();
}

double MArgList::asDouble(unsigned int index, MStatus* status) const
{
    if (!inRange(m_args, index, status))
        return 0.0;
    if (!m_args[index].isDouble()) {
        if (status)
            *status = MS::kInvalidParameter;
        return 0.0;
    }
    return m_args[index].asDouble();
}

bool MArgList::asBool(unsigned int index, MStatus* status) const
{
    if (!inRange(m_args, index, status))
        return false;
    const MString& a = m_args[index];
    if (a == "true" || a == "on" || a == "yes" || a == "1")
        return true;
    if (a == "false" || a == "off" || a == "no" || a == "0")
        return false;
    if (status)
        *status = MS::kInvalidParameter;
    return false;
}

unsigned int MArgList::flagIndex(const char* shortFlag, const char* longFlag) const
{
    const auto matches = [](const MString& arg, const char* flag) {
        if (!flag || !*flag)
            return false;
        MString wanted = flag[0] == '-' ? MString(flag) : MString("-") + flag;
        return arg == wanted;
    };
    for (unsigned int i = 0; i < m_args.size(); ++i)
        if (matches(m_args[i], shortFlag) || matches(m_args[i], longFlag))
            return i;
    return kInvalidArgIndex;
}

MStatus MArgList::addArg(const MString& arg)
{
    m_args.push_back(arg);
    return MS::kSuccess;
}

MStatus MArgList::addArg(int arg)
{
    MString s;
    s += arg;
    return addArg(s);
}

MStatus MArgList::addArg(double arg)
{
    MString s;
    s += arg;
    return addArg(s);
}

MStatus MArgList::addArg(bool arg) { return addArg(MString(arg ? "true" : "false")); }
