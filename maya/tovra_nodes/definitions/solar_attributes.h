#pragma once
// The date, time and place attributes that the sky dome, the sun and the
// location and date-time nodes create with the same arguments, each type in its
// own order, and the sun-position outputs of the sky dome and the sun.

#include "src/node.h"
#include "src/node_attributes.h"

namespace ox::tovra_maya::nodes::solar_attributes {

template <class T>
void addUseDst()
{
    T::attribute("useDst") = addBoolAttribute(&T::nodeTypeInfo(), "useDst", "DST", MObject(), true, false, nullptr, false);
}

// The cities come from the node library's list; the attribute holds any text.
template <class T>
void addCity()
{
    T::attribute("city") = addColorSpaceAttribute(
        &T::nodeTypeInfo(), "city", "City", MObject(), true, false, nullptr, "city_enumValues", "Barcelona");
}

template <class T>
void addNode(const char* longName, const char* niceName)
{
    T::attribute(longName) = addMessageAttribute(&T::nodeTypeInfo(), longName, niceName, MObject(), true, false, nullptr);
}

template <class T>
void addUInt(const char* longName, const char* niceName, i64 value, i64 min, i64 max, i64 softMin, i64 softMax)
{
    T::attribute(longName) = addUIntAttribute(
        &T::nodeTypeInfo(), longName, niceName, MObject(), true, false, nullptr, value, min, max, softMin, softMax);
}

template <class T>
void addHour()
{
    addUInt<T>("hour", "Hour", 16, 0, 23, 6, 20);
}

template <class T>
void addMinute()
{
    addUInt<T>("minute", "Minute", 0, 0, 59, 0, 59);
}

template <class T>
void addSecond()
{
    addUInt<T>("second", "Second", 0, 0, 59, 0, 59);
}

template <class T>
void addDay()
{
    addUInt<T>("day", "Day", 23, 1, 31, 1, 31);
}

template <class T>
void addYear()
{
    T::attribute("year") = addIntAttribute(
        &T::nodeTypeInfo(), "year", "Year", MObject(), true, false, nullptr, 2000, -4713, 1000000, 2000, 2050);
}

template <class T>
void addMonth()
{
    T::attribute("month") = addEnumAttribute(&T::nodeTypeInfo(), "month", "Month", MObject(), true, false, nullptr,
        "september",
        {"january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november",
            "december"},
        {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
            "December"});
}

template <class T>
void addReal(const char* longName, const char* niceName, double value, double min, double max, double softMin,
    double softMax)
{
    T::attribute(longName) = addRealAttribute(
        &T::nodeTypeInfo(), longName, niceName, MObject(), true, false, nullptr, value, min, max, softMin, softMax);
}

template <class T>
void addLatitude()
{
    addReal<T>("latitude", "Latitude", 41.3870165, -90, 90, -90, 90);
}

template <class T>
void addLongitude()
{
    addReal<T>("longitude", "Longitude", 2.170094, -180, 180, -180, 180);
}

template <class T>
void addHorizon()
{
    addReal<T>("horizon", "Horizon", 0, 0, 45, 0, 45);
}

template <class T>
void addRotation()
{
    addReal<T>("rotation", "Rotation", 0, -360, 360, -180, 180);
}

// The sun's offset from UTC, angles, orientation and direction; the node
// computes none of them.
template <class T>
void addSunOutputs()
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    const MObject none;
    T::attribute("outUtcOffset") =
        addRealAttribute(info, "outUtcOffset", "Out Utc Offset", none, false, false, nullptr, 0, 0, 1, 0, 1);
    T::attribute("outAngles") = addRealAttribute(info, "outAngles", "Out Angles", none, false, false, nullptr, 0, 0, 1, 0, 1);
    T::attribute("outXform") = addRotationScaleAttributes(info, "outXform", "Out Xform", none, false, false, nullptr);
    T::attribute("outDir") = addVec3Attribute(info, "outDir", "Out Dir", none, false, false, nullptr, 0, 0, 0);
}

// Each input that changes where the sun stands dirties every sun output.
template <class T>
void declareSunAffects(std::initializer_list<const char*> inputs)
{
    for (const char* output : {"outUtcOffset", "outAngles", "outXform", "outDir"})
        for (const char* input : inputs)
            declareAffects(T::attribute(input), T::attribute(output), __LINE__);
}

} // namespace ox::tovra_maya::nodes::solar_attributes
