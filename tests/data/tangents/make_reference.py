#!/usr/bin/env python3
"""Reference tangents for the tangent-space generator's test.

How the fixture was made: `python3 make_reference.py > mesh_reference.txt`,
run once with Python 3.11 and no third-party modules. The script builds a
small test mesh (a curved sheet of quads and triangles with a mirrored UV
half, a UV seam, an island with zero UV area next to a good face, a
degenerate triangle, a quad with one degenerate half and a five-sided face
that must be skipped), and computes per-corner tangents and signs with the
MikkTSpace tangent-space algorithm as published by Morten Mikkelsen
("Simulation of Wrinkled Surfaces Revisited", 2008, and the reference
description that accompanies it), written here from that description
without using any of the engine's code. It uses the simple forms of the
published steps: welding by a quadratic search for the first identical
corner, and neighbour search by a quadratic search over triangles.

Single-precision arithmetic is emulated by rounding every operation to
float32, so the results should agree with a float implementation to the
last bit or so; the C++ test still compares within a small tolerance.

Output format, one record per line:
  v px py pz nx ny nz u v         vertex attributes (float32 values)
  f n i0 ... i(n-1)               a face of n corners (vertex indices)
  r threshold                     start of results for an angular threshold
  c face corner tx ty tz sign     tangent of one delivered corner
"""

import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def add(a, b):
    return (f32(a[0] + b[0]), f32(a[1] + b[1]), f32(a[2] + b[2]))


def sub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]), f32(a[2] - b[2]))


def scale(s, v):
    return (f32(s * v[0]), f32(s * v[1]), f32(s * v[2]))


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def length_sq(v):
    return dot(v, v)


def length(v):
    return f32(math.sqrt(length_sq(v)))


def normalize(v):
    return scale(f32(1.0 / length(v)), v)


FLT_MIN = 1.1754943508222875e-38


def not_zero(x):
    return abs(x) > FLT_MIN


def v_not_zero(v):
    return not_zero(v[0]) or not_zero(v[1]) or not_zero(v[2])


# ---- the test mesh -------------------------------------------------------------


def build_mesh():
    verts = []  # (position, normal, uv)

    def vertex(p, n, uv):
        p = tuple(f32(c) for c in p)
        n = tuple(f32(c) for c in n)
        uv = tuple(f32(c) for c in uv)
        verts.append((p, n, uv))
        return len(verts) - 1

    def surface(x, y):
        z = 0.15 * math.sin(0.9 * x) * math.cos(0.7 * y) + 0.05 * x * y
        dzdx = 0.15 * 0.9 * math.cos(0.9 * x) * math.cos(0.7 * y) + 0.05 * y
        dzdy = -0.15 * 0.7 * math.sin(0.9 * x) * math.sin(0.7 * y) + 0.05 * x
        n = (-dzdx, -dzdy, 1.0)
        ln = math.sqrt(n[0] ** 2 + n[1] ** 2 + n[2] ** 2)
        return (x * 0.5, y * 0.45, z), (n[0] / ln, n[1] / ln, n[2] / ln)

    # Grid of 5 x 4 points; u is mirrored about x = 2 (orientation flips
    # there), rows 0-2 share vertices, row 3 is a separate UV island (seam
    # along row 2: duplicated positions and normals with other UVs).
    grid = {}
    for y in range(3):
        for x in range(5):
            p, n = surface(x, y)
            u = x * 0.25 if x <= 2 else (4 - x) * 0.25
            grid[(x, y)] = vertex(p, n, (u + 0.013 * y, y * 0.3 + 0.011 * x * x + (0.2 if x == 1 else 0.0)))
    top = {}
    for y in (2, 3):
        for x in range(5):
            p, n = surface(x, y)
            u = x * 0.25 if x <= 2 else (4 - x) * 0.25
            top[(x, y)] = vertex(p, n, (u * 0.8 + 0.1, 1.2 + (y - 2) * 0.35 + 0.02 * x))

    faces = []
    # Quads in rows 0 and 1, except one cell split into two triangles.
    for y in range(2):
        for x in range(4):
            a, b, c, d = grid[(x, y)], grid[(x + 1, y)], grid[(x + 1, y + 1)], grid[(x, y + 1)]
            if (x, y) == (1, 1):
                faces.append([a, b, c])
                faces.append([a, c, d])
            else:
                faces.append([a, b, c, d])
    # The island row.
    for x in range(4):
        faces.append([top[(x, 2)], top[(x + 1, 2)], top[(x + 1, 3)], top[(x, 3)]])

    # A degenerate triangle sharing welded corners with the sheet.
    faces.append([grid[(0, 0)], grid[(1, 0)], grid[(1, 0)]])
    # A quad with one degenerate half: its last corner sits on its first.
    p0, n0 = surface(5, 0)
    p1, n1 = surface(6, 0)
    p2, n2 = surface(6, 1)
    q0 = vertex(p0, n0, (0.6, 0.1))
    q1 = vertex(p1, n1, (0.9, 0.12))
    q2 = vertex(p2, n2, (0.88, 0.4))
    q3 = vertex(p0, n0, (0.6, 0.1))
    faces.append([q0, q1, q2, q3])
    # A face whose UVs have no area: it can only join its neighbours' groups.
    # It shares the edge q1-q2 with the good half of the quad above.
    r = vertex(surface(5, 1)[0], surface(5, 1)[1], (0.9, 0.12))
    faces.append([q2, q1, r])
    # A lone triangle mapped clockwise (sign -1).
    s0 = vertex((3.5, 0.0, 0.2), (0.0, 0.0, 1.0), (0.2, 0.2))
    s1 = vertex((4.0, 0.0, 0.2), (0.0, 0.0, 1.0), (0.2, 0.6))
    s2 = vertex((3.5, 0.5, 0.2), (0.0, 0.0, 1.0), (0.6, 0.2))
    faces.append([s0, s1, s2])
    # A pentagon: skipped by the generator.
    faces.append([grid[(0, 0)], grid[(1, 0)], grid[(2, 0)], grid[(2, 1)], grid[(1, 1)]])
    return verts, faces


# ---- the algorithm --------------------------------------------------------------

MARK_DEGENERATE = 1
QUAD_ONE_DEGEN_TRI = 2
GROUP_WITH_ANY = 4
ORIENT_PRESERVING = 8


class Tri:
    def __init__(self):
        self.neighbours = [-1, -1, -1]
        self.groups = [None, None, None]
        self.os = (0.0, 0.0, 0.0)
        self.ot = (0.0, 0.0, 0.0)
        self.mag_s = 0.0
        self.mag_t = 0.0
        self.face = 0
        self.flags = 0
        self.offset = 0
        self.vert_num = [0, 0, 0]


class Group:
    def __init__(self, rep, orient):
        self.faces = []
        self.rep = rep
        self.orient = orient


def generate(verts, faces, threshold_deg):
    def corner(index):
        return faces[index >> 2][index & 3]

    def pos(index):
        return verts[corner(index)][0]

    def nrm(index):
        return verts[corner(index)][1]

    def tex(index):
        uv = verts[corner(index)][2]
        return (uv[0], uv[1], 1.0)

    thres_cos = f32(math.cos(f32(threshold_deg * f32(0.017453294))))

    # Initial triangles: quads split along the shorter UV diagonal.
    tris = []
    tri_list = []
    offset = 0
    for f, face in enumerate(faces):
        n = len(face)
        if n not in (3, 4):
            continue
        idx = [(f << 2) | k for k in range(n)]
        if n == 3:
            splits = [(0, 1, 2)]
        else:
            d02 = length_sq(sub(tex(idx[2]), tex(idx[0])))
            d13 = length_sq(sub(tex(idx[3]), tex(idx[1])))
            if d02 < d13:
                diag02 = True
            elif d13 < d02:
                diag02 = False
            else:
                p02 = length_sq(sub(pos(idx[2]), pos(idx[0])))
                p13 = length_sq(sub(pos(idx[3]), pos(idx[1])))
                diag02 = not (p13 < p02)
            splits = [(0, 1, 2), (0, 2, 3)] if diag02 else [(0, 1, 3), (1, 2, 3)]
        for s in splits:
            t = Tri()
            t.face = f
            t.offset = offset
            t.vert_num = list(s)
            tris.append(t)
            tri_list.extend(idx[k] for k in s)
        offset += n
    tspace_count = offset

    # Welding: every corner refers to the first identical corner.
    def same(a, b):
        return pos(a) == pos(b) and nrm(a) == nrm(b) and tex(a) == tex(b)

    for t in range(len(tris)):
        for i in range(3):
            own = tri_list[t * 3 + i]
            for j in range(t * 3 + 3):
                if same(tri_list[j], own):
                    tri_list[t * 3 + i] = tri_list[j]
                    break

    total = len(tris)
    degen = 0
    for t in range(total):
        p0, p1, p2 = (pos(tri_list[t * 3 + k]) for k in range(3))
        if p0 == p1 or p0 == p2 or p1 == p2:
            tris[t].flags |= MARK_DEGENERATE
            degen += 1
    good = total - degen

    # Quads with exactly one degenerate half; degenerate triangles go last.
    t = 0
    while t < total - 1:
        if tris[t].face == tris[t + 1].face:
            da = tris[t].flags & MARK_DEGENERATE != 0
            db = tris[t + 1].flags & MARK_DEGENERATE != 0
            if da != db:
                tris[t].flags |= QUAD_ONE_DEGEN_TRI
                tris[t + 1].flags |= QUAD_ONE_DEGEN_TRI
            t += 2
        else:
            t += 1
    next_good = 1
    t = 0
    finding = True
    while t < good and finding:
        if tris[t].flags & MARK_DEGENERATE == 0:
            next_good = max(next_good, t + 2)
        else:
            just_degen = True
            while just_degen and next_good < total:
                if tris[next_good].flags & MARK_DEGENERATE == 0:
                    just_degen = False
                else:
                    next_good += 1
            t0, t1 = t, next_good
            next_good += 1
            if not just_degen:
                for i in range(3):
                    tri_list[t0 * 3 + i], tri_list[t1 * 3 + i] = tri_list[t1 * 3 + i], tri_list[t0 * 3 + i]
                tris[t0], tris[t1] = tris[t1], tris[t0]
            else:
                finding = False
        if finding:
            t += 1

    # Per-triangle derivatives.
    for f in range(good):
        tri = tris[f]
        tri.flags |= GROUP_WITH_ANY
    for f in range(good):
        tri = tris[f]
        v1, v2, v3 = (pos(tri_list[f * 3 + k]) for k in range(3))
        t1, t2, t3 = (tex(tri_list[f * 3 + k]) for k in range(3))
        t21x = f32(t2[0] - t1[0])
        t21y = f32(t2[1] - t1[1])
        t31x = f32(t3[0] - t1[0])
        t31y = f32(t3[1] - t1[1])
        d1 = sub(v2, v1)
        d2 = sub(v3, v1)
        area2 = f32(f32(t21x * t31y) - f32(t21y * t31x))
        vos = sub(scale(t31y, d1), scale(t21y, d2))
        vot = add(scale(f32(-t31x), d1), scale(t21x, d2))
        if area2 > 0:
            tri.flags |= ORIENT_PRESERVING
        if not_zero(area2):
            abs_area = abs(area2)
            len_os = length(vos)
            len_ot = length(vot)
            sign = 1.0 if tri.flags & ORIENT_PRESERVING else -1.0
            if not_zero(len_os):
                tri.os = scale(f32(sign / len_os), vos)
            if not_zero(len_ot):
                tri.ot = scale(f32(sign / len_ot), vot)
            tri.mag_s = f32(len_os / abs_area)
            tri.mag_t = f32(len_ot / abs_area)
            if not_zero(tri.mag_s) and not_zero(tri.mag_t):
                tri.flags &= ~GROUP_WITH_ANY

    def tex_area(t):
        t1, t2, t3 = (tex(tri_list[t * 3 + k]) for k in range(3))
        a = f32(f32(f32(t2[0] - t1[0]) * f32(t3[1] - t1[1])) - f32(f32(t2[1] - t1[1]) * f32(t3[0] - t1[0])))
        return abs(a)

    t = 0
    while t < good - 1:
        if tris[t].face == tris[t + 1].face:
            if not (tris[t].flags & MARK_DEGENERATE or tris[t + 1].flags & MARK_DEGENERATE):
                oa = tris[t].flags & ORIENT_PRESERVING != 0
                ob = tris[t + 1].flags & ORIENT_PRESERVING != 0
                if oa != ob:
                    first = bool(tris[t + 1].flags & GROUP_WITH_ANY) or tex_area(t) >= tex_area(t + 1)
                    src, dst = (t, t + 1) if first else (t + 1, t)
                    tris[dst].flags &= ~ORIENT_PRESERVING
                    tris[dst].flags |= tris[src].flags & ORIENT_PRESERVING
            t += 2
        else:
            t += 1

    # Neighbours: the triangle running the other way along each edge.
    for f in range(good):
        for i in range(3):
            if tris[f].neighbours[i] != -1:
                continue
            a0 = tri_list[f * 3 + i]
            a1 = tri_list[f * 3 + (i + 1) % 3]
            found = None
            for t in range(good):
                if t == f:
                    continue
                for j in range(3):
                    b1 = tri_list[t * 3 + j]
                    b0 = tri_list[t * 3 + (j + 1) % 3]
                    if a0 == b0 and a1 == b1:
                        found = (t, j)
                        break
                if found:
                    break
            if found:
                t, j = found
                tris[f].neighbours[i] = t
                tris[t].neighbours[j] = f

    # Groups: triangles around one vertex with one orientation.
    groups = []

    def corner_of(t, rep):
        for k in range(3):
            if tri_list[t * 3 + k] == rep:
                return k
        return -1

    def assign(t, group):
        tri = tris[t]
        i = corner_of(t, group.rep)
        if i < 0:
            return False
        if tri.groups[i] is group:
            return True
        if tri.groups[i] is not None:
            return False
        if tri.flags & GROUP_WITH_ANY and tri.groups == [None, None, None]:
            tri.flags &= ~ORIENT_PRESERVING
            if group.orient:
                tri.flags |= ORIENT_PRESERVING
        if (tri.flags & ORIENT_PRESERVING != 0) != group.orient:
            return False
        group.faces.append(t)
        tri.groups[i] = group
        left = tri.neighbours[i]
        right = tri.neighbours[(i + 2) % 3]
        if left >= 0:
            assign(left, group)
        if right >= 0:
            assign(right, group)
        return True

    for f in range(good):
        for i in range(3):
            if tris[f].flags & GROUP_WITH_ANY or tris[f].groups[i] is not None:
                continue
            g = Group(tri_list[f * 3 + i], tris[f].flags & ORIENT_PRESERVING != 0)
            groups.append(g)
            tris[f].groups[i] = g
            g.faces.append(f)
            left = tris[f].neighbours[i]
            right = tris[f].neighbours[(i + 2) % 3]
            if left >= 0:
                assign(left, g)
            if right >= 0:
                assign(right, g)

    def project(v, n):
        r = sub(v, scale(dot(n, v), n))
        return normalize(r) if v_not_zero(r) else r

    def eval_space(members, rep):
        os = (0.0, 0.0, 0.0)
        ot = (0.0, 0.0, 0.0)
        mag_s = 0.0
        mag_t = 0.0
        angle_sum = 0.0
        for f in members:
            tri = tris[f]
            if tri.flags & GROUP_WITH_ANY:
                continue
            i = corner_of(f, rep)
            n = nrm(tri_list[f * 3 + i])
            vos = project(tri.os, n)
            vot = project(tri.ot, n)
            i2 = tri_list[f * 3 + (i + 1) % 3]
            i1 = tri_list[f * 3 + i]
            i0 = tri_list[f * 3 + (i + 2) % 3]
            e1 = project(sub(pos(i0), pos(i1)), n)
            e2 = project(sub(pos(i2), pos(i1)), n)
            c = max(-1.0, min(1.0, dot(e1, e2)))
            angle = f32(math.acos(c))
            os = add(os, scale(angle, vos))
            ot = add(ot, scale(angle, vot))
            mag_s = f32(mag_s + f32(angle * tri.mag_s))
            mag_t = f32(mag_t + f32(angle * tri.mag_t))
            angle_sum = f32(angle_sum + angle)
        if v_not_zero(os):
            os = normalize(os)
        if v_not_zero(ot):
            ot = normalize(ot)
        if angle_sum > 0:
            mag_s = f32(mag_s / angle_sum)
            mag_t = f32(mag_t / angle_sum)
        return {"os": os, "ot": ot, "ms": mag_s, "mt": mag_t}

    spaces = [{"os": (1.0, 0.0, 0.0), "ot": (0.0, 1.0, 0.0), "ms": 1.0, "mt": 1.0, "count": 0, "orient": False}
              for _ in range(tspace_count)]

    for g in groups:
        subgroups = []  # (sorted members, space)
        for f in g.faces:
            tri = tris[f]
            index = next(k for k in range(3) if tri.groups[k] is g)
            n = nrm(tri_list[f * 3 + index])
            vos = project(tri.os, n)
            vot = project(tri.ot, n)
            members = []
            for t in g.faces:
                other = tris[t]
                vos2 = project(other.os, n)
                vot2 = project(other.ot, n)
                anyf = (tri.flags | other.flags) & GROUP_WITH_ANY
                if anyf or tri.face == other.face or (dot(vos, vos2) > thres_cos and dot(vot, vot2) > thres_cos):
                    members.append(t)
            members.sort()
            match = None
            for m, sp in subgroups:
                if m == members:
                    match = sp
                    break
            if match is None:
                match = eval_space(members, g.rep)
                subgroups.append((members, match))
            out = spaces[tri.offset + tri.vert_num[index]]
            if out["count"] == 1:
                if out["ms"] == match["ms"] and out["mt"] == match["mt"] and out["os"] == match["os"] and \
                        out["ot"] == match["ot"]:
                    pass
                else:
                    out["ms"] = f32(0.5 * f32(out["ms"] + match["ms"]))
                    out["mt"] = f32(0.5 * f32(out["mt"] + match["mt"]))
                    s = add(out["os"], match["os"])
                    t2 = add(out["ot"], match["ot"])
                    out["os"] = normalize(s) if v_not_zero(s) else s
                    out["ot"] = normalize(t2) if v_not_zero(t2) else t2
                out["count"] = 2
            else:
                out.update({"os": match["os"], "ot": match["ot"], "ms": match["ms"], "mt": match["mt"]})
                out["count"] = 1
            out["orient"] = g.orient

    # Degenerate triangles copy the space of the first good corner with the
    # same welded index.
    for t in range(good, total):
        if tris[t].flags & QUAD_ONE_DEGEN_TRI:
            continue
        for i in range(3):
            index1 = tri_list[t * 3 + i]
            for j in range(3 * good):
                if tri_list[j] == index1:
                    src = tris[j // 3]
                    spaces[tris[t].offset + tris[t].vert_num[i]] = dict(spaces[src.offset + src.vert_num[j % 3]])
                    break
    for t in range(good):
        tri = tris[t]
        if not tri.flags & QUAD_ONE_DEGEN_TRI:
            continue
        present = (1 << tri.vert_num[0]) | (1 << tri.vert_num[1]) | (1 << tri.vert_num[2])
        missing = 0
        if present & 2 == 0:
            missing = 1
        elif present & 4 == 0:
            missing = 2
        elif present & 8 == 0:
            missing = 3
        dst = pos((tri.face << 2) | missing)
        for k in range(3):
            if pos((tri.face << 2) | tri.vert_num[k]) == dst:
                spaces[tri.offset + missing] = dict(spaces[tri.offset + tri.vert_num[k]])
                break

    result = []
    index = 0
    for f, face in enumerate(faces):
        if len(face) not in (3, 4):
            continue
        for k in range(len(face)):
            s = spaces[index]
            index += 1
            result.append((f, k, s["os"], 1.0 if s["orient"] else -1.0))
    return result


def main():
    verts, faces = build_mesh()
    out = sys.stdout
    out.write("# Made by tests/data/tangents/make_reference.py (see its header).\n")
    for p, n, uv in verts:
        out.write("v %s\n" % " ".join("%.9g" % c for c in (*p, *n, *uv)))
    for face in faces:
        out.write("f %d %s\n" % (len(face), " ".join(str(i) for i in face)))
    for threshold in (180.0, 20.0):
        out.write("r %.9g\n" % threshold)
        for f, k, t, sign in generate(verts, faces, threshold):
            out.write("c %d %d %.9g %.9g %.9g %.9g\n" % (f, k, t[0], t[1], t[2], sign))


if __name__ == "__main__":
    main()
