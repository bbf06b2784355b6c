// Keyboard poll and mouse callbacks of the viewer.
#include "desktop/input.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "core/player.h"

namespace {

bool held(GLFWwindow* window, int key) { return glfwGetKey(window, key) == GLFW_PRESS; }

}  // namespace

//
// readKeys
// One poll of every key of the key map.
//
FrameKeys readKeys(GLFWwindow* window)
{
    FrameKeys keys;
    keys.escape = held(window, GLFW_KEY_ESCAPE);
    keys.fill = held(window, GLFW_KEY_F);
    keys.wireframe = held(window, GLFW_KEY_H);
    keys.forward = held(window, GLFW_KEY_W);
    keys.backward = held(window, GLFW_KEY_S);
    keys.left = held(window, GLFW_KEY_A);
    keys.right = held(window, GLFW_KEY_D);
    keys.jump = held(window, GLFW_KEY_SPACE);
    return keys;
}

//
// ViewKeys::take
// Each key of the poll, unless a field has the keyboard or had it while the key
// was down.
//
FrameKeys ViewKeys::take(const FrameKeys& polled, bool fieldHasKeyboard)
{
    FrameKeys view;
    for (bool FrameKeys::*key : {&FrameKeys::escape, &FrameKeys::fill, &FrameKeys::wireframe, &FrameKeys::forward,
                                 &FrameKeys::backward, &FrameKeys::left, &FrameKeys::right, &FrameKeys::jump}) {
        kept_.*key = polled.*key && (fieldHasKeyboard || kept_.*key);
        view.*key = polled.*key && !(kept_.*key);
    }
    return view;
}

//
// applyFrameOutcome
// The window's part of the key map: Escape sets the close flag.
//
void applyFrameOutcome(GLFWwindow* window, const FrameOutcome& outcome)
{
    if (outcome.closeRequested)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}

//
// mouse_callback
// The window library's cursor-position callback: turns the view.
//
void mouse_callback(GLFWwindow*, double xpos, double ypos) { handleCursorPosition(xpos, ypos); }

//
// cursor_enter_callback
// The cursor in the window again (another window over it has gone, the focus is
// back): its position comes as the pointer lies, not as a move from the last one.
//
void cursor_enter_callback(GLFWwindow*, int entered)
{
    if (entered)
        restartMouseLook();
}

//
// scroll_callback
// The window library's scroll callback: changes the field of view.
//
void scroll_callback(GLFWwindow*, double xoffset, double yoffset) { handleScroll(xoffset, yoffset); }
