#pragma once
// The public handles of the scene SDK.
//
// Each handle holds one reference on an implementation object (or none: an
// empty handle). Copying a handle shares the object; the last handle to let go
// of it (together with the scene's own references) destroys it. Methods forward
// to the object's interface; on an empty handle they give the empty result.

#include <initializer_list>

#include <ox/ds/hashmap.h>
#include <ox/export.h>
#include <ox/math.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/interfaces/ienum_item.h>
#include <tovra_sdk/interfaces/iinput.h>
#include <tovra_sdk/interfaces/ilayout.h>
#include <tovra_sdk/interfaces/inode.h>
#include <tovra_sdk/interfaces/ioutput.h>
#include <tovra_sdk/interfaces/ipath.h>
#include <tovra_sdk/interfaces/iscene.h>

namespace ox::tovra_sdk {

class Scene;
class Node;
class Input;
class Output;
class SceneObserver;
class NodeObserver;
class Layout;
class InputVector;
class OutputVector;
class LayoutVector;
class EnumItemVector;

class EnumItem;
class EvalCtx;

class OX_API Output : public RefersTo<interfaces::IOutput> {
public:
    using RefersTo<interfaces::IOutput>::RefersTo;
    Output() = default;

    // Number of live outputs in the process.
    static i64 instanceCount();

    String name() const;
    AttrType type() const;
    String typeString() const;
    String desc() const;
    String path() const;
    Node node() const;
    // Position in the owning node; 0 (logged) on an empty handle.
    u64 index() const;

    bool isBool() const;
    bool isInt() const;
    bool isUInt() const;
    bool isReal() const;
    bool isVec2() const;
    bool isVec3() const;
    bool isVec4() const;
    bool isPos2() const;
    bool isPos3() const;
    bool isQuat() const;
    bool isRgba() const;
    bool isMat3() const;
    bool isMat4() const;
    bool isString() const;
    bool isNode() const;
    bool isBuffer(DataType elementType = DataType::Null) const;

    bool accepts(Node node) const;
    bool accepts(String typeName) const;
    StringVector accepted() const;
    bool setAccepted(StringVector typeNames);
    String label(String language = String()) const;
    bool setLabel(String text, String language = String());
    String help(String language = String()) const;
    bool setHelp(String text, String language = String());
    u64 hash(const StringVector& skip = StringVector()) const;

    bool canConnect(Input input) const;
    bool connect(Input input);
    bool operator+=(Input input);
    void disconnect(Input input);
    void operator-=(Input input);
    bool connected() const;
    bool connectedTo(Input input) const;
    DataType bufferType() const;
    // The connected inputs.
    u64 inputCount() const;
    Input input(u64 index) const;
    Input operator[](u64 index) const;
    InputVector inputs() const;

    // Evaluates the output in ctx (a plain context when null); the type's
    // empty value when that fails.
    bool asBool(EvalCtx* ctx = nullptr) const;
    i64 asInt(EvalCtx* ctx = nullptr) const;
    u64 asUInt(EvalCtx* ctx = nullptr) const;
    double asReal(EvalCtx* ctx = nullptr) const;
    math::VecT<2, double> asVec2(EvalCtx* ctx = nullptr) const;
    math::VecT<3, double> asVec3(EvalCtx* ctx = nullptr) const;
    math::VecT<4, double> asVec4(EvalCtx* ctx = nullptr) const;
    math::PosT<2, double> asPos2(EvalCtx* ctx = nullptr) const;
    math::PosT<3, double> asPos3(EvalCtx* ctx = nullptr) const;
    math::QuatT<double> asQuat(EvalCtx* ctx = nullptr) const;
    math::RgbaT<double> asRgba(EvalCtx* ctx = nullptr) const;
    math::MatT<3, double> asMat3(EvalCtx* ctx = nullptr) const;
    math::MatT<4, double> asMat4(EvalCtx* ctx = nullptr) const;
    String asString(EvalCtx* ctx = nullptr) const;
    BufRef asBuffer(EvalCtx* ctx = nullptr) const;
    // Outputs never yield nodes: always empty.
    Node asNode(EvalCtx* ctx = nullptr) const;

    // The output's value at uv as a colour, for previews (see the source).
    math::RgbaT<double> sample(math::VecT<2, double> uv) const;
};

class OX_API Input : public RefersTo<interfaces::IInput> {
public:
    using RefersTo<interfaces::IInput>::RefersTo;
    Input() = default;

    // Number of live inputs in the process.
    static i64 instanceCount();

    String name() const;
    AttrType type() const;
    String typeString() const;
    String desc() const;
    // The input's path, node name first ("lamp.color").
    String path() const;
    Node node() const;
    // Position in the owning container; 0 (logged) on an empty handle.
    u64 index() const;

    bool isBool() const;
    bool isInt() const;
    bool isUInt() const;
    bool isReal() const;
    bool isVec2() const;
    bool isVec3() const;
    bool isVec4() const;
    bool isPos2() const;
    bool isPos3() const;
    bool isQuat() const;
    bool isRgba() const;
    bool isMat3() const;
    bool isMat4() const;
    bool isString() const;
    bool isNode() const;
    bool isBuffer(DataType elementType = DataType::Null) const;

    bool accepts(Node node) const;
    bool accepts(String typeName) const;
    StringVector accepted() const;
    bool setAccepted(StringVector typeNames);
    String label(String language = String()) const;
    bool setLabel(String text, String language = String());
    String help(String language = String()) const;
    bool setHelp(String text, String language = String());
    u64 hash(const StringVector& skip = StringVector()) const;

    Input meta(String name = String(), AttrType type = AttrType::Null) const;
    bool isMeta() const;
    Input parent() const;

    // Connections: connecting to an empty output disconnects.
    bool canConnect(Output output) const;
    bool connect(Output output);
    void operator|=(Output output);
    bool disconnect();
    bool connected() const;
    Output output() const;

    AttrType arrayType() const;
    DataType bufferType() const;
    Input appendElement();
    bool containsElement(Input element) const;

    // Value setters; false when the value cannot be stored (logged).
    bool set(bool value);
    bool set(i64 value);
    bool set(int value) { return set(static_cast<i64>(value)); }
    bool set(u64 value);
    bool set(double value);
    bool set(const math::VecT<2, double>& value);
    bool set(const math::VecT<3, double>& value);
    bool set(const math::VecT<4, double>& value);
    bool set(const math::PosT<2, double>& value);
    bool set(const math::PosT<3, double>& value);
    bool set(const math::QuatT<double>& value);
    bool set(const math::RgbaT<double>& value);
    bool set(const math::MatT<3, double>& value);
    bool set(const math::MatT<4, double>& value);
    bool set(const char* value);
    bool set(const String& value);
    bool set(const Node& value);
    // Copies the other input's stored value.
    bool set(const Input& source);
    bool set(BufRef value);

    bool setBool(bool value);
    bool setInt(i64 value);
    bool setUInt(u64 value);
    bool setReal(double value);
    bool setVec2(const math::VecT<2, double>& value);
    bool setVec3(const math::VecT<3, double>& value);
    bool setVec4(const math::VecT<4, double>& value);
    bool setPos2(const math::PosT<2, double>& value);
    bool setPos3(const math::PosT<3, double>& value);
    bool setQuat(const math::QuatT<double>& value);
    bool setRgba(const math::RgbaT<double>& value);
    bool setMat3(const math::MatT<3, double>& value);
    bool setMat4(const math::MatT<4, double>& value);
    bool setString(const char* value);
    bool setString(const String& value);
    bool setNode(const Node& value);
    bool setBuffer(BufRef value);

    // Assignment through the typed setters; a refusal is only logged.
    Input& operator=(bool value);
    Input& operator=(i64 value);
    Input& operator=(int value);
    Input& operator=(u64 value);
    Input& operator=(double value);
    Input& operator=(const math::VecT<2, double>& value);
    Input& operator=(const math::VecT<3, double>& value);
    Input& operator=(const math::VecT<4, double>& value);
    Input& operator=(const math::PosT<2, double>& value);
    Input& operator=(const math::PosT<3, double>& value);
    Input& operator=(const math::QuatT<double>& value);
    Input& operator=(const math::RgbaT<double>& value);
    Input& operator=(const math::MatT<3, double>& value);
    Input& operator=(const math::MatT<4, double>& value);
    Input& operator=(const String& value);
    Input& operator=(const char* value);
    Input& operator=(const Node& value);
    Input& operator=(BufRef value);

    // Typed getters: the stored value (evaluated through a connection with
    // eval, in ctx); the empty value of the type when the read fails.
    bool asBool(bool eval = false, EvalCtx* ctx = nullptr) const;
    i64 asInt(bool eval = false, EvalCtx* ctx = nullptr) const;
    u64 asUInt(bool eval = false, EvalCtx* ctx = nullptr) const;
    double asReal(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::VecT<2, double> asVec2(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::VecT<3, double> asVec3(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::VecT<4, double> asVec4(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::PosT<2, double> asPos2(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::PosT<3, double> asPos3(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::QuatT<double> asQuat(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::RgbaT<double> asRgba(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::MatT<3, double> asMat3(bool eval = false, EvalCtx* ctx = nullptr) const;
    math::MatT<4, double> asMat4(bool eval = false, EvalCtx* ctx = nullptr) const;
    String asString(bool eval = false, EvalCtx* ctx = nullptr) const;
    Node asNode(bool eval = false, EvalCtx* ctx = nullptr) const;
    BufRef asBuffer(bool eval = false, EvalCtx* ctx = nullptr) const;

    String valueToString() const;
    String defaultToString() const;
    bool isArray(AttrType elementType = AttrType::Null) const;
    bool isArrayElement(AttrType elementType = AttrType::Null) const;
    bool isObject() const;
    bool isObjectArray() const;

    // Members of an object input, elements of an array input.
    Input createInput(String name, AttrType type);
    Input createArray(String name, AttrType elementType);
    bool hasInput(String name, AttrType type = AttrType::Null) const;
    bool hasInput(u64 index, AttrType type = AttrType::Null) const;
    u64 inputCount() const;
    // The const forms only find; the others create a missing object member.
    Input input(String name) const;
    Input input(String name);
    Input operator[](String name) const;
    Input operator[](String name);
    Input input(u64 index) const;
    Input input(u64 index);
    Input operator[](u64 index) const;
    Input operator[](u64 index);
    bool removeInput(String name);
    bool removeInput(u64 index);
    bool removeLastInput();
    bool clearInputs();
    // The members or elements, in order.
    InputVector inputs() const;

    // Metadata; an input without any reads the defaults and refuses writes.
    u64 precision() const;
    bool setPrecision(u64 precision);
    double step() const;
    bool setStep(double step);
    bool realtime() const;
    bool setRealtime(bool realtime);
    String units() const;
    bool setUnits(String units);
    bool isEnum() const;
    u64 enumItemCount() const;
    EnumItem enumItem(u64 index) const;
    EnumItemVector enumItems() const;
    EnumItem findEnumItem(String value) const;
    EnumItem findEnumItem(const char* value) const;
    EnumItem findEnumItem(double value) const;
    EnumItem findEnumItem(i64 value) const;
    EnumItem addEnumItem(String value, String label = String(), String help = String(),
                         String language = String());
    EnumItem addEnumItem(const char* value, String label = String(), String help = String(),
                         String language = String());
    EnumItem addEnumItem(double value, String label = String(), String help = String(),
                         String language = String());
    EnumItem addEnumItem(i64 value, String label = String(), String help = String(),
                         String language = String());
};

// Storage shared by the copies of a handle vector: an array of element
// handles, every slot constructed (slots from the length on are empty).
template <class E>
class HandleVectorStorage final : public RefCounted {
public:
    HandleVectorStorage() = default;
    HandleVectorStorage(const HandleVectorStorage&) = delete;
    HandleVectorStorage& operator=(const HandleVectorStorage&) = delete;
    ~HandleVectorStorage() override { delete[] items; }

    // Sets the capacity to exactly n, keeping the first min(length, n) elements.
    void setCapacity(u64 n)
    {
        if (n == 0) {
            delete[] items;
            items = nullptr;
            length = capacity = cursor = 0;
            return;
        }
        if (n == capacity)
            return;
        E* fresh = new E[n];
        const u64 keep = length < n ? length : n;
        for (u64 i = 0; i < keep; ++i)
            fresh[i] = items[i];
        delete[] items;
        items = fresh;
        capacity = n;
        length = keep;
    }
    void grow() { setCapacity(capacity == 0 ? 2 : capacity * 2); }

    E* items = nullptr;
    u64 length = 0;
    u64 capacity = 0;
    // Position of the first()/next() walk kept for older callers.
    u64 cursor = 0;
};

// An ordered list of handles of E; copies share storage (dup() makes an
// independent list). Derived is the concrete vector class.
template <class Derived, class E>
class HandleVector : public RefersTo<RefCounted> {
public:
    using Storage = HandleVectorStorage<E>;

    HandleVector() : RefersTo<RefCounted>(new Storage) {}
    HandleVector(std::initializer_list<E> list) : HandleVector()
    {
        store()->setCapacity(list.size());
        for (const E& e : list)
            store()->items[store()->length++] = e;
    }
    HandleVector(u64 count, E value) : HandleVector()
    {
        store()->setCapacity(count);
        for (u64 i = 0; i < count; ++i)
            store()->items[i] = value;
        store()->length = count;
    }
    HandleVector(const HandleVector&) = default;
    HandleVector(HandleVector&&) = default;
    HandleVector& operator=(const HandleVector&) = default;
    HandleVector& operator=(HandleVector&&) = default;
    ~HandleVector() override = default;

    u64 size() const { return store()->length; }
    u64 capacity() const { return store()->capacity; }
    bool empty() const { return store()->length == 0; }
    E* begin() { return store()->items; }
    const E* begin() const { return store()->items; }
    E* end() { return store()->items + store()->length; }
    const E* end() const { return store()->items + store()->length; }
    E* data() { return store()->items; }
    const E* data() const { return store()->items; }
    const E* cdata() const { return store()->items; }

    // Out-of-range indexes give an empty handle.
    E operator[](u64 i) const { return i < size() ? store()->items[i] : E(); }
    E front() const { return (*this)[0]; }
    E back() const { return empty() ? E() : (*this)[size() - 1]; }

    void push_back(E value)
    {
        Storage* st = store();
        if (st->length == st->capacity)
            st->grow();
        st->items[st->length++] = value;
    }
    Derived& operator<<(E value)
    {
        push_back(value);
        return static_cast<Derived&>(*this);
    }
    // An index past the length is ignored.
    void insert(u64 i, E value)
    {
        Storage* st = store();
        if (i > st->length)
            return;
        if (i == st->length) {
            push_back(value);
            return;
        }
        if (st->length == st->capacity)
            st->grow();
        for (u64 k = st->length; k > i; --k)
            st->items[k] = st->items[k - 1];
        st->items[i] = value;
        ++st->length;
    }
    void pop_back()
    {
        Storage* st = store();
        if (st->length == 0)
            return;
        st->items[--st->length] = E();
    }
    // An index past the end gives an empty handle and removes nothing.
    E extract(u64 i)
    {
        Storage* st = store();
        if (i >= st->length)
            return E();
        E out = st->items[i];
        for (u64 k = i + 1; k < st->length; ++k)
            st->items[k - 1] = st->items[k];
        st->items[--st->length] = E();
        return out;
    }
    bool erase_at(u64 i)
    {
        if (i >= size())
            return false;
        extract(i);
        return true;
    }
    u64 erase(E value)
    {
        u64 removed = 0;
        for (i64 at = find(value); at >= 0; at = find(value)) {
            extract(static_cast<u64>(at));
            ++removed;
        }
        return removed;
    }
    i64 find(E value) const
    {
        const Storage* st = store();
        for (u64 i = 0; i < st->length; ++i)
            if (st->items[i].impl() == value.impl())
                return static_cast<i64>(i);
        return -1;
    }
    bool contains(E value) const { return find(value) >= 0; }
    void clear() { store()->setCapacity(0); }
    void reserve(u64 n) { store()->setCapacity(n); }
    void resize(u64 n, E value = E())
    {
        Storage* st = store();
        if (n == st->length)
            return;
        const u64 old = st->length;
        st->setCapacity(n);
        for (u64 i = old; i < n; ++i)
            st->items[i] = value;
        st->length = n;
    }
    Derived dup() const
    {
        Derived out;
        out.reserve(size());
        for (const E& e : *this)
            out.push_back(e);
        return out;
    }

    // A walk kept for older callers: first() rewinds, next() gives empty after
    // the last element and starts again with the call after that.
    E first()
    {
        store()->cursor = 0;
        return next();
    }
    E next()
    {
        Storage* st = store();
        if (st->cursor < st->length)
            return st->items[st->cursor++];
        st->cursor = 0;
        return E();
    }

protected:
    Storage* store() const { return static_cast<Storage*>(m_impl); }
};

class NodeVector;
class PathVector;

class OX_API NodeVector : public HandleVector<NodeVector, Node> {
public:
    using HandleVector<NodeVector, Node>::HandleVector;
    NodeVector() = default;

    // Copies the nodes of an iterator that was made with one reference for its
    // caller, and drops that reference.
    static NodeVector adopt(interfaces::INodeIterator* iterator);

    // The node names in order (handy for tests and messages).
    StringVector names() const;
};

class OX_API Node : public RefersTo<interfaces::INode> {
public:
    using RefersTo<interfaces::INode>::RefersTo;
    Node() = default;

    // Number of live nodes in the process.
    static i64 instanceCount();

    // ---- inputs ----
    // The existing input of that name and type, or a new one.
    Input createInput(const String& name, AttrType type);
    Input createArray(const String& name, AttrType elementType);
    bool hasInput(const String& name, AttrType type = AttrType::Null) const;
    bool hasInput(u64 index, AttrType type = AttrType::Null) const;
    u64 inputCount() const;
    // The const forms only find (empty, with a logged error, when missing);
    // the non-const name form creates a missing input as an ad hoc (Null) one.
    Input input(const String& name) const;
    Input input(const String& name);
    Input input(u64 index) const;
    Input input(u64 index);
    Input operator[](const String& name) const { return input(name); }
    Input operator[](const String& name) { return input(name); }
    Input operator[](u64 index) const { return input(index); }
    Input operator[](u64 index) { return input(index); }
    bool removeInput(const String& name);
    bool removeInput(u64 index);
    bool removeLastInput();
    bool clearInputs();
    // The inputs in order (found, never created).
    InputVector inputs() const;
    // The outputs in order.
    OutputVector outputs() const;

    // ---- observers, identity and state ----
    bool subscribe(NodeObserver* observer);
    bool unsubscribe(NodeObserver* observer);
    bool unsubscribeAll();
    Input meta() const;
    // The owning scene; empty for a node that left its scene for good.
    Scene scene() const;
    u64 hash(const StringVector& skip = StringVector()) const;
    bool dirty(bool deep = false) const;
    void setDirty(bool dirty);
    String type() const;
    StringVector bases() const;
    // The node that replaces this one, empty when the conversion fails.
    Node convertTo(const String& type);
    bool isAbstract() const;
    bool isInternal() const;
    bool isTypeOf(const StringVector& types) const;
    bool isTypeOf(const String& type) const;
    String typeDesc() const;
    String name() const;
    String label(const String& language = String()) const;
    String help(const String& language = String()) const;
    Layout layout() const;
    String displayName() const;
    bool setDisplayName(const String& text);
    Input findInput(const String& path) const;
    Output findOutput(const String& path) const;
    Input parseInputPath(const String& path);

    // ---- outputs ----
    bool hasOutput(const String& name, AttrType type = AttrType::Null) const;
    bool hasOutput(u64 index, AttrType type = AttrType::Null) const;
    u64 outputCount() const;
    Output output(const String& name) const;
    Output output(u64 index) const;
    Output createOutput(const String& name, AttrType type);
    bool removeOutput(u64 index);
    bool removeOutput(const String& name);
    bool removeLastOutput();
    bool clearOutputs();

    // ---- path nodes ("dir", "file", "ext") ----
    bool isPath() const;
    String asPath() const;
    bool setPath(const String& path);
    bool setPath(const String& dir, const String& file, const String& ext);

    // ---- transform hierarchy and instance paths ----
    NodeVector children(i64 depth = 0) const;
    // Position among parent's children; -1 when not found or empty.
    i64 indexIn(const Node& parent) const;
    bool parentTo(const Node& parent);
    bool unparentFrom(const Node& parent);
    PathVector paths(const StringVector& types, bool visibleOnly = false) const;
    PathVector paths(const String& type, bool visibleOnly = false) const;
    PathVector pathsTo(const String& name, bool visibleOnly = false) const;
    PathVector pathsTo(const Node& target, bool visibleOnly = false) const;
    Path firstPathTo(const String& name, bool visibleOnly = false) const;
    Path firstPathTo(const Node& target, bool visibleOnly = false) const;

    // ---- node library procedures ----
    String nodeDefPath() const;
    bool hasNodeInit() const;
    bool hasNodePrep() const;
    bool hasNodeEval() const;
    bool hasNodeModify() const;
    bool hasNodeFree() const;
    bool nodePrep() const;
    bool nodeModify(const Node& target);
    // The record the procedures keep for this node.
    const void* data() const;

    // ---- text forms and copies ----
    String svgIcon(bool noDefault = false) const;
    String htmlHelp(bool flag, const String& text) const;
    // The nodes this node depends on.
    NodeVector dependencies(bool includeDownstream, bool sorted) const;
    String serialize(bool withDependencies, bool option) const;
    Node clone(bool flag);
    // Empty when the node's mesh buffers fit together, else what is wrong.
    String checkMesh() const;
};

// One instance path: a chain of transform nodes from a start node down to a
// leaf (see interfaces::IPath).
class OX_API Path : public RefersTo<interfaces::IPath> {
public:
    using RefersTo<interfaces::IPath>::RefersTo;
    Path() = default;

    // Wraps a path that was returned with one reference for its caller: the
    // handle takes that reference over.
    static Path adopt(interfaces::IPath* path);

    // The node names from root to leaf joined with "|".
    String path() const;
    u64 hash() const;
    bool dirty() const;
    NodeVector nodes() const;
    u64 count() const;
    bool contains(const Node& node) const;
    Node root() const;
    Node leaf() const;
    // Level 0 is the leaf's parent; empty beyond the root.
    Node parent(u64 level) const;
    // The world matrix at time; instance -1 (all ones) applies no instance.
    // The identity for an empty handle.
    math::MatT<4, double> transform(double time = 0, u64 instance = ~u64(0)) const;
    // True for an empty handle: nothing hides it.
    bool visible() const;
    Node material() const;
    Node subdivision() const;
};

// The instance paths of a query, in walk order.
class OX_API PathVector : public HandleVector<PathVector, Path> {
public:
    using HandleVector<PathVector, Path>::HandleVector;
    PathVector() = default;

    // Copies the paths of an iterator that was made with one reference for its
    // caller, and drops that reference.
    static PathVector adopt(interfaces::IPathIterator* iterator);

    using HandleVector<PathVector, Path>::contains;
    // Whether one of the paths passes through node.
    bool contains(const Node& node) const;
    // The text of every path in order (handy for tests and messages).
    StringVector texts() const;
};

class OX_API Layout : public RefersTo<interfaces::ILayout> {
public:
    using RefersTo<interfaces::ILayout>::RefersTo;
    Layout() = default;

    LayoutType type() const;
    String name() const;
    String path() const;
    String label(String language = String()) const;
    bool expand() const;
    AttrType attrType() const;
    AttrType arrayType() const;
    u64 layoutCount() const;
    // The child at index; empty at or past the count.
    Layout layout(u64 index) const;
    Layout operator[](u64 index) const { return layout(index); }
    LayoutVector layouts() const;
    bool isInvalid() const;
    bool isLayout() const;
    bool isHeader() const;
    bool isInput() const;
    bool isObject() const;
    bool isObjectArray() const;
    bool isSeparator() const;
};

class OX_API EnumItem : public RefersTo<interfaces::IEnumItem> {
public:
    using RefersTo<interfaces::IEnumItem>::RefersTo;
    EnumItem() = default;

    // An empty handle reads as an item that is not valid: index, intValue and
    // realValue give -1.
    i64 index() const;
    bool isValid() const;
    i64 intValue() const;
    double realValue() const;
    String strValue() const;
    String label(String language = String()) const;
    String help(String language = String()) const;
};

class OX_API InputVector : public HandleVector<InputVector, Input> {
public:
    using HandleVector<InputVector, Input>::HandleVector;
    InputVector() = default;
};

class OX_API OutputVector : public HandleVector<OutputVector, Output> {
public:
    using HandleVector<OutputVector, Output>::HandleVector;
    OutputVector() = default;
};

class OX_API LayoutVector : public HandleVector<LayoutVector, Layout> {
public:
    using HandleVector<LayoutVector, Layout>::HandleVector;
    LayoutVector() = default;
};

class OX_API EnumItemVector : public HandleVector<EnumItemVector, EnumItem> {
public:
    using HandleVector<EnumItemVector, EnumItem>::HandleVector;
    EnumItemVector() = default;
};

class OX_API Scene : public RefersTo<interfaces::IScene> {
public:
    // A new, empty scene.
    Scene();
    // A handle to an existing scene (empty for null).
    Scene(interfaces::IScene* scene);
    Scene(const Scene&) = default;
    Scene(Scene&&) = default;
    Scene& operator=(const Scene&) = default;
    Scene& operator=(Scene&&) = default;
    ~Scene() override = default;

    // Number of live scene objects in the process.
    static i64 instanceCount();
    // The built-in SVG icon of name (a node type or a user-interface item),
    // "" when the SDK has none.
    static String findSvg(const String& name);
    // Threads for a requested count: 0 means every logical processor, a
    // negative count leaves that many out (at least ... 0 or 1, see the .cpp).
    static u64 computeNumThreads(i64 requested);
    // The pixel resolution a render of camera produces (interactive renders are
    // scaled by the settings' "iprScale"); never below 32 in either direction.
    static math::VecT<2, unsigned int> resolution(Node camera, bool interactive = false);
    // The camera's render region in pixels of resolution(); empty without a
    // region node. With constrain the region is clipped to the image.
    static math::RegionT<int> region(Node camera, bool interactive = false, bool constrain = true);

    // Gathers the undo records of its lifetime (and of its copies) into one
    // undo step.
    class OX_API UndoScope : public RefersTo<RefCounted> {
    public:
        UndoScope(Scene scene, const String& redoText = String(), const String& undoText = String());
        UndoScope(const UndoScope&) = default;
        UndoScope(UndoScope&&) = default;
        UndoScope& operator=(const UndoScope&) = default;
        UndoScope& operator=(UndoScope&&) = default;
        ~UndoScope() override = default;
    };

    // Gathers the observer events of its lifetime into one event group.
    class OX_API EventScope : public RefersTo<RefCounted> {
    public:
        explicit EventScope(Scene scene);
        EventScope(const EventScope&) = default;
        EventScope(EventScope&&) = default;
        EventScope& operator=(const EventScope&) = default;
        EventScope& operator=(EventScope&&) = default;
        ~EventScope() override = default;
    };

    // Switches events off for its lifetime (the events count goes up and down again).
    class OX_API DisableEvents : public RefersTo<RefCounted> {
    public:
        explicit DisableEvents(Scene scene);
        DisableEvents(const DisableEvents&) = default;
        DisableEvents(DisableEvents&&) = default;
        DisableEvents& operator=(const DisableEvents&) = default;
        DisableEvents& operator=(DisableEvents&&) = default;
        ~DisableEvents() override = default;
    };

    u64 hash(const StringVector& skip = StringVector()) const;
    u64 fileVersion() const;
    String fileTime() const;
    StringVector fileComments() const;
    bool subscribe(SceneObserver* observer);
    bool unsubscribe(SceneObserver* observer);
    bool unsubscribeAll();

    NodeVector defs(const String& category = String()) const;
    u64 defCount() const;
    StringVector defCategories() const;
    u64 clearDefs();
    bool parseDefs(const String& text);
    bool loadDefs(const String& path = String());
    Node defineNode(const String& type);
    Node findDef(u64 index) const;
    Node findDef(const String& type) const;
    Node findDef(const char* type) const { return findDef(String(type)); }

    u64 nodeCount() const;
    Node createNode(const String& type, const String& name = String(), const String& displayName = String());
    Node cloneNode(const String& name, bool deep = false);
    Node cloneNode(const Node& node, bool deep = false);
    NodeVector cloneNodes(const StringVector& names, bool deep = false);
    Node convertNode(const Node& node, const String& type);
    bool canRemoveNode(const Node& node);
    bool removeNode(const String& name);
    bool removeNode(const Node& node);
    Node restoreNode(const String& name);
    StringVector removeNodes(const StringVector& names);
    StringVector removeNodes(const String& type);
    u64 clearNodes(bool unreferencedOnly = false);

    Node findNode(const String& name) const;
    NodeVector findNodes(const StringVector& names, bool sorted = false, bool withDependencies = false) const;
    Input parseInputPath(const String& path) const;
    StringVector nodeTypes() const;
    StringVector nodeNames(const StringVector& types) const;
    StringVector nodeNames(const String& type = String()) const;
    NodeVector nodes(const StringVector& types, bool sorted = false) const;
    NodeVector nodes(const String& type = String(), bool sorted = false) const;
    PathVector paths(const StringVector& types, bool visibleOnly = false) const;
    PathVector paths(const String& type, bool visibleOnly = false) const;
    PathVector pathsTo(const String& name, bool visibleOnly = false) const;
    PathVector pathsTo(const Node& node, bool visibleOnly = false) const;
    Path firstPathTo(const String& name, bool visibleOnly = false) const;
    Path firstPathTo(const Node& node, bool visibleOnly = false) const;

    Node global(bool create = false);
    Node state(bool create = false);
    Node world(bool create = false);
    Node settings(bool create = false);
    String ocioConfig() const;
    String applyOcioConfig() const;
    String colorSpace() const;
    Node camera() const;
    Node environment() const;
    Node sun() const;
    Node solarContext() const;
    Node groundPlane() const;
    math::MatT<4, double> axisSystem() const;
    math::VecT<3, double> scale() const;
    Node beautyPass() const;
    NodeVector beautyPasses() const;
    NodeVector extraPasses() const;
    NodeVector allPasses() const;
    Node defaultMaterial() const;
    Node overrideMaterial() const;
    NodeVector stateDependencies(const StringVector& types = StringVector(), bool sorted = false) const;
    NodeVector unreferencedNodes(const StringVector& types = StringVector()) const;
    // The first instance path to the camera (visible or not) and to the sun
    // (visible only); empty when the scene has none.
    Path cameraPath() const;
    Path sunPath() const;

    bool parse(const String& text);
    bool read(const String& path, bool keepIdentity = false);
    Node import(const String& path);
    bool write(const String& path);
    Scene clone() const;
    String applyMacros(const String& text) const;

    String location(bool applyMacros = false) const;
    String setLocation(const String& location);
    String outputName(bool applyMacros = false) const;
    String outputDir() const;
    String outputPath(const Node& pass) const;
    String resolveInputPath(const Node& node, bool flag = false);
    bool resolveInputPaths(bool flag = false);
    u64 numThreads(bool interactive = false) const;
    String kfiPath(const Node& pass) const;
    String kfiTempPath(const Node& pass) const;
    bool canResumeKfi(const Node& pass) const;

    String htmlHelp(const String& language = String()) const;
    String writeHtmlHelp(String& error, const String& language = String());
    bool showHtmlHelp(String& error, const String& language = String());

    void enableUndo();
    void disableUndo();
    bool undoEnabled() const;
    i64 undoLimit() const;
    void setUndoLimit(i64 limit);
    void clearUndo();
    bool canUndo() const;
    bool canRedo() const;
    bool undo(u64 n = 1);
    bool redo(u64 n = 1);
    StringVector undoList() const;
    StringVector redoList() const;
    void pushUndoGroup();
    void popUndoGroup(const String& redoText = String(), const String& undoText = String());
    bool inUndoGroup() const;
    void enableEvents();
    void disableEvents();
    bool eventsEnabled() const;
    void pushEventGroup();
    void popEventGroup();
    bool inEventGroup() const;

    bool isDirty() const;

    StringVector allResources(bool withMissing = false);
    StringVector referencedResources(bool withMissing = false);
    StringVector missingResources(bool referencedOnly = false);
    bool gatherResources(bool referencedOnly = false);
};

} // namespace ox::tovra_sdk

namespace ox::ds {

// A node handle as a map key stands for the node object itself.
template <>
struct KeyHash<ox::tovra_sdk::Node> {
    static u64 get(const ox::tovra_sdk::Node& node)
    {
        return static_cast<u64>(reinterpret_cast<std::uintptr_t>(node.impl()));
    }
};

} // namespace ox::ds
