#pragma once
// The Escape-key poll of the tile solvers. The host has no keyboard of its
// own to read, so the key's state is a process-wide flag that reads "not
// pressed" unless a host integration (or a test) holds it down.

namespace ox::sys {

// True while the Escape key is held.
bool escapeKeyPressed();
// Holds (true) or releases (false) the key.
void setEscapeKeyPressed(bool pressed);

} // namespace ox::sys
