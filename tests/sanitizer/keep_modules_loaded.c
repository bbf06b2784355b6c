/* Preloaded into the sanitizer test run only.
 *
 * The GL driver allocates state that it still points to at exit, but the window
 * library unloads it (dlclose) when it terminates. LeakSanitizer, which looks for
 * unreferenced blocks after exit, then no longer sees the driver's globals and
 * reports those blocks as leaks of an "<unknown module>". Keeping every module
 * loaded until the process ends leaves the driver's pointers visible, so what is
 * reported is a real leak. Nothing else is changed. */
#include <stddef.h>

int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
