#pragma once
// impl::LibInfo: one node library, the pairing of a definition document with
// the module beside it that exports its node types' procedures.
//
// A scene makes one per definition path, opens it once, resolves the
// procedures of every type its document defines, and lets the definitions bind
// them. The built-in definitions ("tovra_nodes.knd") take theirs from the
// module that holds the SDK. Opening and destruction run under the process-wide
// library mutex, so a module's libInit runs once per path however many scenes
// load it, and its libFree when the last library of that path goes.

#include <atomic>

#include <ox/ds/hashmap.h>
#include <ox/string.h>

#include <tovra_sdk/interfaces/ilib_info.h>

#include "graph/node.h"

namespace ox::tovra_sdk::impl {

class LibInfo final : public interfaces::ILibInfo {
public:
    // Empty: no paths, no module, nothing cached. Count 1, the creator's.
    LibInfo();

    LibInfo(const LibInfo&) = delete;
    LibInfo& operator=(const LibInfo&) = delete;

    // The extension of a node module beside its definition document.
    static const char* moduleExt() { return ".so"; }

    void incRef() override;
    void decRef() override;

    // The built-in name is kept as it is and needs no file; another path is
    // made canonical and must name a file. The module beside it (same name,
    // moduleExt) is optional: without one the library is usable but resolves
    // nothing. False when the document is missing or the module will not load.
    bool open(String path) override;
    String defPath() override;
    String modulePath() override;
    void* module() override;
    LibProc libInitProc() override;
    LibProc libFreeProc() override;
    // Looks up type + "Init", "Prep", "Eval", "Modify", "Free" and "Changed"
    // and caches them (a type exporting none caches six nulls). False, caching
    // nothing, without a module.
    bool resolveProcs(String type) override;
    NodeInitProc initProc(String type) override;
    NodePrepProc prepProc(String type) override;
    NodeEvalProc evalProc(String type) override;
    NodeModifyProc modifyProc(String type) override;
    NodeFreeProc freeProc(String type) override;
    NodeChangedProc changedProc(String type) override;

    // The cached set of type; all null when it is not cached.
    NodeProcs procs(const String& type) const;
    // For tests and diagnostics: the count may change right after it is read.
    i32 refCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    ~LibInfo() override;

    std::atomic<i32> m_refCount{1};
    String m_defPath;
    String m_modulePath;
    void* m_module = nullptr;
    LibProc m_libInit = nullptr;
    LibProc m_libFree = nullptr;
    ds::HashMap<String, NodeProcs> m_procs;
};

} // namespace ox::tovra_sdk::impl
