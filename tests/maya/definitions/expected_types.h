#pragma once
// Rows of the expected attribute tables of the node types' attribute
// definitions (definition_rows.h makes the tables from the engine's node
// definitions).

#include <vector>

namespace expected {

enum class Kind {
    Real,
    Int,
    UInt,
    Bool,
    Color,
    Vec2,
    Vec3,
    Vec4,
    String,
    Enum,
    ColorSpace,
    IntEnum,
    RealEnum,
    Message,
    Xform,
    RotationScale, // the Rotation and Scale vec3 pair of a transform without position
    Compound,
};

struct ExpectedAttribute {
    const char* longName;
    const char* niceName;
    Kind kind;
    bool input;
    // Numeric default: one value, or the components of a colour or vector.
    std::vector<double> value;
    // Default text of a string, colour-space or enum attribute.
    const char* text;
    // min, max, soft min, soft max; empty where the attribute has no range
    // (an int or real enumeration gives the range its values derive).
    std::vector<double> range;
    // Long name of the compound parent, or null for a top-level attribute.
    const char* parent;
    // Set on array attributes (a compound row with it is a compound array).
    bool array;
};

// The items of an enumeration as the registry records them: ids as text (the
// decimal texts of an int or real enumeration's values) and labels.
struct ExpectedEnum {
    const char* longName;
    std::vector<const char*> ids;
    std::vector<const char*> labels;
};

} // namespace expected
