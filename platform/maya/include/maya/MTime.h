#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// A moment of the scene's time, in a unit.
class TOVRA_HOST_API MTime {
public:
    enum Unit {
        kInvalid = 0,
        kHours = 1,
        kMinutes = 2,
        kSeconds = 3,
        kMilliseconds = 4,
        kGames = 15,
        kFilm = 24,
        kPALFrame = 25,
        kNTSCFrame = 30,
        kShowScan = 48,
        kPALField = 50,
        kNTSCField = 60,
        kLast = 61,
    };

    MTime() = default;
    // Frames of the host's current time unit unless a unit is given.
    MTime(double value, Unit unit = uiUnit());

    double value() const { return m_value; }
    Unit unit() const { return m_unit; }
    // The time in another unit.
    double as(Unit unit) const;
    MStatus setValue(double value);
    MStatus setUnit(Unit unit);
    bool operator==(const MTime& other) const;
    bool operator!=(const MTime& other) const { return !(*this == other); }
    bool operator<(const MTime& other) const;
    MTime operator+(const MTime& other) const;
    MTime operator-(const MTime& other) const;

    // The unit the user works in (frames of 24 per second by default).
    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);

private:
    double m_value = 0.0;
    Unit m_unit = kFilm;
};
