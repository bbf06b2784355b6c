// The editor's plan, panel, status line and crosshair, drawn with Dear ImGui.
#include "desktop/editor_ui.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core/camera.h"
#include "core/player.h"
#include "core/reachability.h"
#include "core/texture_catalog.h"

namespace {

// In window pixels, so planMouse divides it by the plan's scale before picking: the reach looks
// the same at any zoom.
constexpr float kPickReach = 8.0f;         // pixels: how near the cursor a corner or wall is picked
constexpr float kZoomPerClick = 1.2f;      // the plan's zoom for one wheel click
constexpr float kStartTurnPerClick = 15.0f;  // degrees the wheel turns the start arrow
constexpr float kFitMargin = 40.0f;        // pixels round the level when the plan first shows
constexpr float kArrowLength = 18.0f;      // pixels
// When the chosen grid comes out finer than this, drawPlan doubles the spacing it draws until the
// lines stand far enough apart; corners still snap to the chosen grid.
constexpr float kLeastGridSpacing = 6.0f;  // pixels: a finer grid is not drawn
// The panel where it first shows, window pixels; the author may move it and size it.
const ImVec2 kPanelPosition(10.0f, 10.0f);
const ImVec2 kPanelSize(360.0f, 360.0f);
constexpr float kStatusHeight = 28.0f;     // pixels: the status line along the window's foot

const ImU32 kBackground = IM_COL32(24, 28, 32, 255);
const ImU32 kGridColour = IM_COL32(48, 56, 64, 255);
const ImU32 kSolidColour = IM_COL32(230, 230, 230, 255);
const ImU32 kOpeningColour = IM_COL32(200, 170, 60, 255);
const ImU32 kInnerColour = IM_COL32(200, 170, 60, 70);  // an opening between two pieces of one room
const ImU32 kSelectedColour = IM_COL32(80, 200, 255, 255);
const ImU32 kEyeColour = IM_COL32(120, 230, 120, 255);
const ImU32 kStartColour = IM_COL32(230, 70, 70, 255);
const ImU32 kDrawnColour = IM_COL32(255, 140, 220, 255);
const ImU32 kUnreachableColour = IM_COL32(220, 40, 40, 90);  // the fill of a sector a player cannot reach

ImVec2 im(glm::vec2 v) { return ImVec2(v.x, v.y); }

// An arrow at p (window pixels) pointing along yaw degrees (0 east, 90 south).
void arrow(ImDrawList* list, glm::vec2 p, float yaw, ImU32 colour)
{
    // d is the unit vector along yaw and n is d turned a quarter, which spreads the head's two
    // back corners. With yaw 0, d is (1, 0) and n is (0, 1): the tip lies 18 pixels right of p and
    // the back corners at 11 pixels right, 5 above and 5 below.
    const float a = glm::radians(yaw);
    const glm::vec2 d(std::cos(a), std::sin(a));
    const glm::vec2 n(-d.y, d.x);
    const glm::vec2 tip = p + d * kArrowLength;
    list->AddLine(im(p), im(tip), colour, 2.0f);
    list->AddTriangleFilled(im(tip), im(tip - d * 7.0f + n * 5.0f), im(tip - d * 7.0f - n * 5.0f), colour);
    list->AddCircleFilled(im(p), 4.0f, colour);
}

std::string number(float v) { return format_number(v); }

constexpr float kThumbnailCell = 64.0f;     // pixels a thumbnail and its name take across
// Multiplied by the height of a cell and its line of text to size the scrolling child in
// texturePicker; the fraction leaves part of a third row in view.
constexpr float kThumbnailRows = 2.4f;      // rows of thumbnails the panel shows before it scrolls

// The closing zero is counted, so a field holds 63 bytes of name at most.
constexpr std::size_t kNameFieldSize = 64;  // bytes of a texture name field in the panel

// A texture name field of the panel: Enter sets the name (an empty one takes the
// field off). True, with the text in name, when Enter was pressed.
bool nameField(const char* label, std::string& name)
{
    // Filled with zeros because std::string::copy writes no terminator; copying one byte less than
    // the size keeps the last one zero.
    char buffer[kNameFieldSize] = {};
    name.copy(buffer, kNameFieldSize - 1);
    // The buffer is filled again from the document's name each frame, while ImGui keeps the text
    // being typed in its own state. Until Enter this returns false and name stays untouched, so
    // half a name never becomes an edit.
    if (!ImGui::InputText(label, buffer, kNameFieldSize, ImGuiInputTextFlags_EnterReturnsTrue))
        return false;
    name = buffer;
    return true;
}

}  // namespace

// The panel's corners start from the place and size it first gets, because placePlan needs them in
// the first plan frame, before drawPanel has measured the real window. The ImGui context must
// exist before its style, its settings or either backend is touched, and the window's GL context
// must be current for the OpenGL backend.
EditorUi::EditorUi(GLFWwindow* window, MapEditor& editor)
    : window_(window),
      editor_(editor),
      panelMin_(kPanelPosition.x, kPanelPosition.y),
      panelMax_(kPanelPosition.x + kPanelSize.x, kPanelPosition.y + kPanelSize.y)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the map
    ImGui::StyleColorsDark();
    // With true the backend installs its own GLFW callbacks and passes events on to those already
    // set on the window. Callbacks set on the window after this would replace ImGui's.
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

// Must run while the GL context is still current, since both the thumbnails and the OpenGL backend
// free GL objects. The backends go before the ImGui context they hang on. A thumbnail of 0 marks
// an image that gave no texture, so there is nothing to delete for it.
EditorUi::~EditorUi()
{
    for (const auto& [path, texture] : thumbnails_)
        if (texture)
            glDeleteTextures(1, &texture);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

// A copy of the grid step and the selection as they stand at the call, so a command sees the state
// from before its own result is written back to selection_ and sectors_.
EditTool EditorUi::tool() const
{
    EditTool tool;
    tool.grid = kGridSizes[grid_];
    tool.selection = selection_;
    tool.sectors = sectors_;
    return tool;
}

// Keys of the 3-D view that act on the surface at the centre of the view, picked afresh from the
// camera at each press. Right and Up add to the offset, Left and Down take from it, by the larger
// or smaller step as Shift says; a key not named here does nothing.
void EditorUi::viewKey(ViewerSession& session, int key, int mods)
{
    const ViewPick aim = pick_in_view(session.tables(), camera.position, camera.front);
    const float step = (mods & GLFW_MOD_SHIFT) != 0 ? kOffsetShiftStep : kOffsetStep;
    if (key == GLFW_KEY_LEFT || key == GLFW_KEY_RIGHT)
        editor_.run(session, EditCommand::offset_aimed(aim, {key == GLFW_KEY_RIGHT ? step : -step, 0.0f}), tool());
    else if (key == GLFW_KEY_UP || key == GLFW_KEY_DOWN)
        editor_.run(session, EditCommand::offset_aimed(aim, {0.0f, key == GLFW_KEY_UP ? step : -step}), tool());
    else if (key == GLFW_KEY_LEFT_BRACKET || key == GLFW_KEY_RIGHT_BRACKET)
        editor_.run(session, EditCommand::light_aimed(aim, key == GLFW_KEY_RIGHT_BRACKET ? kLightStep : -kLightStep),
                    tool());
    else if (key == GLFW_KEY_L)
        editor_.run(session, EditCommand::align_aimed(aim), tool());
}

// The group an edit of this sector should reach: the selected group when the whole room is
// selected and the slot belongs to it, else kNoGroup, meaning the one sector. The size is checked
// before indexing because a selection can outlast an edit that leaves fewer sectors.
long EditorUi::groupOf(std::size_t slot)
{
    return selectedGroup_ != kNoGroup && slot < surfaces().sectors.size() && surfaces().sectors[slot].group == selectedGroup_
               ? selectedGroup_
               : kNoGroup;
}

// The selection is kept in two places: sectors_ for a set, selection_ for the item last picked.
// The set wins when it holds anything; otherwise a lone selected sector is returned, and a wall,
// corner or start gives an empty list. selectedGroup_ is not looked at, so a room selected whole
// gives just its clicked piece here.
std::vector<std::size_t> EditorUi::selectedSectors() const
{
    if (!sectors_.empty())
        return sectors_;
    if (selection_.kind == PlanPickKind::sector)
        return {selection_.sector};
    return {};
}

bool EditorUi::selected(std::size_t sector) const
{
    const std::vector<std::size_t> set = selectedSectors();
    return std::find(set.begin(), set.end(), sector) != set.end();
}


bool EditorUi::wantsKeyboard() const
{
    // The item active as the last frame left it. ImGui's WantTextInput and
    // WantCaptureKeyboard say the same as the frame began (WantTextInput a frame
    // later still): asked, they kept a key pressed just after Enter ended the
    // typing from the editor.
    return ImGui::IsAnyItemActive();
}

// Tab is handled first because it works in both views; in the 3-D view the other keys go on to
// viewKey, and what follows is for the plan alone. The order of the branches matters where one key
// has two meanings, as with N and Delete: the narrower case is tested first.
void EditorUi::keyPressed(ViewerSession& session, int key, int mods)
{
    const bool control = (mods & GLFW_MOD_CONTROL) != 0;
    if (key == GLFW_KEY_TAB) {
        plan_ = !plan_;
        // Changing view drops an outline being drawn. Its corners live only in drawn_ and
        // drawnRings_ until Enter, so the document has nothing to undo.
        drawing_ = false;
        drawn_.clear();
        drawnRings_.clear();
        // The plan needs a visible cursor to point with; the 3-D view hides and holds it, which
        // lets the mouse turn the view without stopping at the window's edge.
        glfwSetInputMode(window_, GLFW_CURSOR, plan_ ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
        firstMouse = true;  // the look starts again from wherever the cursor is
        return;
    }
    if (!plan_) {
        viewKey(session, key, mods);
        return;
    }
    if (key == GLFW_KEY_HOME) {
        fitted_ = false;  // the next frame of the plan fits it again
    } else if (key == GLFW_KEY_G) {
        // Steps to the next grid size and wraps from the last to the first; grid_ is an index into
        // kGridSizes, not a size in map units.
        grid_ = (grid_ + 1) % (sizeof kGridSizes / sizeof kGridSizes[0]);
    } else if (key == GLFW_KEY_N && drawing_ && drawn_.size() >= 3) {
        // N again while drawing: the outline so far is done, a hole in it begins.
        drawnRings_.push_back(drawn_);
        drawn_.clear();
    } else if (key == GLFW_KEY_N) {
        // Also reached by N while drawing with fewer than three corners placed: too few to close a
        // ring, so the whole drawing starts over, its finished rings included.
        drawing_ = true;
        drawn_.clear();
        drawnRings_.clear();
    } else if ((key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) && drawing_) {
        drawing_ = false;
        // The ring in progress is added when it has corners, so an N followed at once by Enter
        // adds no empty hole. It is also added when there is no ring at all, so that front() below
        // has an element; an empty outline is then passed to the command.
        if (!drawn_.empty() || drawnRings_.empty())
            drawnRings_.push_back(drawn_);
        // The first ring drawn is the sector's outline and those left after the erase are its
        // holes, so the order in which they were drawn decides which is which.
        std::vector<glm::vec2> outline = drawnRings_.front();
        drawnRings_.erase(drawnRings_.begin());
        const CommandResult result =
            editor_.run(session, EditCommand::sector_outline(std::move(outline), drawnRings_), tool());
        if (result.made && result.group != kNoGroup) {
            selection_ = result.selection;  // a room is selected whole
            selectedGroup_ = result.group;
        }
        // Cleared whether the command was made or refused: a refused outline has to be drawn
        // again.
        drawn_.clear();
        drawnRings_.clear();
    } else if (key == GLFW_KEY_DELETE && sectors_.size() > 1) {
        // Tested before the single deletion below, because selection_ may hold one sector of the
        // set and would otherwise be the only one deleted. The set is let go only when the edit
        // was made, so a refusal leaves it selected.
        if (editor_.run(session, EditCommand::delete_set(sectors_), tool()).made) {
            selection_ = PlanPick{};
            sectors_.clear();
        }
    } else if (key == GLFW_KEY_DELETE && selection_.kind == PlanPickKind::sector) {
        editor_.run(session, EditCommand::delete_slot(selection_.sector), tool());
        selection_ = PlanPick{};
        sectors_.clear();
        selectedGroup_ = kNoGroup;
    } else if (control && key == GLFW_KEY_C && !selectedSectors().empty()) {
        // The copy is kept in copied_ apart from the selection, and pasting does not empty it, so
        // one copy can be pasted several times.
        copied_ = copy_sectors(editor_.document(), selectedSectors(), kGridSizes[grid_]);
    } else if (control && key == GLFW_KEY_V) {
        // The key event carries no position, so the paste point is where ImGui last saw the
        // pointer, turned into map units by the plan's view.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const CommandResult result = editor_.run(
            session, EditCommand::paste_at(copied_, view_.to_map(glm::vec2(mouse.x, mouse.y))), tool());
        // The command's result names the pasted sectors, and they become the selection, so a drag
        // or Delete that follows acts on them and not on the ones copied from.
        if (result.made) {
            selection_ = result.selection;
            sectors_ = result.sectors;
        }
    } else if (key == GLFW_KEY_O && selection_.kind == PlanPickKind::wall &&
               selection_.wall < session.tables().num_walls) {
        // One key works both ways: a wall whose portal is not 0 is made solid, a solid one is
        // opened. The index was checked against the current tables above, since the selected wall
        // may be gone after an undo or a reload.
        const bool opening = session.tables().walls[selection_.wall].portal != 0;
        editor_.run(session, opening ? EditCommand::solid(selection_.wall) : EditCommand::open(selection_.wall),
                    tool());
    }
}

// Selects what a clicked diagnostic is about, from its line in the document's text. The old pick
// is cleared first, so a line that belongs to no sector, wall or start leaves nothing picked.
void EditorUi::selectLine(std::size_t line)
{
    const LineItem item = editor_.document().item_at_line(line);
    selection_ = PlanPick{};
    if (item.kind == LineItem::sector) {
        selection_.kind = PlanPickKind::sector;
        selection_.sector = item.index;
    } else if (item.kind == LineItem::wall) {
        selection_.kind = PlanPickKind::wall;
        selection_.wall = item.index;
        // The panel prints the sector a selected wall belongs to, so it is looked up here; the
        // line gives just the wall's index.
        selection_.sector = sector_of_wall(editor_.document().map(), item.index);
    } else if (item.kind == LineItem::start) {
        selection_.kind = PlanPickKind::start;
        selection_.corner = editor_.document().map().start.point;
    }
}

//
// planMouse
// Zoom, pan, select, drag, split and draw with the mouse over the plan.
//
void EditorUi::planMouse(ViewerSession& session)
{
    // The gestures are tried in a fixed order, and most return once handled so that one press is
    // not read twice: panning, drawing, double click, Shift+click, plain click, then the releases.
    // A press only records what is being dragged; the edit is made on release.
    ImGuiIO& io = ImGui::GetIO();
    const float grid = kGridSizes[grid_];
    const glm::vec2 mouse(io.MousePos.x, io.MousePos.y);
    const glm::vec2 at = view_.to_map(mouse);
    // Taken and set to zero before the test for ImGui's windows, so that turns of the wheel over
    // the panel are dropped and do not zoom the plan later, when the pointer comes back to it.
    const float wheel = wheel_;
    wheel_ = 0.0f;
    if (io.WantCaptureMouse)
        return;

    const MapTables map = session.tables();
    // scale is pixels per map unit: at 32 pixels to the unit, the reach of 8 pixels is 0.25 units.
    const PlanPick hover = pick_in_plan(map, at, kPickReach / view_.scale);
    // Over the start arrow the wheel turns the start, and each turn is an edit of the document;
    // anywhere else it zooms about the pointer and changes just the view. The factor is a power,
    // so two clicks in give 1.44 and the same two clicks out undo it exactly, rounding aside.
    if (wheel != 0.0f) {
        if (hover.kind == PlanPickKind::start)
            editor_.run(session, EditCommand::start_at(map.start.point, map.start.yaw + wheel * kStartTurnPerClick));
        else
            view_.zoom_about(mouse, std::pow(kZoomPerClick, wheel));
    }
    // A threshold of 0 pans from the first pixel, where ImGui's default would wait for a few
    // pixels of travel. Returning here keeps the left button from acting during a pan.
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Right, 0.0f)) {
        view_.pan(glm::vec2(io.MouseDelta.x, io.MouseDelta.y));
        return;
    }
    // While drawing, a left click adds a corner snapped to the grid and does nothing else, so
    // clicks on existing sectors neither select nor drag them.
    if (drawing_) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            drawn_.push_back(snap_to_grid(at, grid));
        return;
    }
    // Has to come before the plain click, because ImGui reports the second press of a double click
    // as a click too. The first press has already selected the wall.
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && hover.kind == PlanPickKind::wall) {
        editor_.run(session, EditCommand::split_near(hover.wall, at), tool());
        return;
    }
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && io.KeyShift) {
        // Shift+click: the sector under the pointer into the selection, or out of it.
        if (hover.kind == PlanPickKind::sector) {
            // Starts from the single selection when there is no set yet. With sector 4 selected,
            // Shift+click on 7 gives the set 4, 7 with 7 shown in the panel; Shift+click on 4 then
            // leaves 7, which goes back to being a single selection with sectors_ empty.
            sectors_ = selectedSectors();
            const auto in = std::find(sectors_.begin(), sectors_.end(), hover.sector);
            // Worked out before the set changes, since push_back may move the elements and leave
            // the iterator invalid.
            const bool added = in == sectors_.end();
            if (added)
                sectors_.push_back(hover.sector);
            else
                sectors_.erase(in);
            // One left is the selection alone; the panel shows the last added.
            selection_ = added ? hover : PlanPick{};
            // After a removal the panel shows the last sector still in the set; when none is left,
            // nothing is selected.
            if (!sectors_.empty() && selection_.kind == PlanPickKind::none) {
                selection_.kind = PlanPickKind::sector;
                selection_.sector = sectors_.back();
            }
            if (sectors_.size() == 1)
                sectors_.clear();
        }
        return;
    }
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // A press on something outside the selection drops the set. A press on a member keeps it,
        // since that press may be the start of a drag of them all.
        if (!(hover.kind == PlanPickKind::sector && selected(hover.sector)))
            sectors_.clear();
        else if (sectors_.size() > 1)
            selection_ = hover;  // the set stays, to be dragged
        if (sectors_.empty()) {
            // A second click on the selected piece of a room selects the whole room.
            const bool again = hover.kind == PlanPickKind::sector && selection_.kind == PlanPickKind::sector &&
                               hover.sector == selection_.sector;
            const long group =
                hover.sector < surfaces().sectors.size() ? surfaces().sectors[hover.sector].group : kNoGroup;
            // Clicks on the same piece go back and forth: the first selects the piece, the second
            // its whole group, the third the piece alone again. A sector without a group stays
            // selected singly, because its group is kNoGroup already.
            selectedGroup_ = again && selectedGroup_ == kNoGroup ? group : kNoGroup;
            selection_ = hover;
        }
        // The kind under the pointer decides the gesture, so at most one of these four flags is
        // set; a wall sets none, as walls are selected but not dragged.
        draggingCorner_ = hover.kind == PlanPickKind::corner;
        draggingStart_ = hover.kind == PlanPickKind::start;
        movingSectors_ = hover.kind == PlanPickKind::sector;
        boxing_ = hover.kind == PlanPickKind::none;
        // A corner or start is dragged from its own exact point, not from the pointer, which may
        // be a few pixels off; the corner command is given that point to name the corner to move.
        // Sectors and the box measure from where the pointer went down.
        dragFrom_ = draggingCorner_ || draggingStart_ ? hover.corner : at;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && boxing_) {
        // The sectors wholly inside the box.
        boxing_ = false;
        // Sorted by axis, so the box may be dragged in any direction.
        const glm::vec2 lo = glm::min(dragFrom_, at), hi = glm::max(dragFrom_, at);
        sectors_.clear();
        // Slot 0 is skipped here and in the drawing loops: it stands for no sector, just as a
        // portal of 0 means a solid wall.
        for (std::size_t i = 1; i < map.num_sectors; ++i) {
            const Sector& s = map.sectors[i];
            // A sector with no walls is never inside, or it would pass for want of a corner to
            // fail. Corners on the box's edge count as inside, and the loop stops at the first one
            // outside.
            bool inside = s.wall_count > 0;
            for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count && inside; ++k) {
                const glm::vec2 c = map.walls[k].p1;
                inside = c.x >= lo.x && c.x <= hi.x && c.y >= lo.y && c.y <= hi.y;
            }
            if (inside)
                sectors_.push_back(i);
        }
        // A plain click on empty ground also ends here, as a box of no size; unless some sector
        // fits in it, that clears the selection.
        selection_ = PlanPick{};
        if (!sectors_.empty()) {
            selection_.kind = PlanPickKind::sector;
            selection_.sector = sectors_.front();
        }
        if (sectors_.size() == 1)
            sectors_.clear();
        return;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && movingSectors_) {
        // The whole drag is one edit, by the grid steps the pointer went.
        movingSectors_ = false;
        // The distance is snapped, not the place arrived at, so sectors that lie off the grid keep
        // their offset from it and all move by the same amount. A click without a drag comes to
        // zero and makes no edit.
        const glm::vec2 by = snap_to_grid(at - dragFrom_, grid);
        if (by != glm::vec2(0.0f)) {
            const CommandResult result = editor_.run(session, EditCommand::move_set(selectedSectors(), by), tool());
            if (result.made) {
                selection_ = result.selection;
                // A single moved sector is held by selection_ alone, with the set left empty, as
                // after a Shift+click or a box.
                sectors_ = result.sectors.size() > 1 ? result.sectors : std::vector<std::size_t>{};
            }
        }
        return;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        // What is left is the release of a corner, of the start, or of a plain click on a wall,
        // for which neither flag is set and nothing happens. A release at the point the drag began
        // from makes no edit, so it adds no step of undo.
        const glm::vec2 to = snap_to_grid(at, grid);
        if (draggingCorner_ && !(to == dragFrom_)) {
            // The whole drag is one edit, and one step of undo.
            const CommandResult result = editor_.run(session, EditCommand::corner(dragFrom_, to), tool());
            // The corner has moved, so the old pick would mark a point where it no longer is; the
            // command's result gives the new one.
            if (result.made)
                selection_ = result.selection;
        } else if (draggingStart_ && !(to == dragFrom_)) {
            editor_.run(session, EditCommand::start_at(to, session.tables().start.yaw));
        }
        draggingCorner_ = draggingStart_ = false;
    }
}

//
// placePlan
// The plan's area: the window above the status line on the wider side of the
// panel (as the last frame left it). When only the panel moved, the plan stays
// where it was on the screen; a new window size keeps the map point at the
// area's middle there.
//
void EditorUi::placePlan(glm::vec2 window)
{
    // The free strips beside the panel, clamped because the panel can be dragged partly out of the
    // window. In a window 1280 wide with the panel from 10 to 370, right is 910 and left is 10, so
    // the plan starts at x 370 and is 910 wide.
    const float right = std::clamp(window.x - panelMax_.x, 0.0f, window.x);
    const float left = std::clamp(panelMin_.x, 0.0f, window.x);
    const bool onTheRight = right >= left;
    const glm::vec2 origin(onTheRight ? window.x - right : 0.0f, 0.0f);
    // At least one pixel each way, so that a panel covering the width, or a window lower than the
    // status line, never gives the plan a size of zero or less.
    const glm::vec2 size(std::max(1.0f, onTheRight ? right : left), std::max(1.0f, window.y - kStatusHeight));
    // Must come before the origin and size are replaced below: to_map still works with the old
    // area here, so it finds the map point now on screen at the new area's middle. Making that the
    // centre keeps everything where it was on the screen.
    if (window == planWindow_ && (origin != view_.origin || size != view_.window))
        view_.center = view_.to_map(origin + size * 0.5f);
    planWindow_ = window;
    view_.origin = origin;
    view_.window = size;
}

void EditorUi::drawPlan(ViewerSession& session, glm::vec2 window)
{
    placePlan(window);
    // The fit comes after placePlan, which sets the area the level is to be fitted into, and
    // before the mouse is read, so picks use the fitted view.
    if (!fitted_) {
        view_.fit(session.tables(), kFitMargin);
        fitted_ = true;
    }
    planMouse(session);
    // Taken after the mouse's edits: an edit gives the session a new level, and the
    // tables of the one before are gone with it.
    const MapTables map = session.tables();
    // ImGui draws the background list behind its windows, so the panel and the status line stay on
    // top although the plan paints the whole window, 3-D view included.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(0, 0), im(window), kBackground);

    // The grid, where its lines stand apart enough to see.
    const float grid = kGridSizes[grid_];
    // Doubles the spacing until the lines are at least 6 pixels apart, draws that one grid and
    // stops. With a grid of 1 at 2 pixels to the unit, steps of 1 and 2 give 2 and 4 pixels and
    // are passed over; the lines drawn are 4 units apart. If even 1024 units is too fine, none are
    // drawn.
    for (float step = grid; step <= 1024.0f; step *= 2.0f) {
        if (step * view_.scale < kLeastGridSpacing)
            continue;
        const glm::vec2 lo = view_.to_map(glm::vec2(0.0f)), hi = view_.to_map(window);
        // Starts at the multiple of step at or before the window's edge, so the lines stay fixed
        // to the map while it is panned: with an edge at -3.5 and a step of 4, the first line is
        // at -4.
        for (float x = std::floor(lo.x / step) * step; x <= hi.x; x += step)
            list->AddLine(im(view_.to_window({x, lo.y})), im(view_.to_window({x, hi.y})), kGridColour);
        for (float y = std::floor(lo.y / step) * step; y <= hi.y; y += step)
            list->AddLine(im(view_.to_window({lo.x, y})), im(view_.to_window({hi.x, y})), kGridColour);
        break;
    }

    // The sectors a player cannot reach, tinted red; the selected sector's floor;
    // then every wall that a run holds.
    for (std::size_t slot : unreachable()) {
        // The list is worked out from the document while the tables here come from the session, so
        // each slot is checked before it is used.
        if (slot >= map.num_sectors)
            continue;
        const Sector& s = map.sectors[slot];
        std::vector<ImVec2> outline;
        for (std::size_t j = 0; j < s.wall_count; ++j)
            outline.push_back(im(view_.to_window(map.walls[s.wall_start + j].p1)));
        // AddConvexPolyFilled is meant for convex outlines, and fewer than three corners enclose
        // nothing to fill.
        if (outline.size() >= 3)
            list->AddConvexPolyFilled(outline.data(), static_cast<int>(outline.size()), kUnreachableColour);
    }
    // The selected sectors (a room's every piece when it is selected whole), moved
    // along with the pointer while they are dragged.
    glm::vec2 moving(0.0f);
    // The same sum as on release in planMouse, so the fill is shown where the drop would put it.
    // Only the fill follows the pointer; the walls below are drawn where the document still has
    // them.
    if (movingSectors_)
        moving = snap_to_grid(view_.to_map(glm::vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y)) -
                                  dragFrom_,
                              grid);
    const std::vector<SectorSurfaces>& pieces = surfaces().sectors;
    // Unlike groupOf, gives the group of any sector, selected or not; a slot past the end of the
    // list counts as having none.
    const auto group_of = [&](std::size_t slot) { return slot < pieces.size() ? pieces[slot].group : kNoGroup; };
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const bool in_room =
            selection_.kind == PlanPickKind::sector && selectedGroup_ != kNoGroup && group_of(i) == selectedGroup_;
        if (!selected(i) && !in_room)
            continue;
        const Sector& s = map.sectors[i];
        std::vector<ImVec2> outline;
        for (std::size_t j = 0; j < s.wall_count; ++j)
            outline.push_back(im(view_.to_window(map.walls[s.wall_start + j].p1 + moving)));
        if (outline.size() >= 3)
            list->AddConvexPolyFilled(outline.data(), static_cast<int>(outline.size()), IM_COL32(80, 200, 255, 60));
    }
    if (boxing_) {
        const glm::vec2 a = view_.to_window(dragFrom_);
        list->AddRect(im(glm::min(a, glm::vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y))),
                      im(glm::max(a, glm::vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y))),
                      kSelectedColour);
    }
    // A room's pieces are drawn as one room: the openings between them faint.
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k) {
            const Wall& w = map.walls[k];
            const bool selected = selection_.kind == PlanPickKind::wall && selection_.wall == k;
            // Inner when the sectors on both sides of the opening share a group. The test against
            // kNoGroup is needed, or an opening between two ungrouped sectors would count as one
            // room.
            const bool inner = w.portal && group_of(i) != kNoGroup && group_of(i) == group_of(w.portal);
            list->AddLine(im(view_.to_window(w.p1)), im(view_.to_window(w.p2)),
                          selected ? kSelectedColour : inner ? kInnerColour : (w.portal ? kOpeningColour : kSolidColour),
                          selected ? 3.0f : (w.portal ? 1.0f : 2.0f));
        }
    }
    if (selection_.kind == PlanPickKind::corner)
        list->AddCircle(im(view_.to_window(selection_.corner)), 6.0f, kSelectedColour, 0, 2.0f);
    // Shows where the corner would land on the grid if released now; the document does not change
    // until then.
    if (draggingCorner_) {
        const glm::vec2 to = snap_to_grid(view_.to_map(glm::vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y)),
                                          grid);
        list->AddCircleFilled(im(view_.to_window(to)), 4.0f, kSelectedColour);
    }
    arrow(list, view_.to_window(map.start.point), map.start.yaw, kStartColour);
    // The plan is seen from above: the camera's x and z are the map's x and y, and its y is
    // height, which the plan leaves out.
    arrow(list, view_.to_window(glm::vec2(camera.position.x, camera.position.z)), camera.yaw, kEyeColour);
    // Finished rings are closed by the line from the last corner back to the first; the ring still
    // being drawn, below, is left open.
    for (const std::vector<glm::vec2>& ring : drawnRings_)
        for (std::size_t i = 0; i < ring.size(); ++i)
            list->AddLine(im(view_.to_window(ring[i])), im(view_.to_window(ring[(i + 1) % ring.size()])), kDrawnColour,
                          2.0f);
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        list->AddCircleFilled(im(view_.to_window(drawn_[i])), 3.0f, kDrawnColour);
        if (i > 0)
            list->AddLine(im(view_.to_window(drawn_[i - 1])), im(view_.to_window(drawn_[i])), kDrawnColour, 2.0f);
    }
}

//
// drawCrosshair
// The centre of the view, and the outline of what PageUp would change.
//
void EditorUi::drawCrosshair(const MapTables& map, glm::vec2 window)
{
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const glm::vec2 c = window * 0.5f;
    list->AddLine(im(c - glm::vec2(8, 0)), im(c + glm::vec2(8, 0)), IM_COL32(255, 255, 255, 220), 1.5f);
    list->AddLine(im(c - glm::vec2(0, 8)), im(c + glm::vec2(0, 8)), IM_COL32(255, 255, 255, 220), 1.5f);

    // The same pick that viewKey makes, so the outline also shows what the offset, light and align
    // keys would act on.
    const ViewPick pick = pick_in_view(map, camera.position, camera.front);
    if (pick.kind == ViewPickKind::none)
        return;
    const std::vector<glm::vec3> corners = view_pick_outline(map, pick);
    // The scene's projection; its near and far planes do not move a point's place.
    const glm::mat4 clip = glm::perspective(glm::radians(camera.fov), window.x / window.y, 0.1f, 100.0f) *
                           camera.GetViewMatrix();
    std::vector<ImVec2> points;
    for (const glm::vec3& corner : corners) {
        const glm::vec4 p = clip * glm::vec4(corner, 1.0f);
        if (p.w <= 0.01f)
            return;  // a corner behind the eye: no honest outline
        // Dividing by w gives -1 to 1 across the view, which is scaled to pixels; y is turned over
        // because the window's y grows downward. In a window of 1280 by 720, the point (0.5, 0.5)
        // lands at (960, 180).
        points.emplace_back((p.x / p.w * 0.5f + 0.5f) * window.x, (0.5f - p.y / p.w * 0.5f) * window.y);
    }
    list->AddPolyline(points.data(), static_cast<int>(points.size()), kSelectedColour, ImDrawFlags_Closed, 2.0f);
}

// Runs after drawPlan in the same frame, so it already shows the edits the mouse made. Values are
// read from the document anew each frame and written back only through commands, so a refused
// value is simply replaced by the document's own in the next frame.
void EditorUi::drawPanel(ViewerSession& session)
{
    MapDocument& doc = editor_.document();
    if (plan_) {
        // Applies just the first time, so the author's own placing holds for the session. Since no
        // settings file is kept, every start begins from this place again.
        ImGui::SetNextWindowPos(kPanelPosition, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(kPanelSize, ImGuiCond_FirstUseEver);
        ImGui::Begin("Edit");
        // The plan keeps clear of the panel from the next frame on.
        panelMin_ = glm::vec2(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y);
        panelMax_ = panelMin_ + glm::vec2(ImGui::GetWindowSize().x, ImGui::GetWindowSize().y);
        const char* drawing = !drawing_               ? ""
                              : drawnRings_.empty() ? "drawing: clicks, N for a hole, Enter"
                                                    : "drawing a hole: clicks, N, Enter";
        ImGui::Text("grid %s (G)   %s", number(kGridSizes[grid_]).c_str(), drawing);
        if (doc.loaded() && selection_.kind == PlanPickKind::sector && selection_.sector < doc.map().num_sectors) {
            const std::size_t slot = selection_.sector;
            // With the whole room selected, each change is the group's.
            const long group = groupOf(slot);
            if (group != kNoGroup)
                ImGui::Text("group %ld (sector %zu clicked; click elsewhere for one piece)", group, slot);
            else
                ImGui::Text("sector %zu", slot);
            // height and field send the change to the whole group or to the one sector; the
            // widgets below need not know which.
            const auto height = [&](Flat flat, float to) {
                editor_.run(session, group != kNoGroup ? EditCommand::group_height_to(group, flat, to)
                                                       : EditCommand::height_to(slot, flat, to));
            };
            const auto field = [&](const char* key, const std::string& value) {
                if (group != kNoGroup)
                    editor_.run(session, EditCommand::group_set(group, key, value));
                else
                    editor_.setField(session, FieldLine::sector, slot, key, value);
            };
            float floor = doc.map().sectors[slot].floor_height;
            float ceiling = doc.map().sectors[slot].ceil_height;
            // Returns true on Enter and also on a press of the step buttons, so each press of a
            // button is an edit of its own.
            if (ImGui::InputFloat("floor", &floor, kHeightStep, kHeightBigStep, "%g", ImGuiInputTextFlags_EnterReturnsTrue))
                height(Flat::floor, floor);
            if (ImGui::InputFloat("ceiling", &ceiling, kHeightStep, kHeightBigStep, "%g",
                                  ImGuiInputTextFlags_EnterReturnsTrue))
                height(Flat::ceiling, ceiling);
            // A copy, because surfaces() fills its cache again after an edit and the fields below
            // are still read from this one.
            const SectorSurfaces fields = surfaces().sectors[slot];
            std::string name = fields.floor;
            if (nameField("floor texture", name))
                field("floor", name);
            // A sky ceiling is shown as the word sky, so Enter on the unchanged field sends sky
            // back and does not turn it into a texture name.
            name = fields.sky ? "sky" : fields.ceiling;
            if (nameField("ceiling texture", name))
                field("ceiling", name);
            float light = fields.light;
            if (ImGui::InputFloat("light", &light, 0.125f, 0.25f, "%g", ImGuiInputTextFlags_EnterReturnsTrue))
                field("light", number(light));
            texturePicker(session, FieldLine::sector, slot);
        } else if (doc.loaded() && selection_.kind == PlanPickKind::wall && selection_.wall < doc.map().num_walls) {
            const std::size_t k = selection_.wall;
            const Wall& w = doc.map().walls[k];
            ImGui::Text("wall %zu of sector %zu: (%s, %s) to (%s, %s), %s", k, selection_.sector,
                        number(w.p1.x).c_str(), number(w.p1.y).c_str(), number(w.p2.x).c_str(),
                        number(w.p2.y).c_str(), w.portal ? ("opens into " + std::to_string(w.portal)).c_str() : "solid");
            // w refers into the document's tables, which an edit may replace, so it must not be
            // read after this line; what follows uses the index k and the cached fields.
            if (ImGui::Button(w.portal ? "make solid (O)" : "open (O)"))
                editor_.run(session, w.portal ? EditCommand::solid(k) : EditCommand::open(k), tool());
            const WallSurfaces& fields = surfaces().walls[k];
            // The label of each field is also the key written to the map, so renaming one changes
            // what is saved. The names are copies that nameField can write the typed text into.
            const std::pair<const char*, std::string> names[] = {
                {"texture", fields.texture}, {"upper", fields.upper}, {"lower", fields.lower}};
            for (auto [key, name] : names)
                if (nameField(key, name))
                    editor_.setField(session, FieldLine::wall, k, key, name);
            const std::pair<const char*, glm::vec2> offsets[] = {
                {"offset", fields.offset}, {"upper_offset", upper_offset(fields)}, {"lower_offset", lower_offset(fields)}};
            for (auto [key, value] : offsets) {
                float offset[2] = {value.x, value.y};
                if (ImGui::InputFloat2(key, offset, "%g", ImGuiInputTextFlags_EnterReturnsTrue))
                    editor_.setField(session, FieldLine::wall, k, key, number(offset[0]) + "," + number(offset[1]));
            }
            texturePicker(session, FieldLine::wall, k);
        } else if (selection_.kind == PlanPickKind::corner) {
            ImGui::Text("corner (%s, %s)", number(selection_.corner.x).c_str(), number(selection_.corner.y).c_str());
        }
        if (doc.loaded()) {
            float start[3] = {doc.map().start.point.x, doc.map().start.point.y, doc.map().start.yaw};
            if (ImGui::InputFloat3("start x y yaw", start, "%g", ImGuiInputTextFlags_EnterReturnsTrue))
                editor_.run(session, EditCommand::start_at(glm::vec2(start[0], start[1]), start[2]));
        }
        // Lines longer than the panel is wide wrap at its edge.
        ImGui::PushTextWrapPos(0.0f);
        if (doc.loaded() && !unreachable().empty())
            ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "red: %s", unreachableText().c_str());
        ImGui::Separator();
        ImGui::Text("diagnostics");
        const std::vector<MapDiagnostic>& diagnostics = editor_.diagnostics(session);
        for (std::size_t i = 0; i < diagnostics.size(); ++i) {
            const MapDiagnostic& d = diagnostics[i];
            const std::string line = std::to_string(d.line) + ": " + severity_name(d.severity) + ": " + d.text;
            // A selectable as tall as the wrapped text, the text drawn over it.
            const float width = ImGui::GetContentRegionAvail().x;
            // Measured with the same width the text wraps at, so the clickable area covers every
            // line of a long diagnostic.
            const ImVec2 size = ImGui::CalcTextSize(line.c_str(), nullptr, false, width);
            const ImVec2 at = ImGui::GetCursorPos();
            // The selectables share one label, so each needs its index as an id, or ImGui could
            // not tell which row was clicked.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable("##diagnostic", false, ImGuiSelectableFlags_None, ImVec2(0.0f, size.y)))
                selectLine(d.line);
            ImGui::PopID();
            // Back to the row's start, to draw the text over the selectable; the text then moves
            // the cursor on to the next row.
            ImGui::SetCursorPos(at);
            ImGui::TextUnformatted(line.c_str());
        }
        ImGui::PopTextWrapPos();
        ImGui::End();
    }

    // The status line, in both views.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Its height is what placePlan takes off the plan's area. It accepts no input, so the pointer
    // over it is not captured and still reaches the plan.
    ImGui::SetNextWindowPos(ImVec2(0, viewport->Size.y - kStatusHeight));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, kStatusHeight));
    ImGui::Begin("status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (doc.loaded() && !unreachable().empty())
        ImGui::Text("%s   |   %s   |   %s", editor_.status().c_str(), level_counts(doc.map()).c_str(),
                    unreachableText().c_str());
    else
        ImGui::Text("%s   |   %s", editor_.status().c_str(), level_counts(doc.map()).c_str());
    ImGui::End();
}

//
// texturePicker
// A row of choices (floor or ceiling; texture, upper or lower), then the level's
// textures as thumbnails with their names, the map's own folder's first: a click
// sets the chosen surface to that texture through the command layer.
//
void EditorUi::texturePicker(ViewerSession& session, FieldLine line, std::size_t index)
{
    const std::vector<std::string>& folders = session.surfaces().folders;
    // The catalogue is kept between frames and built again only when the list of folders changes.
    if (!catalogListed_ || folders != catalogFolders_) {
        catalog_ = texture_catalog(folders);
        catalogFolders_ = folders;
        catalogListed_ = true;
    }
    const std::vector<std::string> keys = texture_keys(line);
    // The choice is shared by sectors and walls, which have different lists of keys: an index that
    // fits one list may lie past the end of the other, and then goes back to the first.
    if (textureKey_ >= keys.size())
        textureKey_ = 0;
    ImGui::Text("a click names the");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ImGui::SameLine();
        if (ImGui::RadioButton(keys[i].c_str(), textureKey_ == i))
            textureKey_ = i;
    }
    const float height = kThumbnailRows * (kThumbnailCell + ImGui::GetTextLineHeightWithSpacing());
    ImGui::BeginChild("textures", ImVec2(0.0f, height), true);
    // At least 1 even in a very narrow panel, since the loop divides by it to find the start of
    // each row. With 300 pixels free, 64 to a cell gives 4 across.
    const int across = std::max(1, static_cast<int>(ImGui::GetContentRegionAvail().x / kThumbnailCell));
    // A click is only noted in the loop and carried out after it, because an edit may change the
    // session's surfaces, and folders refers into them while the loop still reads it.
    std::string chosen;
    for (std::size_t i = 0; i < catalog_.size(); ++i) {
        const std::string& name = catalog_[i];
        if (i % across)
            ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::PushID(name.c_str());
        const unsigned texture = thumbnail(find_texture(folders, name));
        const ImVec2 size(kThumbnailSize, kThumbnailSize);
        // ImGui's image button adds the frame's padding round the picture, so the plain button
        // shown for a missing image adds it on both sides too, which keeps the rows even.
        const bool clicked = texture ? ImGui::ImageButton(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), size)
                                     : ImGui::Button("?", ImVec2(size.x + 2 * ImGui::GetStyle().FramePadding.x,
                                                                  size.y + 2 * ImGui::GetStyle().FramePadding.y));
        if (clicked)
            chosen = name;
        ImGui::PopID();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kThumbnailCell - 8.0f);
        ImGui::TextUnformatted(name.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
    }
    ImGui::EndChild();
    if (!chosen.empty())
        editor_.setField(session, line, index, keys[textureKey_], chosen);
}

// The GL texture for an image file, made on first use and kept under its path until the
// destructor. A failure is kept as well, as 0, so an image that cannot be read is not tried again
// in each frame.
unsigned EditorUi::thumbnail(const std::string& path)
{
    const auto known = thumbnails_.find(path);
    if (known != thumbnails_.end())
        return known->second;
    GLuint texture = 0;
    TextureImage image;
    // read_texture_image gives back an empty text on success. Four channels are asked for to match
    // the GL_RGBA upload below.
    if (!path.empty() && read_texture_image(path, 4, false, image).empty()) {
        const Thumbnail thumb = shrink_to_thumbnail(image);
        // The scene's binding and unpacking are put back: its frame counts on them.
        GLint bound = 0, alignment = 4;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Only one level is uploaded, and GL's default minifying filter expects mipmaps: without
        // this line the texture would be incomplete and would not show its image.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, thumb.width, thumb.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     thumb.rgba.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    thumbnails_[path] = texture;
    return texture;
}

// The document's surfaces, read again only when its revision has moved, since several callers ask
// in each frame. The flag covers the first call, when the stored revision means nothing yet. The
// reference stays good, but its contents are replaced by the first call after an edit.
const MapSurfaces& EditorUi::surfaces()
{
    const MapDocument& doc = editor_.document();
    if (!surfacesRead_ || surfacesRevision_ != doc.revision()) {
        surfaces_ = doc.surfaces();
        surfacesRevision_ = doc.revision();
        surfacesRead_ = true;
    }
    return surfaces_;
}

// Kept by revision like surfaces(), so the search runs once for each state of the document and not
// in each frame. A map that does not load gives an empty list, so nothing is tinted or reported.
const std::vector<std::size_t>& EditorUi::unreachable()
{
    const MapDocument& doc = editor_.document();
    if (!reachRead_ || reachRevision_ != doc.revision()) {
        unreachable_ = doc.loaded() ? unreachable_sectors(doc.map()) : std::vector<std::size_t>{};
        reachRevision_ = doc.revision();
        reachRead_ = true;
    }
    return unreachable_;
}

std::string EditorUi::unreachableText()
{
    // This call brings unreachable_ up to date, so the loop can read the member directly. Slots 3
    // and 5 give "sectors 3, 5 cannot be reached from the start"; the callers ask only when the
    // list is not empty.
    std::string text = unreachable().size() == 1 ? "sector " : "sectors ";
    for (std::size_t i = 0; i < unreachable_.size(); ++i)
        text += (i ? ", " : "") + std::to_string(unreachable_[i]);
    return text + " cannot be reached from the start";
}

// One whole ImGui frame, to be called after the scene is drawn, since it paints over it. Both
// backends must start their frame before ImGui::NewFrame, which uses the input and window size
// they supply. The plan comes before the panel, so it is laid out by the panel's place in the
// frame before.
void EditorUi::frame(ViewerSession& session, int width, int height)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    const glm::vec2 window(static_cast<float>(width), static_cast<float>(height));
    if (plan_)
        drawPlan(session, window);
    else
        drawCrosshair(session.tables(), window);
    drawPanel(session);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}
