// The engine's judgement of the files that a scene's photometric lights and
// image domes name, for a host to tell its user before a render: the same
// readers a render uses, so the verdict is the render's own.

#include <tovra_sdk/engine.h>
#include <tovra_sdk/texture_image.h>

#include "engine/lights/photometric.h"

namespace ox::tovra_sdk {

String Engine::checkInputFile(const Node& node)
{
    if (!node)
        return String();
    const bool ies = node.isTypeOf(String("iesLight"));
    const bool dome = node.type() == String("imageDome");
    if (!ies && !dome)
        return String();
    const String path = node.scene().resolveInputPath(node, false);
    if (path.isEmpty())
        return String(); // nothing there to read: the scene's path check says so
    if (ies) {
        const String profile = tovra::iesFilePath(node);
        if (profile.isEmpty())
            return String("is no IES (.ies) or EULUMDAT (.ldt) file");
        tovra::PhotometricTable table;
        if (table.load(profile))
            return String();
        // A file that reads but whose angles the light cannot look up leaves no message.
        const String reason = tovra::loggedPhotometricMessage(profile);
        return String::format("does not parse as a photometric profile (%s)",
                              reason.isEmpty() ? "its angles are of a symmetry the light cannot use" : reason.buf());
    }
    String problem;
    const char* what = nullptr;
    switch (tovra::probeTextureImage(path, &problem)) {
    case tovra::TextureLoaded: return String();
    case tovra::TextureNotRegular: what = "is not a regular file"; break;
    case tovra::TextureBadChannels: what = "has a pixel layout the dome cannot use"; break;
    default: what = "cannot be read"; break;
    }
    return problem.isEmpty() ? String(what) : String::format("%s (%s)", what, problem.buf());
}

} // namespace ox::tovra_sdk
