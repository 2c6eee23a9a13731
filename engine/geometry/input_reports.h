#pragma once
// Node inputs whose values the engine cannot use as given: a value that is
// not finite, a negative amount of light, a zoom or focal length of zero, a
// transform that collapses space. Each is reported as
//   Node 'NAME', input 'INPUT': what is wrong, and what was done.
// once per render (the parse of a light may run several times), as a warning
// when a defined substitute is used and as an error when the image cannot
// be what the scene asks.

#include <ox/log.h>
#include <ox/math.h>
#include <ox/string.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

// Logs "Node 'node', input 'input': text" unless this very text was
// reported since the last clearInputReports.
void reportInput(LogType type, const String& node, const String& input, const String& text);
// The same for an input handle: its node's name and its path below the node.
void reportInput(LogType type, const tovra_sdk::Input& input, const String& text);
// Logs a message of the scene as a whole the same way: once until the next
// clearInputReports.
void reportOnce(LogType type, const String& message);
// Forgets what was reported: the preparation of a render says it again.
void clearInputReports();

// The input's path below its node ("steps[0].focalLen" for "lens1.steps[0].focalLen").
String inputName(const tovra_sdk::Input& input);
// A number as a message shows it (shortest of %g; nan, inf, -inf).
String numberText(double value);

// A real input read (evaluated) within what its definition declares: a value
// that is not finite takes the declared default, one outside the declared
// range is clamped into it; each is reported as a warning. An input without
// metadata reads as it is, 0 when not finite. `evaluate` false reads the
// value stored in the input, not what a connection gives.
double declaredReal(const tovra_sdk::Input& input, bool evaluate = true);
// The same for the node's input of that name; `missing` when there is none.
double declaredReal(const tovra_sdk::Node& node, const char* name, double missing);
// The same per component for a vec2 input.
math::VecT<2, double> declaredVec2(const tovra_sdk::Input& input);
// A length or factor that must be positive (a focal length, a zoom): a value
// that is not positive or not finite takes the input's default (`fallback`
// when it declares none), reported as a warning saying `what` is used; a
// positive one reads as declaredReal gives it.
double positiveDeclaredReal(const tovra_sdk::Input& input, double fallback, const char* what);
// v, a value read from the input, held to the input's declared greatest
// value (reported as a warning); a missing input or bound leaves it as is.
double atMostDeclared(const tovra_sdk::Input& input, double v);

// An amount of light (intensity, multiplier, luminance, energy) read from
// the input; `missing` when there is no such input. A value that is not
// finite, or is negative, is reported and read as 0; one above the input's
// declared greatest value is reported and read as that value (a light a
// thousand billion times the sun's would only overflow the image to black).
// `heldToMaximum` false skips the greatest value, for amounts the engine
// works out itself (an area light's emitter holds the light's product).
double lightAmount(const tovra_sdk::Input& input, double missing, bool heldToMaximum = true);
double lightAmount(const tovra_sdk::Node& node, const char* name, double missing);
// A light's colour (red, green, blue and alpha as read); `missing` when there
// is no such input. A connected colour is returned as read. Red, green or blue
// channels that are not finite or are negative are reported and read as 0.
math::RgbaT<double> lightColour(const tovra_sdk::Input& input, const math::RgbaT<double>& missing);

// The largest coordinate or axis length a transform may give: past it the
// square of a distance overflows the render's single-precision arithmetic,
// and what the transform places can no longer be lit or seen.
inline constexpr double kTransformReach = 1e18;

// Whether a 4x4 transform (row-vector form: rows 0-2 are the images of the
// local axes, row 3 the position) is usable: every entry finite and within
// kTransformReach, and the three axes spanning space. `why` says what is
// wrong otherwise.
bool usableTransform(const math::MatT<4, double>& m, String* why = nullptr);
// Whether a transform places a point: every entry finite and the position
// within kTransformReach; the axes do not matter.
bool placesPoint(const math::MatT<4, double>& m, String* why = nullptr);
// Whether a transform orients a distant light: as usableTransform, but the
// position does not matter.
bool orientsLight(const math::MatT<4, double>& m, String* why = nullptr);
// Whether the entries of row `row` (0-2 an axis, 3 the position) lie within
// kTransformReach.
bool rowWithinReach(const math::MatT<4, double>& m, int row);
// Whether every entry of the matrix is finite.
bool finiteTransform(const math::MatT<4, double>& m);

// The transform of a path that a message about its world matrix names: the
// first motion step, from the leaf's parent up, whose own matrix fails
// `usable`; the leaf's parent's first step when none does alone. `node` and
// `input` get its node's name and "steps[k].xform".
void transformOwner(const tovra_sdk::Path& path, bool (*usable)(const math::MatT<4, double>&, String*),
                    String& node, String& input);

} // namespace ox::tovra
