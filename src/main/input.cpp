// Keyboard poll and mouse callbacks of the viewer.
#include "main/input.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "camera/camera.h"
#include "main/player.h"

namespace {

bool held(GLFWwindow* window, int key) { return glfwGetKey(window, key) == GLFW_PRESS; }

}  // namespace

//
// processInput
// Run the key map, every key on every call, in its fixed order.
//
void processInput(GLFWwindow* window)
{
    if (held(window, GLFW_KEY_ESCAPE))
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    if (held(window, GLFW_KEY_F))
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (held(window, GLFW_KEY_H))
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (held(window, GLFW_KEY_W))
        camera.ProcessKeyboard(FORWARD, deltaTime);
    if (held(window, GLFW_KEY_S))
        camera.ProcessKeyboard(BACKWARD, deltaTime);
    if (held(window, GLFW_KEY_A))
        camera.ProcessKeyboard(LEFT, deltaTime);
    if (held(window, GLFW_KEY_D))
        camera.ProcessKeyboard(RIGHT, deltaTime);
    if (held(window, GLFW_KEY_SPACE))
        startJump();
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
