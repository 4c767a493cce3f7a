#include "analytics/amf_geometry.h"

namespace amfgeo {

namespace {

// Coordinates stay within kCoordLimit, doubled 2^25: differences take 27 bits, products 54.
using Wide = int64_t;

int Sign(Wide v) {
    return (v > 0) - (v < 0);
}

// Sign of (b - a) x (p - a).
int Turn(const SPoint2& a, const SPoint2& b, const SPoint2& p) {
    const Wide c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    return Sign(c);
}

// Where p lies against edge i: negative strictly outside, 0 on its line, positive inside.
Wide Inner(const SHalfPlane& h, const SPoint2& p) {
    return h.ex * p.x + h.ey * p.y + h.ec;
}

// The largest and the smallest value of Inner over the four corners of a box: a linear
// function takes both at corners, picked by the signs of its coefficients.
Wide InnerMax(const SHalfPlane& h, const SBox2& b) {
    return Inner(h, {h.ex > 0 ? b.x2 : b.x1, h.ey > 0 ? b.y2 : b.y1});
}

Wide InnerMin(const SHalfPlane& h, const SBox2& b) {
    return Inner(h, {h.ex > 0 ? b.x1 : b.x2, h.ey > 0 ? b.y1 : b.y2});
}

bool BoundsContain(const SConvexArea& a, const SBox2& b) {
    return b.x1 >= a.minX && b.x2 <= a.maxX && b.y1 >= a.minY && b.y2 <= a.maxY;
}

struct SPointF {
    double x;
    double y;
};

// Keeps the part of the polygon on the side where coordinate kAxis (0: x, 1: y) is at least
// (kKeepAbove) or at most `limit`.
template <int kAxis, bool kKeepAbove>
int ClipAxis(const SPointF* in, int n, SPointF* out, double limit) {
    auto value = [](const SPointF& p) { return kAxis == 0 ? p.x : p.y; };
    auto keep = [&](const SPointF& p) {
        return kKeepAbove ? value(p) >= limit : value(p) <= limit;
    };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const SPointF& cur = in[i];
        const SPointF& nxt = in[i + 1 < n ? i + 1 : 0];
        const bool kc = keep(cur);
        const bool kn = keep(nxt);
        if (kc) {
            out[m++] = cur;
        }
        if (kc != kn) {
            const double t = (limit - value(cur)) / (value(nxt) - value(cur));
            SPointF cut{cur.x + t * (nxt.x - cur.x), cur.y + t * (nxt.y - cur.y)};
            if (kAxis == 0) {
                cut.x = limit;
            } else {
                cut.y = limit;
            }
            out[m++] = cut;
        }
    }
    return m;
}

double AbsArea(const SPointF* p, int n) {
    double twice = 0.0;
    for (int i = 0; i < n; ++i) {
        const SPointF& a = p[i];
        const SPointF& b = p[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return (twice < 0 ? -twice : twice) / 2.0;
}

}  // namespace

void BuildArea(const SHaqPoint* nodes, int n, SConvexArea& out) {
    out.n = n;
    Wide twiceArea = 0;
    for (int i = 0; i < n; ++i) {
        out.node[i] = Doubled(nodes[i]);
    }
    out.minX = out.maxX = out.node[0].x;
    out.minY = out.maxY = out.node[0].y;
    out.isRect = true;
    for (int i = 0; i < n; ++i) {
        const SPoint2& a = out.node[i];
        const SPoint2& b = out.node[(i + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
        out.minX = a.x < out.minX ? a.x : out.minX;
        out.maxX = a.x > out.maxX ? a.x : out.maxX;
        out.minY = a.y < out.minY ? a.y : out.minY;
        out.maxY = a.y > out.maxY ? a.y : out.maxY;
        out.isRect = out.isRect && (a.x == b.x || a.y == b.y);
    }
    out.orientation = twiceArea >= 0 ? 1 : -1;
    // Turn(a, b, p) = dx (p.y - a.y) - dy (p.x - a.x), times the orientation.
    for (int i = 0; i < n; ++i) {
        const SPoint2& a = out.node[i];
        const SPoint2& b = out.node[(i + 1) % n];
        const Wide dx = b.x - a.x;
        const Wide dy = b.y - a.y;
        out.edge[i] = {-dy * out.orientation, dx * out.orientation,
                       (dy * a.x - dx * a.y) * out.orientation};
    }
}

bool ContainsPoint(const SConvexArea& a, const SPoint2& p) {
    if (p.x < a.minX || p.x > a.maxX || p.y < a.minY || p.y > a.maxY) {
        return false;
    }
    if (a.isRect) {
        return true;
    }
    for (int i = 0; i < a.n; ++i) {
        if (Inner(a.edge[i], p) < 0) {
            return false;
        }
    }
    return true;
}

bool TouchesBox(const SConvexArea& a, const SBox2& b) {
    // Separating axes of two convex shapes: the box's two axes, then each edge of the area,
    // which separates when even the box's innermost corner lies outside it.
    if (b.x2 < a.minX || b.x1 > a.maxX || b.y2 < a.minY || b.y1 > a.maxY) {
        return false;
    }
    if (a.isRect) {
        return true;
    }
    for (int i = 0; i < a.n; ++i) {
        if (InnerMax(a.edge[i], b) < 0) {
            return false;
        }
    }
    return true;
}

bool ContainsBox(const SConvexArea& a, const SBox2& b) {
    // The box lies in a convex area when its outermost corner for every edge does.
    if (!BoundsContain(a, b)) {
        return false;
    }
    if (a.isRect) {
        return true;
    }
    for (int i = 0; i < a.n; ++i) {
        if (InnerMin(a.edge[i], b) < 0) {
            return false;
        }
    }
    return true;
}

bool CoversHalfBox(const SConvexArea& a, const SBox2& b) {
    const double boxArea = static_cast<double>(b.x2 - b.x1) * static_cast<double>(b.y2 - b.y1);
    if (boxArea <= 0.0) {
        return ContainsPoint(a, {(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2});
    }
    if (!TouchesBox(a, b)) {
        return false;
    }
    if (a.isRect) {
        // Two rectangles meet in a rectangle; with 16-bit boxes its area is a whole number
        // well within a double's exact range, the value the clipping below would find.
        const Wide w = (b.x2 < a.maxX ? b.x2 : a.maxX) - (b.x1 > a.minX ? b.x1 : a.minX);
        const Wide h = (b.y2 < a.maxY ? b.y2 : a.maxY) - (b.y1 > a.minY ? b.y1 : a.minY);
        return 2.0 * static_cast<double>(w * h) >= boxArea * (1.0 - 1e-9);
    }
    if (ContainsBox(a, b)) {
        return true;
    }
    // The box straddles the outline: the area clipped to the box, in steps of at most 8 + 4
    // nodes.
    SPointF buf[2][16];
    for (int i = 0; i < a.n; ++i) {
        buf[0][i] = {static_cast<double>(a.node[i].x), static_cast<double>(a.node[i].y)};
    }
    int n = a.n;
    int in = 0;
    // A side of the box with every node strictly on its inner side would keep every point as
    // it is (strictly: the cut points of earlier steps, rounded, stay within a tiny fraction of
    // the nodes' range), so it is skipped.
    if (a.minX <= b.x1) {
        n = ClipAxis<0, true>(buf[in], n, buf[1 - in], static_cast<double>(b.x1));
        in = 1 - in;
    }
    if (a.maxX >= b.x2) {
        n = ClipAxis<0, false>(buf[in], n, buf[1 - in], static_cast<double>(b.x2));
        in = 1 - in;
    }
    if (a.minY <= b.y1) {
        n = ClipAxis<1, true>(buf[in], n, buf[1 - in], static_cast<double>(b.y1));
        in = 1 - in;
    }
    if (a.maxY >= b.y2) {
        n = ClipAxis<1, false>(buf[in], n, buf[1 - in], static_cast<double>(b.y2));
        in = 1 - in;
    }
    if (n < 3) {
        return false;
    }
    // Rounding of the cut points must not turn an exact half into a little less.
    return 2.0 * AbsArea(buf[in], n) >= boxArea * (1.0 - 1e-9);
}

bool AreasOverlap(const SConvexArea& a, const SConvexArea& b) {
    // Interiors of two convex polygons are disjoint exactly when an edge of one of them has
    // the whole other polygon on or beyond its line.
    auto separatedBy = [](const SConvexArea& edges, const SConvexArea& other) {
        for (int i = 0; i < edges.n; ++i) {
            const SPoint2& from = edges.node[i];
            const SPoint2& to = edges.node[(i + 1) % edges.n];
            bool allBeyond = true;
            for (int j = 0; j < other.n; ++j) {
                if (Turn(from, to, other.node[j]) * edges.orientation > 0) {
                    allBeyond = false;
                    break;
                }
            }
            if (allBeyond) {
                return true;
            }
        }
        return false;
    };
    return !separatedBy(a, b) && !separatedBy(b, a);
}

int SideOf(const SPoint2& from, const SPoint2& to, const SPoint2& p) {
    // Negative cross product: left of the direction in image coordinates.
    const int t = Turn(from, to, p);
    return t < 0 ? -1 : (t > 0 ? 1 : 0);
}

bool MoveMeetsSegment(const SPoint2& p, const SPoint2& q, const SPoint2& s0, const SPoint2& s1) {
    // p and q lie strictly apart across the segment's line, so the move meets that line in
    // one point; it lies on the segment when s0 and s1 are not strictly on one side of the
    // move's own line.
    return Turn(p, q, s0) * Turn(p, q, s1) <= 0;
}

}  // namespace amfgeo
