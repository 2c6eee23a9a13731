// Attributes of the nodes that give other nodes a place, a moment or a span of
// time: location, date and time, decimal time and time span.

#include <algorithm>
#include <cmath>

#include <maya/MDataHandle.h>

#include "src/status.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/definitions/solar_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

constexpr const char* kSource = "maya/tovra_nodes/definitions/location_time";

bool failed(const MStatus& status, int line) { return reportFailure(status, kSource, line); }

} // namespace

MStatus tovraLocation::initialize()
{
    using namespace solar_attributes;
    using T = tovraLocation;
    addLatitude<T>();
    addCity<T>();
    addLongitude<T>();
    attribute("outUtcOffset") = addRealAttribute(
        &nodeTypeInfo(), "outUtcOffset", "Out Utc Offset", MObject(), false, false, nullptr, 0, 0, 1, 0, 1);
    for (const char* input : {"latitude", "city", "longitude"})
        declareAffects(attribute(input), attribute("outUtcOffset"), __LINE__);
    return MS::kSuccess;
}

MStatus tovraDateTime::initialize()
{
    using namespace solar_attributes;
    using T = tovraDateTime;
    addUseDst<T>();
    addHour<T>();
    addMonth<T>();
    addSecond<T>();
    addYear<T>();
    addDay<T>();
    addMinute<T>();
    return MS::kSuccess;
}

MStatus tovraDecimalTime::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("time") = addRealAttribute(info, "time", "Time", none, true, false, nullptr, 12, 0, 24, 6, 20);
    static const OutputAttribute kOutputs[] = {
        {OutputKind::UInt, "outHour", "Out Hour"},
        {OutputKind::UInt, "outMinute", "Out Minute"},
        {OutputKind::UInt, "outSecond", "Out Second"},
    };
    addOutputAttributes<tovraDecimalTime>(kOutputs);
    for (const auto& output : kOutputs)
        declareAffects(attribute("time"), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

// The host shows the parts of the time of day, each the whole part of what is
// left over: the time is the host's single-precision value, its minutes are
// reckoned in single precision and its seconds in double; a time outside the
// day splits as it is and each part is then held to its range.
template <>
MStatus computeOwnOutputs<tovraDecimalTime>(tovraDecimalTime& /*node*/, const MPlug& plug, MDataBlock& data)
{
    const MObject outputs[] = {tovraDecimalTime::attribute("outHour"), tovraDecimalTime::attribute("outMinute"),
        tovraDecimalTime::attribute("outSecond")};
    const MObject asked = plug.attribute();
    if (std::none_of(std::begin(outputs), std::end(outputs), [&](const MObject& o) { return o == asked; }))
        return MS::kUnknownParameter;

    MStatus status;
    const MDataHandle timeHandle = data.inputValue(tovraDecimalTime::attribute("time"), &status);
    if (failed(status, __LINE__))
        return status;
    // A time fed through a connection may be anything: held where its whole
    // part fits an integer (NaN as 0), which changes no part of a day.
    const float fed = timeHandle.asFloat();
    const float time = fed == fed ? std::clamp(fed, -1e9f, 1e9f) : 0.0f;
    // Each part is clamped on its own once all are split: no carry between them.
    const int hours = static_cast<int>(time);
    const float minutes = (time - static_cast<float>(hours)) * 60.0f;
    const int wholeMinutes = static_cast<int>(minutes);
    const double seconds = (static_cast<double>(minutes) - wholeMinutes) * 60.0;

    const int values[] = {std::clamp(hours, 0, 24), std::clamp(wholeMinutes, 0, 60),
        std::clamp(static_cast<int>(seconds), 0, 60)};
    // Every handle first: a failing one leaves all three outputs as they were.
    MDataHandle handles[3];
    for (int i = 0; i < 3; ++i) {
        handles[i] = data.outputValue(outputs[i], &status);
        if (failed(status, __LINE__))
            return status;
    }
    for (int i = 0; i < 3; ++i)
        handles[i].setInt(values[i]);
    for (const MObject& output : outputs) {
        status = data.setClean(output);
        if (failed(status, __LINE__))
            return status;
    }
    return MS::kSuccess;
}

MStatus tovraTimeSpan::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    // Limits beyond the host's 32-bit integers: every 32-bit value is admitted.
    static const struct {
        const char* longName;
        const char* niceName;
        i64 softLimit;
    } kSpans[] = {
        {"hours", "Hours", 24},
        {"seconds", "Seconds", 60},
        {"minutes", "Minutes", 60},
        {"days", "Days", 365},
        {"years", "Years", 10},
    };
    for (const auto& span : kSpans)
        attribute(span.longName) = addIntAttribute(info, span.longName, span.niceName, none, true, false, nullptr, 0,
            -100000000000, 100000000000, -span.softLimit, span.softLimit);
    attribute("outHours") = addRealAttribute(info, "outHours", "Out Hours", none, false, false, nullptr, 0, 0, 1, 0, 1);
    attribute("formatted") = addStringAttribute(info, "formatted", "Formatted", none, false, false, nullptr, "");
    attribute("outMinutes") =
        addRealAttribute(info, "outMinutes", "Out Minutes", none, false, false, nullptr, 0, 0, 1, 0, 1);
    attribute("outSeconds") =
        addRealAttribute(info, "outSeconds", "Out Seconds", none, false, false, nullptr, 0, 0, 1, 0, 1);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
