// The shared list of texts: forwarding to the plain vector, plus the
// case-aware searches, set-like equality, joining and the list hash.

#include <ox/string_vector.h>

#include <string>

namespace ox {

StringVector::StringVector() : RefersTo(new impl::StringVector()) {}

// One empty text shared by all n elements; count and capacity n.
StringVector::StringVector(u64 n) : RefersTo(new impl::StringVector(n, true, String())) {}

StringVector::StringVector(const ds::Vector<String>& source) : StringVector()
{
    impl::StringVector* l = list();
    for (const String& s : source)
        l->push_back(s);
}

StringVector::StringVector(std::initializer_list<String> items) : RefersTo(new impl::StringVector(items)) {}

// ---- access -----------------------------------------------------------------------

u64 StringVector::size() const { return list()->size(); }
u64 StringVector::capacity() const { return list()->capacity(); }
bool StringVector::empty() const { return list()->empty(); }
String* StringVector::begin() { return list()->begin(); }
String* StringVector::end() { return list()->end(); }
const String* StringVector::begin() const { return list()->begin(); }
const String* StringVector::end() const { return list()->end(); }
String StringVector::operator[](u64 index) const { return (*list())[index]; }
String StringVector::front() const { return list()->front(); }
String StringVector::back() const { return list()->back(); }

// ---- modification -----------------------------------------------------------------

void StringVector::push_back(const String& s) { list()->push_back(s); }

StringVector& StringVector::operator<<(const String& s)
{
    list()->push_back(s);
    return *this;
}

void StringVector::pop_back() { list()->pop_back(); }
void StringVector::insert(u64 index, const String& s) { list()->insert(index, s); }
bool StringVector::erase_at(u64 index) { return list()->erase_at(index); }
String StringVector::extract(u64 index) { return list()->extract(index); }

u64 StringVector::erase(const String& s, bool noCase)
{
    // s may be an element of this list: hold its text while elements shift.
    const String target = s;
    u64 removed = 0;
    for (i64 at; (at = find(target, noCase)) != -1; ++removed)
        list()->erase_at(static_cast<u64>(at));
    return removed;
}

void StringVector::assign(u64 n, const String& s) { list()->assign(n, s); }
void StringVector::reserve(u64 n) { list()->reserve(n); }

void StringVector::resize(u64 n)
{
    if (n == size())
        return;
    list()->resize(n, true, String());
}

void StringVector::clear() { list()->clear(); }

void StringVector::swap(StringVector& other) { list()->swap(*other.list()); }

// ---- queries ----------------------------------------------------------------------

i64 StringVector::find(const String& s, bool noCase) const
{
    if (!noCase)
        return list()->find(s);
    const impl::StringVector& l = *list();
    for (u64 i = 0; i < l.size(); ++i)
        if (String::compare(s.buf(), l[i].buf(), true) == 0)
            return static_cast<i64>(i);
    return -1;
}

bool StringVector::contains(const String& s, bool noCase) const { return find(s, noCase) != -1; }

StringVector StringVector::dup() const
{
    StringVector copy;
    for (const String& s : *list())
        copy.list()->push_back(s);
    return copy;
}

bool StringVector::equalTo(const StringVector& other, bool ordered, bool noCase) const
{
    if (list() == other.list())
        return true;
    const u64 n = size();
    if (n != other.size())
        return false;
    if (ordered)
        for (u64 i = 0; i < n; ++i)
            if ((*list())[i].compare((*other.list())[i], noCase) != 0)
                return false;
    // Unordered this only asks that every element of other occurs here, so
    // duplicates need not pair up: {a, a, b} equals {a, b, b}.
    for (const String& s : *other.list())
        if (!contains(s, noCase))
            return false;
    return true;
}

String StringVector::join(const String& separator) const
{
    const impl::StringVector& l = *list();
    if (l.empty())
        return String();
    if (l.size() == 1)
        return l[0];
    // Build the joined bytes once instead of one new text per element.
    std::string bytes(l[0].buf(), l[0].len());
    for (u64 i = 1; i < l.size(); ++i) {
        if (l[i].isEmpty())
            continue;
        bytes.append(separator.buf(), separator.len());
        bytes.append(l[i].buf(), l[i].len());
    }
    return String(bytes.c_str(), bytes.size());
}

u64 StringVector::hash() const
{
    u64 h = 0;
    for (const String& s : *list())
        h = hashCombine(h, s.hash());
    return h;
}

} // namespace ox
