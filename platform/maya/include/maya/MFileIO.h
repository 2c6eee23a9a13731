#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// The scene file: its name, whether one is being read or written, and
// opening, saving and replacing the scene. Only the host's ASCII scene
// format ("mayaAscii") is read and written.
class TOVRA_HOST_API MFileIO {
public:
    // The scene's file name ("" for an untitled scene).
    static MString currentFile();
    // True while a scene file's statements run (opening it).
    static bool isReadingFile();
    static bool isOpeningFile();
    static bool isWritingFile();
    static bool isSavingReference();
    static bool isNewingFile();

    static MStatus newFile(bool force = false);
    static MStatus open(const MString& fileName, const char* type = nullptr, bool force = false);
    static MStatus save(bool force = false);
    static MStatus saveAs(const MString& fileName, const char* type = nullptr, bool force = false);
};
