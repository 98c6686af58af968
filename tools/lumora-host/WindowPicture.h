#pragma once

#include <cstdint>
#include <vector>

/**
    Reads what the X server shows in a window (with the windows inside it, such as a plug-in's
    editor) as 0xAARRGGBB pixels, row by row, alpha opaque. False when there is no display or the
    window cannot be read.
*/
bool readWindowPixels (unsigned long window, int width, int height, std::vector<std::uint32_t>& pixels);

/**
    Keeps X errors from ending the host from now on, as a desktop host does: without a window
    manager a window on the desktop draws errors for the atoms it names.
*/
void tolerateXErrors();
