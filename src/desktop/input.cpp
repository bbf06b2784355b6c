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
// scroll_callback
// The window library's scroll callback: changes the field of view.
//
void scroll_callback(GLFWwindow*, double xoffset, double yoffset) { handleScroll(xoffset, yoffset); }
