/*
 * Decides whether the editor may use OpenGL by opening a short-lived X connection and asking the
 * server for GLX.
 */
#include "gui/EditorGL.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace gui
{
namespace
{
bool displayHasGlx()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    int opcode = 0, firstEvent = 0, firstError = 0;
    const bool found = XQueryExtension (display, "GLX", &opcode, &firstEvent, &firstError) != False;
    XCloseDisplay (display);
    return found;
}
} // namespace

bool editorUsesOpenGL()
{
    // Read at every call, so "0" wins even after the display's answer has been cached.
    if (const char* setting = std::getenv ("LUMORA_EDITOR_GL"); setting != nullptr && std::strcmp (setting, "0") == 0)
        return false;

    static const bool glx = displayHasGlx();
    return glx;
}

} // namespace gui
