// The player's body for playtest: walls that stop it, openings it cannot pass,
// falls from ledges, and what it says when it is stopped.
#include "core/body.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_index.h"
#include "core/player.h"
#include "core/sector_lookup.h"

Playtest playtest;

namespace {

// Push-out passes of one sub-step: enough for the body to settle into a corner of
// any angle a map sensibly has.
constexpr int kPushPasses = 4;
// World units: walls shorter than this have no direction to push along.
constexpr float kDegenerateWall = 1e-6f;
// World units: a push shorter than this is contact, not a stop (sliding along a wall).
constexpr float kStopDepth = 1e-4f;

// The eye height over the floor under (x, z), or kDefaultEyeTarget outside every sector.
float eyeTargetAt(const MapTables& map, float x, float z)
{
    const int s = get_sector_at(map, x, z);
    return s == -1 ? kDefaultEyeTarget : kEyeHeight + map.sectors[s].floor_height;
}

// The wall of sector slot's run on the same segment as wall k, run the other way;
// k when there is none.
std::size_t copyInRun(const MapTables& map, std::size_t k, int slot)
{
    if (slot <= 0)
        return k;
    const Sector& s = map.sectors[slot];
    const Wall& w = map.walls[k];
    for (std::size_t j = 0; j < s.wall_count; ++j) {
        const Wall& back = map.walls[s.wall_start + j];
        if (back.p1 == w.p2 && back.p2 == w.p1)
            return s.wall_start + j;
    }
    return k;
}

// What stops the body at wall k of owner's run, standing in sector here (-1 for
// none) with the eye at eye: solid walls always; an opening when the way from here
// into the sector on its other side is blocked. Where here is neither side (the
// body reaches over a wall of two other sectors), the wall stops it if either way
// would. measure receives the measure of the way that stops it.
struct Verdict {
    bool stops;
    BlockReason reason;  // none for a solid wall
    OpeningMeasure measure;
};

Verdict judgeWall(const MapTables& map, std::size_t k, std::size_t owner, int here, float eye)
{
    const Wall& w = map.walls[k];
    if (w.portal == 0)
        return {true, BlockReason::none, {}};
    const std::size_t other = static_cast<std::size_t>(w.portal);
    const float feet = eye - kEyeHeight;
    const auto judgeWay = [&](std::size_t from, std::size_t into) -> Verdict {
        const OpeningMeasure m = measureOpening(map, k, owner, from, into, feet, eye);
        const BlockReason r = blockReason(m, kMaxStepUp);
        return {r != BlockReason::none, r, m};
    };
    if (here == static_cast<int>(owner))
        return judgeWay(owner, other);
    if (here == static_cast<int>(other))
        return judgeWay(other, owner);
    const Verdict into_other = judgeWay(owner, other);
    return into_other.stops ? into_other : judgeWay(other, owner);
}

// The point of segment a-b nearest p.
glm::vec2 nearestOnSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 ab = b - a;
    const float t = glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return a + ab * t;
}

// World units: how far the pushes of one sub-step may carry the body from where
// its step put it while the walls near there are the only ones tried; a body pushed
// farther (into a tight corner of many walls) is pushed again by all of them.
constexpr float kNearWallsReach = 1.0f;

// The sectors whose walls may stop a body at p within kNearWallsReach: those the
// index files near there, in slot order (a sector's walls lie in its box), padded
// for the rounding of the distances.
void sectorsNear(const MapIndex& index, glm::vec2 p, std::vector<std::size_t>& out)
{
    const float pad = kBodyRadius + kNearWallsReach + 1e-3f + 1e-5f * std::max(std::fabs(p.x), std::fabs(p.y));
    index.sectors_in_box(MapBox{p - glm::vec2(pad), p + glm::vec2(pad)}, out);
}

//
// pushOut
// A few passes of pushes out of every wall of the given sectors' runs (null: all
// of them, in slot order) that stops the body at p; false, the move left half
// done, when a push carries p farther than kNearWallsReach from from.
//
bool pushOut(const MapTables& map, const std::vector<std::size_t>* sectors, glm::vec2 from, glm::vec2 step, int here,
             glm::vec2& p, BodyMove& move)
{
    const float eye = camera.position.y;
    const std::size_t count = sectors ? sectors->size() : (map.num_sectors > 0 ? map.num_sectors - 1 : 0);
    for (int pass = 0; pass < kPushPasses; ++pass) {
        bool pushed = false;
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t i = sectors ? (*sectors)[n] : n + 1;
            const Sector& s = map.sectors[i];
            for (std::size_t j = 0; j < s.wall_count; ++j) {
                const std::size_t k = s.wall_start + j;
                const Wall& w = map.walls[k];
                const glm::vec2 ab = w.p2 - w.p1;
                if (glm::dot(ab, ab) < kDegenerateWall * kDegenerateWall)
                    continue;
                const glm::vec2 nearest = nearestOnSegment(p, w.p1, w.p2);
                const glm::vec2 away = p - nearest;
                const float distance = glm::length(away);
                if (distance >= kBodyRadius)
                    continue;
                const Verdict verdict = judgeWall(map, k, i, here, eye);
                if (!verdict.stops)
                    continue;
                glm::vec2 out;
                if (distance > kDegenerateWall) {
                    out = away / distance;
                } else {
                    // The middle is on the wall: push back against the step.
                    out = glm::normalize(glm::vec2(-ab.y, ab.x));
                    if (glm::dot(out, step) > 0.0f)
                        out = -out;
                }
                const float depth = kBodyRadius - distance;
                p = nearest + out * kBodyRadius;
                if (sectors && !(std::fabs(p.x - from.x) <= kNearWallsReach && std::fabs(p.y - from.y) <= kNearWallsReach))
                    return false;
                pushed = true;
                if (depth <= kStopDepth)
                    continue;
                move.stopped = true;
                if (verdict.reason == BlockReason::none)
                    continue;
                const std::size_t named = copyInRun(map, k, here);
                const auto same = [&](const Blocked& b) { return b.wall == named && b.reason == verdict.reason; };
                if (std::none_of(move.blocked.begin(), move.blocked.end(), same))
                    move.blocked.push_back(
                        {named, verdict.reason, blockedMessage(verdict.reason, verdict.measure, named)});
            }
        }
        if (!pushed)
            break;
    }
    return true;
}

//
// subStep
// Move the body by step, at most kMaxSubStep long, then push it out of every wall
// that stops it, a few passes over all walls so that it settles into corners:
// through the tables' index, only the walls of the sectors near it.
//
void subStep(const MapTables& map, glm::vec2 step, BodyMove& move)
{
    const int here = get_sector_at(map, camera.position.x, camera.position.z);
    const glm::vec2 from(camera.position.x + step.x, camera.position.z + step.y);
    glm::vec2 p = from;
    bool done = false;
    // A point that is not finite is pushed by every wall, as the scan does.
    if (map.index && std::isfinite(from.x) && std::isfinite(from.y)) {
        std::vector<std::size_t> near;
        sectorsNear(*map.index, from, near);
        BodyMove tried = move;
        done = pushOut(map, &near, from, step, here, p, tried);
        if (done)
            move = std::move(tried);
        else
            p = from;
    }
    if (!done)
        pushOut(map, nullptr, from, step, here, p, move);
    camera.position.x = p.x;
    camera.position.z = p.y;
    // Onto a higher floor at once, as updatePhysics lands the eye.
    const float target = eyeTargetAt(map, p.x, p.y);
    if (target >= camera.position.y) {
        camera.position.y = target;
        camera.velocityY = 0.0f;
        camera.onGround = true;
    }
}

}  // namespace

float openingWidth(const MapTables& map, std::size_t k, std::size_t owner, std::size_t from, std::size_t into)
{
    const Wall& w = map.walls[k];
    const float own = glm::length(w.p2 - w.p1);
    if (owner == 0 || owner >= map.num_sectors)
        return own;
    const Sector& s = map.sectors[owner];
    if (k < s.wall_start || k >= s.wall_start + s.wall_count)
        return own;
    const auto sameHeights = [&](std::size_t a, std::size_t b) {
        return map.sectors[a].floor_height == map.sectors[b].floor_height &&
               map.sectors[a].ceil_height == map.sectors[b].ceil_height;
    };
    // Whether the wall at place j of the run is an opening the body crosses as one floor.
    const auto joins = [&](std::size_t j) {
        const Wall& o = map.walls[s.wall_start + j];
        if (o.portal <= 0 || static_cast<std::size_t>(o.portal) >= map.num_sectors)
            return false;
        const std::size_t other = static_cast<std::size_t>(o.portal);
        return sameHeights(other, from) || sameHeights(other, into);
    };
    const std::size_t n = s.wall_count, at = k - s.wall_start;
    std::size_t before = 0, after = 0;  // openings that join, back and on along the run
    while (before + 1 < n && joins((at + n - before - 1) % n))
        ++before;
    while (after + before + 1 < n && joins((at + after + 1) % n))
        ++after;
    if (before == 0 && after == 0)
        return own;
    if (before + after + 1 == n) {
        float around = 0.0f;
        for (std::size_t j = 0; j < n; ++j)
            around += glm::length(map.walls[s.wall_start + j].p2 - map.walls[s.wall_start + j].p1);
        return around;
    }
    const Wall& first = map.walls[s.wall_start + (at + n - before) % n];
    const Wall& last = map.walls[s.wall_start + (at + after) % n];
    return std::max(own, glm::length(last.p2 - first.p1));
}

OpeningMeasure measureOpening(const MapTables& map, std::size_t k, std::size_t owner, std::size_t from,
                              std::size_t into, float feet, float eye)
{
    const Sector& a = map.sectors[from];
    const Sector& b = map.sectors[into];
    const float eyeBeyond = std::max(eye, b.floor_height + kEyeHeight);
    const float lowestCeiling = std::min(a.ceil_height, b.ceil_height);
    return {b.floor_height - feet, lowestCeiling - eyeBeyond, openingWidth(map, k, owner, from, into)};
}

BlockReason blockReason(const OpeningMeasure& measure, float stepLimit)
{
    if (measure.step > stepLimit + kOpeningTolerance)
        return BlockReason::step;
    if (measure.clearance < kHeadroom - kOpeningTolerance)
        return BlockReason::ceiling;
    if (measure.width < kBodyWidth - kOpeningTolerance)
        return BlockReason::width;
    return BlockReason::none;
}

std::string openingNumber(float value)
{
    const float rounded = std::round(value * 1000.0f) / 1000.0f;
    // No "-0" for a value that rounds to nothing.
    return format_number(rounded == 0.0f ? 0.0f : rounded);
}

std::string blockedMessage(BlockReason reason, const OpeningMeasure& measure, std::size_t wall)
{
    const std::string at = " at wall " + std::to_string(wall);
    switch (reason) {
    case BlockReason::step:
        return "blocked: step of " + openingNumber(measure.step) + at + " (limit " + openingNumber(kMaxStepUp) + ")";
    case BlockReason::ceiling:
        if (measure.clearance < 0.0f)
            return "blocked: ceiling " + openingNumber(-measure.clearance) + " below the eye" + at + " (need " +
                   openingNumber(kHeadroom) + " above)";
        return "blocked: ceiling " + openingNumber(measure.clearance) + " above the eye" + at + " (need " +
               openingNumber(kHeadroom) + ")";
    case BlockReason::width:
        return "blocked: opening " + openingNumber(measure.width) + " wide" + at + " (need " +
               openingNumber(kBodyWidth) + ")";
    case BlockReason::none:
        break;
    }
    return "";
}

//
// moveBody
// The walk of one frame in sub-steps of at most kMaxSubStep.
//
BodyMove moveBody(const MapTables& map, glm::vec2 delta)
{
    BodyMove move;
    const float length = glm::length(delta);
    if (!(length > 0.0f))
        return move;
    const int steps = std::min(kMaxSubSteps, static_cast<int>(std::ceil(length / kMaxSubStep)));
    const glm::vec2 step = delta / std::ceil(length / kMaxSubStep);
    for (int i = 0; i < steps; ++i)
        subStep(map, step, move);
    return move;
}

//
// stepBody
// Fall from a ledge under gravity rather than ease down to the floor.
//
void stepBody(const MapTables& map, float dt)
{
    const float target = eyeTargetAt(map, camera.position.x, camera.position.z);
    if (camera.onGround && camera.position.y > target) {
        camera.onGround = false;
        camera.velocityY = 0.0f;
    }
    updatePhysics(dt, target);
}

void setPlaytest(bool on)
{
    if (playtest.on == on)
        return;
    playtest.on = on;
    playtest.said.clear();
    std::printf("playtest %s\n", on ? "on" : "off");
    std::fflush(stdout);
}

//
// walkBody
// Move the body and say, once, why an opening stops it.
//
void walkBody(const MapTables& map, glm::vec2 delta)
{
    const BodyMove move = moveBody(map, delta);
    if (move.blocked.empty()) {
        if (glm::length(delta) > 0.0f)
            playtest.said.clear();
        return;
    }
    for (const Blocked& b : move.blocked) {
        const std::pair<std::size_t, BlockReason> key(b.wall, b.reason);
        if (std::find(playtest.said.begin(), playtest.said.end(), key) != playtest.said.end())
            continue;
        playtest.said.push_back(key);
        std::printf("%s\n", b.message.c_str());
    }
    std::fflush(stdout);
}
