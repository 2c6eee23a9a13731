#pragma once
// What the geometry exporters keep per host geometry object between exports.

namespace ox::tovra_maya {

struct GeometryRecord {
};

} // namespace ox::tovra_maya
