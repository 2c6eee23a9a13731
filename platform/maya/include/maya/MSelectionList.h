#pragma once
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>
#include <maya/MUuid.h>

#include <vector>

// A list of nodes, DAG paths or plugs, filled by name or by object.
class TOVRA_HOST_API MSelectionList {
public:
    MSelectionList() = default;

    // Adds the objects whose name matches; fails when nothing matches.
    MStatus add(const MString& matchString, bool searchChildNamespacesToo = false);
    MStatus add(const MObject& object);
    MStatus add(const MDagPath& path, const MObject& component = MObject::kNullObj, bool mergeWithExisting = false);
    MStatus add(const MPlug& plug);
    // The node of that id; an id no node has is an invalid parameter.
    MStatus add(const MUuid& id);
    MStatus clear();
    unsigned int length(MStatus* status = nullptr) const;
    bool isEmpty(MStatus* status = nullptr) const;
    MStatus getDependNode(unsigned int index, MObject& object) const;
    MStatus getDagPath(unsigned int index, MDagPath& path) const;
    MStatus getDagPath(unsigned int index, MDagPath& path, MObject& component) const;
    MStatus getPlug(unsigned int index, MPlug& plug) const;

private:
    struct Item {
        MObject node;
        MDagPath path;
        MPlug plug;
        MObject component;
    };
    std::vector<Item> m_items;
};
