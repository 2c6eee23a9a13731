#pragma once
// The interface of a node library: the module beside a node-definition
// document and the procedures it exports per node type.
//
// Fixed slot order shared with code built separately: never reorder, only
// append.

#include <ox/refcounted.h>
#include <ox/string.h>

#include <tovra_sdk/interfaces/inode.h>

namespace ox::tovra_sdk::interfaces {

class OX_API ILibInfo : public ox::IRefCounted {
public:
    // The type libInit and libFree are defined with: a call through any other
    // function type is undefined. Their results are not used.
    using LibProc = bool (*)();

    // Opens the library of the definition document at path; false when it is
    // not usable.
    virtual bool open(String path) = 0;
    // The definition path (canonical, or the built-in name) and the module's path.
    virtual String defPath() = 0;
    virtual String modulePath() = 0;
    // The module handle; null when the library has no module.
    virtual void* module() = 0;
    // The module's "libInit" and "libFree", or null.
    virtual LibProc libInitProc() = 0;
    virtual LibProc libFreeProc() = 0;
    // Looks up and caches the procedures of type; false when they cannot be.
    virtual bool resolveProcs(String type) = 0;
    // The cached procedures of type; null when the type is not cached or the
    // module does not export that procedure.
    virtual NodeInitProc initProc(String type) = 0;
    virtual NodePrepProc prepProc(String type) = 0;
    virtual NodeEvalProc evalProc(String type) = 0;
    virtual NodeModifyProc modifyProc(String type) = 0;
    virtual NodeFreeProc freeProc(String type) = 0;
    virtual NodeChangedProc changedProc(String type) = 0;

protected:
    ~ILibInfo() override = default;
};

} // namespace ox::tovra_sdk::interfaces
