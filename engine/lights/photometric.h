#pragma once
// Photometric files of measured luminaires: IES LM-63 (.ies) and EULUMDAT
// (.ldt). Each format is read into a record of its own by a strict sequential
// reader that stops at the first field it cannot read; PhotometricTable::load
// turns either record into the IES emitter's lookup table. The files come from
// users, so every count is capped before anything is sized by it, and values
// that cannot describe a distribution (negative or non-finite angles and
// intensities) are rejected with a message instead of reaching the table.

#include <map>
#include <vector>

#include <ox/string.h>
#include <ox/types.h>

#include "engine/runtime/vector.h"

namespace ox::tovra_sdk {
class Node;
}

namespace ox::tovra {

// Limits on the counts read from a file. Real files hold a few hundred angles
// per axis; anything past these is damage, not measurement.
constexpr i32 kPhotometricMaxAngles = 10000;      // per axis, and tilt angles
constexpr i64 kPhotometricMaxValues = 1 << 22;    // intensities in one table
constexpr i32 kPhotometricMaxLampSets = 1000;     // EULUMDAT lamp sets
constexpr u64 kPhotometricMaxFileBytes = 64ull << 20;

struct StringLess {
    bool operator()(const String& a, const String& b) const { return a.compare(b) < 0; }
};

struct IesData {
    String version;
    std::map<String, String, StringLess> keywords;
    String tilt;
    i32 lampToLuminaireGeometry = 0;
    i32 numTiltAngles = 0;
    std::vector<float> tiltAngles;
    std::vector<float> tiltFactors;
    i32 numLamps = 0;
    i32 lumensPerLamp = 0;
    float candelaMultiplier = 0.0f;
    i32 numVerticalAngles = 0;
    i32 numHorizontalAngles = 0;
    i32 photometricType = 0;
    i32 unitsType = 0;
    float width = 0.0f;
    float length = 0.0f;
    float height = 0.0f;
    float ballastFactor = 0.0f;
    float futureUse = 0.0f;
    float inputWatts = 0.0f;
    std::vector<float> verticalAngles;
    float verticalMin = 0.0f;
    float verticalMax = 0.0f;
    std::vector<float> horizontalAngles;
    float horizontalMin = 0.0f;
    float horizontalMax = 0.0f;
    std::vector<float> candela;
    float candelaMax = 0.0f;
};

struct LdtLampSet {
    i32 numLamps = 0;
    String type;
    i32 totalFlux = 0;
    i32 colourAppearance = 0;
    i32 colourRenderingGroup = 0;
    float wattage = 0.0f;
};

struct LdtData {
    String manufacturer;
    i32 ityp = 0;
    i32 isym = 0;
    i32 mc = 0;
    i32 mc1 = 0;
    i32 mc2 = 0;
    float dc = 0.0f;
    i32 ng = 0;
    float dg = 0.0f;
    String reportNumber;
    String luminaireName;
    String luminaireNumber;
    String fileName;
    String dateUser;
    i32 luminaireLength = 0;
    i32 luminaireWidth = 0;
    i32 luminaireHeight = 0;
    i32 areaLength = 0;
    i32 areaWidth = 0;
    i32 areaHeightC0 = 0;
    i32 areaHeightC90 = 0;
    i32 areaHeightC180 = 0;
    i32 areaHeightC270 = 0;
    float downwardFluxFraction = 0.0f;
    float lightOutputRatio = 0.0f;
    float conversionFactor = 0.0f;
    i32 tilt = 0;
    i32 numLampSets = 0;
    std::vector<LdtLampSet> lampSets;
    float directRatios[10] = {};
    std::vector<float> cAngles;
    std::vector<float> gammaAngles;
    std::vector<float> intensities;
};

enum class PhotometricSymmetry : i32 { single = 0, quadrant = 1, bilateral = 2, full = 3, unsupported = 4 };

// The IES emitter's distribution: numHorizontal rows of numVertical samples,
// evenly spaced over the polar range and over the azimuth range the symmetry
// implies; the file's own angle lists are not consulted by the lookup.
struct PhotometricTable {
    Vector<float> values;
    u32 numHorizontal = 0;
    u32 numVertical = 0;
    float horizontalScale = 0.0f;
    float verticalScale = 0.0f;
    float verticalMin = 0.0f;
    float verticalMax = 0.0f;
    float horizontalMin = 0.0f;
    float horizontalMax = 0.0f;
    i32 symmetry = 0;

    // Reads the file (EULUMDAT when the path ends with "ldt" in any case, IES
    // otherwise); true when the table is usable. Problems are logged once per
    // path for the life of the process.
    bool load(const String& path);
    // The same over file contents already in memory; `path` selects the format
    // and keys the message log.
    bool loadText(const String& path, const char* text, u64 size);

    // Bilinear lookup at (polar, azimuth) in radians; 0 outside the polar range.
    float intensity(float polar, float azimuth) const;
    bool setValues(const float* data, u32 count);

    // One unit in the last place below n - 1: an index scaled by it never
    // reaches the last sample, so i + 1 stays in range. 0 when n < 2.
    static float scaleBelow(u32 n);
};

String iesFilePath(const tovra_sdk::Node& node);

bool readIes(const String& path, String& error, String& warning, IesData& data);
bool readLdt(const String& path, String& error, String& warning, LdtData& data);
// Readers over contents in memory; `path` only completes the messages.
bool readIesText(const String& path, const char* text, u64 size, String& error, String& warning, IesData& data);
bool readLdtText(const String& path, const char* text, u64 size, String& error, String& warning, LdtData& data);

void logOncePerFile(const String& path, const String& message, bool warning);
// The message logged for `path`, or empty: lets callers and tests see what a
// file's load said without subscribing to the log.
String loggedPhotometricMessage(const String& path);

bool parseIesKeyword(const String& line, std::map<String, String, StringLess>& map);
bool textAfter(const char* marker, const String& line, String& result);

} // namespace ox::tovra
