#pragma once
// ox::StringVector: the shared list of texts of the public interface.
//
// A handle to a reference-counted list object; copies and assignments of the
// handle share that one list, so a change made through one handle is seen
// through all of them. `dup` makes an independent list. Elements are String
// handles, so moving an element in or out of the list never copies bytes.
// Nothing here locks: a shared list must not be changed on one thread while
// another thread uses it. Indices are not checked (see each member).

#include <initializer_list>

#include <ox/ds/vector.h>
#include <ox/string.h>

namespace ox {

namespace impl {

// The list object: a count followed by the plain vector of element handles.
class OX_API StringVector final : public RefCounted, public ds::Vector<ox::String> {
public:
    StringVector() = default;
    using ds::Vector<ox::String>::Vector;

private:
    ~StringVector() override = default;
};

} // namespace impl

class OX_API StringVector : public RefersTo<IRefCounted> {
public:
    // ---- construction --------------------------------------------------------
    // An empty list without an array.
    StringVector();
    // n elements, all referring to one new empty text; count and capacity n.
    explicit StringVector(u64 n);
    // The elements of the plain vector, appended one by one.
    StringVector(const ds::Vector<String>& list);
    // Exactly the given elements; count and capacity equal their number. Beware that
    // braces pick this form: StringVector{3} is one element "3", StringVector(3) three empty texts.
    StringVector(std::initializer_list<String> list);
    StringVector(const StringVector& other) = default;
    StringVector(StringVector&& other) = default;
    ~StringVector() override = default;

    StringVector& operator=(const StringVector& other) = default;
    StringVector& operator=(StringVector&& other) = default;

    // ---- access (index and emptiness are the caller's to respect) --------------
    u64 size() const;
    u64 capacity() const;
    bool empty() const;
    String* begin();
    String* end();
    const String* begin() const;
    const String* end() const;
    // A handle to the element's text; index must be below size().
    String operator[](u64 index) const;
    // Need a non-empty list.
    String front() const;
    String back() const;

    // ---- modification ----------------------------------------------------------
    // Appends; the capacity doubles from 2 when full.
    void push_back(const String& s);
    StringVector& operator<<(const String& s);
    // Removes the last element; nothing on an empty list.
    void pop_back();
    // Inserts before index; index equal to size() appends, beyond it is a caller error.
    void insert(u64 index, const String& s);
    // False, with nothing changed, when index is not below size().
    bool erase_at(u64 index);
    // Removes and returns the element at index; index must be below size().
    String extract(u64 index);
    // Removes every element equal to s; returns how many were removed.
    u64 erase(const String& s, bool noCase = false);
    // n elements referring to s's text; count and capacity n.
    void assign(u64 n, const String& s);
    // Reallocates to exactly n slots, keeping the first min(size, n) elements;
    // n = 0 releases the array.
    void reserve(u64 n);
    // Capacity becomes exactly n when the size changes; new elements share one new empty text.
    void resize(u64 n);
    // Releases the array: size and capacity 0.
    void clear();
    // Exchanges the contents of the two list objects; every handle of either list sees it.
    void swap(StringVector& other);

    // ---- queries ---------------------------------------------------------------
    // Index of the first element equal to s (ASCII case folded when noCase), or -1.
    i64 find(const String& s, bool noCase = false) const;
    bool contains(const String& s, bool noCase = false) const;
    // A new, independent list holding the same element handles.
    StringVector dup() const;
    // Same count and every element of other found in this list; when ordered,
    // also equal element by element. Two handles of one list are always equal.
    bool equalTo(const StringVector& other, bool ordered = true, bool noCase = false) const;
    // The first element, then separator + element for each following non-empty one.
    String join(const String& separator) const;
    // Order-dependent combination of the elements' cached hashes; 0 for an empty list.
    u64 hash() const;

    // ---- ordering (implemented with the natural order of texts) ----------------
    // In-place unstable sort: case-insensitive byte order when noCase, natural
    // order (trailing numbers compared as numbers) otherwise. The first flag is unused.
    void sort(bool unused = false, bool noCase = false);
    // dup() followed by sort() on the copy.
    StringVector sorted(bool unused = false, bool noCase = false) const;

    // The list object (never null for a constructed handle).
    impl::StringVector* list() { return static_cast<impl::StringVector*>(m_impl); }
    const impl::StringVector* list() const { return static_cast<const impl::StringVector*>(m_impl); }

private:
    explicit StringVector(impl::StringVector* list) : RefersTo(list) {}
};

} // namespace ox
