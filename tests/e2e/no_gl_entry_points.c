/* Preloaded into the viewer by a start-up test: the window library then finds no
 * GL entry point at all, as with a driver that offers none, and the GL loader
 * fails. Nothing else is changed. */
#include <stddef.h>

typedef void (*GLFWglproc)(void);

GLFWglproc glfwGetProcAddress(const char* procname)
{
    (void)procname;
    return NULL;
}
