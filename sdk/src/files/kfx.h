#pragma once
// The binary scene file (.kfx): recognising, reading and writing it.
//
// A binary scene file is the three bytes 'K', 'F', 'X', a header (version,
// time of writing, 256 reserved bytes) and a stream of command records that
// replayed in order rebuild the scene: create a node, assign an input, connect
// an input to an output, remove a node, or do nothing.

#include <ox/file.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>

namespace ox::tovra_sdk::impl {

class Scene;

// The version the writer stamps, a date YYYYMMDD.
constexpr u64 kfxVersion = 20241014;

// Record codes of the command stream.
enum class KfxCommand : u32 { Create = 1, Assign = 2, Connect = 3, Remove = 4, Nop = 255 };

// The in-memory records, without their codes and reserved bytes.
struct KfxHeader {
    KfxHeader(); // version kfxVersion, the current local time "%FT%T%z"
    u64 version;
    String time;
    bool read(File& file);
    bool write(File& file) const;
};

struct KfxCreate {
    String type;
    String name;
    bool read(File& file);
    bool write(File& file) const;
};

struct KfxAssign {
    AttrType type = AttrType::Null;
    String path;
    bool read(File& file);
    bool write(File& file) const;
};

struct KfxConnect {
    String input;
    String output;
    bool read(File& file);
    bool write(File& file) const;
};

struct KfxRemove {
    String name;
    bool read(File& file);
};

// Reads the three id bytes one at a time; true when all three were read and
// are 'K', 'F', 'X'. The bytes are consumed either way.
bool isKfxFile(File& file);

// Replays the file (positioned just after the id bytes) against scene, with
// undo and events off. False when scene is null or at the first failure. The
// whole stream is checked before anything is applied, so a truncated or
// corrupt file leaves the scene as it was; a replay that fails later (a
// block that does not inflate, a node that cannot be made) removes the nodes
// the reading created. Messages about the content begin with "SOURCE: ", source
// being the file's name as the caller knows it.
bool readKfx(Scene* scene, File& file, const String& source = String());

// Writes the whole scene to file (open for binary writing) and closes it;
// the result of the close, or false at the first failed write (the file is
// then left open).
bool writeKfx(Scene* scene, File& file, bool writeDefaults);

} // namespace ox::tovra_sdk::impl
