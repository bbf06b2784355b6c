// A top-down picture of a level as SVG 1.1.
//
// Sectors are filled by floor height on a colour ramp, with a legend; a sector whose
// line names a floor texture is filled instead with that image's average colour,
// dimmed by the sector's light (a texture no folder holds by the missing-texture
// pattern's, magenta and black), and the legend lists the textures; solid walls
// are thick lines, openings dashed ones (each opening once, however many sides list
// it); each sector carries its slot number at a point well inside it, where the
// number fits inside the sector clear of its walls (a sliver gets none); the player's
// start (the map's start line, or the default) is marked with an arrow the way the
// view first looks, and the ball's drop point around it; a scale bar and a north
// arrow sit below the map. Walls that no sector's run holds are not drawn (the viewer does not
// draw them either); sectors of fewer than 3 walls have no floor and get no fill.
//
// North is up: map -y points to the top of the picture and map +x to the right, so
// the picture's y grows with map y. The layout is fixed, so that a picture can be
// read back: map point (x, y) lands at
//     (kSvgMargin + (x - left) * kSvgPixelsPerUnit, kSvgMargin + (y - top) * kSvgPixelsPerUnit)
// in SVG pixels, where left and top are the least x and y over the walls of every
// sector's run and the start point. The legend lies to the right of the map, widened
// past its usual width when its longest text needs it; a slot number is white where
// its sector's fill is too dark for dark figures.
//
// Reads the tables it is given (map.h), the map's start line included. Plain C++; no GL.
#pragma once

#include <string>

#include "core/map_surfaces.h"

constexpr double kSvgPixelsPerUnit = 40.0;  // SVG pixels per map unit
constexpr double kSvgMargin = 48.0;         // SVG pixels between the picture's edge and the map

struct SvgColour {
    unsigned char r, g, b;
};

// The floor colour ramp: the lowest floor of the map gets the first colour, the
// highest the last, heights between are blended linearly between neighbouring stops.
// A map whose floors are all at one height gets the first colour.
constexpr SvgColour kFloorRamp[] = {{84, 140, 214}, {122, 196, 120}, {242, 205, 84}};
constexpr SvgColour kSvgBackground = {255, 255, 255};
constexpr SvgColour kSvgWallColour = {26, 26, 26};     // solid walls and openings
constexpr SvgColour kSvgStartColour = {214, 39, 40};   // the player's start marker
constexpr SvgColour kSvgBallColour = {123, 63, 176};   // the ring at the ball's drop point
constexpr SvgColour kSvgLabelColour = {17, 17, 17};      // the slot numbers
constexpr SvgColour kSvgLightLabelColour = {255, 255, 255}; // the slot numbers on a fill too dark for the others

// The average colour of the missing-texture pattern, half magenta and half black.
constexpr SvgColour kSvgMissingTexture = {128, 0, 128};

// The whole SVG document for the level of map; name (the map file's name, any bytes)
// is its title and caption. surfaces, when given, are the map's (its floor textures
// found in its folders); without them, or when no sector names a floor texture, the
// picture is the same as for the map without fields.
std::string render_map_svg(const MapTables& map, const std::string& name, const MapSurfaces* surfaces = nullptr);
