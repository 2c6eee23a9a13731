// The module's own translation unit: the layers are linked in whole, so their
// exported interface is part of this shared library.
