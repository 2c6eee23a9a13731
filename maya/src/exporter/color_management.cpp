// Colour management: the host's OCIO configuration and the colour space its
// display transform stands for, carried into the scene's settings and render
// passes. Nothing here fails the export; every fallback is logged.

#include "src/exporter/exporter.h"

#include <ox/log.h>
#include <ox/path.h>
#include <tovra_sdk/color_config.h>

#include "src/host_queries.h"
#include "src/plug_readers.h"

namespace ox::tovra_maya {
namespace {

using tovra_sdk::ColorConfig;
using tovra_sdk::Node;

const char* const kUseDisplayName = "<USE_DISPLAY_NAME>";
// The value with which settings and passes ask for the host's display transform.
const char* const kDisplayTransform = "Maya Display Transform";

const char* orBlank(const ox::String& text)
{
    return text.isEmpty() ? "<blank>" : text.buf();
}

bool isUseDisplayName(const ox::String& space)
{
    return space.trim(true, true) == kUseDisplayName;
}

// The colour space of the host's display and view, with the configuration's
// defaults standing in where the pair names none.
ox::String displayColorSpace(const ColorManagementPrefs& prefs)
{
    const ox::String& display = prefs.displayName;
    const ox::String& view = prefs.viewName;
    // Without an OCIO configuration only the built-in spaces exist and no
    // display does: nothing is wrong with the host's preferences, so the
    // display transform is its display's built-in space (sRGB unless the
    // display names another), said once as information rather than as the
    // errors of a configuration that lacks the pair.
    if (ColorConfig::defaultDisplay().isEmpty()) {
        ox::String builtIn = ColorConfig::findColorSpace(display);
        if (builtIn.isEmpty())
            builtIn = "sRGB";
        ox::logInfo("No OCIO configuration with displays is in use, so the display transform '%s/%s' renders "
                    "as the built-in '%s'.",
                    orBlank(display), orBlank(view), builtIn.buf());
        return builtIn;
    }
    const ox::String space = ColorConfig::displayViewColorSpace(display, view);

    if (isUseDisplayName(space)) {
        if (!display.isEmpty())
            return display;
        const ox::String defaultDisplay = ColorConfig::defaultDisplay();
        ox::logInfo("The system indicates '<USE_DISPLAY_NAME>' for display/view '%s/%s', so we will use the default "
                    "OCIO display '%s'.",
                    orBlank(display), orBlank(view), orBlank(defaultDisplay));
        return defaultDisplay;
    }
    if (!space.isEmpty())
        return space;

    const ox::String defaultDisplay = ColorConfig::defaultDisplay();
    const ox::String defaultView = ColorConfig::defaultView();
    ox::logWarning("The current OCIO config seems invalid, the system failed to find a color space for display/view "
                   "'%s/%s'; trying with the default '%s/%s' combination.",
                   orBlank(display), orBlank(view), orBlank(defaultDisplay), orBlank(defaultView));
    const ox::String fallback = ColorConfig::displayViewColorSpace(defaultDisplay, defaultView);
    if (isUseDisplayName(fallback)) {
        ox::logInfo("The system indicates '<USE_DISPLAY_NAME>' for display/view '%s/%s', so we will use the default "
                    "OCIO display '%s'.",
                    orBlank(defaultDisplay), orBlank(defaultView), orBlank(defaultDisplay));
        return defaultDisplay;
    }
    if (fallback.isEmpty()) {
        ox::logError("The system also failed to find a color space for display/view '%s/%s', so we will use the "
                     "default OCIO display '%s'.",
                     orBlank(defaultDisplay), orBlank(defaultView), orBlank(defaultDisplay));
        return defaultDisplay;
    }
    return fallback;
}

// The configuration's own spelling of space, or Rec709 / sRGB when the
// configuration has no such space.
ox::String validatedColorSpace(const ox::String& space)
{
    const ox::StringVector known = ColorConfig::colorSpaces();
    for (u64 i = 0; i < known.size(); ++i) {
        const ox::String& name = known[i];
        if (!name.isEmpty() && name.compareNoCase(space) == 0)
            return name;
    }
    const ox::String squeezed = space.replace(" ", "", false, false);
    if (squeezed.contains(ox::String("rec709"), true)) {
        ox::logError("The color space '%s' does not exist (perhaps it is set as inactive in the config), falling "
                     "back to Rec709.",
                     space.buf());
        return "Rec709";
    }
    ox::logError("The color space '%s' does not exist (perhaps it is set as inactive in the config), falling back "
                 "to sRGB.",
                 space.buf());
    return "sRGB";
}

} // namespace

void Exporter::exportColorManagement()
{
    const ColorManagementPrefs prefs = queryColorManagementPrefs();

    Node settings = scene.settings(true);
    tovra_sdk::Input config = settings["ocioConfig"];
    if (prefs.cmEnabled && prefs.cmConfigFileEnabled && !prefs.configFilePath.isEmpty() &&
        ox::Path(prefs.configFilePath, true).isFile()) {
        Node path = ensureNode("inputPath", "ocioConfigPath", ox::String());
        path.setPath(prefs.configFilePath);
        config |= path.output("outPath");
    } else {
        config.disconnect();
        config = "OCIO";
    }
    scene.applyOcioConfig();

    ox::String space = "linear";
    if (prefs.cmEnabled)
        space = displayColorSpace(prefs);
    displayTransformSpace = validatedColorSpace(space);

    const tovra_sdk::NodeVector targets = scene.nodes(ox::StringVector{ox::String("settings"), ox::String("renderPass")}, false);
    for (u64 i = 0; i < targets.size(); ++i)
        resolveDisplayTransform(targets[i]);
}

void Exporter::resolveDisplayTransform(Node node) const
{
    if (displayTransformSpace.isEmpty() || node.isNull() || !node.hasInput("colorSpace"))
        return;
    tovra_sdk::Input colorSpace = node["colorSpace"];
    if (colorSpace.asString() == kDisplayTransform)
        colorSpace = displayTransformSpace;
}

bool Exporter::exportDisplayTransform(const MPlug& plug, ox::tovra_sdk::Input input) const
{
    if (displayTransformSpace.isEmpty() || input.isNull() || input.name() != "colorSpace" ||
        input.type() != ox::tovra_sdk::AttrType::String)
        return false;
    ox::String text;
    if (!getPlugString(plug, text) || text != kDisplayTransform)
        return false;
    if (input.asString() != displayTransformSpace)
        input = displayTransformSpace;
    return true;
}

} // namespace ox::tovra_maya
