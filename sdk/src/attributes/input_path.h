#pragma once
// Cutting an input path such as node.input[2].member into its parts.
//
// The splitter only cuts text: it never looks a node or an input up and it
// accepts any text. The walkers that follow the parts through a scene (the
// node's and the scene's parseInputPath, the scene-file readers) belong to
// their callers.

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk::impl {

// One part of a split path.
struct InputPathPart {
    // What ends the part's segment. 0 is never produced by the splitter.
    enum Kind : i32 {
        First = 1,   // the first part (the node name), ended by '.' or '['
        End = 2,     // ended by the end of the path, or an index part not followed by '.'
        Dot = 3,     // a name ended by '.', or an index part followed by '.'
        Bracket = 4, // a name ended by '[': the input it names is indexed next
    };

    // Index values other than an element index.
    static constexpr i64 kNoIndex = -1;   // a name part
    static constexpr i64 kAnyIndex = -2;  // "[*]": a new element
    static constexpr i64 kBadIndex = -3;  // the bracket text is not a number

    // The name, or for an index part the whole bracket group ("[2]", "[*]").
    String name;
    i32 kind = 0;
    i64 index = kNoIndex;
};

// The parts of one path in the order of the text.
class ParsedInputPath : public ds::Vector<InputPathPart> {
public:
    // Whether the part at position is the last one.
    bool isLast(u64 position) const { return position + 1 == size(); }
};

// Splits path into its parts. Never fails: an index text that is neither "*"
// nor an integer is logged and marked with kBadIndex.
ParsedInputPath splitInputPath(const String& path);

} // namespace ox::tovra_sdk::impl
