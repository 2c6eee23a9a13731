#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// A node's lasting identity, as scene files keep it ("rename -uid") and the
// material preview names the objects it translates.
class TOVRA_HOST_API MUuid {
public:
    MUuid() = default;
    // Text of the form 8-4-4-4-12 hexadecimal digits; anything else leaves the id invalid.
    explicit MUuid(const MString& text);

    bool valid() const { return m_text.length() > 0; }
    // The id's text; empty for an invalid id.
    MString asString() const { return m_text; }
    MStatus copy(const MString& text);
    // A new random id.
    void generate();
    bool operator==(const MUuid& other) const { return m_text == other.m_text; }
    bool operator!=(const MUuid& other) const { return !(*this == other); }

private:
    MString m_text;
};
