// Scene values held to their declared ranges, and the words that say so.

#include <tovra_sdk/declared_range.h>

#include <cmath>
#include <cstdio>

#include <tovra_sdk/interfaces/iinput.h>

namespace ox::tovra_sdk {

namespace {

String belowText(double v, double lo)
{
    return declaredRangeNumber(v) + String(" is below the declared least value ") + declaredRangeNumber(lo) +
           String(", which is used.");
}

String aboveText(double v, double hi)
{
    return declaredRangeNumber(v) + String(" is above the declared greatest value ") + declaredRangeNumber(hi) +
           String(", which is used.");
}

// Writes what only when it replaces the value, so a caller must pass it in empty to tell a held
// value from an untouched one. A value equal to a bound passes unchanged.
template <class T>
T heldTo(T v, bool hasLo, T lo, bool hasHi, T hi, String& what)
{
    if (hasLo && v < lo) {
        what = belowText(double(v), double(lo));
        return lo;
    }
    if (hasHi && v > hi) {
        what = aboveText(double(v), double(hi));
        return hi;
    }
    return v;
}

} // namespace

DeclaredRange declaredRangeOf(interfaces::IInput* input)
{
    DeclaredRange range;
    if (input == nullptr)
        return range;
    // An infinite or NaN bound counts as undeclared; isfinite reads the value only after the
    // getter has returned true.
    range.hasLo = input->minReal(&range.lo) && std::isfinite(range.lo);
    range.hasHi = input->maxReal(&range.hi) && std::isfinite(range.hi);
    range.hasDefault = input->defaultReal(&range.fallback) && std::isfinite(range.fallback);
    return range;
}

double withinDeclaredRange(double v, const DeclaredRange& range, String& what)
{
    // NaN compares false with both bounds and would slip through heldTo. Infinity is replaced here
    // too, not clamped: inf in 0 to 10 without a default gives 0, not 10.
    if (!std::isfinite(v)) {
        const double d = range.hasDefault ? range.fallback : (range.hasLo ? range.lo : 0.0);
        what = declaredRangeNumber(v) + String(" is not a finite number; ") + declaredRangeNumber(d) +
               String(" is used.");
        return d;
    }
    return heldTo(v, range.hasLo, range.lo, range.hasHi, range.hi, what);
}

// Compared as integers, so large values stay exact; only the numbers in the message go through
// double.
i64 withinDeclaredRange(i64 v, bool hasLo, i64 lo, bool hasHi, i64 hi, String& what)
{
    return heldTo(v, hasLo, lo, hasHi, hi, what);
}

u64 withinDeclaredRange(u64 v, bool hasLo, u64 lo, bool hasHi, u64 hi, String& what)
{
    return heldTo(v, hasLo, lo, hasHi, hi, what);
}

String declaredRangeNumber(double v)
{
    // Spelled out because printf's text for NaN varies between platforms.
    if (std::isnan(v))
        return String("nan");
    if (std::isinf(v))
        return String(v > 0 ? "inf" : "-inf");
    char text[40];
    // Six significant digits: 0.25 gives "0.25", 1234567 gives "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", v);
    return String(text);
}

} // namespace ox::tovra_sdk
