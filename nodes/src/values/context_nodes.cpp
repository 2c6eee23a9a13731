// Context nodes: the values that come from where and when a scene is, rather
// than from a material.
//
// - camera: its resolution preset and its resolution follow each other while
//   a user edits them (Changed only).
// - location: a city or a latitude and longitude; serves the standard-time
//   UTC offset of the place.
// - solarContext (also sun and skyDome, which inherit its procedures): date,
//   time and place turned into the sun's angles, direction and orientation.
// - decimalTime: a decimal hour split into hours, minutes and seconds.
// - impactInfo: the shading point's tangent frame and bounding box, from the
//   evaluation context.
// - the city list and the colour-space lists of enumerations.
//
// Everything a render thread reads is computed at Prep; the Changed functions
// edit inputs through the public handles and report nothing.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <OpenColorIO/OpenColorIO.h>

#include <tovra_sdk/color_config.h>
#include <tovra_sdk/declared_range.h>
#include <tovra_sdk/sun_position.h>
#include <tovra_sdk/time_zone.h>

#include "framework/node_lib.h"

namespace ox::nodes {

namespace {

// ---- tables -------------------------------------------------------------------------

struct CameraPreset {
    const char* name;
    double x;
    double y;
};

constexpr CameraPreset cameraPresets[] = {
    {"240p", 426, 240},
    {"360p", 640, 360},
    {"480p", 854, 480},
    {"540p", 960, 540},
    {"720p", 1280, 720},
    {"1080p", 1920, 1080},
    {"1440p", 2560, 1440},
    {"2160p", 3840, 2160},
    {"4kDCI", 4096, 2160},
    {"8kUHDTV", 7680, 4320},
    {"Res320", 320, 240},
    {"Res640", 640, 480},
    {"Square1k", 1024, 1024},
    {"Square2k", 2048, 2048},
    {"Square3k", 3072, 3072},
    {"Square4k", 4096, 4096},
    {"CCIRQuantelPAL", 720, 576},
    {"CCIRQuantelNTSC", 720, 486},
    {"Full1024", 1024, 768},
    {"Full1280", 1280, 1024},
    {"HD540", 960, 540},
    {"HD720", 1280, 720},
    {"HD1080", 1920, 1080},
    {"NTSC4d", 646, 485},
    {"PAL768", 768, 576},
    {"PAL780", 780, 576},
    {"Targa486", 512, 486},
    {"TargaNTSC", 512, 482},
    {"TargaPAL", 512, 576},
};

struct City {
    const char* name;
    double latitude;
    double longitude;
};

constexpr City cities[] = {
    {"Barcelona", 41.3870165, 2.170094},
    {"Madrid", 40.41539, -3.707425},
    {"Minneapolis", 44.9778, -93.265},
};

const char* const customCity = "Custom";
const char* const customPreset = "custom";

// Coordinates closer than this (degrees) to a city's are that city.
constexpr double cityTolerance = 0.001;

// ---- reading inputs through the handles ---------------------------------------------

// The node's input of that name, or an empty handle; never logs.
sdk::Input inputOf(const sdk::Node& node, const char* name) { return node.findInput(String(name)); }

// Typed reads of a node's input, evaluated through its connection without a
// context; zero (or empty) when the node has no such input or the read fails.
template <class T>
T readNodeInput(const sdk::Node& node, const char* name, bool eval)
{
    T value{};
    sdk::Input input = inputOf(node, name);
    if (input && input.impl())
        readInput(input.impl(), &value, eval, nullptr);
    return value;
}

// ---- declared limits ----------------------------------------------------------------

// What was said of values held to their limits, each text once while the
// record lives: a scene's nodes are prepared again for every render.
struct LimitReports {
    std::vector<std::string> said;

    void say(IInput* input, const String& text)
    {
        const sdk::Input handle(input);
        const sdk::Node node = handle.node();
        const String message = String::format("Node '%s', input '%s': %s", node ? node.name().buf() : "(unnamed)",
                                              handle.name().buf(), text.buf());
        const std::string key = message.buf();
        if (std::find(said.begin(), said.end(), key) != said.end())
            return;
        said.push_back(key);
        logWarning("%s", message.buf());
    }
};

// A date, time or place held to the limits its input declares: outside them
// it puts the sun where the scene cannot mean it (an hour of 99 is three in
// the morning four days on, a longitude of 1e30 no place at all). A real
// that is not finite takes the input's default. Reported as a warning.
double withinLimits(IInput* input, double v, LimitReports& reports)
{
    if (input == nullptr)
        return std::isfinite(v) ? v : 0.0;
    String what;
    const double r = sdk::withinDeclaredRange(v, sdk::declaredRangeOf(input), what);
    if (!what.isEmpty())
        reports.say(input, what);
    return r;
}

// The declared bounds of a whole-number input, by its kind of number.
bool declaredLeast(IInput* input, i64* v) { return input->minInt(v); }
bool declaredLeast(IInput* input, u64* v) { return input->minUInt(v); }
bool declaredGreatest(IInput* input, i64* v) { return input->maxInt(v); }
bool declaredGreatest(IInput* input, u64* v) { return input->maxUInt(v); }

template <class T>
T withinLimits(IInput* input, T v, LimitReports& reports)
{
    if (input == nullptr)
        return v;
    T lo = 0, hi = 0;
    const bool hasLo = declaredLeast(input, &lo);
    const bool hasHi = declaredGreatest(input, &hi);
    String what;
    const T r = sdk::withinDeclaredRange(v, hasLo, lo, hasHi, hi, what);
    if (!what.isEmpty())
        reports.say(input, what);
    return r;
}

// The node's input of that name read within its limits.
template <class T>
T limitedNodeInput(const sdk::Node& node, const char* name, LimitReports& reports)
{
    sdk::Input input = inputOf(node, name);
    return withinLimits(input ? input.impl() : nullptr, readNodeInput<T>(node, name, true), reports);
}

// ---- matrices -----------------------------------------------------------------------

// The upper-left 3 x 3 block of a transform with uniform scale removed: each
// row divided by the longest row, unless that is zero.
Mat3 orientationOf(const Mat4& m)
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = Vec3(m[i][0], m[i][1], m[i][2]);
    const double scale = std::max({math::length(r[0]), math::length(r[1]), math::length(r[2])});
    if (scale != 0)
        for (int i = 0; i < 3; ++i)
            r[i] = r[i] / scale;
    return r;
}

// Rotation about +Z (up) by an angle in degrees, turning the natural north.
Mat3 rotationAboutUp(double degrees)
{
    const double r = degrees * (std::numbers::pi / 180.0);
    const double c = std::cos(r), s = std::sin(r);
    Mat3 m;
    m[0] = Vec3(c, s, 0);
    m[1] = Vec3(-s, c, 0);
    m[2] = Vec3(0, 0, 1);
    return m;
}

// The orientation of an instance path's world matrix at time 0; false for
// an empty path.
bool pathOrientation(const sdk::Path& path, Mat3* out)
{
    if (!path)
        return false;
    *out = orientationOf(path.transform(0, ~u64(0)));
    return true;
}

// ---- city and coordinates -----------------------------------------------------------

const City* findCity(const String& name)
{
    for (const City& c : cities)
        if (name == c.name)
            return &c;
    return nullptr;
}

const char* cityAt(double latitude, double longitude)
{
    for (const City& c : cities)
        if (std::fabs(latitude - c.latitude) < cityTolerance && std::fabs(longitude - c.longitude) < cityTolerance)
            return c.name;
    return customCity;
}

// Keeps city, latitude and longitude of a node consistent: a city sets the
// coordinates, coordinates set the city they match (or "Custom"). The setters
// call this again for the inputs they change; those calls settle at once
// because the values already agree.
void syncCityAndCoordinates(IInput* changed)
{
    if (!changed)
        return;
    sdk::Input input(changed);
    sdk::Node node = input.node();
    if (!node)
        return;
    const String name = input.name();

    if (name == "city") {
        const String city = input.asString(false);
        if (city == customCity)
            return;
        const City* c = findCity(city);
        if (!c)
            return;
        sdk::Input lat = inputOf(node, "latitude");
        sdk::Input lon = inputOf(node, "longitude");
        if (!lat || !lon)
            return;
        const double latitude = lat.asReal(false);
        const double longitude = lon.asReal(false);
        if (std::fabs(latitude - c->latitude) > cityTolerance)
            lat.setReal(c->latitude);
        if (std::fabs(longitude - c->longitude) > cityTolerance)
            lon.setReal(c->longitude);
        return;
    }

    if (name == "latitude" || name == "longitude") {
        sdk::Input lat = inputOf(node, "latitude");
        sdk::Input lon = inputOf(node, "longitude");
        sdk::Input city = inputOf(node, "city");
        if (!lat || !lon || !city)
            return;
        const String match(cityAt(lat.asReal(false), lon.asReal(false)));
        if (city.asString(false) != match)
            city.setString(match);
    }
}

// ---- camera -------------------------------------------------------------------------

// The camera this thread is adjusting, so that the input it sets does not
// undo the edit that caused it. Empty outside an edit.
thread_local String cameraBeingChanged;

const CameraPreset* findPreset(const String& name)
{
    for (const CameraPreset& p : cameraPresets)
        if (name.compareNoCase(String(p.name)) == 0)
            return &p;
    return nullptr;
}

// Runs edit as one undo step of the camera's scene, unless this thread is
// already adjusting the same camera.
template <class Edit>
void adjustCamera(sdk::Node& node, Edit edit)
{
    const String name = node.name();
    if (name == cameraBeingChanged)
        return;
    cameraBeingChanged = name;
    {
        sdk::Scene scene = node.scene();
        if (scene) {
            sdk::Scene::UndoScope undo(scene, String(), String());
            edit();
        } else {
            edit();
        }
    }
    cameraBeingChanged = String();
}

// ---- records ------------------------------------------------------------------------

struct LocationRecord {
    InString city{"city"};
    InReal latitude{"latitude"};
    InReal longitude{"longitude"};
    Out outUtcOffset{"outUtcOffset"};
    double utcOffset = 0;

    auto bindings() { return std::tie(city, latitude, longitude, outUtcOffset); }
};

struct SolarContextRecord {
    InUInt day{"day"};
    InString month{"month"};
    InInt year{"year"};
    InUInt hour{"hour"};
    InUInt minute{"minute"};
    InUInt second{"second"};
    InBool useDst{"useDst"};
    InString city{"city"};
    InReal latitude{"latitude"};
    InReal longitude{"longitude"};
    InReal rotation{"rotation"};
    InNode direction{"direction"};
    InNode dateTime{"dateTime"};
    InNode location{"location"};
    Out outAngles{"outAngles"};
    Out outDir{"outDir"};
    Out outXform{"outXform"};
    Out outUtcOffset{"outUtcOffset"};
    // (altitude, azimuth) in radians; the rows of the orientation are the
    // light's axes, the third one the direction sunlight travels.
    Vec2 angles;
    Mat3 orientation = Mat3::identity();
    double utcOffset = 0;
    LimitReports limitReports;

    auto bindings()
    {
        return std::tie(day, month, year, hour, minute, second, useDst, city, latitude, longitude, rotation,
                        direction, dateTime, location, outAngles, outDir, outXform, outUtcOffset);
    }
};

struct DecimalTimeRecord {
    InReal time{"time"};
    Out outHour{"outHour"};
    Out outMinute{"outMinute"};
    Out outSecond{"outSecond"};
    i64 hour = 0;
    i64 minute = 0;
    i64 second = 0;

    auto bindings() { return std::tie(time, outHour, outMinute, outSecond); }
};

struct ImpactInfoRecord {
    Out tangentFrame{"tangentFrame"};
    Out bboxMin{"bboxMin"};
    Out bboxMax{"bboxMax"};

    auto bindings() { return std::tie(tangentFrame, bboxMin, bboxMax); }
};

// ---- solar context ------------------------------------------------------------------

// The date and time the sun is computed for.
struct DateTime {
    i64 year = 0;
    i64 month = 1;
    i64 day = 0;
    i64 hour = 0;
    i64 minute = 0;
    double second = 0;
    bool useDst = false;
};

template <class B>
auto limitedValue(const B& binding, LimitReports& reports)
{
    return withinLimits(binding.input, binding.prepValue(), reports);
}

DateTime ownDateTime(SolarContextRecord& r)
{
    LimitReports& said = r.limitReports;
    DateTime d;
    d.day = static_cast<i64>(limitedValue(r.day, said));
    d.year = limitedValue(r.year, said);
    d.hour = static_cast<i64>(limitedValue(r.hour, said));
    d.minute = static_cast<i64>(limitedValue(r.minute, said));
    d.second = static_cast<double>(limitedValue(r.second, said));
    d.useDst = r.useDst.prepValue();
    d.month = static_cast<i64>(sdk::parseMonth(r.month.prepValue()));
    return d;
}

DateTime nodeDateTime(const sdk::Node& node, LimitReports& said)
{
    DateTime d;
    d.day = static_cast<i64>(limitedNodeInput<u64>(node, "day", said));
    d.year = limitedNodeInput<i64>(node, "year", said);
    d.hour = static_cast<i64>(limitedNodeInput<u64>(node, "hour", said));
    d.minute = static_cast<i64>(limitedNodeInput<u64>(node, "minute", said));
    d.second = static_cast<double>(limitedNodeInput<u64>(node, "second", said));
    d.useDst = readNodeInput<bool>(node, "useDst", true);
    d.month = static_cast<i64>(sdk::parseMonth(readNodeInput<String>(node, "month", true)));
    return d;
}

// The UTC offset a location node serves; false when it has no real output of
// that name or its evaluation fails.
bool locationUtcOffset(const sdk::Node& location, double* out)
{
    sdk::Output output = location.findOutput(String("outUtcOffset"));
    if (!output || !output.impl() || output.type() != AttrType::Real)
        return false;
    return output.impl()->asReal(out, nullptr);
}

void prepSolarContext(INode* node, SolarContextRecord& r)
{
    const sdk::Node self(node);
    const sdk::Scene scene = self.scene();

    LimitReports& said = r.limitReports;
    Mat3 orientation = rotationAboutUp(limitedValue(r.rotation, said));

    // A sun follows the transforms above it, but only in orientation.
    if (self.isTypeOf(String("sun"))) {
        Mat3 placed;
        if (scene && pathOrientation(scene.firstPathTo(self.name(), true), &placed))
            orientation = orientation * placed;
    }

    double latitude = limitedValue(r.latitude, said);
    double longitude = limitedValue(r.longitude, said);
    double utcOffset = tovra::utcOffsetAt(latitude, longitude);

    if (INode* loc = r.location.prepValue()) {
        const sdk::Node location(loc);
        latitude = limitedNodeInput<double>(location, "latitude", said);
        longitude = limitedNodeInput<double>(location, "longitude", said);
        // A location that cannot say its offset is taken by its position.
        if (!locationUtcOffset(location, &utcOffset))
            utcOffset = tovra::utcOffsetAt(latitude, longitude);
    }

    INode* dt = r.dateTime.prepValue();
    const DateTime when = dt ? nodeDateTime(sdk::Node(dt), said) : ownDateTime(r);

    const double julian = sdk::computeJulianDate(when.year, when.month, when.day, when.hour, when.minute,
                                                 when.second, utcOffset, when.useDst);
    r.angles = sdk::computeSunAngles(julian, latitude, longitude);
    orientation = sdk::computeSunDirection(julian, latitude, longitude) * orientation;
    r.utcOffset = utcOffset;

    // An explicit direction node overrides the orientation, not the angles.
    if (INode* dir = r.direction.prepValue()) {
        Mat3 placed;
        if (scene && pathOrientation(scene.firstPathTo(sdk::Node(dir), true), &placed))
            orientation = placed;
    }
    r.orientation = orientation;
}

// ---- decimal time -------------------------------------------------------------------

// A whole number of units in [0, limit]; NaN counts as 0.
i64 wholeUnits(double v, double limit)
{
    if (!(v > 0))
        return 0;
    return static_cast<i64>(std::min(std::trunc(v), limit));
}

// ---- colour spaces ------------------------------------------------------------------

void appendColorSpaces(StringVector* values, const char* first)
{
    if (!values)
        return;
    if (first)
        values->push_back(String(first));
    for (const String& name : sdk::ColorConfig::colorSpaces())
        values->push_back(name);
}

} // namespace

} // namespace ox::nodes

using namespace ox::nodes;
using ox::String;
using ox::StringVector;

// ---- camera ---------------------------------------------------------------------------

TOVRA_NODE_API void cameraChanged(IInput* changed)
{
    if (!changed)
        return;
    sdk::Input input(changed);
    sdk::Node node = input.node();
    if (!node)
        return;
    sdk::Input preset = inputOf(node, "preset");
    if (!preset)
        return;
    const String presetName = preset.asString(false);
    if (presetName == customPreset)
        return;

    const String name = input.name();
    if (name == "preset") {
        adjustCamera(node, [&] {
            const CameraPreset* row = findPreset(presetName);
            sdk::Input resolution = inputOf(node, "resolution");
            if (row && resolution)
                resolution.setVec2(Vec2(row->x, row->y));
        });
    } else if (name == "resolution") {
        adjustCamera(node, [&] { preset.setString(String(customPreset)); });
    }
}

// ---- city and location ----------------------------------------------------------------

TOVRA_NODE_API void city_enumValues(StringVector* values)
{
    if (!values)
        return;
    values->clear();
    values->push_back(String(customCity));
    for (const City& c : cities)
        values->push_back(String(c.name));
}

TOVRA_NODE_INIT_FREE(location, LocationRecord)

TOVRA_NODE_API bool locationPrep(INode* node, void* userData)
{
    LocationRecord* r = recordPrep<LocationRecord>(node, userData);
    if (!r)
        return false;
    r->utcOffset = ox::tovra::utcOffsetAt(r->latitude.prepValue(), r->longitude.prepValue());
    return true;
}

TOVRA_NODE_API bool locationEval(EvalCtx* ctx, void* out)
{
    const LocationRecord* r = evalRecord<LocationRecord>(ctx);
    if (!r)
        return false;
    if (r->outUtcOffset.is(ctx))
        return writeOut(out, r->utcOffset);
    return false;
}

TOVRA_NODE_API void locationChanged(IInput* input) { syncCityAndCoordinates(input); }

TOVRA_NODE_API void skyDomeChanged(IInput* input) { syncCityAndCoordinates(input); }

// ---- solar context --------------------------------------------------------------------

TOVRA_NODE_INIT_FREE(solarContext, SolarContextRecord)

TOVRA_NODE_API bool solarContextPrep(INode* node, void* userData)
{
    SolarContextRecord* r = recordPrep<SolarContextRecord>(node, userData);
    if (!r)
        return false;
    r->angles = Vec2();
    r->orientation = Mat3::identity();
    r->utcOffset = 0;
    prepSolarContext(node, *r);
    return true;
}

TOVRA_NODE_API bool solarContextEval(EvalCtx* ctx, void* out)
{
    const SolarContextRecord* r = evalRecord<SolarContextRecord>(ctx);
    if (!r)
        return false;
    if (r->outAngles.is(ctx)) {
        // Both angles where the output holds a pair; only the altitude where
        // it holds one number: never more than the caller's storage.
        switch (r->outAngles.output->type()) {
        case AttrType::Vec2:
            return writeOut(out, r->angles);
        case AttrType::Real:
            return writeOut(out, r->angles.x);
        default:
            return false;
        }
    }
    if (r->outDir.is(ctx))
        return writeOut(out, r->orientation[2]);
    if (r->outXform.is(ctx))
        return writeOut(out, r->orientation);
    if (r->outUtcOffset.is(ctx))
        return writeOut(out, r->utcOffset);
    return false;
}

TOVRA_NODE_API void solarContextChanged(IInput* input) { syncCityAndCoordinates(input); }

// ---- decimal time ---------------------------------------------------------------------

TOVRA_NODE_INIT_FREE(decimalTime, DecimalTimeRecord)

TOVRA_NODE_API bool decimalTimePrep(INode* node, void* userData)
{
    DecimalTimeRecord* r = recordPrep<DecimalTimeRecord>(node, userData);
    if (!r)
        return false;
    const double t = r->time.prepValue();
    const double h = std::trunc(t);
    const double minutes = (t - h) * 60.0;
    const double m = std::trunc(minutes);
    const double s = std::trunc((minutes - m) * 60.0);
    r->hour = wholeUnits(h, 24);
    r->minute = wholeUnits(m, 60);
    r->second = wholeUnits(s, 60);
    return true;
}

TOVRA_NODE_API bool decimalTimeEval(EvalCtx* ctx, void* out)
{
    const DecimalTimeRecord* r = evalRecord<DecimalTimeRecord>(ctx);
    if (!r)
        return false;
    if (r->outHour.is(ctx))
        return writeOut(out, static_cast<ox::u64>(r->hour));
    if (r->outMinute.is(ctx))
        return writeOut(out, static_cast<ox::u64>(r->minute));
    if (r->outSecond.is(ctx))
        return writeOut(out, static_cast<ox::u64>(r->second));
    return false;
}

// ---- impact info ----------------------------------------------------------------------

TOVRA_NODE_INIT_FREE(impactInfo, ImpactInfoRecord)
TOVRA_NODE_PREP(impactInfo, ImpactInfoRecord)

TOVRA_NODE_API bool impactInfoEval(EvalCtx* ctx, void* out)
{
    const ImpactInfoRecord* r = evalRecord<ImpactInfoRecord>(ctx);
    if (!r)
        return false;
    if (r->tangentFrame.is(ctx))
        return writeOut(out, ctx->tangentFrame());
    if (r->bboxMin.is(ctx)) {
        const ox::math::AabbT<double> box = ctx->bbox();
        return writeOut(out, Pos3(box.min.x, box.min.y, box.min.z));
    }
    if (r->bboxMax.is(ctx)) {
        const ox::math::AabbT<double> box = ctx->bbox();
        return writeOut(out, Pos3(box.max.x, box.max.y, box.max.z));
    }
    // Any other output reads as two zeros, written only where the output's
    // storage holds at least two doubles.
    const IOutput* output = ctx->output();
    if (!output || sdk::valueComponentCount(const_cast<IOutput*>(output)->type()) < 2)
        return false;
    return writeOut(out, Vec2());
}

// ---- colour spaces --------------------------------------------------------------------

TOVRA_NODE_API void ocioDisplay_colorSpace_enumValues(StringVector* values) { appendColorSpaces(values, nullptr); }

TOVRA_NODE_API void optional_colorSpace_enumValues(StringVector* values) { appendColorSpaces(values, "None"); }

TOVRA_NODE_API void renderPass_colorSpace_enumValues(StringVector* values) { appendColorSpaces(values, "Auto"); }

TOVRA_NODE_API void settings_colorSpace_enumValues(StringVector* values) { appendColorSpaces(values, nullptr); }

// A change of display gathers that display's views from the default OpenColorIO
// configuration. Nothing receives them yet: no built-in type offers a view
// list, so the scene is left as it is.
TOVRA_NODE_API void ocioDisplayChanged(IInput* changed)
{
    if (!changed)
        return;
    sdk::Input input(changed);
    if (!input.node() || input.name() != "display")
        return;
    const String display = input.asString(false);
    if (display.isEmpty())
        return;
    StringVector views;
    try {
        OCIO_NAMESPACE::ConstConfigRcPtr config = OCIO_NAMESPACE::GetCurrentConfig();
        if (!config)
            return;
        const int count = config->getNumViews(display.buf());
        for (int i = 0; i < count; ++i) {
            const char* view = config->getView(display.buf(), i);
            if (view && *view && !views.contains(String(view)))
                views.push_back(String(view));
        }
    } catch (...) {
        // A missing or broken configuration simply offers no views.
    }
}
