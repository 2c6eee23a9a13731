// Splitting an input path into name and index parts (see input_path.h).

#include "attributes/input_path.h"

#include <ox/log.h>

namespace ox::tovra_sdk::impl {

namespace {

void appendPart(ParsedInputPath& parts, const String& name, i32 kind, i64 index)
{
    InputPathPart part;
    part.name = name;
    part.kind = kind;
    part.index = index;
    parts.push_back(part);
}

} // namespace

ParsedInputPath splitInputPath(const String& path)
{
    ParsedInputPath parts;
    const u64 n = path.len();
    const char* text = path.buf();
    u64 start = 0;
    for (u64 i = 0; i < n; ++i) {
        const char c = text[i];
        if ((c == '.' || c == '[') && i > start) {
            i32 kind = InputPathPart::First;
            if (!parts.empty())
                kind = c == '.' ? InputPathPart::Dot : InputPathPart::Bracket;
            appendPart(parts, path.substring(start, i - start), kind, InputPathPart::kNoIndex);
            start = i + 1;
        } else if (c == '[') {
            // A group directly after the previous one's ']': [1][2].
            start = i + 1;
        } else if (c == ']') {
            // The group runs from its '[' (just before start) through this ']'.
            // A ']' with no '[' in its segment takes the segment as its text,
            // which fails to parse below and is marked, like any bad index.
            const u64 open = start > 0 ? start - 1 : 0;
            const String group = path.substring(open, i + 1 - open);
            const String indexText = group.trimChars(String("["), String("]"));
            i64 index = InputPathPart::kBadIndex;
            if (indexText == "*") {
                index = InputPathPart::kAnyIndex;
            } else if (!String::parse(indexText, index)) {
                logError("Invalid element index in path: %s", path.buf());
                index = InputPathPart::kBadIndex;
            }
            if (i + 1 < n && text[i + 1] == '.') {
                appendPart(parts, group, InputPathPart::Dot, index);
                ++i; // the '.' is consumed with the group
                start = i + 1;
            } else {
                appendPart(parts, group, InputPathPart::End, index);
                start = i + 1;
            }
        }
        // Any other character, and a '.' that starts a segment, stays in the text.
    }
    if (start < n)
        appendPart(parts, path.substring(start), InputPathPart::End, InputPathPart::kNoIndex);
    return parts;
}

} // namespace ox::tovra_sdk::impl
