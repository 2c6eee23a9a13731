#pragma once
// Reference counting shared by every handle class of the core and the SDK.
//
// An implementation object starts with count 0; the first handle that takes it
// makes the count 1 and the handle that releases the last count destroys it.
// Counting is atomic, so handles to one object may be copied and dropped on any
// thread; a single handle object is not itself protected.

#include <atomic>

#include <ox/export.h>
#include <ox/types.h>

namespace ox {

class OX_API IRefCounted {
public:
    IRefCounted() = default;
    IRefCounted(const IRefCounted&) {}
    // A count is never copied from one object to another.
    IRefCounted& operator=(const IRefCounted&) { return *this; }

    virtual void incRef() = 0;
    virtual void decRef() = 0;

protected:
    virtual ~IRefCounted() = default;
};

class OX_API RefCounted : public IRefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) : IRefCounted() {}
    RefCounted& operator=(const RefCounted&) { return *this; }

    void incRef() override { m_refCount.fetch_add(1, std::memory_order_seq_cst); }

    // Only the thread that takes the count from 1 to 0 destroys the object.
    void decRef() override
    {
        if (m_refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
            delete this;
    }

    // For tests and diagnostics only: the count may change right after it is read.
    i32 refCount() const { return m_refCount.load(std::memory_order_relaxed); }

protected:
    ~RefCounted() override = default;

private:
    std::atomic<i32> m_refCount{0};
};

// A handle: one pointer to a counted implementation, or null.
template <class T>
class RefersTo {
public:
    RefersTo() = default;
    RefersTo(T* p) : m_impl(p)
    {
        if (m_impl)
            m_impl->incRef();
    }
    RefersTo(const RefersTo& other) : RefersTo(other.m_impl) {}
    RefersTo(RefersTo&& other) : RefersTo(other.m_impl) {}
    virtual ~RefersTo()
    {
        if (m_impl)
            m_impl->decRef();
    }

    // Increment before decrement, so assigning a handle to itself is harmless.
    RefersTo& operator=(const RefersTo& other) { return assign(other.m_impl); }
    RefersTo& operator=(RefersTo&& other) { return assign(other.m_impl); }
    RefersTo& operator=(T* p) { return assign(p); }

    T* operator->() { return m_impl; }
    const T* operator->() const { return m_impl; }
    T* impl() { return m_impl; }
    const T* impl() const { return m_impl; }

    bool operator==(const RefersTo& other) const { return m_impl == other.m_impl; }
    bool operator!=(const RefersTo& other) const { return m_impl != other.m_impl; }

    explicit operator bool() const { return m_impl != nullptr; }
    bool isNull() const { return m_impl == nullptr; }

protected:
    RefersTo& assign(T* p)
    {
        if (p)
            p->incRef();
        T* old = m_impl;
        m_impl = p;
        if (old)
            old->decRef();
        return *this;
    }

    T* m_impl = nullptr;
};

} // namespace ox
