// The editor's plan, panel, status line and crosshair, drawn with Dear ImGui.
#include "desktop/editor_ui.h"

#include <cmath>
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

namespace {

constexpr float kPickReach = 8.0f;         // pixels: how near the cursor a corner or wall is picked
constexpr float kZoomPerClick = 1.2f;      // the plan's zoom for one wheel click
constexpr float kStartTurnPerClick = 15.0f;  // degrees the wheel turns the start arrow
constexpr float kFitMargin = 40.0f;        // pixels round the level when the plan first shows
constexpr float kArrowLength = 18.0f;      // pixels
constexpr float kLeastGridSpacing = 6.0f;  // pixels: a finer grid is not drawn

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
    const float a = glm::radians(yaw);
    const glm::vec2 d(std::cos(a), std::sin(a));
    const glm::vec2 n(-d.y, d.x);
    const glm::vec2 tip = p + d * kArrowLength;
    list->AddLine(im(p), im(tip), colour, 2.0f);
    list->AddTriangleFilled(im(tip), im(tip - d * 7.0f + n * 5.0f), im(tip - d * 7.0f - n * 5.0f), colour);
    list->AddCircleFilled(im(p), 4.0f, colour);
}

std::string number(float v) { return format_number(v); }

constexpr std::size_t kNameFieldSize = 64;  // bytes of a texture name field in the panel

// A texture name field of the panel: Enter sets the name (an empty one takes the
// field off). True, with the text in name, when Enter was pressed.
bool nameField(const char* label, std::string& name)
{
    char buffer[kNameFieldSize] = {};
    name.copy(buffer, kNameFieldSize - 1);
    if (!ImGui::InputText(label, buffer, kNameFieldSize, ImGuiInputTextFlags_EnterReturnsTrue))
        return false;
    name = buffer;
    return true;
}

}  // namespace

EditorUi::EditorUi(GLFWwindow* window, MapEditor& editor) : window_(window), editor_(editor)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the map
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

EditorUi::~EditorUi()
{
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

EditTool EditorUi::tool() const
{
    EditTool tool;
    tool.grid = kGridSizes[grid_];
    tool.selection = selection_;
    return tool;
}

bool EditorUi::wantsKeyboard() const { return ImGui::GetIO().WantTextInput; }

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

long EditorUi::groupOf(std::size_t slot)
{
    return selectedGroup_ != kNoGroup && slot < surfaces().sectors.size() && surfaces().sectors[slot].group == selectedGroup_
               ? selectedGroup_
               : kNoGroup;
}

void EditorUi::keyPressed(ViewerSession& session, int key, int mods)
{
    if (key == GLFW_KEY_TAB) {
        plan_ = !plan_;
        drawing_ = false;
        drawn_.clear();
        drawnRings_.clear();
        glfwSetInputMode(window_, GLFW_CURSOR, plan_ ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
        firstMouse = true;  // the look starts again from wherever the cursor is
        return;
    }
    if (!plan_) {
        viewKey(session, key, mods);
        return;
    }
    if (key == GLFW_KEY_G) {
        grid_ = (grid_ + 1) % (sizeof kGridSizes / sizeof kGridSizes[0]);
    } else if (key == GLFW_KEY_N && drawing_ && drawn_.size() >= 3) {
        // N again while drawing: the outline so far is done, a hole in it begins.
        drawnRings_.push_back(drawn_);
        drawn_.clear();
    } else if (key == GLFW_KEY_N) {
        drawing_ = true;
        drawn_.clear();
        drawnRings_.clear();
    } else if ((key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) && drawing_) {
        drawing_ = false;
        if (!drawn_.empty() || drawnRings_.empty())
            drawnRings_.push_back(drawn_);
        std::vector<glm::vec2> outline = drawnRings_.front();
        drawnRings_.erase(drawnRings_.begin());
        const CommandResult result =
            editor_.run(session, EditCommand::sector_outline(std::move(outline), drawnRings_), tool());
        if (result.made && result.group != kNoGroup) {
            selection_ = result.selection;  // a room is selected whole
            selectedGroup_ = result.group;
        }
        drawn_.clear();
        drawnRings_.clear();
    } else if (key == GLFW_KEY_DELETE && selection_.kind == PlanPickKind::sector) {
        editor_.run(session, EditCommand::delete_slot(selection_.sector), tool());
        selection_ = PlanPick{};
        selectedGroup_ = kNoGroup;
    } else if (key == GLFW_KEY_O && selection_.kind == PlanPickKind::wall &&
               selection_.wall < session.tables().num_walls) {
        const bool opening = session.tables().walls[selection_.wall].portal != 0;
        editor_.run(session, opening ? EditCommand::solid(selection_.wall) : EditCommand::open(selection_.wall),
                    tool());
    }
}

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
    ImGuiIO& io = ImGui::GetIO();
    const float grid = kGridSizes[grid_];
    const glm::vec2 mouse(io.MousePos.x, io.MousePos.y);
    const glm::vec2 at = view_.to_map(mouse);
    const float wheel = wheel_;
    wheel_ = 0.0f;
    if (io.WantCaptureMouse)
        return;

    const MapTables map = session.tables();
    const PlanPick hover = pick_in_plan(map, at, kPickReach / view_.scale);
    if (wheel != 0.0f) {
        if (hover.kind == PlanPickKind::start)
            editor_.run(session, EditCommand::start_at(map.start.point, map.start.yaw + wheel * kStartTurnPerClick));
        else
            view_.zoom_about(mouse, std::pow(kZoomPerClick, wheel));
    }
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Right, 0.0f)) {
        view_.pan(glm::vec2(io.MouseDelta.x, io.MouseDelta.y));
        return;
    }
    if (drawing_) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            drawn_.push_back(snap_to_grid(at, grid));
        return;
    }
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && hover.kind == PlanPickKind::wall) {
        editor_.run(session, EditCommand::split_near(hover.wall, at), tool());
        return;
    }
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // A second click on the selected piece of a room selects the whole room.
        const bool again = hover.kind == PlanPickKind::sector && selection_.kind == PlanPickKind::sector &&
                           hover.sector == selection_.sector;
        const long group = hover.sector < surfaces().sectors.size() ? surfaces().sectors[hover.sector].group : kNoGroup;
        selectedGroup_ = again && selectedGroup_ == kNoGroup ? group : kNoGroup;
        selection_ = hover;
        draggingCorner_ = hover.kind == PlanPickKind::corner;
        draggingStart_ = hover.kind == PlanPickKind::start;
        dragFrom_ = hover.corner;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        const glm::vec2 to = snap_to_grid(at, grid);
        if (draggingCorner_ && !(to == dragFrom_)) {
            // The whole drag is one edit, and one step of undo.
            const CommandResult result = editor_.run(session, EditCommand::corner(dragFrom_, to), tool());
            if (result.made)
                selection_ = result.selection;
        } else if (draggingStart_ && !(to == dragFrom_)) {
            editor_.run(session, EditCommand::start_at(to, session.tables().start.yaw));
        }
        draggingCorner_ = draggingStart_ = false;
    }
}

void EditorUi::drawPlan(ViewerSession& session, glm::vec2 window)
{
    view_.window = window;
    if (!fitted_) {
        view_.fit(session.tables(), kFitMargin);
        fitted_ = true;
    }
    planMouse(session);
    // Taken after the mouse's edits: an edit gives the session a new level, and the
    // tables of the one before are gone with it.
    const MapTables map = session.tables();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(0, 0), im(window), kBackground);

    // The grid, where its lines stand apart enough to see.
    const float grid = kGridSizes[grid_];
    for (float step = grid; step <= 1024.0f; step *= 2.0f) {
        if (step * view_.scale < kLeastGridSpacing)
            continue;
        const glm::vec2 lo = view_.to_map(glm::vec2(0.0f)), hi = view_.to_map(window);
        for (float x = std::floor(lo.x / step) * step; x <= hi.x; x += step)
            list->AddLine(im(view_.to_window({x, lo.y})), im(view_.to_window({x, hi.y})), kGridColour);
        for (float y = std::floor(lo.y / step) * step; y <= hi.y; y += step)
            list->AddLine(im(view_.to_window({lo.x, y})), im(view_.to_window({hi.x, y})), kGridColour);
        break;
    }

    // The sectors a player cannot reach, tinted red; the selected sector's floor;
    // then every wall that a run holds.
    for (std::size_t slot : unreachable()) {
        if (slot >= map.num_sectors)
            continue;
        const Sector& s = map.sectors[slot];
        std::vector<ImVec2> outline;
        for (std::size_t j = 0; j < s.wall_count; ++j)
            outline.push_back(im(view_.to_window(map.walls[s.wall_start + j].p1)));
        if (outline.size() >= 3)
            list->AddConvexPolyFilled(outline.data(), static_cast<int>(outline.size()), kUnreachableColour);
    }
    const std::vector<SectorSurfaces>& pieces = surfaces().sectors;
    const auto group_of = [&](std::size_t slot) { return slot < pieces.size() ? pieces[slot].group : kNoGroup; };
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const bool selected = selection_.kind == PlanPickKind::sector &&
                              (i == selection_.sector || (selectedGroup_ != kNoGroup && group_of(i) == selectedGroup_));
        if (!selected)
            continue;
        const Sector& s = map.sectors[i];
        std::vector<ImVec2> outline;
        for (std::size_t j = 0; j < s.wall_count; ++j)
            outline.push_back(im(view_.to_window(map.walls[s.wall_start + j].p1)));
        if (outline.size() >= 3)
            list->AddConvexPolyFilled(outline.data(), static_cast<int>(outline.size()), IM_COL32(80, 200, 255, 60));
    }
    // A room's pieces are drawn as one room: the openings between them faint.
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k) {
            const Wall& w = map.walls[k];
            const bool selected = selection_.kind == PlanPickKind::wall && selection_.wall == k;
            const bool inner = w.portal && group_of(i) != kNoGroup && group_of(i) == group_of(w.portal);
            list->AddLine(im(view_.to_window(w.p1)), im(view_.to_window(w.p2)),
                          selected ? kSelectedColour : inner ? kInnerColour : (w.portal ? kOpeningColour : kSolidColour),
                          selected ? 3.0f : (w.portal ? 1.0f : 2.0f));
        }
    }
    if (selection_.kind == PlanPickKind::corner)
        list->AddCircle(im(view_.to_window(selection_.corner)), 6.0f, kSelectedColour, 0, 2.0f);
    if (draggingCorner_) {
        const glm::vec2 to = snap_to_grid(view_.to_map(glm::vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y)),
                                          grid);
        list->AddCircleFilled(im(view_.to_window(to)), 4.0f, kSelectedColour);
    }
    arrow(list, view_.to_window(map.start.point), map.start.yaw, kStartColour);
    arrow(list, view_.to_window(glm::vec2(camera.position.x, camera.position.z)), camera.yaw, kEyeColour);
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
        points.emplace_back((p.x / p.w * 0.5f + 0.5f) * window.x, (0.5f - p.y / p.w * 0.5f) * window.y);
    }
    list->AddPolyline(points.data(), static_cast<int>(points.size()), kSelectedColour, ImDrawFlags_Closed, 2.0f);
}

void EditorUi::drawPanel(ViewerSession& session)
{
    MapDocument& doc = editor_.document();
    if (plan_) {
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(360, 360), ImGuiCond_FirstUseEver);
        ImGui::Begin("Edit");
        ImGui::Text("grid %s (G)   %s", number(kGridSizes[grid_]).c_str(), drawing_ ? (drawnRings_.empty() ? "drawing: clicks, N for a hole, Enter" : "drawing a hole: clicks, N, Enter") : "");
        if (doc.loaded() && selection_.kind == PlanPickKind::sector && selection_.sector < doc.map().num_sectors) {
            const std::size_t slot = selection_.sector;
            // With the whole room selected, each change is the group's.
            const long group = groupOf(slot);
            if (group != kNoGroup)
                ImGui::Text("group %ld (sector %zu clicked; click elsewhere for one piece)", group, slot);
            else
                ImGui::Text("sector %zu", slot);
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
            if (ImGui::InputFloat("floor", &floor, kHeightStep, kHeightBigStep, "%g", ImGuiInputTextFlags_EnterReturnsTrue))
                height(Flat::floor, floor);
            if (ImGui::InputFloat("ceiling", &ceiling, kHeightStep, kHeightBigStep, "%g",
                                  ImGuiInputTextFlags_EnterReturnsTrue))
                height(Flat::ceiling, ceiling);
            const SectorSurfaces fields = surfaces().sectors[slot];
            std::string name = fields.floor;
            if (nameField("floor texture", name))
                field("floor", name);
            name = fields.sky ? "sky" : fields.ceiling;
            if (nameField("ceiling texture", name))
                field("ceiling", name);
            float light = fields.light;
            if (ImGui::InputFloat("light", &light, 0.125f, 0.25f, "%g", ImGuiInputTextFlags_EnterReturnsTrue))
                field("light", number(light));
        } else if (doc.loaded() && selection_.kind == PlanPickKind::wall && selection_.wall < doc.map().num_walls) {
            const std::size_t k = selection_.wall;
            const Wall& w = doc.map().walls[k];
            ImGui::Text("wall %zu of sector %zu: (%s, %s) to (%s, %s), %s", k, selection_.sector,
                        number(w.p1.x).c_str(), number(w.p1.y).c_str(), number(w.p2.x).c_str(),
                        number(w.p2.y).c_str(), w.portal ? ("opens into " + std::to_string(w.portal)).c_str() : "solid");
            if (ImGui::Button(w.portal ? "make solid (O)" : "open (O)"))
                editor_.run(session, w.portal ? EditCommand::solid(k) : EditCommand::open(k), tool());
            const WallSurfaces& fields = surfaces().walls[k];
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
        } else if (selection_.kind == PlanPickKind::corner) {
            ImGui::Text("corner (%s, %s)", number(selection_.corner.x).c_str(), number(selection_.corner.y).c_str());
        }
        if (doc.loaded()) {
            float start[3] = {doc.map().start.point.x, doc.map().start.point.y, doc.map().start.yaw};
            if (ImGui::InputFloat3("start x y yaw", start, "%g", ImGuiInputTextFlags_EnterReturnsTrue))
                editor_.run(session, EditCommand::start_at(glm::vec2(start[0], start[1]), start[2]));
        }
        if (doc.loaded() && !unreachable().empty())
            ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "red: %s", unreachableText().c_str());
        ImGui::Separator();
        ImGui::Text("diagnostics");
        for (const MapDiagnostic& d : editor_.diagnostics(session)) {
            const std::string line = std::to_string(d.line) + ": " + severity_name(d.severity) + ": " + d.text;
            if (ImGui::Selectable(line.c_str()))
                selectLine(d.line);
        }
        ImGui::End();
    }

    // The status line, in both views.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(0, viewport->Size.y - 28));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, 28));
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

const MapSurfaces& EditorUi::surfaces()
{
    const MapDocument& doc = editor_.document();
    if (!surfacesRead_ || surfacesText_ != doc.text()) {
        surfaces_ = doc.surfaces();
        surfacesText_ = doc.text();
        surfacesRead_ = true;
    }
    return surfaces_;
}

const std::vector<std::size_t>& EditorUi::unreachable()
{
    const MapDocument& doc = editor_.document();
    if (!reachRead_ || reachText_ != doc.text()) {
        unreachable_ = doc.loaded() ? unreachable_sectors(doc.map()) : std::vector<std::size_t>{};
        reachText_ = doc.text();
        reachRead_ = true;
    }
    return unreachable_;
}

std::string EditorUi::unreachableText()
{
    std::string text = unreachable().size() == 1 ? "sector " : "sectors ";
    for (std::size_t i = 0; i < unreachable_.size(); ++i)
        text += (i ? ", " : "") + std::to_string(unreachable_[i]);
    return text + " cannot be reached from the start";
}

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
