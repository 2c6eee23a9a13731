#pragma once
// The planned writes of the composite smart materials (principled, car
// paint, PBR, quick, uber): their Prep decides the whole state of the generated graph first and
// then writes each input once, and only where it changes something. Their
// steps set many inputs twice (a reflectance written and disconnected, then
// connected to a texture; a layer cleared, then attached), and writing each
// step as it comes would change the graph back and forth at every Prep and
// raise scene events that an interactive render answers with another Prep.
//
// Also the object arrays (a blend's materials, a colour blend's layers) are
// brought to their length by appending or dropping trailing elements, never
// by clearing them, for the same reason.

#include <vector>

#include "materials/smart_materials.h"

namespace ox::nodes::planned {

class Plan {
public:
    void real(const sdk::Input& in, double v);
    void rgba(const sdk::Input& in, const Rgba& v);
    void node(const sdk::Input& in, const sdk::Node& v);
    void text(const sdk::Input& in, const String& v);
    void flag(const sdk::Input& in, bool v);
    void matrix(const sdk::Input& in, const Mat4& v);
    // The stored value of source, read when the plan is applied.
    void valueOf(const sdk::Input& in, const sdk::Input& source);
    // Connected to output when the plan is applied; disconnected when the
    // output is empty.
    void link(const sdk::Input& in, const sdk::Output& output);
    void unlink(const sdk::Input& in) { link(in, sdk::Output()); }
    // A fixed value and no connection.
    void fixReal(const sdk::Input& in, double v)
    {
        real(in, v);
        unlink(in);
    }
    void fixRgba(const sdk::Input& in, const Rgba& v)
    {
        rgba(in, v);
        unlink(in);
    }
    // The stored value of source and its connection.
    void mirror(const sdk::Input& in, const sdk::Input& source);
    // Every input of from that to has under the same name and type (arrays
    // and objects passed over), as copyInputs makes it.
    void copy(const sdk::Node& from, const sdk::Node& to);

    // Makes the gathered writes, each only where it changes something, and
    // forgets them.
    void apply();

private:
    enum class Kind { none, real, rgba, node, text, flag, matrix, source };
    struct Entry {
        sdk::Input input;
        Kind kind = Kind::none;
        double realValue = 0;
        Rgba rgbaValue;
        sdk::Node nodeValue;
        String textValue;
        bool flagValue = false;
        Mat4 matrixValue;
        sdk::Input source;
        bool linked = false;
        sdk::Output link;
    };
    Entry* at(const sdk::Input& in);

    std::vector<Entry> m_entries;
};

// The member of an object input (group.member); empty when either is missing.
sdk::Input member(const sdk::Node& node, const char* group, const char* name);

// The driving output of an input; empty when nothing drives it.
sdk::Output driver(const sdk::Input& in);

// Brings the object array to exactly count elements: appends when it has
// fewer, drops trailing ones when it has more. Nothing happens to an array
// already of that length.
void resizeElements(sdk::Input array, u64 count);

// The array's element i, or an empty handle.
sdk::Input element(const sdk::Input& array, u64 i);

// The type's own record: the outNode binding and the name it hands out.
struct SmartRecord {
    Out outNode{"outNode"};
    String outNodeName;

    auto bindings() { return std::tie(outNode); }
};

bool smartEval(EvalCtx* ctx, void* out);

} // namespace ox::nodes::planned
