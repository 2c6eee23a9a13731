#pragma once
// A number read from a node input held to the range its definition declares.
// The engine, the node library and programs on the SDK all judge a scene's
// values by these rules and say what they changed in these words, so a user
// reads one kind of message whoever read the value.

#include <ox/export.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

namespace interfaces {
class IInput;
}

// What an input's definition declares of its numbers; a bound that is
// missing or not finite is none.
struct DeclaredRange {
    bool hasLo = false;
    double lo = 0.0;
    bool hasHi = false;
    double hi = 0.0;
    bool hasDefault = false;
    double fallback = 0.0;
};

// The declared least, greatest and default real of the input (none for a
// null input).
OX_API DeclaredRange declaredRangeOf(interfaces::IInput* input);

// `v` within the range. A value that is not finite takes the default, else
// the least value, else 0. `what` says what was changed ("1e+30 is above the
// declared greatest value 1e+09, which is used."); it is left as it was when
// the value is kept.
OX_API double withinDeclaredRange(double v, const DeclaredRange& range, String& what);
// The same for whole numbers, with their own bounds.
OX_API i64 withinDeclaredRange(i64 v, bool hasLo, i64 lo, bool hasHi, i64 hi, String& what);
OX_API u64 withinDeclaredRange(u64 v, bool hasLo, u64 lo, bool hasHi, u64 hi, String& what);

// A number as those messages write it: "%g", or nan, inf and -inf.
OX_API String declaredRangeNumber(double v);

} // namespace ox::tovra_sdk
