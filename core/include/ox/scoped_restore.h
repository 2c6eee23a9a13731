#pragma once
// Scope guards over one value: put a saved value back, or clear the value,
// when the scope ends, also when an exception unwinds through it.

#include <utility>

namespace ox {

// Writes the saved value into the target when the scope ends, whatever
// happened to the target meanwhile. Made from the target alone it saves the
// target's current value.
template <class T>
class ScopedRestore {
public:
    explicit ScopedRestore(T& target) : m_target(&target), m_value(target) {}
    ScopedRestore(T& target, T value) : m_target(&target), m_value(std::move(value)) {}
    ~ScopedRestore() { *m_target = m_value; }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

private:
    T* m_target;
    T m_value;
};

// Writes a default value (false for a flag) into the target when the scope
// ends: a flag set for the length of one run is down again after it.
template <class T>
class ScopedClear {
public:
    explicit ScopedClear(T& target) : m_target(&target) {}
    ~ScopedClear() { *m_target = T{}; }
    ScopedClear(const ScopedClear&) = delete;
    ScopedClear& operator=(const ScopedClear&) = delete;

private:
    T* m_target;
};

} // namespace ox
