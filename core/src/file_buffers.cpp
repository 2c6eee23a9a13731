// Typed buffers (BufRef) through ox::File: byte runs or compressed blocks for
// byte components, fixed-width little-endian values or spaced decimal text for
// the others. Reading fills the caller's memory in place.

#include <ox/file.h>

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace ox {

namespace {

constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

// Copies an n-byte component, reversing its bytes on a big-endian host so the
// file always holds little-endian values.
void copyComponent(unsigned char* dst, const unsigned char* src, u64 n)
{
    if (kHostLittleEndian) {
        std::memcpy(dst, src, n);
        return;
    }
    for (u64 i = 0; i < n; ++i)
        dst[i] = src[n - 1 - i];
}

template <class T>
String formatValue(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    if constexpr (std::is_integral_v<T>)
        return String::format(v, String::Decimal);
    else
        return String::format(v);
}

// The text of one component; false for a component type without a text form.
bool componentText(DataType scalar, const unsigned char* p, String& out)
{
    switch (scalar) {
    case DataType::Bool: {
        out = String::format(*p != 0);
        return true;
    }
    case DataType::Char: out = formatValue<signed char>(p); return true;
    case DataType::Byte: out = formatValue<unsigned char>(p); return true;
    case DataType::Int16: out = formatValue<short>(p); return true;
    case DataType::Int32: out = formatValue<int>(p); return true;
    case DataType::Int64: out = formatValue<long long>(p); return true;
    case DataType::UInt16: out = formatValue<unsigned short>(p); return true;
    case DataType::UInt32: out = formatValue<unsigned int>(p); return true;
    case DataType::UInt64: out = formatValue<unsigned long long>(p); return true;
    case DataType::Float: out = formatValue<float>(p); return true;
    case DataType::Double: out = formatValue<double>(p); return true;
    default: return false;
    }
}

template <class T>
bool parseInteger(const String& text, unsigned char* p)
{
    T v = 0;
    if (!String::parse(text, v, String::Decimal))
        return false;
    std::memcpy(p, &v, sizeof(T));
    return true;
}

template <class T>
bool parsePlain(const String& text, unsigned char* p)
{
    T v{};
    if (!String::parse(text, v))
        return false;
    std::memcpy(p, &v, sizeof(T));
    return true;
}

// Parses one token into the component at p; Ptr (and anything unknown) has no parser.
bool parseComponent(DataType scalar, const String& text, unsigned char* p, bool& known)
{
    known = true;
    switch (scalar) {
    case DataType::Bool: return parsePlain<bool>(text, p);
    case DataType::Char: return parseInteger<signed char>(text, p);
    case DataType::Byte: return parseInteger<unsigned char>(text, p);
    case DataType::Int16: return parseInteger<short>(text, p);
    case DataType::Int32: return parseInteger<int>(text, p);
    case DataType::Int64: return parseInteger<long long>(text, p);
    case DataType::UInt16: return parseInteger<unsigned short>(text, p);
    case DataType::UInt32: return parseInteger<unsigned int>(text, p);
    case DataType::UInt64: return parseInteger<unsigned long long>(text, p);
    case DataType::Float: return parsePlain<float>(text, p);
    case DataType::Double: return parsePlain<double>(text, p);
    default: known = false; return false;
    }
}

// Records why ref cannot be moved through a file; false when it can.
bool rejected(const BufRef& ref, String& error)
{
    const char* invalid = ref.validationError();
    if (invalid)
        error = invalid;
    return invalid != nullptr;
}

// How an element of a buffer splits into components.
struct Layout {
    explicit Layout(const BufRef& ref)
        : typeSize(ref.typeSize()), elemSize(ref.typeElemSize()), elemCount(ref.typeElemCount()),
          stride(ref.step()), scalar(ref.typeElemType())
    {
    }
    u64 typeSize;     // bytes of one element
    u64 elemSize;     // bytes of one component
    u64 elemCount;    // components per element
    u64 stride;       // bytes from one element to the next
    DataType scalar;  // type of a component
};

} // namespace

bool File::write(BufRef ref, bool compress)
{
    if (!writeGuard() || rejected(ref, m_impl->error))
        return false;
    const auto [typeSize, elemSize, elemCount, stride, scalar] = Layout(ref);

    if (elemSize == 1) {
        const u64 total = ref.count * typeSize;
        const Compression c = compress ? Compression::Zlib : Compression::None;
        if (stride == typeSize)
            return write(ref.element(0), total, c);
        std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[total]);
        if (!packed) {
            m_impl->error = "Compression failed.";
            return false;
        }
        for (u64 i = 0; i < ref.count; ++i)
            std::memcpy(packed.get() + i * typeSize, ref.element(i), typeSize);
        return write(packed.get(), total, c);
    }

    bool result = true;
    if (m_impl->format == Binary) {
        unsigned char raw[8];
        for (u64 i = 0; i < ref.count; ++i) {
            const unsigned char* e = ref.element(i);
            for (u64 j = 0; j < elemCount; ++j) {
                copyComponent(raw, e + j * elemSize, elemSize);
                result = m_impl->writeBytes(raw, elemSize) && result;
            }
        }
        return result;
    }

    bool first = true;
    for (u64 i = 0; i < ref.count; ++i) {
        const unsigned char* e = ref.element(i);
        for (u64 j = 0; j < elemCount; ++j) {
            String text;
            if (!componentText(scalar, e + j * elemSize, text)) {
                m_impl->error = String::format("Invalid typeElemType: %s", dataTypeName(scalar));
                result = false;
                continue;
            }
            if (!first)
                result = m_impl->writeBytes(" ", 1) && result;
            first = false;
            result = m_impl->writeBytes(text.buf(), text.len()) && result;
        }
    }
    return result;
}

bool File::read(BufRef& ref)
{
    if (!readGuard() || rejected(ref, m_impl->error))
        return false;
    const auto [typeSize, elemSize, elemCount, stride, scalar] = Layout(ref);
    auto element = [&](u64 i) { return const_cast<unsigned char*>(ref.element(i)); };

    if (elemSize == 1) {
        if (peek() == '.') {
            ds::Vector<unsigned char> v;
            if (!read(v, Compression::Zlib)) {
                m_impl->error = String::format("Decompression failed attempting to read %s[%llu] using stride %llu.",
                                               dataTypeName(ref.type), (unsigned long long)ref.count,
                                               (unsigned long long)stride);
                return false;
            }
            // Each element takes its share of the block, never more than its own size.
            const u64 per = v.size() / ref.count;
            const u64 n = per < typeSize ? per : typeSize;
            for (u64 i = 0; n && i < ref.count; ++i)
                std::memcpy(element(i), v.data() + i * per, n);
            return true;
        }
        const u64 total = ref.count * typeSize;
        if (total > m_impl->remaining()) {
            m_impl->error = "Attempted to read beyond file size.";
            return false;
        }
        if (stride == typeSize)
            return m_impl->readBytes(element(0), total);
        std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[total]);
        if (!packed) {
            m_impl->error = "Attempted to read beyond file size.";
            return false;
        }
        if (!m_impl->readBytes(packed.get(), total))
            return false;
        for (u64 i = 0; i < ref.count; ++i)
            std::memcpy(element(i), packed.get() + i * typeSize, typeSize);
        return true;
    }

    if (m_impl->format == Binary) {
        // Every later read would fail the same way, so the first failure ends the loop.
        unsigned char raw[8];
        for (u64 i = 0; i < ref.count; ++i) {
            unsigned char* e = element(i);
            for (u64 j = 0; j < elemCount; ++j) {
                if (!m_impl->readBytes(raw, elemSize))
                    return false;
                copyComponent(e + j * elemSize, raw, elemSize);
            }
        }
        return true;
    }

    bool result = true;
    std::string token;
    for (u64 i = 0; i < ref.count; ++i) {
        unsigned char* e = element(i);
        for (u64 j = 0; j < elemCount; ++j) {
            // A token runs to the next space (consumed) or to the end of the file.
            token.clear();
            char c = 0;
            while (m_impl->remaining() > 0 && m_impl->readBytes(&c, 1) && c != ' ')
                token.push_back(c);
            bool known = true;
            const String text(token.c_str(), token.size());
            if (!parseComponent(scalar, text, e + j * elemSize, known)) {
                if (!known)
                    m_impl->error = String::format("Invalid typeElemType: %s", dataTypeName(scalar));
                result = false;
            }
        }
    }
    return result;
}

} // namespace ox
