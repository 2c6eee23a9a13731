// Node libraries: opening the module beside a definition document, the
// module's once-per-path initialiser, and the per-type procedure cache.

#include "defs/lib_info.h"

#include <tovra_sdk/lib_info.h>

#include <mutex>
#include <utility>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/path.h>

#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl {

namespace {

// The cast checks nothing: F must match the signature the module exports under that name, or the
// later call is undefined behaviour. A name the module lacks gives a null pointer, which callers
// must test for.
template <class F>
F symbolAs(const String& name, void* module)
{
    return reinterpret_cast<F>(ox::os::dlSym(name, module));
}

} // namespace

LibInfo::LibInfo() = default;

LibInfo::~LibInfo()
{
    // Held to the end of the destructor, so that no other thread can open the same path between
    // the count reaching 0 and the module closing.
    std::lock_guard<std::mutex> lock(libraryMutex());
    if (m_defPath.isEmpty() || !m_libInit)
        return;
    // Only libraries whose module exports libInit raised the count in open; the
    // one that brings it back to 0 finalises and closes the module. A module
    // without libInit is never closed: nothing tells when the last user goes.
    u64* count = moduleUseCounts().find(m_defPath);
    // The count is unsigned, so decrementing it at 0 would wrap round to a huge value.
    if (!count || *count == 0)
        return;
    // With two open libraries of one path the count is 2: the first to go leaves 1 and stops here,
    // the second reaches 0 and finalises.
    if (--*count == 0) {
        if (m_libFree)
            m_libFree();
        // Must follow libFree, whose code lives in the module. Procedure pointers taken from the
        // module must not be called after this.
        ox::os::dlClose(m_module);
    }
}

void LibInfo::incRef()
{
    m_refCount.fetch_add(1);
}

void LibInfo::decRef()
{
    // fetch_sub returns the value from before the subtraction: going from 2 to 1 yields 2 and
    // keeps the object, going from 1 to 0 yields 1 and deletes it.
    if (m_refCount.fetch_sub(1) == 1)
        delete this;
}

bool LibInfo::open(String path)
{
    std::lock_guard<std::mutex> lock(libraryMutex());
    const bool builtIn = path == coreDefsName();
    if (builtIn) {
        m_defPath = path;
    } else {
        // The canonical path is the key of the use count, so different spellings of one file share
        // one count.
        m_defPath = ox::Path::canonical(path);
        if (!ox::Path::isFile(m_defPath, true))
            return false;
    }
    // Opening again keeps the loaded module and does not raise the use count a second time.
    if (m_module)
        return true;

    if (builtIn) {
        m_modulePath = ox::fs::exePath();
        m_module = ox::os::dlOpen(String());
    } else {
        // For example, "/defs/a.knd" looks for "/defs/a.so".
        m_modulePath = ox::Path::changeExt(m_defPath, moduleExt());
        // A document without a module is a library of types without procedures.
        if (!ox::Path::isFile(m_modulePath, true))
            return true;
        // The loader's own open would wait on a FIFO.
        if (const String refusal = ox::fs::nonRegularFileError(m_modulePath); !refusal.isEmpty()) {
            ox::logError("%s", refusal.buf());
            return false;
        }
        m_module = ox::os::dlOpen(m_modulePath);
        if (!m_module)
            return false;
    }

    u64& count = moduleUseCounts()[m_defPath];
    m_libInit = symbolAs<LibProc>("libInit", m_module);
    m_libFree = symbolAs<LibProc>("libFree", m_module);
    if (m_libInit) {
        if (!m_libFree)
            ox::logWarning("Found libInit function, but not libFree: %s.", m_modulePath.buf());
        // Only the step from 0 to 1 runs the initialiser; a second library of the path makes it 2
        // and skips it. The library mutex is held during the call and is not recursive, so libInit
        // must not open or destroy a LibInfo on this thread.
        if (++count == 1)
            m_libInit();
    }
    return true;
}

String LibInfo::defPath()
{
    return m_defPath;
}

String LibInfo::modulePath()
{
    return m_modulePath;
}

void* LibInfo::module()
{
    return m_module;
}

LibInfo::LibProc LibInfo::libInitProc()
{
    return m_libInit;
}

LibInfo::LibProc LibInfo::libFreeProc()
{
    return m_libFree;
}

// Must run for a type before its procedures are asked for. The cache is not guarded by the library
// mutex, so resolving must not overlap with lookups on another thread.
bool LibInfo::resolveProcs(String type)
{
    if (!m_module)
        return false;
    NodeProcs procs;
    // For a type "blur" this looks up "blurInit".
    procs.init = symbolAs<NodeInitProc>(type + "Init", m_module);
    procs.prep = symbolAs<NodePrepProc>(type + "Prep", m_module);
    procs.eval = symbolAs<NodeEvalProc>(type + "Eval", m_module);
    procs.modify = symbolAs<NodeModifyProc>(type + "Modify", m_module);
    procs.free = symbolAs<NodeFreeProc>(type + "Free", m_module);
    procs.changed = symbolAs<NodeChangedProc>(type + "Changed", m_module);
    m_procs.set(type, procs);
    return true;
}

// Returns a copy, so the result does not depend on later changes to the cache.
NodeProcs LibInfo::procs(const String& type) const
{
    const NodeProcs* found = m_procs.find(type);
    return found ? *found : NodeProcs();
}

// Null means either that the type was never resolved or that its module lacks the procedure; the
// same holds for the five getters below.
NodeInitProc LibInfo::initProc(String type)
{
    return procs(type).init;
}

NodePrepProc LibInfo::prepProc(String type)
{
    return procs(type).prep;
}

NodeEvalProc LibInfo::evalProc(String type)
{
    return procs(type).eval;
}

NodeModifyProc LibInfo::modifyProc(String type)
{
    return procs(type).modify;
}

NodeFreeProc LibInfo::freeProc(String type)
{
    return procs(type).free;
}

NodeChangedProc LibInfo::changedProc(String type)
{
    return procs(type).changed;
}

} // namespace ox::tovra_sdk::impl

namespace ox::tovra_sdk {

LibInfo::LibInfo(interfaces::ILibInfo* library) : RefersTo(library) {}

NodeInitProc LibInfo::initProc(String type) const
{
    // A handle without an implementation answers null, just like a type without that procedure.
    return m_impl ? m_impl->initProc(std::move(type)) : nullptr;
}

NodePrepProc LibInfo::prepProc(String type) const
{
    return m_impl ? m_impl->prepProc(std::move(type)) : nullptr;
}

NodeEvalProc LibInfo::evalProc(String type) const
{
    return m_impl ? m_impl->evalProc(std::move(type)) : nullptr;
}

NodeModifyProc LibInfo::modifyProc(String type) const
{
    return m_impl ? m_impl->modifyProc(std::move(type)) : nullptr;
}

NodeFreeProc LibInfo::freeProc(String type) const
{
    return m_impl ? m_impl->freeProc(std::move(type)) : nullptr;
}

NodeChangedProc LibInfo::changedProc(String type) const
{
    return m_impl ? m_impl->changedProc(std::move(type)) : nullptr;
}

} // namespace ox::tovra_sdk
