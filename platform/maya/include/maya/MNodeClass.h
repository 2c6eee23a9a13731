#pragma once
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

// A node type of the host (built-in or registered), for type-level queries
// and extension attributes.
class TOVRA_HOST_API MNodeClass {
public:
    explicit MNodeClass(const MString& typeName);
    explicit MNodeClass(const MTypeId& typeId);

    // Empty when no such type exists.
    MString typeName(MStatus* status = nullptr) const;
    MTypeId typeId(MStatus* status = nullptr) const;
    MString classification(MStatus* status = nullptr) const;
    bool hasAttribute(const MString& name, MStatus* status = nullptr) const;
    MObject attribute(const MString& name, MStatus* status = nullptr) const;
    unsigned int attributeCount(MStatus* status = nullptr) const;
    MObject attribute(unsigned int index, MStatus* status = nullptr) const;
    MStatus addExtensionAttribute(const MObject& attribute) const;
    MStatus removeExtensionAttribute(const MObject& attribute) const;

private:
    MString m_typeName;
};
