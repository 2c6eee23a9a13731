// The texform and mayaTexform node types: records bound and prepared by the
// convention, the transforms themselves, and Eval, which serves outUV, outU
// and outV from the transformed coordinate and the sixteen texture outputs
// from the untransformed one.

#include "textures/texture_transforms.h"

#include <algorithm>
#include <cmath>

#include "textures/texture_base.h"

namespace ox::nodes {

namespace {

constexpr double kDegree = 0.017453292519943295;

// Expects a whole tile number. The test is against 0, not 1, because fmod keeps the sign: tile -1
// gives -1 and still counts as odd.
bool isOdd(double tile) { return std::fmod(tile, 2.0) != 0; }

// Mirror and stagger of odd tiles (texform's rules).
void tileRules(const TexformSettings& s, double& u, double& v)
{
    // Both parities are taken before u or v changes, since mirroring moves the point to another
    // tile: 1.3 becomes -0.3.
    const bool oddU = isOdd(std::floor(u));
    const bool oddV = isOdd(std::floor(v));
    if (!oddU && !oddV)
        return;
    // The result may leave the tile and relies on the later wrap: 1.3 becomes -0.3, which wraps to
    // 0.7, the mirror image of 0.3.
    if (s.mirrorU && oddU)
        u = 1 - u;
    if (!oddV)
        return;
    if (s.mirrorV)
        v = 1 - v;
    if (!s.stagger)
        return;
    // With mirrorU the half-tile shift must also decide anew whether the point is mirrored. The
    // outcome, once wrapped, equals shifting first and mirroring afterwards: 0.7 would move to 1.2
    // in an odd tile, so 1.5 - 0.7 = 0.8 is used. In an odd tile u is already mirrored here: 1.8
    // came in as -0.8 and leaves as 1.3, unmirrored again.
    if (!s.mirrorU)
        u = u + 0.5;
    else if (oddU)
        u = u - 0.5 >= std::floor(u) ? u - 0.5 : 0.5 - u;
    else
        u = u + 0.5 > std::ceil(u) ? 1.5 - u : u + 0.5;
}

// Step 5 of the maya frame for one axis: whether the point lies in a copy of
// the frame, moving it into the frame when the coverage leaves room for
// copies; or whether it lies outside.
void frameAxis(bool wrap, double cover, double inv, double translate, double& c, bool& outside)
{
    if (!wrap) {
        if (c < 0 || c > 1)
            outside = true;
        return;
    }
    // In frame units the frame spans 0 to 1 and its copies lie inv apart. With cover 0.5, inv is
    // 2: -1.5 lies in the copy from -2 to -1, while 1.5 falls in the gap and is outside.
    bool inCopy = c > inv;
    // The copies reach as far back as the translation; the count is bounded
    // so that a huge translation cannot stall a shading point.
    const double reach = std::min(std::fabs(translate), 1048576.0);
    const i64 last = static_cast<i64>(reach) + 2;
    for (i64 k = 1; !inCopy && k <= last; ++k) {
        const double kk = static_cast<double>(k) * inv;
        inCopy = -kk < c && c < 1 - kk;
    }
    if (inCopy) {
        // Moves the point by whole copy distances: with cover 0.5, -1.5 has floor(-0.75) = -1 and
        // becomes 0.5. At a coverage of 1 or more there is no gap, and the coordinate stays as it
        // is.
        if (cover < 1)
            c = c - std::floor(cover * c) * inv;
    } else if (c < 0 || c > 1) {
        outside = true;
    }
}

// Uses floor rather than truncation so that negative coordinates wrap upwards: -0.25 gives 0.75.
// Whole numbers give 0.
double fraction(double x) { return x - std::floor(x); }

// One axis of the wrap step when exactly one axis wraps.
double wrapOneAxis(bool wrap, double value, double k)
{
    // k is the frame coordinate from before any move into a copy, and value is the one to wrap.
    // The frame's exact edges, 0 and 1, yield the outside marker 1.1 on either kind of axis. An
    // axis that does not wrap also yields it for k beyond the edges.
    if (wrap) {
        if (k < 0 || k > 1 || (k > 0 && k < 1))
            return fraction(value);
        if (k == 0 || k == 1)
            return 1.1;
        return value;
    }
    return k > 0 && k < 1 ? fraction(value) : 1.1;
}

bool isUvOutput(const Out& outU, const Out& outV, const Out& outUV, const EvalCtx* ctx)
{
    return outU.is(ctx) || outV.is(ctx) || outUV.is(ctx);
}

// Anything other than outU or outV is written as the pair, so callers check isUvOutput first.
bool writeUv(const Out& outU, const Out& outV, const Vec2& uv, const EvalCtx* ctx, void* out)
{
    if (outU.is(ctx))
        return writeOut(out, uv.x);
    if (outV.is(ctx))
        return writeOut(out, uv.y);
    return writeOut(out, uv);
}

// The tile settings of either transform's record, which name their inputs
// alike.
template <class Record>
void readTileSettings(TileSettings& s, const Record& r, EvalCtx* ctx)
{
    s.flipU = r.flipU.value(ctx);
    s.flipV = r.flipV.value(ctx);
    s.mirrorU = r.mirrorU.value(ctx);
    s.mirrorV = r.mirrorV.value(ctx);
    s.wrapU = r.wrapU.value(ctx);
    s.wrapV = r.wrapV.value(ctx);
    s.stagger = r.stagger.value(ctx);
}

// The texture outputs of a transform: its own coordinate, untransformed, with
// the mean of u and v as alpha.
Rgba colorOfCoordinate(const Vec2& uv) { return Rgba(uv.x, uv.y, 0, (uv.x + uv.y) * 0.5); }

// The Eval of either transform: the texture outputs from the untransformed
// coordinate, outU, outV and outUV from transform(record, uv).
template <class Record, class Transform>
bool evalTransform(EvalCtx* ctx, void* out, const Transform& transform)
{
    const Record* r = evalRecord<Record>(ctx);
    if (!r)
        return false;
    const Vec2 uv = readUvCoord(r->ownUvCoord, ctx);
    // Texture outputs return before transform is called, so none of the transform's settings are
    // read for them.
    if (!isUvOutput(r->outU, r->outV, r->outUV, ctx))
        return writeTextureOutput(*r, ctx, colorOfCoordinate(uv), out);
    return writeUv(r->outU, r->outV, transform(*r, uv), ctx, out);
}

} // namespace

i32 texformModeOf(const String& text)
{
    const String mode = text.trim();
    if (String::compareNoCase(mode.buf(), "decal") == 0)
        return TexformDecal;
    if (String::compareNoCase(mode.buf(), "usd") == 0)
        return TexformUsd;
    return TexformStandard;
}

Vec2 texformTransform(const TexformSettings& s, Vec2 uv)
{
    double u = s.flipU ? 1 - uv.x : uv.x;
    double v = s.flipV ? 1 - uv.y : uv.y;
    const double rx = s.repeat.x, ry = s.repeat.y;
    const double ox = s.offset.x, oy = s.offset.y;
    const double cx = s.center.x, cy = s.center.y;

    const bool rotates = std::fabs(s.rotate) >= 1e-12;
    // The lookup point turns by the negative angle: with rotate at 90, an offset (0.5, 0) from the
    // centre becomes (0, -0.5).
    const double theta = s.rotate * -kDegree;
    const double cosT = rotates ? std::cos(theta) : 1, sinT = rotates ? std::sin(theta) : 0;
    const auto rot = [&](double a, double b) {
        return rotates ? Vec2(a * cosT - b * sinT, a * sinT + b * cosT) : Vec2(a, b);
    };

    switch (s.mode) {
    // Offset, rotation, then repeat about the centre. Dividing the offset by the repeat cancels
    // the later multiplication, so without rotation it shifts the result by exactly -offset:
    // repeat 2, offset 0.5 and centre 0.5 take u = 0.5 to 0.
    case TexformDecal: {
        // A zero repeat has no offset to divide: the offset is dropped.
        const double du = std::fabs(rx) < 1e-12 ? 0 : ox / rx;
        const double dv = std::fabs(ry) < 1e-12 ? 0 : oy / ry;
        const Vec2 ab = rot(u - du - cx, v - dv - cy);
        u = rx * ab.x + cx;
        v = ry * ab.y + cy;
        break;
    }
    // Here the offset and the centre are both multiplied by the repeat, and the v offset is
    // subtracted while the u offset is added.
    case TexformUsd: {
        const Vec2 ab = rot((u - cx * rx) * rx, (v - cy * ry) * ry);
        u = ab.x + rx * ox + cx * rx;
        v = ab.y - ry * oy + cy * ry;
        break;
    }
    // Repeat and offset come first, so the rotation turns the already repeated tiles about the
    // centre.
    default: {
        u = rx * u + ox;
        v = ry * v + oy;
        const Vec2 ab = rot(u - cx, v - cy);
        u = ab.x + cx;
        v = ab.y + cy;
        break;
    }
    }

    // Must run before the wrap, which discards the tile number that mirroring and stagger depend
    // on.
    tileRules(s, u, v);
    if (s.wrapU)
        u = fraction(u);
    if (s.wrapV)
        v = fraction(v);
    return Vec2(u, v);
}

Vec2 mayaTexformTransform(const MayaTexformSettings& s, Vec2 uv)
{
    double u = s.flipU ? 1 - uv.x : uv.x;
    // w is v measured downwards, so flipV cancels the reversal instead of adding one. The return
    // statement turns it back.
    double w = s.flipV ? uv.y : 1 - uv.y;
    bool outside = false;
    // ku and kw keep the frame coordinate as it was before frameAxis moves it; wrapOneAxis needs
    // that one to find the frame's edges.
    double ku = u, kw = w;

    const bool plainFrame = std::fabs(s.rotateFrame) < 1e-12 && std::fabs(s.coverage.x - 1) < 1e-12 &&
                            std::fabs(s.coverage.y - 1) < 1e-12 && std::fabs(s.translateFrame.x) < 1e-12 &&
                            std::fabs(s.translateFrame.y) < 1e-12;
    if (!plainFrame) {
        // The lower limit keeps the divisions finite for zero coverage and replaces negative
        // coverage.
        const double cu = std::max(s.coverage.x, 1e-11), cw = std::max(s.coverage.y, 1e-11);
        const double iu = 1 / cu, iw = 1 / cw;
        double tu = s.translateFrame.x, tw = s.translateFrame.y;
        // Copies repeat once per unit of UV, so whole units of translation change nothing: 3.25
        // acts as 0.25. Dropping them also keeps the search in frameAxis to two steps.
        if (s.wrapU && cu < 1)
            tu = fraction(tu);
        if (s.wrapV && cw < 1)
            tw = fraction(tw);
        // The turn is about the middle of the UV square, not of the frame, because translation and
        // coverage are applied afterwards.
        if (std::fabs(s.rotateFrame) >= 1e-12) {
            const double phi = s.rotateFrame * kDegree;
            const double c = std::cos(phi), sn = std::sin(phi);
            const double a = u - 0.5, b = w - 0.5;
            u = c * a - sn * b + 0.5;
            w = sn * a + c * b + 0.5;
        }
        // Maps the frame to 0 to 1: coverage 0.5 with translation 0.25 spans u from 0.25 to 0.75,
        // so u = 0.5 becomes 0.5 and u = 1 becomes 1.5.
        u = (u - tu) * iu;
        w = (w - tw) * iw;
        ku = u;
        kw = w;
        frameAxis(s.wrapU, cu, iu, tu, u, outside);
        frameAxis(s.wrapV, cw, iw, tw, w, outside);
    }

    double U = s.repeat.x * u + s.offset.x;
    double W = s.repeat.y * w + s.offset.y;
    // The pivot of the later rotation. Each mirroring below that shifts the point by whole tiles
    // shifts the pivot equally, so their distance stays right.
    double pu = 0.5, pw = 0.5;

    if (s.mirrorU || s.mirrorV || s.stagger) {
        const double fU = std::floor(U), fW = std::floor(W);
        const bool oddU = isOdd(fU), oddW = isOdd(fW);
        if (oddU || oddW) {
            if (s.mirrorU && oddU) {
                U = 1 - U;
                // Mirrored within its own tile, 1.3 would be 1.7; 1 - U gives -0.3, two lower, so
                // the pivot drops from 0.5 to -1.5 as well.
                pu = 0.5 - 2 * fU;
            }
            if (oddW) {
                if (s.mirrorV) {
                    W = 1 - W;
                    pw = 0.5 - 2 * fW;
                }
                if (s.stagger) {
                    if (!s.mirrorU) {
                        U = U + 0.5;
                    } else if (oddU) {
                        if (U - 0.5 >= std::floor(U)) {
                            U = U - 0.5;
                        } else {
                            U = 0.5 - U;
                            // The shift has crossed into an even tile, so the mirroring is undone
                            // and the 2 * fU terms cancel: U = 1.8 ends as 1.3 with the pivot at
                            // -0.5.
                            pu = 2 * fU + pu - 1;
                        }
                    } else if (U + 0.5 > std::ceil(U)) {
                        U = 1.5 - U;
                        pu = pu - (2 * fU + 1);
                    } else {
                        U = U + 0.5;
                    }
                }
            }
        }
    }

    // Comes after the tile rules, which set the pivot, and before the wrap, which would break the
    // distance to it.
    if (std::fabs(s.rotate) >= 1e-12) {
        const double psi = s.rotate * kDegree;
        const double c = std::cos(psi), sn = std::sin(psi);
        const double a = U - pu, b = W - pw;
        U = c * a - sn * b + pu;
        W = sn * a + c * b + pw;
    }

    const bool mirrors = s.mirrorU || s.mirrorV;
    // Taken when both axes wrap, or when neither does but a mirror is on; mirrored values such as
    // -0.3 need the fraction to return to the unit square.
    if (s.wrapU == s.wrapV && (s.wrapU || mirrors)) {
        if (outside) {
            U = W = 1.1;
        } else {
            U = fraction(U);
            W = fraction(W);
        }
    } else if (s.wrapU != s.wrapV) {
        // A point outside the frame on either axis marks both coordinates, including the one that
        // wraps.
        if (outside) {
            U = W = 1.1;
        } else {
            U = wrapOneAxis(s.wrapU, U, ku);
            W = wrapOneAxis(s.wrapV, W, kw);
        }
    }
    return Vec2(U, 1 - W);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_INIT_FREE(texform, TexformRecord)

TOVRA_NODE_API bool texformPrep(INode* node, void* userData)
{
    TexformRecord* r = recordPrep<TexformRecord>(node, userData);
    if (!r)
        return false;
    // The mode text is resolved here, so Eval only switches on a number.
    r->modeKind = texformModeOf(r->mode.prepValue());
    r->source = ox::tovra_sdk::Input(r->ownUvCoord.input).output();
    // The aspect comes from the first reader of outUV that offers one (a file
    // texture), whatever autoAspect holds now.
    r->aspectOutput = ox::tovra_sdk::Output();
    const ox::tovra_sdk::Output outUV(r->outUV.output);
    const ox::u64 readers = outUV ? outUV.inputCount() : 0;
    for (ox::u64 i = 0; i < readers; ++i) {
        // The first matching reader in connection order wins; later ones are not looked at.
        const ox::tovra_sdk::Node reader = outUV.input(i).node();
        if (reader && reader.hasOutput(ox::String("outAspect"), ox::tovra_sdk::AttrType::Real)) {
            r->aspectOutput = reader.output(ox::String("outAspect"));
            break;
        }
    }
    return true;
}

TOVRA_NODE_API bool texformEval(EvalCtx* ctx, void* out)
{
    return evalTransform<TexformRecord>(ctx, out, [ctx](const TexformRecord& r, const Vec2& uv) {
        TexformSettings s;
        readTileSettings(s, r, ctx);
        s.repeat = r.repeat.value(ctx);
        // Replaces the repeat.y just read, so it must follow that line: repeat (2, 5) with an
        // aspect of 1.5 gives y = 3, and without an aspect output y = 2.
        if (r.autoAspect.value(ctx))
            s.repeat.y = r.aspectOutput ? s.repeat.x * r.aspectOutput.asReal(ctx) : s.repeat.x;
        s.offset = r.offset.value(ctx);
        s.rotate = r.rotate.value(ctx);
        s.center = r.center.value(ctx);
        s.mode = static_cast<ox::i32>(r.modeKind);
        return texformTransform(s, uv);
    });
}

TOVRA_NODE_INIT_FREE(mayaTexform, MayaTexformRecord)
TOVRA_NODE_PREP(mayaTexform, MayaTexformRecord)

TOVRA_NODE_API bool mayaTexformEval(EvalCtx* ctx, void* out)
{
    return evalTransform<MayaTexformRecord>(ctx, out, [ctx](const MayaTexformRecord& r, const Vec2& uv) {
        MayaTexformSettings s;
        readTileSettings(s, r, ctx);
        // Coverage and translation are passed on as read; mayaTexformTransform applies the limits
        // itself.
        s.coverage = r.coverage.value(ctx);
        s.translateFrame = r.translateFrame.value(ctx);
        s.rotateFrame = r.rotateFrame.value(ctx);
        s.repeat = r.repeat.value(ctx);
        s.offset = r.offset.value(ctx);
        s.rotate = r.rotate.value(ctx);
        return mayaTexformTransform(s, uv);
    });
}
