// The start at the eye, on the grid or to three decimals.
#include "core/start_at_eye.h"

#include <cmath>

#include "core/map_document.h"
#include "core/sector_lookup.h"

namespace {

// v to kStartDecimals decimals, worked in double so that the scaling adds no error
// of its own; adding zero turns a -0 into 0.
float to_decimals(float v)
{
    const double scale = std::pow(10.0, kStartDecimals);
    return static_cast<float>(std::round(static_cast<double>(v) * scale) / scale) + 0.0f;
}

}  // namespace

//
// start_at_eye
// The grid point by the eye when it is in the eye's own sector, else the eye's point rounded.
//
MapStart start_at_eye(const MapTables& map, glm::vec2 eye, float yaw, float grid)
{
    const glm::vec2 on_grid = snap_to_grid(eye, grid);
    const bool same_sector = get_sector_at(map, on_grid.x, on_grid.y) == get_sector_at(map, eye.x, eye.y);
    const glm::vec2 point = same_sector ? on_grid : glm::vec2(to_decimals(eye.x), to_decimals(eye.y));
    return MapStart{point, to_decimals(yaw)};
}
