#pragma once
// Sequentially consistent 32-bit atomics on plain ints: the words of the
// lock-free hand-over protocols (tile claiming, the band pool's request slot)
// live in ordinary records, so these work on an int* rather than std::atomic.

namespace ox::tovra {

// *p += n; returns the old value.
inline int atomicFetchAdd(int* p, int n) { return __atomic_fetch_add(p, n, __ATOMIC_SEQ_CST); }

// When *p equals expected, *p = desired; true when the exchange happened.
inline bool atomicCompareExchange(int* p, int expected, int desired)
{
    return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// The value, read as an atomic add of 0.
inline int atomicLoad(int* p) { return __atomic_fetch_add(p, 0, __ATOMIC_SEQ_CST); }

// *p = value; returns the old value.
inline int atomicExchange(int* p, int value) { return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST); }

} // namespace ox::tovra
