#pragma once
#include <maya/MFnBase.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Function set of attributes: names and flags.
class TOVRA_HOST_API MFnAttribute : public MFnBase {
public:
    // What happens to an attribute when its incoming connection is broken.
    enum DisconnectBehavior {
        kDelete = 0,
        kReset = 1,
        kNothing = 2,
    };

    MFnAttribute() = default;
    explicit MFnAttribute(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    MString name(MStatus* status = nullptr) const;
    MString shortName(MStatus* status = nullptr) const;
    MString niceNameOverride(MStatus* status = nullptr) const;
    MObject parent(MStatus* status = nullptr) const;

    MStatus setNiceNameOverride(const MString& name);
    MStatus setKeyable(bool state);
    MStatus setStorable(bool state);
    MStatus setWritable(bool state);
    MStatus setReadable(bool state);
    MStatus setConnectable(bool state);
    MStatus setHidden(bool state);
    MStatus setInternal(bool state);
    MStatus setArray(bool state);
    MStatus setIndexMatters(bool state);
    MStatus setUsedAsColor(bool state);
    MStatus setAffectsAppearance(bool state);
    MStatus setDisconnectBehavior(DisconnectBehavior behavior);

    bool isKeyable(MStatus* status = nullptr) const;
    bool isStorable(MStatus* status = nullptr) const;
    bool isWritable(MStatus* status = nullptr) const;
    bool isReadable(MStatus* status = nullptr) const;
    bool isConnectable(MStatus* status = nullptr) const;
    bool isHidden(MStatus* status = nullptr) const;
    bool isInternal(MStatus* status = nullptr) const;
    bool isArray(MStatus* status = nullptr) const;
    bool isIndexMatters(MStatus* status = nullptr) const;
    bool isUsedAsColor(MStatus* status = nullptr) const;
    bool isAffectsAppearance(MStatus* status = nullptr) const;
    DisconnectBehavior disconnectBehavior(MStatus* status = nullptr) const;
};
