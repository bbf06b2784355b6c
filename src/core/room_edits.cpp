// Edits of rooms: added as a group of convex sectors, changed group by group.
#include "core/room_edits.h"

#include <algorithm>

#include "core/room_outline.h"

//
// next_group
// One past the largest group named, so that a new room shares none.
//
long next_group(const Level& level)
{
    // Starting from 0 keeps the result at 1 or more whatever the sectors hold; groups 2, 5 and 2
    // give 6, and the gaps at 3 and 4 are not filled.
    long largest = 0;
    for (std::size_t i = 1; i < level.surfaces.sectors.size(); ++i)
        largest = std::max(largest, level.surfaces.sectors[i].group);
    return largest + 1;
}

std::vector<std::size_t> group_sectors(const Level& level, long group)
{
    std::vector<std::size_t> slots;
    // Without this return the loop would gather each sector whose group equals kNoGroup, and a
    // group edit would change them together as if they were one room.
    if (group == kNoGroup)
        return slots;
    for (std::size_t i = 1; i < level.surfaces.sectors.size(); ++i)
        if (level.surfaces.sectors[i].group == group)
            slots.push_back(i);
    return slots;
}

//
// add_room
// Cut the room, then add its pieces as one edit, each with the room's group.
//
RoomAdded add_room(MapDocument& doc, const std::vector<glm::vec2>& outline,
                   const std::vector<std::vector<glm::vec2>>& holes, float floor, float ceiling)
{
    RoomAdded added;
    if (!doc.loaded()) {
        added.edit.reason = "the map does not load: fix its errors first";
        return added;
    }
    // Cutting comes before any edit, so a refused shape leaves the document untouched.
    const RoomPieces cut = cut_room(outline, holes);
    if (!cut.refusal.empty()) {
        added.edit.reason = cut.refusal;
        return added;
    }
    // Taken once, ahead of the loop, so that all pieces carry the same number.
    const long group = next_group(doc.level());
    std::vector<NewSector> sectors;
    for (const std::vector<glm::vec2>& piece : cut.pieces)
        sectors.push_back(NewSector{piece, floor, ceiling, {{"group", std::to_string(group)}}});
    // Read before add_sectors, which raises the count: with first at 7, three pieces are reported
    // as slots 7, 8 and 9.
    const std::size_t first = doc.level().num_sectors();
    added.edit = doc.add_sectors(sectors);
    if (added.edit.made) {
        added.group = group;
        for (std::size_t i = 0; i < sectors.size(); ++i)
            added.slots.push_back(first + i);
    }
    return added;
}

namespace {

EditResult no_such_group(long group)
{
    EditResult refused;
    refused.reason = "no sector is in group " + std::to_string(group);
    return refused;
}

}  // namespace

EditResult change_group_height(MapDocument& doc, long group, Flat flat, float delta)
{
    // The kNoGroup group also comes back empty here, so it is refused like a group that no sector
    // names.
    const std::vector<std::size_t> slots = group_sectors(doc.level(), group);
    if (slots.empty())
        return no_such_group(group);
    return doc.change_heights(slots, flat, delta);
}

EditResult set_group_field(MapDocument& doc, long group, const std::string& key, const std::string* value)
{
    const std::vector<std::size_t> slots = group_sectors(doc.level(), group);
    if (slots.empty())
        return no_such_group(group);
    std::vector<FieldEdit> edits;
    // Only a null value clears the field; a pointer to an empty string is still passed on as a
    // value to set.
    for (const std::size_t slot : slots)
        edits.push_back(FieldEdit{FieldLine::sector, slot, key, value ? std::optional<std::string>(*value) : std::nullopt});
    return doc.set_fields(edits);
}
