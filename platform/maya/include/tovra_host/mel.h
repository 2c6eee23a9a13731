#pragma once
// The stand-in host's MEL side as the host program and the tests see it:
// declared procedures, recorded procedure calls, script folders and the
// main progress bar. The built-in commands' other state (option variables,
// file info, units, colour-management preferences, the scene name) is set
// through MEL itself ("optionVar -iv", "fileInfo", "currentUnit -linear",
// "colorManagementPrefs -edit", "file -rename").
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovra_host {

// One call of a declared MEL procedure, with its argument values.
struct MelCall {
    std::string procedure;
    std::vector<std::string> args;
};
TOVRA_HOST_API std::vector<MelCall> melCalls();

// Every statement run, in order, with the display and undo flags of the
// MGlobal call that ran it (the plug-in runs MEL neither shown nor undoable).
struct MelStatement {
    std::string text;
    bool displayed = false;
    bool undoable = false;
};
TOVRA_HOST_API std::vector<MelStatement> melStatements();

// Declares a global procedure as sourcing a script would.
TOVRA_HOST_API void declareMelProcedure(const std::string& name, int arity);
// The arity of a declared procedure; none when it is not declared.
TOVRA_HOST_API std::optional<int> melProcedureArity(const std::string& name);

// Folders that `source` and MGlobal::sourceFile search for a relative script
// name, after those of MAYA_SCRIPT_PATH (the loaded module's folder goes here).
TOVRA_HOST_API void addMelScriptFolder(const std::string& folder);

struct ProgressBarState {
    bool active = false;
    bool interruptable = false;
    bool cancelled = false;
    int minValue = 0;
    int maxValue = 100;
    int progress = 0;
    std::string status;
};
TOVRA_HOST_API ProgressBarState progressBarState();
// Called after each edit of the main progress bar, on the thread that made
// it (the main thread, which runs MEL), with the bar as the edit left it (an
// ended bar is inactive): how a host program shows the bar. None by default;
// a reset removes it.
TOVRA_HOST_API void setProgressBarObserver(std::function<void(const ProgressBarState&)> observer);
// The user interrupts the main progress bar (safe from any thread). The bar
// stays cancelled until it is ended.
TOVRA_HOST_API void cancelProgressBar();
// The user interrupts the main progress bar as it next advances (its
// progress set or stepped above where it stands while it runs): a click that
// lands inside an operation that has begun its bar and is under way.
TOVRA_HOST_API void cancelProgressBarAtItsNextStep();

// The host's own MEL commands (the built-in ones and `source`), in
// alphabetical order; a plug-in's registered commands are not among them.
TOVRA_HOST_API std::vector<std::string> melCommandNames();

// Runs MEL statements one after the other as the host's script editor does,
// handing each statement's result as text ("" for none) to `echo` once it
// ran; stops at the first statement that fails and answers its status.
TOVRA_HOST_API MStatus runMelEchoingResults(const std::string& statements,
    const std::function<void(const std::string& result)>& echo);

// Forgets everything the MEL side holds (resetHost does the same).
TOVRA_HOST_API void resetMel();

} // namespace tovra_host
