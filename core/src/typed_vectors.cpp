#include <type_traits>

#include <ox/ds/typed_vectors.h>

namespace ox::ds {

// Every member of every class is compiled here once, so a table entry whose
// element type lacks an operation fails the library build rather than a caller's.
// Elements are moved by byte copy and read back through BufRef as flat
// component arrays.
#define OX_DS_INSTANTIATE_TYPED_VECTOR(Name, Code, Elem)                                       \
    template class TypedVector<Name##Vector, Elem, DataType::Code>;                            \
    static_assert(std::is_trivially_copyable_v<Elem>, #Name "Vector elements are byte-copied");

OX_DS_TYPED_VECTOR_TABLE(OX_DS_INSTANTIATE_TYPED_VECTOR)

#undef OX_DS_INSTANTIATE_TYPED_VECTOR

} // namespace ox::ds
