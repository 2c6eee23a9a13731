#include "src/tovrautilcmd.h"

// The plug-in's data (API version, signature) is defined by the entry unit alone.
#define MNoVersionString
#include <maya/MFnPlugin.h>

#include <maya/MAnimControl.h>
#include <maya/MCommonRenderSettingsData.h>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MNodeClass.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MRenderUtil.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <ox/ds/vector.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/path.h>
#include <ox/string_vector.h>
#include <tovra_sdk/pbr_texture_set.h>

#include "src/exporter/exporter.h"
#include "src/exporter/plugs.h"
#include "src/extensions.h"
#include "src/conversions.h"
#include "src/predicates.h"
#include "src/status.h"
#include "src/connection_walkers.h"
#include "src/host_queries.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {
namespace {

constexpr const char* kSource = "tovrautilcmd.cpp";

// The copies doIt works on, in the order of the table.
constexpr const char* kFlagKeys[] = {"p", "ex", "s", "rc", "kfx", "kfa", "kfz", "ev", "el", "ae", "pp"};

struct ExportCamera {
    ox::String transformName;
    ox::String shapeName;

    const ox::String& name() const { return transformName.isEmpty() ? shapeName : transformName; }
};

MStringArray toStringArray(const ox::StringVector& list)
{
    MStringArray array;
    for (const ox::String& s : list)
        array.append(toMString(s));
    return array;
}

// --- Export ------------------------------------------------------------------------------

bool isRenderable(const MDagPath& path)
{
    MStatus status;
    const MFnDependencyNode fn(path.node());
    const MPlug plug = fn.findPlug("renderable", true, &status);
    if (!status)
        return false;
    bool renderable = false;
    if (reportFailure(plug.getValue(renderable), kSource, __LINE__))
        return false;
    return renderable;
}

ox::ds::Vector<ExportCamera> exportCameras(const ox::String& cameraText)
{
    ox::ds::Vector<ExportCamera> cameras;
    if (!cameraText.isEmpty()) {
        const bool all = cameraText.compareNoCase(ox::String("all")) == 0;
        for (MItDag it(MItDag::kDepthFirst, MFn::kCamera); !it.isDone(); it.next()) {
            MDagPath path;
            if (reportFailure(it.getPath(path), kSource, __LINE__))
                continue;
            if (all && !isRenderable(path))
                continue;
            ExportCamera camera;
            camera.shapeName = ox::String(MFnDependencyNode(path.node()).name().asUTF8());
            MDagPath parent = path;
            if (parent.pop(1) && parent.node().hasFn(MFn::kTransform))
                camera.transformName = ox::String(MFnDependencyNode(parent.node()).name().asUTF8());
            cameras.push_back(camera);
        }
        if (!all) {
            ox::ds::Vector<ExportCamera> chosen;
            for (const ExportCamera& c : cameras) {
                if (c.shapeName.compareNoCase(cameraText) == 0 || c.transformName.compareNoCase(cameraText) == 0) {
                    chosen.push_back(c);
                    break;
                }
            }
            cameras = chosen;
        }
    }
    if (cameras.empty()) {
        ExportCamera camera;
        camera.shapeName = nodeName(currentRenderCamera(false), true);
        cameras.push_back(camera);
    }
    return cameras;
}

ox::String exportSceneName()
{
    MString result;
    if (!MGlobal::executeCommand("file -q -sn -shn", result, false, false))
        result = MString();
    ox::String name(result.asUTF8());
    if (name.isEmpty())
        return ox::String("untitled");
    if (name.endsWith(ox::String(".ma")))
        name = name.substring(0, name.len() - 3);
    return name;
}

// --- Queries -----------------------------------------------------------------------------

using EnumProc = void (*)(ox::StringVector* values);

EnumProc enumProc(const ox::String& name)
{
    if (!name.endsWith(ox::String("_enumValues")) && !name.endsWith(ox::String("_enumLabels")))
        return nullptr;
    return reinterpret_cast<EnumProc>(ox::os::dlSym(name, nullptr));
}

bool queryEnum(const CommandFlag& flag, bool labels)
{
    ox::String type;
    ox::String attribute;
    const ox::String suffix(labels ? "enumLabels" : "enumValues");
    if (TovraUtilCommand::splitTypeAttribute(flag, type, attribute)) {
        const nodes::NodeTypeInfo& info = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), toMString(type));
        const ox::StringVector* list = labels ? info.enumLabels.find(attribute) : info.enumIds.find(attribute);
        if (list) {
            MPxCommand::setResult(toStringArray(*list));
            return true;
        }
        return TovraUtilCommand::queryLibraryEnum(flag, suffix);
    }
    if (labels ? hasExtensionEnumLabels(attribute) : hasExtensionEnumValues(attribute)) {
        const ox::ds::Vector<ox::String> list = labels ? extensionEnumLabels(attribute) : extensionEnumValues(attribute);
        MStringArray array;
        for (const ox::String& s : list)
            array.append(toMString(s));
        MPxCommand::setResult(array);
        return true;
    }
    return TovraUtilCommand::queryLibraryEnum(flag, suffix);
}

} // namespace

// --- Flags -------------------------------------------------------------------------------

CommandFlag::CommandFlag(const char* shortName_, const char* longName_)
    : shortName(shortName_), longName(longName_), argType(ArgType::none)
{
}

CommandFlag::CommandFlag(const char* shortName_, const char* longName_, const char* defaultText)
    : shortName(shortName_), longName(longName_), argType(ArgType::text), textValue(defaultText), textDefault(defaultText)
{
}

MStatus CommandFlag::parse(const MArgDatabase& db)
{
    if (static_cast<u32>(argType) > static_cast<u32>(ArgType::text))
        return MS::kUnknownParameter;
    boolValue = boolDefault;
    intValue = intDefault;
    realValue = realDefault;
    textValue = textDefault;
    set = false;
    set = db.isFlagSet(shortName);
    if (!set || argType == ArgType::none)
        return MS::kSuccess;
    switch (argType) {
    case ArgType::boolean:
        return db.getFlagArgument(longName, 0, boolValue);
    case ArgType::integer: {
        int value = intDefault;
        const MStatus status = db.getFlagArgument(longName, 0, value);
        intValue = value;
        return status;
    }
    case ArgType::real:
        return db.getFlagArgument(longName, 0, realValue);
    default:
        return db.getFlagArgument(longName, 0, textValue);
    }
}

MSyntax::MArgType CommandFlag::mayaArgType() const
{
    switch (argType) {
    case ArgType::boolean:
        return MSyntax::kBoolean;
    case ArgType::integer:
        return MSyntax::kLong;
    case ArgType::real:
        return MSyntax::kDouble;
    case ArgType::text:
        return MSyntax::kString;
    default:
        return MSyntax::kNoArg;
    }
}

ox::String CommandFlag::text() const { return ox::String(textValue.asUTF8()); }

ox::ds::HashMap<ox::String, CommandFlag>& utilCommandFlags()
{
    static ox::ds::HashMap<ox::String, CommandFlag> flags = [] {
        ox::ds::HashMap<ox::String, CommandFlag> table;
        table.set(ox::String("p"), CommandFlag("-p", "-path", ""));
        table.set(ox::String("ex"), CommandFlag("-ex", "-export"));
        table.set(ox::String("s"), CommandFlag("-s", "-sequence"));
        table.set(ox::String("rc"), CommandFlag("-rc", "-renderCamera", ""));
        table.set(ox::String("kfx"), CommandFlag("-kfx", "-exportKfx"));
        table.set(ox::String("kfa"), CommandFlag("-kfa", "-exportKfa"));
        table.set(ox::String("kfz"), CommandFlag("-kfz", "-exportKfz"));
        table.set(ox::String("ev"), CommandFlag("-ev", "-enumValues", ""));
        table.set(ox::String("el"), CommandFlag("-el", "-enumLabels", ""));
        table.set(ox::String("ae"), CommandFlag("-ae", "-attrAccepts", ""));
        table.set(ox::String("pp"), CommandFlag("-pp", "-pbrPaths", ""));
        return table;
    }();
    return flags;
}

const CommandFlag& utilCommandFlag(const ox::String& key)
{
    static const CommandFlag empty;
    const CommandFlag* found = utilCommandFlags().find(key);
    return found ? *found : empty;
}

// --- The command -------------------------------------------------------------------------

TovraUtilCommand::~TovraUtilCommand() = default;

void* TovraUtilCommand::creator() { return new TovraUtilCommand(); }

MSyntax TovraUtilCommand::newSyntax()
{
    MSyntax syntax;
    bool failed = false;
    utilCommandFlags().forEach([&](const ox::String&, const CommandFlag& flag) {
        if (failed)
            return;
        const MStatus status = syntax.addFlag(flag.shortName, flag.longName, flag.mayaArgType());
        if (!status) {
            status.pAPIerror(kSource, __LINE__);
            failed = true;
        }
    });
    return syntax;
}

MStatus TovraUtilCommand::parseFlags(const MArgDatabase& db)
{
    MStatus result = MS::kSuccess;
    utilCommandFlags().forEach([&](const ox::String&, CommandFlag& flag) {
        if (result != MS::kSuccess)
            return;
        const MStatus status = flag.parse(db);
        if (status != MS::kSuccess) {
            status.pAPIerror(kSource, __LINE__);
            result = status;
        }
    });
    return result;
}

MStatus TovraUtilCommand::doIt(const MArgList& args)
{
    return failureOnException("The tovraUtil command", [&] { return run(args); });
}

MStatus TovraUtilCommand::run(const MArgList& args)
{
    MStatus status;
    const MArgDatabase db(newSyntax(), args, &status);
    if (!status)
        return status;
    status = parseFlags(db);
    if (reportFailure(status, kSource, __LINE__))
        return status;

    CommandFlag f[std::size(kFlagKeys)];
    for (std::size_t i = 0; i < std::size(kFlagKeys); ++i)
        f[i] = utilCommandFlag(ox::String(kFlagKeys[i]));
    const CommandFlag& exportFlag = f[1];
    if (exportFlag.isSet())
        return exportScenes(exportFlag, f[2], f[3], f[4], f[5], f[6]);

    if (f[7].isSet() && queryEnumValues(f[7]))
        return MS::kSuccess;
    if (f[8].isSet() && queryEnumLabels(f[8]))
        return MS::kSuccess;
    if (f[9].isSet() && queryAttrAccepts(f[9]))
        return MS::kSuccess;
    if (f[10].isSet() && queryPbrPaths(f[10]))
        return MS::kSuccess;
    return MS::kUnknownParameter;
}

// The binary format is the default, so its own flag decides nothing.
MStatus TovraUtilCommand::exportScenes(CommandFlag, CommandFlag sequenceFlag, CommandFlag renderCamera,
                                       CommandFlag /*kfx*/, CommandFlag kfa, CommandFlag kfz)
{
    const MCommonRenderSettingsData settings = commonRenderSettings();
    const bool sequence = sequenceFlag.isSet() && settings.isAnimated();

    const ox::String cameraText = renderCamera.isSet() ? renderCamera.text() : ox::String();
    const ox::ds::Vector<ExportCamera> cameras = exportCameras(cameraText);
    const MString sceneName = toMString(exportSceneName());

    ox::String outputName;
    ox::String outputDir;
    const MObjectHandle settingsHandle = ox::tovra_maya::settingsNode();
    if (settingsHandle.isValid()) {
        const MFnDependencyNode fn(settingsHandle.object());
        // A name, not a path: "../../x" must not lead out of the output folder.
        outputName = ox::Path::safeFileName(getStringAttribute(fn, "outputName", ox::String()));
        outputDir = getStringAttribute(fn, "outputDir", ox::String());
    }
    const MString fileType(kfz.isSet() ? "kfz" : kfa.isSet() ? "kfa" : "kfx");

    double start = MAnimControl::currentTime().value();
    double end = start;
    double step = 1.0;
    if (sequence) {
        start = settings.frameStart.value();
        end = settings.frameEnd.value();
        step = settings.frameBy.value();
        if (!frameRangeIsWalkable(start, end, step, "export"))
            return MS::kFailure;
    }
    const ox::String imagePrefix(settings.name.asUTF8());

    for (const ExportCamera& camera : cameras) {
        for (u64 i = 0;; ++i) {
            const double frame = start + double(i) * step;
            if (frame > end || (!sequence && i > 0))
                break;
            const MString proposed = settings.getImageName(MCommonRenderSettingsData::kFullPathImage, MTime(frame),
                sceneName, toMString(camera.name()), fileType, MFnRenderLayer::currentLayer(), true);
            const ox::Path parts(ox::String(proposed.asUTF8()), true);
            ox::String dir = parts.dir();
            ox::String file = parts.file(false);
            const ox::String ext = parts.ext(true);
            if (!outputDir.isEmpty())
                dir = outputDir;
            if (!outputName.isEmpty()) {
                if (!sequence)
                    file = outputName;
                else if (!imagePrefix.isEmpty())
                    file = file.replace(imagePrefix, outputName);
            }
            const ox::Path output(ox::Path::join(dir, file + ext), false);
            if (sequence)
                MGlobal::viewFrame(MTime(frame));

            MainProgressBar bar;
            bar.begin(MString("Exporting to Tovra..."), true);
            MStatus status;
            {
                Exporter exporter;
                exporter.sceneFileCamera = camera.shapeName.isEmpty() ? camera.transformName : camera.shapeName;
                status = exporter.writeSceneFile(toMString(output.normalized()), false, &bar);
            }
            const bool cancelled = bar.isCancelled();
            if (!status || cancelled) {
                if (cancelled)
                    ox::logInfo("Export cancelled.");
                bar.end();
                return MS::kFailure;
            }
            bar.end();
        }
    }
    if (sequence)
        ox::logInfo("Finished exporting sequence.");
    return MS::kSuccess;
}

bool TovraUtilCommand::splitTypeAttribute(CommandFlag flag, ox::String& mayaType, ox::String& attribute)
{
    mayaType = ox::String();
    attribute = ox::String();
    const ox::String argument = flag.text();
    if (argument.isEmpty() || !argument.contains('.'))
        return false;
    ox::StringVector parts = argument.split('.', true);
    if (parts.size() < 2)
        return false;
    mayaType = resolveTypeName(parts[0]);
    if (!mayaType.isEmpty()) {
        attribute = parts[parts.size() - 1];
        if (attribute.endsWith(ox::String("]")))
            attribute = attribute.contains('[') ? attribute.toLast('[', false) : ox::String();
    }
    return !mayaType.isEmpty() && nodes::findNodeTypeInfo(nodes::nodeTypeTable(), toMString(mayaType)) != nullptr;
}

bool TovraUtilCommand::queryEnumValues(CommandFlag flag) { return queryEnum(flag, false); }

bool TovraUtilCommand::queryEnumLabels(CommandFlag flag) { return queryEnum(flag, true); }

bool TovraUtilCommand::queryLibraryEnum(CommandFlag flag, const ox::String& suffix)
{
    const ox::String argument = flag.text();
    if (argument.isEmpty())
        return false;
    EnumProc proc = enumProc(argument);
    if (!proc && argument.contains('.')) {
        ox::StringVector parts = argument.split('.', true);
        if (!parts.empty()) {
            const ox::String type = resolveTypeName(parts[0]);
            ox::StringVector rest;
            for (u64 i = 1; i < parts.size(); ++i)
                rest.push_back(parts[i]);
            ox::StringVector candidates;
            engineTypeNames(type, candidates, true);
            for (const ox::String& candidate : candidates) {
                ox::StringVector name;
                name.push_back(candidate);
                for (const ox::String& r : rest)
                    name.push_back(r);
                name.push_back(suffix);
                proc = enumProc(name.join(ox::String("_")));
                if (proc)
                    break;
            }
        }
    }
    if (!proc)
        return false;
    ox::StringVector values;
    proc(&values);
    MStringArray array = toStringArray(values);
    if ((argument.contains(ox::String("settings")) || argument.contains(ox::String("renderPass")))
        && argument.contains(ox::String("colorSpace")))
        array.insert(MString("Maya Display Transform"), 0);
    MPxCommand::setResult(array);
    return true;
}

bool TovraUtilCommand::queryAttrAccepts(CommandFlag flag)
{
    ox::String type;
    ox::String attribute;
    if (splitTypeAttribute(flag, type, attribute)) {
        if (attribute == "normal") {
            MStringArray array;
            array.append("tovraBumpMap");
            array.append("tovraNormalMap");
            MPxCommand::setResult(array);
            return true;
        }
        const nodes::NodeTypeInfo& info = nodes::nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), toMString(type));
        const ox::StringVector* list = info.acceptedTypes.find(attribute);
        if (!list)
            return false;
        MPxCommand::setResult(toStringArray(*list));
        return true;
    }
    if (hasConcreteTypes(attribute)) {
        MStringArray array;
        for (const ox::String& s : concreteTypesOf(attribute))
            array.append(toMString(s));
        MPxCommand::setResult(array);
        return true;
    }
    return false;
}

bool TovraUtilCommand::queryPbrPaths(CommandFlag flag)
{
    tovra_sdk::PbrTextureSet set;
    MStringArray array;
    if (set.resolve(flag.text(), tovra_sdk::Node()) != 0) {
        const ox::String channels[] = {set.opacity(), set.color(), set.metallic(), set.roughness(), set.specular(),
            set.glossiness(), set.aniso(), set.anisoRotation(), set.bump(), set.normal(), set.displacement(),
            set.emission(), set.scattering(), set.ao()};
        for (const ox::String& c : channels)
            array.append(toMString(c));
    }
    MPxCommand::setResult(array);
    return array.length() != 0;
}

MStatus registerTovraUtilCommand(MFnPlugin& plugin)
{
    const MStatus status = plugin.registerCommand("tovraUtil", TovraUtilCommand::creator, TovraUtilCommand::newSyntax);
    if (!status)
        status.perror("registerTovraUtilCommand");
    return status;
}

MStatus deregisterTovraUtilCommand(MFnPlugin& plugin)
{
    const MStatus status = plugin.deregisterCommand("tovraUtil");
    if (!status)
        status.perror("deregisterTovraUtilCommand");
    return status;
}

} // namespace ox::tovra_maya
