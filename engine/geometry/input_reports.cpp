/*
 * Reads scene inputs and matrices, replaces values the render cannot work with by defined
 * substitutes, and tells the user about each problem once. Messages pass through a single function
 * that remembers their texts in a process-wide set behind a mutex until the set is cleared. The
 * readers for declared values take bounds and defaults from the input's metadata, while those for
 * light put a floor of 0 under amounts and colours. The matrix tests build on one another and log
 * nothing: they return a reason, and the caller decides what to report.
 */
#include "engine/geometry/input_reports.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>

#include <tovra_sdk/declared_range.h>
#include <tovra_sdk/interfaces/iinput.h>

#include "engine/geometry/evaluate_context.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

std::mutex& reportMutex()
{
    static std::mutex m;
    return m;
}

// Has no lock of its own: callers hold reportMutex for as long as they use the set.
std::unordered_set<std::string>& reported()
{
    static std::unordered_set<std::string> texts;
    return texts;
}

// The axes' volume over the product of their lengths, below which they are
// taken as lying in one plane.
constexpr double kFlatVolume = 1e-9;

} // namespace

// The full text is what gets remembered, so the same input is reported again if its message
// differs, for example by showing another value.
void reportInput(LogType type, const String& node, const String& input, const String& text)
{
    reportOnce(type, String("Node '") + node + String("', input '") + input + String("': ") + text);
}

void reportOnce(LogType type, const String& message)
{
    {
        // The lock covers only the lookup and insertion, which are one step, so two threads with
        // the same text cannot both log it. It is released before logging, so a slow log does not
        // hold up other reports.
        std::lock_guard<std::mutex> lock(reportMutex());
        if (!reported().insert(std::string(message.buf())).second)
            return;
    }
    logMessage(type, message);
}

void reportInput(LogType type, const sdk::Input& input, const String& text)
{
    const sdk::Node node = input.node();
    reportInput(type, node ? node.name() : String("(unnamed)"), inputName(input), text);
}

void clearInputReports()
{
    std::lock_guard<std::mutex> lock(reportMutex());
    reported().clear();
}

String inputName(const sdk::Input& input)
{
    if (!input)
        return String();
    const String path = input.path();
    const sdk::Node node = input.node();
    // The dot belongs to the prefix, so node "lens1" does not strip anything from a path that
    // starts with "lens10.".
    const String prefix = node ? node.name() + String(".") : String();
    const std::string p = path.buf();
    const std::string head = prefix.buf();
    if (!head.empty() && p.compare(0, head.size(), head) == 0)
        return String(p.substr(head.size()).c_str());
    // A path that does not start with the node's name is shown whole, and an input without a path
    // by its own name.
    return path.isEmpty() ? input.name() : path;
}

namespace {

// Called for the wording only: a range with just an upper bound yields the same kind of text as
// the other declared reads, and the clamped value is dropped.
String aboveDeclared(double v, double hi)
{
    sdk::DeclaredRange range;
    range.hasHi = true;
    range.hi = hi;
    String what;
    sdk::withinDeclaredRange(v, range, what);
    return what;
}

// The value within [lo, hi] (either bound may be missing), or the default
// when it is not finite; `what` is set when the value was changed.
double withinDeclared(double v, bool hasLo, double lo, bool hasHi, double hi, bool hasDefault, double fallback,
                      String& what)
{
    // A default that is not finite counts as no default, so it cannot replace one bad value with
    // another.
    const sdk::DeclaredRange range{hasLo, lo, hasHi, hi, hasDefault && std::isfinite(fallback), fallback};
    return sdk::withinDeclaredRange(v, range, what);
}

} // namespace

double declaredReal(const sdk::Input& input, bool evaluate)
{
    const double v = input.asReal(evaluate, nullptr);
    sdk::Input handle = input; // the metadata readers are not const
    sdk::interfaces::IInput* in = handle.impl();
    if (in == nullptr)
        return std::isfinite(v) ? v : 0.0;
    String what;
    const double r = sdk::withinDeclaredRange(v, sdk::declaredRangeOf(in), what);
    // The text stays empty when the value was within its range, so it doubles as the sign that
    // something changed.
    if (!what.isEmpty())
        reportInput(LogType::Warning, input, what);
    return r;
}

double declaredReal(const sdk::Node& node, const char* name, double missing)
{
    const sdk::Input in = nodeInput(node, name);
    return in ? declaredReal(in) : missing;
}

namespace {

// The positive value an input has by definition, or `fallback`.
double positiveDefault(const sdk::Input& input, double fallback)
{
    sdk::Input handle = input;
    sdk::interfaces::IInput* in = handle.impl();
    double d = 0.0;
    // A declared default helps only if it is itself positive and finite; a default of 0 gives way
    // to the fallback.
    return in != nullptr && in->defaultReal(&d) && std::isfinite(d) && d > 0.0 ? d : fallback;
}

} // namespace

double positiveDeclaredReal(const sdk::Input& input, double fallback, const char* what)
{
    if (!input)
        return fallback;
    const double v = input.asReal(true, nullptr);
    // NaN fails the comparison and infinity the second test. A positive value is read again
    // through declaredReal, which clamps it to the declared range and makes its own report.
    if (v > 0.0 && std::isfinite(v))
        return declaredReal(input);
    const double d = positiveDefault(input, fallback);
    reportInput(LogType::Warning, input,
                numberText(v) +
                    String::format(" is not a positive finite number; %s %s is used.", what, numberText(d).buf()));
    return d;
}

double atMostDeclared(const sdk::Input& input, double v)
{
    sdk::Input handle = input; // the metadata readers are not const
    sdk::interfaces::IInput* in = handle.impl();
    double hi = 0.0;
    // Written as !(v > hi) so that NaN is returned unchanged and unreported. With a maximum of 10,
    // 25 becomes 10, while 10 itself passes silently.
    if (in == nullptr || !in->maxReal(&hi) || !std::isfinite(hi) || !(v > hi))
        return v;
    reportInput(LogType::Warning, input, aboveDeclared(v, hi));
    return hi;
}

math::VecT<2, double> declaredVec2(const sdk::Input& input)
{
    const math::VecT<2, double> v = input.asVec2(true, nullptr);
    sdk::Input handle = input;
    sdk::interfaces::IInput* in = handle.impl();
    if (in == nullptr)
        return math::VecT<2, double>(std::isfinite(v.x) ? v.x : 0.0, std::isfinite(v.y) ? v.y : 0.0);
    math::VecT<2, double> lo{}, hi{}, d{};
    const bool hasLo = in->minVec2(&lo);
    const bool hasHi = in->maxVec2(&hi);
    const bool hasDefault = in->defaultVec2(&d);
    math::VecT<2, double> r = v;
    String whatX, whatY;
    // Each component is held to its own bounds, and a bound that is not finite counts as missing.
    // With 0 to 1 declared for both, (2, 0.5) becomes (1, 0.5).
    r.x = withinDeclared(v.x, hasLo && std::isfinite(lo.x), lo.x, hasHi && std::isfinite(hi.x), hi.x, hasDefault,
                         d.x, whatX);
    r.y = withinDeclared(v.y, hasLo && std::isfinite(lo.y), lo.y, hasHi && std::isfinite(hi.y), hi.y, hasDefault,
                         d.y, whatY);
    // Both components share one message, which shows the pair as read and the pair as used.
    if (!whatX.isEmpty() || !whatY.isEmpty())
        reportInput(LogType::Warning, input,
                    String("(") + numberText(v.x) + String(", ") + numberText(v.y) +
                        String(") is not within what the input declares; (") + numberText(r.x) + String(", ") +
                        numberText(r.y) + String(") is used."));
    return r;
}

String numberText(double value)
{
    return sdk::declaredRangeNumber(value);
}

double lightAmount(const sdk::Input& input, double missing, bool heldToMaximum)
{
    if (!input)
        return missing;
    const double v = input.asReal(true);
    // Tested before the sign, so negative infinity is reported as not finite rather than as
    // negative. The declared maximum is applied last, to values already known to be finite and not
    // negative.
    if (!std::isfinite(v)) {
        reportInput(LogType::Warning, input, numberText(v) + String(" is not a finite number; it is read as 0."));
        return 0.0;
    }
    if (v < 0.0) {
        reportInput(LogType::Warning, input, numberText(v) + String(" is negative; it is read as 0."));
        return 0.0;
    }
    return heldToMaximum ? atMostDeclared(input, v) : v;
}

double lightAmount(const sdk::Node& node, const char* name, double missing)
{
    return lightAmount(nodeInput(node, name), missing);
}

math::RgbaT<double> lightColour(const sdk::Input& input, const math::RgbaT<double>& missing)
{
    if (!input)
        return missing;
    math::RgbaT<double> c = input.asRgba(true);
    if (input.connected())
        return c;
    // Pointers, so that the loops below can test and change the channels in place; alpha is not
    // among them and stays as read.
    double* channels[3] = {&c.r, &c.g, &c.b};
    bool bad = false;
    for (double* x : channels)
        bad = bad || !std::isfinite(*x) || *x < 0.0;
    if (!bad)
        return c;
    // The text is made before the channels are changed, so the message shows the original colour.
    // For (-1, 0.5, 2) only red becomes 0; the other channels keep their values.
    const String shown = String("(") + numberText(c.r) + String(" ") + numberText(c.g) + String(" ") +
                         numberText(c.b) + String(")");
    for (double* x : channels)
        if (!std::isfinite(*x) || *x < 0.0)
            *x = 0.0;
    reportInput(LogType::Warning, input,
                String("the colour ") + shown +
                    String(" has channels that are not finite or are negative; they are read as 0."));
    return c;
}

bool finiteTransform(const math::MatT<4, double>& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m(r, c)))
                return false;
    return true;
}

bool rowWithinReach(const math::MatT<4, double>& m, int row)
{
    for (int c = 0; c < 3; ++c)
        if (!(std::fabs(m(row, c)) <= kTransformReach))
            return false;
    return true;
}

namespace {

String beyondReach(const char* what)
{
    return String::format("%s beyond %s, past what the render's arithmetic reaches", what,
                          numberText(kTransformReach).buf());
}

} // namespace

bool placesPoint(const math::MatT<4, double>& m, String* why)
{
    // The finite test covers the axes too, although their size does not matter here; only the
    // position row is then held to the reach.
    if (!finiteTransform(m)) {
        if (why)
            *why = String("holds a value that is not finite");
        return false;
    }
    if (!rowWithinReach(m, 3)) {
        if (why)
            *why = beyondReach("places it");
        return false;
    }
    return true;
}

bool orientsLight(const math::MatT<4, double>& m, String* why)
{
    math::MatT<4, double> axes = m;
    // A finite position is set to 0 so that its distance cannot fail the test, but one that is not
    // finite is kept, so usableTransform still rejects it and gives that reason.
    for (int c = 0; c < 3; ++c)
        axes(3, c) = std::isfinite(m(3, c)) ? 0.0 : m(3, c);
    return usableTransform(axes, why);
}

bool usableTransform(const math::MatT<4, double>& m, String* why)
{
    if (!placesPoint(m, why))
        return false;
    // Entries up to 1e18 keep the squares and the triple product below far inside the range of a
    // double.
    if (!rowWithinReach(m, 0) || !rowWithinReach(m, 1) || !rowWithinReach(m, 2)) {
        if (why)
            *why = beyondReach("scales it");
        return false;
    }
    const math::VecT<3, double> a(m(0, 0), m(0, 1), m(0, 2));
    const math::VecT<3, double> b(m(1, 0), m(1, 1), m(1, 2));
    const math::VecT<3, double> c(m(2, 0), m(2, 1), m(2, 2));
    const double la = math::length(a), lb = math::length(b), lc = math::length(c);
    // Must come before the volume test: an axis of length zero would fail that one too and be
    // described as axes in one plane.
    if (!(la > 0.0) || !(lb > 0.0) || !(lc > 0.0)) {
        if (why)
            *why = String("scales an axis to zero");
        return false;
    }
    const double volume = math::dot(a, math::cross(b, c));
    // The volume is compared with the product of the lengths, so scale does not matter:
    // perpendicular axes of length 0.001 have volume 1e-9 against a threshold of 1e-18. Taking the
    // absolute value lets mirrored axes pass.
    if (!(std::fabs(volume) > kFlatVolume * la * lb * lc)) {
        if (why)
            *why = String("lays its axes in one plane");
        return false;
    }
    return true;
}

void transformOwner(const sdk::Path& path, bool (*usable)(const math::MatT<4, double>&, String*), String& node,
                    String& input)
{
    const sdk::Node parent = path.parent(0);
    // Set before the search, because a world matrix can fail through the product of steps that
    // each pass alone; these names then stand.
    node = parent ? parent.name() : String("(unnamed)");
    input = String("steps[0].xform");
    // Climbs from the leaf's parent until there is no further parent, so the failing step nearest
    // the leaf is the one named.
    for (u64 level = 0;; ++level) {
        const sdk::Node xf = path.parent(level);
        if (!xf)
            return;
        const sdk::Input steps = nodeInput(xf, "steps");
        const u64 count = steps ? steps.inputCount() : 0;
        for (u64 k = 0; k < count; ++k) {
            const sdk::Input m = steps.input(k).input(String("xform"));
            // No reason is asked for, since only the place of the failing step is wanted here.
            // Steps without a matrix input are passed over.
            if (m && !usable(m.asMat4(true), nullptr)) {
                node = xf.name();
                input = String::format("steps[%llu].xform", static_cast<unsigned long long>(k));
                return;
            }
        }
    }
}

} // namespace ox::tovra
