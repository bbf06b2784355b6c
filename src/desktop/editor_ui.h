// The editor's window side (Dear ImGui, its GLFW and OpenGL 3 back ends): the
// plan, the panel, the status line, and the crosshair with the pick outlined.
//
// Tab switches between the 3-D view and the plan. The plan draws the level from
// above with the cursor free: the wheel zooms about the cursor, the right button
// drags to pan; a grid, the eye and the start as arrows. A click selects a corner,
// a wall or a sector; dragging a corner moves every wall end at that point,
// snapped to the grid (G cycles 1, 0.5, 0.25, 0.125); a double click on a wall
// splits it at the grid point nearest the click; N, then clicks, then Enter draw a
// new sector; Delete removes the selected sector; the start arrow drags, and the
// wheel over it turns it. The panel edits the selection's numbers and lists the
// checker's diagnostics (choosing one selects what it is about). While a field of
// the panel has the keyboard, keys go to it.
#pragma once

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
    // Whether a field of the panel has the keyboard: keys are not the editor's.
    bool wantsKeyboard() const;
    // A wheel turn the window saw while the plan is shown.
    void scrolled(double clicks) { wheel_ += static_cast<float>(clicks); }

    // A key the editor did not take (GLFW's key and mod bits): Tab; in the plan G,
    // N, Enter, Delete, O; in the 3-D view the arrows, [ and ], L.
    void keyPressed(ViewerSession& session, int key, int mods = 0);
    // The frame's part: the plan or the crosshair, the panel, the status line, drawn
    // over what the session drew (or over the cleared window in the plan).
    void frame(ViewerSession& session, int width, int height);

private:
    // The plan's grid and selection, as a command takes them.
    EditTool tool() const;
    void drawPlan(ViewerSession& session, glm::vec2 window);
    void planMouse(ViewerSession& session);
    void drawCrosshair(const MapTables& map, glm::vec2 window);
    void drawPanel(ViewerSession& session);
    void selectLine(std::size_t line);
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
    std::size_t grid_ = 0;  // index in kGridSizes
    float wheel_ = 0.0f;
    PlanPick selection_;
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
    std::string surfacesText_;
    bool surfacesRead_ = false;
    std::vector<std::size_t> unreachable_;
    std::string reachText_;
    bool reachRead_ = false;
};
