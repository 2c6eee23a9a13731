// Scene time, the current frame and the common render settings.
#include "core/detail.h"
#include "core/host_state.h"
#include "scene/scene.h"

#include <maya/MAnimControl.h>
#include <maya/MCommonRenderSettingsData.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MPlugArray.h>
#include <maya/MRenderUtil.h>
#include <maya/MTime.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace tovra_host::detail;

namespace {

// Frame units use their enumerator as the number of frames per second. An unknown unit gives 0,
// which validUnit turns into a refusal; since as() divides by this result, units have to pass that
// test first.
double secondsPer(MTime::Unit unit)
{
    switch (unit) {
    case MTime::kHours: return 3600.0;
    case MTime::kMinutes: return 60.0;
    case MTime::kSeconds: return 1.0;
    case MTime::kMilliseconds: return 0.001;
    case MTime::kGames:
    case MTime::kFilm:
    case MTime::kPALFrame:
    case MTime::kNTSCFrame:
    case MTime::kShowScan:
    case MTime::kPALField:
    case MTime::kNTSCField: return 1.0 / static_cast<double>(unit);
    default: return 0.0;
    }
}

bool validUnit(MTime::Unit unit) { return secondsPer(unit) > 0.0; }

// A value of an animation at a frame: held before the first key and after
// the last, linear between keys.
double sample(const std::vector<std::pair<double, double>>& keys, double frame)
{
    if (keys.empty())
        return 0.0;
    // The keys have to be in ascending order of frame: the ends are taken from the first and last
    // entries, and the search below stops at the first key not before the frame.
    if (frame <= keys.front().first)
        return keys.front().second;
    if (frame >= keys.back().first)
        return keys.back().second;
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (frame <= keys[i].first) {
            const auto& [f0, v0] = keys[i - 1];
            const auto& [f1, v1] = keys[i];
            // With keys (1, 0) and (11, 5), frame 3 gives 0 + 5 * 2 / 10 = 1. In ordered keys f1
            // is greater than f0 whenever this is reached; the test keeps out-of-order keys from
            // dividing by zero.
            return f1 > f0 ? v0 + (v1 - v0) * (frame - f0) / (f1 - f0) : v1;
        }
    // Reached only by a frame that compares with nothing, such as NaN.
    return keys.back().second;
}

// Scene times are stored as plain numbers in the UI unit, so times from callers pass through here
// first. It takes the scene lock by way of uiUnit().
double frames(const MTime& time) { return time.as(MTime::uiUnit()); }

} // namespace

namespace tovra_host::detail {

// Moves the scene to a frame in three steps: store the time, set the animated values, then
// announce the change. Callbacks fired by a value already see the new current time, and listeners
// to the time change find every value set.
void applyTime(double frame)
{
    std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> animations;
    {
        Lock lock(scene().mutex);
        scene().currentTime = frame;
        // A copy, so a callback that edits the animations cannot disturb the loop below.
        animations = scene().animations;
    }
    // Values are set after the lock is released: their callbacks may call back.
    for (const auto& [name, keys] : animations) {
        MPlug plug = plugByName(name);
        // An animation whose plug cannot be found, for instance because its node is gone, is
        // passed over and the rest still apply.
        if (!plug.isNull())
            plug.setValue(sample(keys, frame));
    }
    fireTimeChanged(frame);
}

} // namespace tovra_host::detail

// --- MTime ----------------------------------------------------------------------------------------

MTime::MTime(double value, Unit unit) : m_value(value), m_unit(validUnit(unit) ? unit : kFilm) {}

double MTime::as(Unit unit) const
{
    if (!validUnit(unit))
        return 0.0;
    // Goes by way of seconds: 2 seconds in milliseconds is 2 * 1 / 0.001 = 2000. The stored unit
    // needs no test, since the constructor and setUnit let only valid ones in.
    return m_value * secondsPer(m_unit) / secondsPer(unit);
}

MStatus MTime::setValue(double value)
{
    m_value = value;
    return MS::kSuccess;
}

MStatus MTime::setUnit(Unit unit)
{
    if (!validUnit(unit))
        return MS::kInvalidParameter;
    // Only the unit changes and the number stays, so 24 seconds set to minutes becomes 24 minutes.
    // Use as() to convert.
    m_unit = unit;
    return MS::kSuccess;
}

bool MTime::operator==(const MTime& other) const
{
    // Compared in seconds, so 1000 milliseconds equal 1 second, with a tolerance for the rounding
    // of the conversion.
    return std::fabs(as(kSeconds) - other.as(kSeconds)) < 1.0e-9;
}

// Uses the tolerance of operator== as a margin, so two times that count as equal are not also
// ordered by rounding error.
bool MTime::operator<(const MTime& other) const { return as(kSeconds) < other.as(kSeconds) - 1.0e-9; }
// The result keeps the unit of the left side: 1 minute plus 30 seconds is 1.5 minutes.
MTime MTime::operator+(const MTime& other) const { return MTime(m_value + other.as(m_unit), m_unit); }
MTime MTime::operator-(const MTime& other) const { return MTime(m_value - other.as(m_unit), m_unit); }

MTime::Unit MTime::uiUnit()
{
    Lock lock(scene().mutex);
    return static_cast<Unit>(scene().timeUnit);
}

MStatus MTime::setUIUnit(Unit unit)
{
    if (!validUnit(unit))
        return MS::kInvalidParameter;
    Lock lock(scene().mutex);
    scene().timeUnit = unit;
    return MS::kSuccess;
}

// --- MAnimControl ---------------------------------------------------------------------------------

MTime MAnimControl::currentTime()
{
    Lock lock(scene().mutex);
    // Number and unit are read under one lock, so a change of unit cannot come between them.
    return MTime(scene().currentTime, static_cast<MTime::Unit>(scene().timeUnit));
}

MStatus MAnimControl::setCurrentTime(const MTime& time)
{
    checkMainThread("MAnimControl::setCurrentTime");
    applyTime(frames(time));
    return MS::kSuccess;
}

namespace {

// The pointer to member picks which time of the scene is read, so all the range getters share the
// same locking and unit.
MTime sceneTime(double Scene::*field)
{
    Lock lock(scene().mutex);
    return MTime(scene().*field, static_cast<MTime::Unit>(scene().timeUnit));
}

MStatus setSceneTime(double Scene::*field, const MTime& time)
{
    // Converted before the lock is taken, because frames() takes the same lock to learn the UI
    // unit.
    const double value = frames(time);
    Lock lock(scene().mutex);
    scene().*field = value;
    return MS::kSuccess;
}

} // namespace

MTime MAnimControl::minTime() { return sceneTime(&Scene::minTime); }
MTime MAnimControl::maxTime() { return sceneTime(&Scene::maxTime); }
MStatus MAnimControl::setMinTime(const MTime& time) { return setSceneTime(&Scene::minTime, time); }
MStatus MAnimControl::setMaxTime(const MTime& time) { return setSceneTime(&Scene::maxTime, time); }
MTime MAnimControl::animationStartTime() { return sceneTime(&Scene::animationStart); }
MTime MAnimControl::animationEndTime() { return sceneTime(&Scene::animationEnd); }
MStatus MAnimControl::setAnimationStartTime(const MTime& time) { return setSceneTime(&Scene::animationStart, time); }
MStatus MAnimControl::setAnimationEndTime(const MTime& time) { return setSceneTime(&Scene::animationEnd, time); }
MTime MAnimControl::playbackBy() { return MTime(1.0); }

MStatus MGlobal::viewFrame(const MTime& time)
{
    checkMainThread("MGlobal::viewFrame");
    return MAnimControl::setCurrentTime(time);
}

MStatus MGlobal::viewFrame(double time) { return viewFrame(MTime(time)); }

// --- Common render settings -----------------------------------------------------------------------

bool MCommonRenderSettingsData::isAnimated() const { return animation; }

MString MCommonRenderSettingsData::getImageName(MpathType pathType, const MTime& frame, const MString& sceneName,
    const MString& cameraName, const MString& fileExtension, const MObject& layer, bool createFolder,
    MStatus* status) const
{
    // The prefix from the render settings wins, and the scene's name stands in when there is none.
    // Either may hold the tokens filled in below.
    std::string stem = name.length() ? name.asChar() : sceneName.asChar();
    std::string layerName = "masterLayer";
    if (!layer.isNull() && Access::record(layer) && Access::record(layer)->name != "defaultRenderLayer")
        layerName = Access::record(layer)->name;
    auto fill = [&](const std::string& token, const std::string& value) {
        // The search goes on behind the inserted text, so a value that contains its own token is
        // not replaced again and again.
        for (std::size_t at = stem.find(token); at != std::string::npos; at = stem.find(token, at + value.size()))
            stem.replace(at, token.size(), value);
    };
    fill("<Scene>", sceneName.asChar());
    fill("<Camera>", cameraName.asChar());
    fill("<RenderLayer>", layerName);
    if (stem.empty())
        stem = "untitled";
    if (animation) {
        // Rounded to the nearest whole frame in the UI unit, halves away from zero: 2.5 is
        // numbered 3.
        const long number = std::lround(frames(frame));
        char digits[32];
        // A padding of 4 turns frame 7 into 0007 and frame -7 into -007, as the sign counts
        // towards the width. The floor of 1 covers a padding of 0.
        std::snprintf(digits, sizeof digits, "%0*ld", static_cast<int>(std::max(framePadding, 1u)), number);
        stem += std::string(".") + digits;
    }
    if (fileExtension.length())
        stem += std::string(".") + fileExtension.asChar();
    // A relative name needs no project folder, so it returns before any folder is worked out or
    // made, even if createFolder is set.
    if (pathType == kRelativePath)
        return answer(status, MS::kSuccess, MString(stem.c_str()));
    std::string project;
    {
        Lock lock(scene().mutex);
        project = scene().projectDirectory;
    }
    std::filesystem::path folder = project.empty() ? std::filesystem::current_path() : std::filesystem::path(project);
    folder /= pathType == kFullPathTmp ? "images/tmp" : "images";
    if (createFolder) {
        std::error_code error;
        // The error code form reports trouble without throwing, and a folder that already exists
        // is not an error.
        std::filesystem::create_directories(folder, error);
        if (error)
            return answer(status, MS::kFailure, MString());
    }
    // Joining paths drops the folder when the stem is itself absolute. The result uses forward
    // slashes on every platform.
    return answer(status, MS::kSuccess, MString((folder / stem).generic_string().c_str()));
}

void MRenderUtil::getCommonRenderSettings(MCommonRenderSettingsData& data)
{
    checkMainThread("MRenderUtil::getCommonRenderSettings");
    // Starts from the defaults, so nothing from an earlier use of the caller's object remains, and
    // a scene without render globals simply yields them.
    data = MCommonRenderSettingsData();
    const MObject globals = nodeByName("defaultRenderGlobals");
    if (globals.isNull())
        return;
    MFnDependencyNode fn(globals);
    auto number = [&](const MFnDependencyNode& node, const char* attribute, double fallback) {
        MStatus status;
        const MPlug plug = node.findPlug(attribute, true, &status);
        double value = fallback;
        if (status)
            plug.getValue(value);
        return value;
    };
    MStatus status;
    const MPlug prefix = fn.findPlug("imageFilePrefix", true, &status);
    if (status)
        prefix.getValue(data.name);
    data.frameStart = MTime(number(fn, "startFrame", 1.0));
    data.frameEnd = MTime(number(fn, "endFrame", 10.0));
    data.frameBy = MTime(number(fn, "byFrameStep", 1.0));
    data.animation = number(fn, "animation", 0.0) != 0.0;
    // Held to at least 1 before the cast, since converting a negative double to an unsigned type
    // is undefined. A padding of -3 becomes 1.
    data.framePadding = static_cast<unsigned int>(std::max(number(fn, "extensionPadding", 1.0), 1.0));
    data.imageFormat = static_cast<int>(number(fn, "imageFormat", 7.0));
    const MPlug resolution = fn.findPlug("resolution", true, &status);
    MPlugArray sources;
    // The image size lives on the node connected to "resolution". Without such a connection the
    // size and aspect fields keep the defaults set above.
    if (status && resolution.connectedTo(sources, true, false) && sources.length()) {
        MFnDependencyNode res(sources[0].node());
        data.width = static_cast<unsigned int>(std::max(number(res, "width", 640.0), 0.0));
        data.height = static_cast<unsigned int>(std::max(number(res, "height", 480.0), 0.0));
        data.deviceAspectRatio = static_cast<float>(number(res, "deviceAspectRatio", 1.333));
        data.pixelAspectRatio = static_cast<float>(number(res, "pixelAspect", 1.0));
    }
}

MString MRenderUtil::relativeFileName(const MString& absFileName, MStatus* status)
{
    std::string project;
    {
        Lock lock(scene().mutex);
        project = scene().projectDirectory;
    }
    const std::string path = absFileName.asChar();
    // Searching from the end with position 0 tests for a prefix only. The added slash makes it
    // match whole folder names: under project /work/show, /work/show/images/a.exr becomes
    // images/a.exr, while /work/show2/a.exr is left alone.
    if (!project.empty() && path.rfind(project + "/", 0) == 0)
        return answer(status, MS::kSuccess, MString(path.substr(project.size() + 1).c_str()));
    // A file outside the project is no failure: its name comes back unchanged.
    return answer(status, MS::kSuccess, absFileName);
}
