#pragma once
// The window and OpenGL context settings: built by the entry, copied into the
// boot state and published to the renderer.

#include <cstdint>
#include <string>

namespace zv {

struct AppSettings {
    std::string caption = "Untitled Quillfen App";
    std::string computerName;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::uint16_t width = 400;
    std::uint16_t height = 300;
    std::uint16_t redBits = 8;
    std::uint16_t greenBits = 8;
    std::uint16_t blueBits = 8;
    std::uint16_t alphaBits = 0;
    std::uint16_t depthBits = 24;
    std::uint16_t stencilBits = 0;
    std::uint16_t multisampleSamples = 1; // above 1 turns multisampling on
    bool resizable = false;
    bool fullscreen = false;
    bool hideCursor = false;
    bool vsync = false;
    void* windowHandle = nullptr; // the platform window, kept by the boot state
};

} // namespace zv
