// The editor's window side (Dear ImGui, its GLFW and OpenGL 3 back ends): the
// plan, the panel, the status line, and the crosshair with the pick outlined.
//
// Tab switches between the 3-D view and the plan. The plan draws the level from
// above with the cursor free, fitted to the window beside the panel (and above
// the status line): the wheel zooms about the cursor, the right button drags to
// pan; a grid, the eye and the start as arrows. A click selects a corner,
// a wall or a sector; dragging a corner moves every wall end at that point,
// snapped to the grid (G cycles 1, 0.5, 0.25, 0.125); a double click on a wall
// splits it at the grid point nearest the click; N, then clicks, then Enter draw a
// new sector; Delete removes the selected sector; Home frames the whole level
// again; the start arrow drags, and the wheel over it turns it. Shift+click adds
// a sector to the selection (or takes it out), a drag on empty plan selects the
// sectors wholly inside its box; a drag of a selected sector moves the selection
// by grid steps, Delete deletes it, Ctrl+C copies it and Ctrl+V pastes the copy
// at the pointer. The panel edits the selection's numbers and lists the checker's
// diagnostics (choosing one selects what it is about). While a field of the panel
// has the keyboard, keys go to it alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map_pick.h"
#include "core/plan_view.h"
#include "desktop/editor.h"

struct GLFWwindow;

class EditorUi {
public:
    // ImGui on the window, after the viewer's own callbacks (which it calls on).
    EditorUi(GLFWwindow* window, MapEditor& editor);
    ~EditorUi();
    EditorUi(const EditorUi&) = delete;
    EditorUi& operator=(const EditorUi&) = delete;

    // Whether the plan is shown (the 3-D view is not drawn, the mouse does not look).
    bool planShown() const { return plan_; }
    // Whether a field of the panel has the keyboard (ImGui's active item: a field
    // being typed in, or the panel held by the mouse) as the last frame left it:
    // no key is then the editor's, the view's or the walker's.
    bool wantsKeyboard() const;
    // The plan's grid step (G), map units.
    float gridStep() const { return kGridSizes[grid_]; }
    // A wheel turn the window saw while the plan is shown.
    void scrolled(double clicks) { wheel_ += static_cast<float>(clicks); }

    // A key the editor did not take (GLFW's key and mod bits): Tab; in the plan G,
    // N, Enter, Delete, O, Ctrl+C, Ctrl+V, and Home, which frames the whole level
    // again; in the 3-D view the arrows, [ and ], L.
    void keyPressed(ViewerSession& session, int key, int mods = 0);
    // The frame's part: the plan or the crosshair, the panel, the status line, drawn
    // over what the session drew (or over the cleared window in the plan).
    void frame(ViewerSession& session, int width, int height);

private:
    // The plan's grid and selection, as a command takes them.
    EditTool tool() const;
    void placePlan(glm::vec2 window);
    void drawPlan(ViewerSession& session, glm::vec2 window);
    void planMouse(ViewerSession& session);
    void drawCrosshair(const MapTables& map, glm::vec2 window);
    void drawPanel(ViewerSession& session);
    void selectLine(std::size_t line);
    // The textures the level can name as thumbnails with their names, and which of
    // the selected sector's or wall's surfaces a click on one names (it sets that
    // field, as typing the name does).
    void texturePicker(ViewerSession& session, FieldLine line, std::size_t index);
    // The thumbnail texture of the image at path, made on first use; 0 for one
    // that cannot be used.
    unsigned thumbnail(const std::string& path);
    // The 3-D view's keys: the aim's texture offset and light, align.
    void viewKey(ViewerSession& session, int key, int mods);
    // The sectors a panel change applies to: the selected group's, or the one.
    long groupOf(std::size_t slot);
    // The document's surfaces, as its level read them, copied when its text has
    // changed: the panel holds on to them across the edit it makes.
    const MapSurfaces& surfaces();
    // The sectors a player cannot reach from the start (core/reachability.h),
    // found again when the document's text has changed, and how the plan says so.
    const std::vector<std::size_t>& unreachable();
    std::string unreachableText();

    GLFWwindow* window_;
    MapEditor& editor_;
    bool plan_ = false;
    bool fitted_ = false;
    PlanView view_;
    glm::vec2 planWindow_{0.0f};  // the window's size when the plan's area was last placed
    // The panel's corners as the last frame drew it (as it first shows before that).
    glm::vec2 panelMin_;
    glm::vec2 panelMax_;
    std::size_t grid_ = 0;  // index in kGridSizes
    float wheel_ = 0.0f;
    PlanPick selection_;
    // The sectors selected together (EditTool::sectors); empty when one thing is.
    std::vector<std::size_t> sectors_;
    // The sectors a drag moves, Delete deletes, Ctrl+C copies: the set, else the
    // selected sector.
    std::vector<std::size_t> selectedSectors() const;
    bool selected(std::size_t sector) const;
    SectorCopy copied_;
    bool movingSectors_ = false;  // a drag of the selection
    bool boxing_ = false;         // a drag on empty plan: the box from dragFrom_
    // The selected sector's whole group, after a second click on it (or a room
    // drawn); kNoGroup when only the piece is selected. The panel's heights,
    // textures and light then change every sector of the group.
    long selectedGroup_ = kNoGroup;
    bool draggingCorner_ = false;
    bool draggingStart_ = false;
    glm::vec2 dragFrom_{0.0f};
    bool drawing_ = false;
    std::vector<glm::vec2> drawn_;                  // the corners of the outline or hole being drawn
    std::vector<std::vector<glm::vec2>> drawnRings_;  // those drawn before it: the outline, then holes
    MapSurfaces surfaces_;
    std::uint64_t surfacesRevision_ = 0;  // of the document's text surfaces_ was read from
    bool surfacesRead_ = false;
    std::vector<std::string> catalogFolders_;  // the folders catalog_ was listed from
    std::vector<std::string> catalog_;         // texture_catalog of them
    bool catalogListed_ = false;
    std::map<std::string, unsigned> thumbnails_;  // by image path: GL texture names, 0 for none
    std::size_t textureKey_ = 0;               // index in texture_keys of the surface a thumbnail sets
    std::vector<std::size_t> unreachable_;
    std::uint64_t reachRevision_ = 0;  // of the document's text unreachable_ was found for
    bool reachRead_ = false;
};
