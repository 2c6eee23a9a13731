// MEL string escaping (see mel_text.h).

#include "src/mel_text.h"

namespace ox::tovra_maya {

ox::String escapeMelString(const ox::String& text)
{
    const char* p = text.buf();
    bool plain = true;
    for (const char* q = p; *q; ++q)
        if (*q == '\\' || *q == '"' || *q == '\n' || *q == '\r' || *q == '\t')
            plain = false;
    if (plain)
        return text;

    ox::String out;
    const char* runStart = p;
    for (const char* q = p;; ++q) {
        const char c = *q;
        const char* escape = nullptr;
        switch (c) {
        case '\\': escape = "\\\\"; break;
        case '"': escape = "\\\""; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
        }
        if (escape || c == '\0') {
            if (q > runStart)
                out += ox::String(runStart, static_cast<u64>(q - runStart));
            if (c == '\0')
                break;
            out += escape;
            runStart = q + 1;
        }
    }
    return out;
}

ox::String quoteMelString(const ox::String& text)
{
    return ox::String("\"") + escapeMelString(text) + "\"";
}

} // namespace ox::tovra_maya
