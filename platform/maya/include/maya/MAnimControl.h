#pragma once
#include <maya/MStatus.h>
#include <maya/MTime.h>
#include <maya/MTypes.h>

// The scene's time slider: current time and playback range.
class TOVRA_HOST_API MAnimControl {
public:
    static MTime currentTime();
    // Moves the scene to the time: animated attributes take their values there.
    static MStatus setCurrentTime(const MTime& time);
    static MTime minTime();
    static MTime maxTime();
    static MStatus setMinTime(const MTime& time);
    static MStatus setMaxTime(const MTime& time);
    static MTime animationStartTime();
    static MTime animationEndTime();
    static MStatus setAnimationStartTime(const MTime& time);
    static MStatus setAnimationEndTime(const MTime& time);
    static MTime playbackBy();
};
