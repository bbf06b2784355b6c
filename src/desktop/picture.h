// Pictures of the window: the framebuffer's current contents as PNG files, for
// --screenshot and the F12 key. Needs a current GL context.
#pragma once

#include <string>

// Read the colour buffer that is being drawn (width x height framebuffer pixels)
// and write it to path as an RGB PNG, top row first. False when it cannot be
// written; errno then tells why.
bool writeFramebufferPng(const std::string& path, int width, int height);

// Write the picture as sectorwalk-YYYYMMDD-HHMMSS.png in the working directory
// (local time), or with -2, -3, ... before ".png" when that name is taken: an
// existing file is never overwritten. Returns the name written, empty on failure.
std::string saveFramePicture(int width, int height);
