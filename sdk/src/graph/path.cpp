// Instance paths: building a chain of transform nodes, its world transform
// with motion steps and instancers, visibility and assignments; the walks that
// collect paths below a start node; the public Path and PathVector handles.

#include "graph/path.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <ox/log.h>

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"

namespace ox::tovra_sdk::impl {

namespace {

const String& xformType()
{
    static const String type("xform");
    return type;
}

bool isXform(const Node* node) { return node && node->isTypeOf(xformType()); }

// What a transform node's own "visibility" says: 1 visible, -1 hidden, 0
// nothing (not a transform, no or an empty setting, another text).
int ownVisibility(Node* node)
{
    static const String name("visibility");
    if (!isXform(node))
        return 0;
    Input* input = node->input(name);
    String text;
    if (!input || !input->asString(&text, true, nullptr) || text.isEmpty())
        return 0;
    if (text.compareNoCase("hidden") == 0)
        return -1;
    if (text.compareNoCase("visible") == 0)
        return 1;
    return 0;
}

// The node stored in input, read without evaluation; null when unreadable.
Node* storedNode(Input* input)
{
    interfaces::INode* value = nullptr;
    if (!input || input->valueType() != AttrType::Node || !input->asNode(&value, false, nullptr))
        return nullptr;
    return static_cast<Node*>(value);
}

// A decomposed affine transform: translation, unit rotation (x, y, z, w) and
// per-axis scale.
struct Decomposed {
    double t[3] = {0, 0, 0};
    double q[4] = {0, 0, 0, 1};
    double s[3] = {1, 1, 1};
};

// Points are row vectors, so the translation is the last row and each of the
// first three rows carries one axis' scale.
Decomposed decompose(const Mat4d& m)
{
    Decomposed d;
    for (int i = 0; i < 3; ++i)
        d.t[i] = m(3, i);
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        double len = std::sqrt(m(i, 0) * m(i, 0) + m(i, 1) * m(i, 1) + m(i, 2) * m(i, 2));
        if (m(i, 0) * m(i, 1) * m(i, 2) * m(i, 3) < 0)
            len = -len;
        d.s[i] = len * m(3, 3);
        for (int j = 0; j < 3; ++j)
            r[i][j] = d.s[i] != 0 ? m(i, j) / d.s[i] : m(i, j);
    }
    // Rotation matrix to quaternion, branching on the largest diagonal term
    // for a well-conditioned square root.
    double x, y, z, w;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const double k = std::sqrt(trace + 1.0) * 2.0; // 4w
        w = 0.25 * k;
        x = (r[1][2] - r[2][1]) / k;
        y = (r[2][0] - r[0][2]) / k;
        z = (r[0][1] - r[1][0]) / k;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double k = std::sqrt(std::max(0.0, 1.0 + r[0][0] - r[1][1] - r[2][2])) * 2.0; // 4x
        x = 0.25 * k;
        w = k != 0 ? (r[1][2] - r[2][1]) / k : 1;
        y = k != 0 ? (r[0][1] + r[1][0]) / k : 0;
        z = k != 0 ? (r[2][0] + r[0][2]) / k : 0;
    } else if (r[1][1] > r[2][2]) {
        const double k = std::sqrt(std::max(0.0, 1.0 + r[1][1] - r[0][0] - r[2][2])) * 2.0; // 4y
        y = 0.25 * k;
        w = k != 0 ? (r[2][0] - r[0][2]) / k : 1;
        x = k != 0 ? (r[0][1] + r[1][0]) / k : 0;
        z = k != 0 ? (r[1][2] + r[2][1]) / k : 0;
    } else {
        const double k = std::sqrt(std::max(0.0, 1.0 + r[2][2] - r[0][0] - r[1][1])) * 2.0; // 4z
        z = 0.25 * k;
        w = k != 0 ? (r[0][1] - r[1][0]) / k : 1;
        x = k != 0 ? (r[2][0] + r[0][2]) / k : 0;
        y = k != 0 ? (r[1][2] + r[2][1]) / k : 0;
    }
    d.q[0] = x;
    d.q[1] = y;
    d.q[2] = z;
    d.q[3] = w;
    return d;
}

void normalizeQuat(double q[4])
{
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > 0)
        for (int i = 0; i < 4; ++i)
            q[i] /= len;
}

Mat4d compose(const double t[3], const double q[4], const double s[3])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4d m;
    m(0, 0) = s[0] * (1 - 2 * (y * y + z * z));
    m(0, 1) = s[0] * (2 * (x * y + w * z));
    m(0, 2) = s[0] * (2 * (x * z - w * y));
    m(1, 0) = s[1] * (2 * (x * y - w * z));
    m(1, 1) = s[1] * (1 - 2 * (x * x + z * z));
    m(1, 2) = s[1] * (2 * (y * z + w * x));
    m(2, 0) = s[2] * (2 * (x * z + w * y));
    m(2, 1) = s[2] * (2 * (y * z - w * x));
    m(2, 2) = s[2] * (1 - 2 * (x * x + y * y));
    m(3, 0) = t[0];
    m(3, 1) = t[1];
    m(3, 2) = t[2];
    m(3, 3) = 1;
    return m;
}

// The motion steps of a transform-like node's "steps" array: "time" and, with
// matrixMember, that member's matrix (null: identity for every step).
PathSteps readSteps(Input* steps)
{
    PathSteps list;
    if (!steps || steps->valueType() != AttrType::Array)
        return list;
    const u64 count = steps->inputCount();
    list.reserve(count);
    for (u64 i = 0; i < count; ++i) {
        PathStep step;
        Input* element = static_cast<const Input*>(steps)->input(i);
        if (element && element->valueType() == AttrType::Object) {
            if (Input* time = element->input(String("time")); time && !time->asReal(&step.time, true, nullptr))
                step.time = 0;
            if (Input* xform = element->input(String("xform")); xform && !xform->asMat4(&step.xform, true, nullptr))
                step.xform = Mat4d::identity();
        }
        list.push_back(step);
    }
    return list;
}

} // namespace

// ---- transforms -----------------------------------------------------------------

Mat4d interpolateTransform(const Mat4d& a, const Mat4d& b, double t)
{
    const Decomposed da = decompose(a);
    const Decomposed db = decompose(b);
    double tr[3], sc[3], q[4];
    for (int i = 0; i < 3; ++i) {
        tr[i] = (1 - t) * da.t[i] + t * db.t[i];
        sc[i] = (1 - t) * da.s[i] + t * db.s[i];
    }
    const double d = da.q[0] * db.q[0] + da.q[1] * db.q[1] + da.q[2] * db.q[2] + da.q[3] * db.q[3];
    double wa = 1 - t;
    double wb = t;
    // Nearly equal rotations are mixed linearly: the arc formula divides by ~0.
    if (std::fabs(d) < 0.99999) {
        const double theta = std::acos(d);
        const double sinTheta = std::sin(theta);
        wa = std::sin((1 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    if (d < 0)
        wb = -wb;
    for (int i = 0; i < 4; ++i)
        q[i] = wa * da.q[i] + wb * db.q[i];
    normalizeQuat(q);
    normalizeQuat(q);
    return compose(tr, q, sc);
}

bool stepTransform(const PathSteps& steps, double time, Mat4d* out)
{
    const u64 n = steps.size();
    if (n == 0)
        return false;
    if (n == 1) {
        *out = steps[0].xform;
        return true;
    }
    const PathStep* lo = nullptr;
    const PathStep* hi = nullptr;
    for (const PathStep& step : steps) {
        if (step.time <= time)
            lo = &step;
        if (step.time >= time)
            hi = &step;
        if (lo && hi)
            break;
    }
    if (lo && hi) {
        if (lo == hi)
            *out = lo->xform;
        else
            *out = interpolateTransform(lo->xform, hi->xform, (time - lo->time) / (hi->time - lo->time));
        return true;
    }
    if (!lo && !hi)
        return false; // a time that is not a number has no nearest step
    // The time lies outside the steps' span: hold the nearest step rather than
    // dropping the node's transform altogether.
    const PathStep* nearest = &steps[0];
    for (const PathStep& step : steps) {
        if (lo ? step.time > nearest->time : step.time < nearest->time)
            nearest = &step;
    }
    *out = nearest->xform;
    return true;
}

Mat4d instanceMatrix(const ox::BufRef& buffer, u64 instance)
{
    constexpr u64 matrixBytes = 16 * sizeof(float);
    const u64 bytes = buffer.count * buffer.typeSize();
    // The matrix must lie wholly inside the buffer's bytes, whatever its
    // element type: a short buffer of another type must not be read past.
    if (!buffer.ptr || instance >= buffer.count || instance >= bytes / matrixBytes)
        return Mat4d::identity();
    float values[16];
    std::memcpy(values, static_cast<const unsigned char*>(buffer.ptr) + buffer.offset + instance * matrixBytes,
                sizeof values);
    Mat4d m;
    for (int i = 0; i < 16; ++i)
        m(i / 4, i % 4) = values[i];
    return m;
}

// ---- PathLink -------------------------------------------------------------------

PathLink* PathLink::make(Node* node, std::shared_ptr<const PathSteps> steps, PathLink* up)
{
    auto* link = new PathLink();
    node->incRef();
    link->m_node = node;
    link->m_steps = std::move(steps);
    if (up) {
        up->incRef();
        link->m_up = up;
        link->m_depth = up->m_depth + 1;
    }
    return link;
}

PathLink::~PathLink() { m_node->decRef(); }

void PathLink::decRef() const
{
    const PathLink* link = this;
    while (link && link->m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const PathLink* up = link->m_up;
        delete link;
        link = up;
    }
}

// ---- Path -----------------------------------------------------------------------

Path::Path(const PathLink* tail, Node* leaf) : m_tail(tail), m_leaf(leaf)
{
    if (m_tail)
        m_tail->incRef();
    if (m_leaf)
        m_leaf->incRef();
}

Path::~Path()
{
    if (m_leaf)
        m_leaf->decRef();
    if (m_tail)
        m_tail->decRef();
}

void Path::incRef() { m_refCount.fetch_add(1); }

void Path::decRef()
{
    if (m_refCount.fetch_sub(1) == 1)
        delete this;
}

std::vector<const PathLink*> Path::links() const
{
    std::vector<const PathLink*> out(m_tail ? m_tail->depth() : 0);
    u64 i = out.size();
    for (const PathLink* link = m_tail; link && i > 0; link = link->up())
        out[--i] = link;
    return out;
}

ds::Vector<Node*> Path::nodeList() const
{
    ds::Vector<Node*> out;
    out.reserve(count());
    for (const PathLink* link : links())
        out.push_back(link->node());
    if (m_leaf)
        out.push_back(m_leaf);
    return out;
}

String Path::path() const
{
    StringVector names;
    for (Node* node : nodeList())
        names.push_back(node->m_name);
    return names.join("|");
}

u64 Path::hash() const
{
    u64 h = m_cachedHash.load();
    if (h == 0) {
        h = path().hash();
        m_cachedHash.store(h);
    }
    return h;
}

bool Path::dirty() const
{
    // Every node but the root.
    if (m_leaf && m_tail && m_leaf->dirty(true))
        return true;
    for (const PathLink* link = m_tail; link && link->up(); link = link->up())
        if (link->node()->dirty(true))
            return true;
    return false;
}

NodeIterator* Path::nodes() const { return NodeIterator::fromList(nodeList(), false, false); }

u64 Path::count() const { return (m_tail ? m_tail->depth() : 0) + (m_leaf ? 1 : 0); }

bool Path::contains(Node* node) const
{
    if (!node)
        return false;
    if (node == m_leaf)
        return true;
    for (const PathLink* link = m_tail; link; link = link->up())
        if (link->node() == node)
            return true;
    return false;
}

Node* Path::root() const
{
    const PathLink* link = m_tail;
    while (link && link->up())
        link = link->up();
    return link ? link->node() : m_leaf;
}

Node* Path::leaf() const { return m_leaf ? m_leaf : m_tail ? m_tail->node() : nullptr; }

Node* Path::parent(u64 level) const
{
    const u64 n = count();
    if (n < 2 || level > n - 2)
        return nullptr;
    // Level 0 is the node above the leaf.
    const PathLink* link = m_leaf ? m_tail : m_tail->up();
    for (u64 i = 0; i < level && link; ++i)
        link = link->up();
    return link ? link->node() : nullptr;
}

Mat4d Path::transform(double time, u64 instance) const
{
    static const String instancerType("instancer");
    Mat4d m = Mat4d::identity();
    for (const PathLink* link : links()) {
        Node* node = link->node();
        if (!isXform(node) || !link->steps())
            continue;
        Mat4d s;
        if (stepTransform(*link->steps(), time, &s))
            m = s * m;
        if (instance == ~u64(0) || !node->isTypeOf(instancerType))
            continue;
        // Instance matrices may be edited often and are large: they are read
        // on every call rather than copied into the path.
        Input* steps = node->findNamedInput(String("steps"), true);
        if (!steps || steps->valueType() != AttrType::Array)
            continue;
        PathSteps instanceSteps;
        for (u64 i = 0; i < steps->inputCount(); ++i) {
            PathStep step;
            Input* element = static_cast<const Input*>(steps)->input(i);
            if (element && element->valueType() == AttrType::Object) {
                if (Input* t = static_cast<const Input*>(element)->input(String("time")))
                    if (!t->asReal(&step.time, true, nullptr))
                        step.time = 0;
                ox::BufRef buffer;
                if (Input* b = static_cast<const Input*>(element)->input(String("instances")))
                    if (b->asBuffer(&buffer, true, nullptr))
                        step.xform = instanceMatrix(buffer, instance);
            }
            instanceSteps.push_back(step);
        }
        if (stepTransform(instanceSteps, time, &s))
            m = s * m;
    }
    return m;
}

bool Path::visible() const
{
    if (m_leaf) {
        const int own = ownVisibility(m_leaf);
        if (own != 0)
            return own > 0;
    }
    for (const PathLink* link = m_tail; link; link = link->up()) {
        const int own = ownVisibility(link->node());
        if (own != 0)
            return own > 0;
    }
    return true;
}

Node* Path::assigned(const char* inputName, const char* type) const
{
    const String name(inputName);
    const String wanted(type);
    Node* result = nullptr;
    for (Node* node : nodeList()) {
        if (!isXform(node))
            break;
        if (!node->hasInput(name, AttrType::Node)) {
            logWarning("Missing '%s' input on '%s' node '%s'.", inputName, node->m_type.buf(), node->m_name.buf());
            continue;
        }
        Node* value = storedNode(node->findNamedInput(name, false));
        if (!value)
            continue;
        if (value->isTypeOf(wanted))
            result = value;
        else
            logWarning("Ignoring '%s' node '%s' assigned to '%s' input on '%s' node '%s'.", value->m_type.buf(),
                       value->m_name.buf(), inputName, node->m_type.buf(), node->m_name.buf());
    }
    return result;
}

Node* Path::material() const { return assigned("material", "material"); }

Node* Path::subdivision() const { return assigned("subdivision", "subdivision"); }

// ---- PathIterator -------------------------------------------------------------------

PathIterator::PathIterator(Node* start, Node* target, bool visibleOnly, bool firstOnly)
{
    walk(start, visibleOnly, firstOnly, [target](Node* child) { return child == target; });
}

PathIterator::PathIterator(Node* start, StringVector types, bool visibleOnly, bool firstOnly)
    : m_types(std::move(types))
{
    walk(start, visibleOnly, firstOnly,
         [this](Node* child) { return m_types.empty() || child->isTypeOf(m_types); });
}

PathIterator::~PathIterator()
{
    for (Path* path : m_paths)
        path->decRef();
}

void PathIterator::incRef() { m_refCount.fetch_add(1); }

void PathIterator::decRef()
{
    if (m_refCount.fetch_sub(1) == 1)
        delete this;
}

Input* PathIterator::childArray(Node* node)
{
    Input* children = node->input(String("children"));
    return children && children->isArray(AttrType::Node) ? children : nullptr;
}

// The walk keeps one chain of transform nodes from the start down to the node
// it is in, with each node's motion steps read once, and makes a path only
// for what it adds; so a chain of n nested transforms costs O(n), not one
// copy of the chain per level, and a deep chain cannot exhaust the stack.
template <class Matches>
void PathIterator::walk(Node* start, bool visibleOnly, bool firstOnly, Matches matches)
{
    walkChain(start, firstOnly, visibleOnly && !firstOnly, matches);
    // The first path found is the answer of a first-only walk even when it is
    // hidden (and then there is none).
    if (visibleOnly && firstOnly)
        keepVisible();
}

// The visibility of each path is known on the way down (the nearest
// transform node with a setting decides), so hidden paths are left out as
// they are met rather than made and dropped.
template <class Matches>
void PathIterator::walkChain(Node* start, bool firstOnly, bool visibleOnly, Matches matches)
{
    if (!isXform(start))
        return;
    struct Frame {
        Node* node;
        Input* children;
        u64 next;
        PathLink* link; // the chain down to node, one reference held
    };
    std::vector<Frame> frames;
    std::vector<Node*> chain;
    // Whether the chain down to each level is visible.
    std::vector<bool> visible;
    std::unordered_set<Node*> onChain;
    // The steps of a transform node, read once however often it is reached.
    std::unordered_map<Node*, std::shared_ptr<const PathSteps>> stepsOf;
    auto push = [&](Node* node) {
        auto& cached = stepsOf[node];
        if (!cached)
            cached = std::make_shared<const PathSteps>(readSteps(node->input(String("steps"))));
        const int own = visibleOnly ? ownVisibility(node) : 0;
        visible.push_back(own != 0 ? own > 0 : visible.empty() || visible.back());
        chain.push_back(node);
        onChain.insert(node);
        PathLink* up = frames.empty() ? nullptr : frames.back().link;
        frames.push_back(Frame{node, childArray(node), 0, PathLink::make(node, cached, up)});
    };
    auto pop = [&]() {
        onChain.erase(chain.back());
        visible.pop_back();
        chain.pop_back();
        frames.back().link->decRef();
        frames.pop_back();
    };
    auto found = [&]() { return firstOnly && !m_paths.empty(); };

    push(start);
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (found() || !top.children || top.next >= top.children->inputCount()) {
            pop();
            continue;
        }
        Node* child = storedNode(static_cast<const Input*>(top.children)->input(top.next++));
        if (!child)
            continue;
        if (!isXform(child)) {
            if (visible.back() && matches(child))
                m_paths.push_back(new Path(top.link, child));
            continue;
        }
        // A transform node reached again below itself would make the walk
        // endless.
        if (onChain.count(child)) {
            StringVector names;
            for (Node* n : chain)
                names.push_back(n->m_name);
            logError("Transform cycle: '%s' node '%s' is listed below itself (%s).", child->m_type.buf(),
                     child->m_name.buf(), names.join("|").buf());
            continue;
        }
        push(child);
        if (visible.back() && matches(child))
            m_paths.push_back(new Path(frames.back().link, nullptr));
    }
}

void PathIterator::keepVisible()
{
    ds::Vector<Path*> kept;
    for (Path* path : m_paths) {
        if (path->visible())
            kept.push_back(path);
        else
            path->decRef();
    }
    m_paths = kept;
}

u64 PathIterator::count() const { return m_paths.size(); }

bool PathIterator::contains(Node* node) const
{
    if (!node)
        return false;
    for (Path* path : m_paths)
        if (path->contains(node))
            return true;
    return false;
}

bool PathIterator::contains(Path* path) const { return path && m_paths.contains(path); }

Path* PathIterator::first()
{
    if (m_paths.empty())
        return nullptr;
    m_cursor = 0;
    return m_paths[0];
}

Path* PathIterator::next()
{
    if (m_cursor + 1 == static_cast<i64>(m_paths.size())) {
        m_cursor = -1;
        return nullptr;
    }
    ++m_cursor;
    return m_paths[static_cast<u64>(m_cursor)];
}

} // namespace ox::tovra_sdk::impl

