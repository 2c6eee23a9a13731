// Render-state headers: the renderer supplies the real reader. Until then no
// file qualifies, so saving never carries a render state over on a guess.

#include "kfi_header.h"

namespace ox::tovra {

bool KfiHeader::readFile(const String& path, String& error)
{
    iterations = 0;
    error = String("Render-state files cannot be read in this build: ") + path;
    return false;
}

bool KfiHeader::canResume(tovra_sdk::Node, u64) const
{
    return false;
}

} // namespace ox::tovra
