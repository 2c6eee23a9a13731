#pragma once
// Driving the stand-in host from tests and from the host program: loading
// plug-in modules as the host does, running MEL, setting and reading plug
// values by name. Built on host.h; plug-in code never includes it.
#include "tovra_host/host.h"

#include <maya/MStatus.h>

#include <string>
#include <vector>

namespace tovra_host {

// Loads a plug-in module: dlopen, the entry points initializePlugin and
// uninitializePlugin and the data exports MApiVersion and ADSK_PLUGIN_SIGNATURE
// must all be there (else the module is closed again and the reason is in
// `message`), then initializePlugin runs with the plug-in object, whose load
// path is the module's folder. A failed initializePlugin closes the module
// without calling uninitializePlugin, as the host does.
MStatus loadModule(const std::string& path, std::string* message = nullptr);
// Runs uninitializePlugin and closes the module. When it fails the module
// stays loaded, as in the host.
MStatus unloadModule(const std::string& path, std::string* message = nullptr);
// Unloads every loaded module, newest first.
void unloadAllModules();
std::vector<std::string> loadedModules();
// Loads the plug-in module NAME.so from the first folder of MAYA_PLUG_IN_PATH
// (folders separated by ':') that holds it: the loader a host program gives
// setPluginLoader. False with the reason when none holds it or it fails to load.
bool loadPluginFromPath(const std::string& name, std::string& message);
bool isModuleLoaded(const std::string& path);

// Runs MEL through MGlobal::executeCommand; the result in text.
MStatus runMel(const std::string& statements, std::string* result = nullptr);

// Plug values by "node.attribute".
MStatus setAttribute(const std::string& plug, double value);
MStatus setAttribute(const std::string& plug, const std::string& value);
MStatus setAttribute(const std::string& plug, const char* value);
double getNumber(const std::string& plug, MStatus* status = nullptr);
std::string getText(const std::string& plug, MStatus* status = nullptr);

// The captured log as one text, a line per entry, prefixed as the host's
// script editor shows it ("// Warning: ", "// Error: ").
std::string logText();

} // namespace tovra_host
