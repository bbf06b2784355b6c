// Rooms of any shape: an outline with holes cut into convex pieces.
//
// The room is held as faces, each a ring of corners with the inside on its left.
// The holes are first joined to the outline, one at a time, by a cut from a hole's
// corner; the ring that gives runs round the outline, out along the cut, round the
// hole and back (it holds the cut's two ends twice). Then, while some face has a
// reflex corner, a cut from it splits that face in two.
#include "core/room_outline.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include <glm/geometric.hpp>

#include "core/map_checks.h"
#include "core/outline.h"

namespace {

using glm::dvec2;
using Ring = std::vector<dvec2>;

// How far a corner may turn and still count as straight here: an eighth of what the
// checker lets a convex outline turn the wrong way, so that a corner this cut
// leaves as straight is convex to the checker too.
constexpr double kStraightTolerance = kConvexTolerance / 8;

// Where a cut along a wall's straight run meets a wall this close to one of its
// ends (relative to the room's size), it goes to that corner instead.
constexpr double kCornerSnap = 1e-9;

// Cuts per corner after which the cut is given up as lost to rounding (each cut
// resolves a reflex corner, so a room never needs more than one per corner).
constexpr std::size_t kCutsPerCorner = 2;

double cross(dvec2 u, dvec2 v) { return u.x * v.y - u.y * v.x; }

// The float nearest v. Through a volatile: GCC 12 at -O2 folds the two conversions
// of a point's pair of coordinates (double to float and back) into none.
double float_nearest(double v)
{
    volatile float rounded = static_cast<float>(v);
    return rounded;
}

std::string point_text(dvec2 p)
{
    const auto number = [](double v) { return format_number(v == 0.0 ? 0.0f : static_cast<float>(v)); };
    return "(" + number(p.x) + ", " + number(p.y) + ")";
}

std::size_t after(std::size_t k, std::size_t n) { return k + 1 == n ? 0 : k + 1; }
std::size_t before(std::size_t k, std::size_t n) { return k == 0 ? n - 1 : k - 1; }

double signed_area2(const Ring& r)
{
    double area = 0;
    for (std::size_t k = 0; k < r.size(); ++k)
        area += cross(r[k], r[after(k, r.size())]);
    return area;
}

enum class Turn { left, straight, right };

// The way the ring turns at v, coming from p and going on to n; straight within a
// hair of the coordinates' float precision.
Turn turn_at(dvec2 p, dvec2 v, dvec2 n)
{
    const double turn = cross(v - p, n - v);
    const double extent = std::max({1.0, std::abs(p.x), std::abs(p.y), std::abs(v.x), std::abs(v.y),
                                    std::abs(n.x), std::abs(n.y)});
    if (std::abs(turn) <= kStraightTolerance * extent * glm::length(n - p))
        return Turn::straight;
    return turn > 0 ? Turn::left : Turn::right;
}

bool reflex(const Ring& r, std::size_t k)
{
    const std::size_t n = r.size();
    return turn_at(r[before(k, n)], r[k], r[after(k, n)]) == Turn::right;
}

// Whether direction d leaves corner k of ring r into the face, strictly inside the
// angle that runs counter-clockwise from the wall after k to the wall before it.
bool into_face(const Ring& r, std::size_t k, dvec2 d)
{
    const std::size_t n = r.size();
    const dvec2 a = r[after(k, n)] - r[k], b = r[before(k, n)] - r[k];
    if (cross(a, b) > 0)
        return cross(a, d) > 0 && cross(d, b) > 0;
    return !(cross(b, d) >= 0 && cross(d, a) >= 0);
}

// Whether a cut from reflex corner k along d leaves both parts of its angle at
// most straight: d lies between the straight runs of the walls before and after k.
bool in_window(const Ring& r, std::size_t k, dvec2 d)
{
    const std::size_t n = r.size();
    const dvec2 run_in = r[k] - r[before(k, n)], run_back = r[k] - r[after(k, n)];
    return cross(run_in, d) >= 0 && cross(d, run_back) >= 0;
}

// Whether the segment from a to b meets no wall of the rings but at its own ends,
// and runs along none.
bool clear_between(dvec2 a, dvec2 b, const std::vector<const Ring*>& rings)
{
    const dvec2 d = b - a;
    for (const Ring* ring : rings) {
        const Ring& r = *ring;
        for (std::size_t k = 0; k < r.size(); ++k) {
            const dvec2 x = r[k], y = r[after(k, r.size())];
            const std::optional<dvec2> meet = segment_meeting(a, b, x, y);
            if (!meet)
                continue;
            if (*meet != a && *meet != b)
                return false;
            if (cross(d, x - a) == 0 && cross(d, y - a) == 0) {
                const double len2 = glm::dot(d, d);
                const double tx = glm::dot(x - a, d) / len2, ty = glm::dot(y - a, d) / len2;
                if (std::max(std::min(tx, ty), 0.0) < std::min(std::max(tx, ty), 1.0))
                    return false;
            }
        }
    }
    return true;
}

bool inside(const Ring& r, dvec2 p)
{
    bool in = false;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const dvec2 a = r[k], b = r[after(k, r.size())];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (b.x - a.x) * ((p.y - a.y) / (b.y - a.y)))
            in = !in;
    }
    return in;
}

std::optional<dvec2> rings_meet(const Ring& r, const Ring& s)
{
    for (std::size_t i = 0; i < r.size(); ++i)
        for (std::size_t k = 0; k < s.size(); ++k)
            if (const auto at = segment_meeting(r[i], r[after(i, r.size())], s[k], s[after(k, s.size())]))
                return at;
    return std::nullopt;
}

// The first wall of ring r (but the walls skip_a and skip_b) that the ray from
// `from` along dir meets: its number and how far along the ray.
struct Hit {
    std::size_t wall;
    double t;
};

std::optional<Hit> first_hit(const Ring& r, dvec2 from, dvec2 dir, std::size_t skip_a, std::size_t skip_b)
{
    constexpr double kAhead = 1e-12;  // of the ray's length: a wall through its start is not ahead
    constexpr double kEnds = 1e-12;   // of a wall's length: a ray through a corner meets both walls
    std::optional<Hit> best;
    bool best_faces = false;
    for (std::size_t k = 0; k < r.size(); ++k) {
        if (k == skip_a || k == skip_b)
            continue;
        const dvec2 e0 = r[k], e = r[after(k, r.size())] - e0;
        const double denom = cross(dir, e);
        if (denom == 0)
            continue;
        const dvec2 w = e0 - from;
        const double t = cross(w, e) / denom, s = cross(w, dir) / denom;
        if (t <= kAhead || s < -kEnds || s > 1 + kEnds)
            continue;
        // Of two walls met at once (the two sides of a cut), the one that faces from.
        const bool faces = cross(e, from - e0) > 0;
        const bool nearer = !best || t < best->t * (1 - kAhead);
        const bool as_near = best && t <= best->t * (1 + kAhead);
        if (nearer || (as_near && faces && !best_faces)) {
            best = Hit{k, t};
            best_faces = faces;
        }
    }
    return best;
}

// The occurrence of corner point q in ring r that direction d leaves into the face;
// fallback when rounding finds none.
std::size_t occurrence_toward(const Ring& r, dvec2 q, dvec2 d, std::size_t fallback)
{
    for (std::size_t k = 0; k < r.size(); ++k)
        if (r[k] == q && into_face(r, k, d))
            return k;
    return fallback;
}

class RoomCutter {
public:
    explicit RoomCutter(double extent) : snap_(kCornerSnap * extent) {}

    // Join hole to the outline: a cut from one of its corners to a corner of the
    // outline, or along a ray to the outline's nearest wall. others are the holes
    // not yet joined, which the cut must clear.
    void join(Ring& outline, const Ring& hole, const std::vector<const Ring*>& others)
    {
        std::vector<const Ring*> obstacles = others;
        obstacles.push_back(&outline);
        obstacles.push_back(&hole);
        struct Choice {
            std::size_t i, j;
            bool resolves;
            double length;
        };
        std::optional<Choice> best;
        for (std::size_t i = 0; i < hole.size(); ++i) {
            if (!reflex(hole, i))
                continue;
            for (std::size_t j = 0; j < outline.size(); ++j) {
                const dvec2 d = outline[j] - hole[i];
                if (!in_window(hole, i, d) || !into_face(outline, j, -d))
                    continue;
                const Choice c{i, j, reflex(outline, j) && in_window(outline, j, -d), glm::length(d)};
                if (best && (best->resolves > c.resolves || (best->resolves == c.resolves && best->length <= c.length)))
                    continue;
                if (clear_between(hole[i], outline[j], obstacles))
                    best = c;
            }
        }
        std::size_t i = 0, j = 0;
        if (best) {
            i = best->i;
            j = best->j;
        } else {
            // The ray east from the hole's easternmost corner meets the outline (the
            // holes farther east are joined to it already) before anything else.
            for (std::size_t k = 1; k < hole.size(); ++k)
                if (hole[k].x > hole[i].x || (hole[k].x == hole[i].x && hole[k].y > hole[i].y))
                    i = k;
            const dvec2 east(1.0, 0.0);
            const std::optional<Hit> hit = first_hit(outline, hole[i], east, outline.size(), outline.size());
            if (!hit) {
                lost_ = true;
                return;
            }
            std::vector<Ring*> faces{&outline};
            j = target(faces, 0, hit->wall, hole[i] + east * hit->t, hole[i], nullptr);
        }
        Ring joined;
        joined.reserve(outline.size() + hole.size() + 2);
        for (std::size_t k = 0; k <= outline.size(); ++k)
            joined.push_back(outline[(j + k) % outline.size()]);
        for (std::size_t k = 0; k <= hole.size(); ++k)
            joined.push_back(hole[(i + k) % hole.size()]);
        outline = std::move(joined);
    }

    // Cut faces until none has a reflex corner.
    void cut_all(std::vector<Ring>& faces, std::size_t corners)
    {
        std::size_t cuts = 0;
        for (bool again = true; again && !lost_;) {
            again = false;
            for (std::size_t f = 0; f < faces.size() && !lost_; ++f) {
                for (std::size_t k = 0; k < faces[f].size() && !lost_;) {
                    if (!reflex(faces[f], k)) {
                        ++k;
                        continue;
                    }
                    if (++cuts > kCutsPerCorner * corners + 1) {
                        lost_ = true;
                        break;
                    }
                    cut(faces, f, k);
                    again = true;
                    k = 0;
                }
            }
        }
    }

    bool lost() const { return lost_; }

private:
    // Split face f by a cut from its reflex corner i.
    void cut(std::vector<Ring>& faces, std::size_t f, std::size_t i)
    {
        const Ring& r = faces[f];
        const std::size_t n = r.size();
        const dvec2 v = r[i];

        // A diagonal in the window, best one that resolves the far corner too, then
        // the shortest.
        struct Candidate {
            bool leaves_reflex;  // the far corner stays reflex
            double length;
            std::size_t j;
            bool operator<(const Candidate& o) const
            {
                return leaves_reflex != o.leaves_reflex ? o.leaves_reflex : length < o.length;
            }
        };
        std::vector<Candidate> candidates;
        for (std::size_t j = 0; j < n; ++j) {
            const dvec2 d = r[j] - v;
            if (r[j] == v || !in_window(r, i, d) || !into_face(r, j, -d))
                continue;
            const bool resolves = reflex(r, j) && in_window(r, j, -d);
            candidates.push_back(Candidate{!resolves, glm::length(d), j});
        }
        std::sort(candidates.begin(), candidates.end());
        for (const Candidate& c : candidates) {
            if (clear_between(v, r[c.j], {&r})) {
                split(faces, f, i, c.j);
                return;
            }
        }

        // Else along the straight run of one of its walls, to the nearest wall ahead;
        // a corner met is taken before a new one.
        std::optional<Hit> best;
        bool best_corner = false;
        dvec2 best_dir(0.0);
        for (const dvec2 dir : {v - r[before(i, n)], v - r[after(i, n)]}) {
            const std::optional<Hit> hit = first_hit(r, v, dir, before(i, n), i);
            if (!hit)
                continue;
            const dvec2 at = v + dir * hit->t;
            const bool corner = glm::length(at - r[hit->wall]) <= snap_ ||
                                glm::length(at - r[after(hit->wall, n)]) <= snap_;
            if (!best || (corner && !best_corner) ||
                (corner == best_corner && hit->t * glm::length(dir) < best->t * glm::length(best_dir))) {
                best = hit;
                best_corner = corner;
                best_dir = dir;
            }
        }
        if (!best) {
            lost_ = true;
            return;
        }
        std::vector<Ring*> all;
        for (Ring& face : faces)
            all.push_back(&face);
        const std::size_t j = target(all, f, best->wall, v + best_dir * best->t, v, &i);
        split(faces, f, i, j);
    }

    // The corner of face f where a cut from `from` meets wall k at `at`: the wall's
    // end, when `at` is within a snap of it, else a new corner at `at` rounded to
    // float, put into wall k and into every wall of the faces with the same two ends
    // (the other side of a cut). *track (an index into face f) follows the
    // insertions; the result is an index into face f.
    std::size_t target(std::vector<Ring*>& faces, std::size_t f, std::size_t k, dvec2 at, dvec2 from,
                       std::size_t* track)
    {
        Ring& r = *faces[f];
        const dvec2 e0 = r[k], e1 = r[after(k, r.size())];
        dvec2 p(float_nearest(at.x), float_nearest(at.y));
        if (glm::length(at - e0) <= snap_)
            p = e0;
        else if (glm::length(at - e1) <= snap_)
            p = e1;
        if (p == e0 || p == e1)
            return occurrence_toward(r, p, from - p, p == e0 ? k : after(k, r.size()));

        std::size_t result = 0;
        for (std::size_t g = 0; g < faces.size(); ++g) {
            Ring& s = *faces[g];
            std::vector<std::size_t> at_wall;
            for (std::size_t m = 0; m < s.size(); ++m) {
                const dvec2 x = s[m], y = s[after(m, s.size())];
                if ((x == e0 && y == e1) || (x == e1 && y == e0))
                    at_wall.push_back(m);
            }
            for (std::size_t w = at_wall.size(); w-- > 0;)
                s.insert(s.begin() + static_cast<std::ptrdiff_t>(at_wall[w] + 1), p);
            if (g != f)
                continue;
            const auto shifted = [&](std::size_t index) {
                std::size_t moved = index;
                for (std::size_t m : at_wall)
                    moved += m + 1 <= index ? 1 : 0;
                return moved;
            };
            // The new corner of wall k sits right after k's (shifted) start.
            result = shifted(k) + 1;
            if (track)
                *track = shifted(*track);
        }
        return result;
    }

    static void split(std::vector<Ring>& faces, std::size_t f, std::size_t i, std::size_t j)
    {
        const Ring r = std::move(faces[f]);
        Ring a, b;
        for (std::size_t k = i;; k = after(k, r.size())) {
            a.push_back(r[k]);
            if (k == j)
                break;
        }
        for (std::size_t k = j;; k = after(k, r.size())) {
            b.push_back(r[k]);
            if (k == i)
                break;
        }
        faces[f] = std::move(a);
        faces.push_back(std::move(b));
    }

    double snap_;
    bool lost_ = false;
};

// The ring through the corners, each repeat of the corner before it dropped.
Ring ring_of(const std::vector<glm::vec2>& corners)
{
    Ring r;
    for (const glm::vec2 c : corners)
        if (r.empty() || dvec2(c) != r.back())
            r.push_back(dvec2(c));
    while (r.size() > 1 && r.front() == r.back())
        r.pop_back();
    return r;
}

// Why the ring named name cannot bound a room, or "" when it can.
std::string shape_fault(const Ring& r, const std::string& name)
{
    bool on_one_line = true;
    for (std::size_t k = 2; k < r.size() && on_one_line; ++k)
        on_one_line = cross(r[1] - r[0], r[k] - r[0]) == 0;
    const OutlineShape shape = check_outline_shape(r);
    switch (on_one_line ? OutlineFault::no_area : shape.fault) {
    case OutlineFault::no_area:
        return name + " needs at least 3 corners that are not on one line";
    case OutlineFault::crosses:
        return name + " crosses itself at " + point_text(shape.at);
    case OutlineFault::doubles_back:
        return name + " doubles back at " + point_text(shape.at);
    case OutlineFault::none:
    case OutlineFault::not_convex:
        break;
    }
    return {};
}

RoomPieces refused(std::string why)
{
    RoomPieces pieces;
    pieces.refusal = std::move(why);
    return pieces;
}

}  // namespace

//
// cut_room
// Check the rings, join the holes to the outline, cut until every face is convex.
//
RoomPieces cut_room(const std::vector<glm::vec2>& outline, const std::vector<std::vector<glm::vec2>>& holes)
{
    Ring outer = ring_of(outline);
    if (std::string why = shape_fault(outer, "the outline"); !why.empty())
        return refused(why);
    std::vector<Ring> inner;
    for (std::size_t h = 0; h < holes.size(); ++h) {
        inner.push_back(ring_of(holes[h]));
        if (std::string why = shape_fault(inner.back(), "hole " + std::to_string(h + 1)); !why.empty())
            return refused(why);
    }
    const std::string clear = ": a hole lies inside the room, clear of its walls and of the other holes";
    for (std::size_t h = 0; h < inner.size(); ++h) {
        const std::string name = "hole " + std::to_string(h + 1);
        if (const auto at = rings_meet(inner[h], outer))
            return refused(name + " touches the outline at " + point_text(*at) + clear);
        if (!inside(outer, inner[h][0]))
            return refused(name + " is not inside the outline" + clear);
        for (std::size_t g = 0; g < h; ++g) {
            const std::string other = "hole " + std::to_string(g + 1);
            if (const auto at = rings_meet(inner[h], inner[g]))
                return refused(name + " touches " + other + " at " + point_text(*at) + clear);
            if (inside(inner[g], inner[h][0]))
                return refused(name + " lies inside " + other + clear);
            if (inside(inner[h], inner[g][0]))
                return refused(other + " lies inside " + name + clear);
        }
    }

    // The inside on the left: the outline counter-clockwise, the holes clockwise.
    if (signed_area2(outer) < 0)
        std::reverse(outer.begin(), outer.end());
    double extent = 1;
    std::size_t corners = outer.size();
    for (Ring& hole : inner) {
        if (signed_area2(hole) > 0)
            std::reverse(hole.begin(), hole.end());
        corners += hole.size();
    }
    for (const dvec2 p : outer)  // the holes lie inside it
        extent = std::max({extent, std::abs(p.x), std::abs(p.y)});

    RoomCutter cutter(extent);
    // Easternmost first: the ray east from a hole then meets no hole not yet joined.
    std::vector<std::size_t> order(inner.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto east = [&](std::size_t h) {
        double x = -INFINITY;
        for (const dvec2 p : inner[h])
            x = std::max(x, p.x);
        return x;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return east(a) > east(b); });
    for (std::size_t o = 0; o < order.size() && !cutter.lost(); ++o) {
        std::vector<const Ring*> others;
        for (std::size_t q = o + 1; q < order.size(); ++q)
            others.push_back(&inner[order[q]]);
        cutter.join(outer, inner[order[o]], others);
    }

    std::vector<Ring> faces{std::move(outer)};
    cutter.cut_all(faces, corners);

    RoomPieces result;
    for (const Ring& face : faces) {
        const OutlineShape shape = check_outline_shape(face);
        if (cutter.lost() || shape.fault != OutlineFault::none)
            return refused("the room could not be cut into convex pieces: rounding lost a corner near " +
                           point_text(face.empty() ? dvec2(0.0) : face[shape.corner % face.size()]) +
                           "; move its corners apart or onto the grid");
        std::vector<glm::vec2> piece;
        piece.reserve(face.size());
        for (const dvec2 p : face)
            piece.emplace_back(p);
        result.pieces.push_back(std::move(piece));
    }
    return result;
}
