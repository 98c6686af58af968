#pragma once

namespace gui
{

/**
    Whether the editor draws through OpenGL: yes unless the environment variable LUMORA_EDITOR_GL
    is "0" or the display has no GLX extension (then everything paints in software). The display
    is asked once per process. Message thread.
*/
bool editorUsesOpenGL();

} // namespace gui
