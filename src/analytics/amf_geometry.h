#ifndef QUORVEX_ANALYTICS_AMF_GEOMETRY_H
#define QUORVEX_ANALYTICS_AMF_GEOMETRY_H

#include <cstdint>

#include "quorvex/haq_point.h"

// Plane geometry of the analytics engine. Box centres fall on half grid units, so every
// coordinate here is doubled: a node (x, y) becomes (2x, 2y), a box centre (x1 + x2, y1 + y2).
// With whole numbers throughout, every decision on an outline is exact; only the area share
// of CoversHalfBox is computed in floating point.
namespace amfgeo {

// Nodes given to the engine lie within -kCoordLimit to kCoordLimit (object boxes, being 16-bit,
// always do), which keeps every product of the tests below within 64 bits.
constexpr int32_t kCoordLimit = 1 << 24;

struct SPoint2 {
    int64_t x;
    int64_t y;
};

// A box with x1 <= x2 and y1 <= y2, doubled.
struct SBox2 {
    int64_t x1;
    int64_t y1;
    int64_t x2;
    int64_t y2;
};

// The inner side of one edge of an area: a point p lies on that side or on the edge's line
// when ex * p.x + ey * p.y + ec >= 0. This is the edge's cross product with the orientation
// folded in, expanded once, so that a test costs two products. For points within the doubled
// coordinate limit every term stays below 2^53.
struct SHalfPlane {
    int64_t ex;
    int64_t ey;
    int64_t ec;
};

// A convex polygon (as CHaqAmf::CheckConvexPolygon accepts them), doubled, with the sign of
// its orientation, the half-planes of its edges and its bounding box.
struct SConvexArea {
    int n;
    SPoint2 node[8];
    SHalfPlane edge[8];  // edge i runs from node i to node i + 1 (the last back to node 0)
    int orientation;     // 1 or -1
    // Every edge is horizontal or vertical: the area is its own bounding box, which then
    // answers every test on its own. Hosts mostly draw such rectangles.
    bool isRect;
    int64_t minX;
    int64_t minY;
    int64_t maxX;
    int64_t maxY;
};

inline SPoint2 Doubled(const SHaqPoint& p) {
    return {int64_t{p.m_x} * 2, int64_t{p.m_y} * 2};
}

// Prepares a polygon of 3 to 8 nodes that is known to be convex and not degenerate.
void BuildArea(const SHaqPoint* nodes, int n, SConvexArea& out);

// The point lies inside the area or on its outline.
bool ContainsPoint(const SConvexArea& a, const SPoint2& p);
// Some point of the box lies inside the area or on its outline.
bool TouchesBox(const SConvexArea& a, const SBox2& b);
// Every point of the box does.
bool ContainsBox(const SConvexArea& a, const SBox2& b);
// At least half of the box's area lies in the area; a box without area counts by its centre.
bool CoversHalfBox(const SConvexArea& a, const SBox2& b);
// The two areas share a region of positive area (touching edges or corners do not).
bool AreasOverlap(const SConvexArea& a, const SConvexArea& b);

// Side of p for the directed line from -> to in image coordinates (y down): -1 left,
// 1 right, 0 on the line.
int SideOf(const SPoint2& from, const SPoint2& to, const SPoint2& p);
// For p and q strictly on opposite sides of the line through s0 and s1: the move from p to q
// crosses or touches the closed segment s0 s1.
bool MoveMeetsSegment(const SPoint2& p, const SPoint2& q, const SPoint2& s0, const SPoint2& s1);

}  // namespace amfgeo

#endif  // QUORVEX_ANALYTICS_AMF_GEOMETRY_H
