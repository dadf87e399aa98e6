#pragma once
// What the nature files share and nothing else needs.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Shader.h"

namespace zv {

// A program of the grass or water passes with its uniforms registered in a
// fixed order; the passes address them by that position.
struct NatureProgram {
    Ref<ShaderProgram> program;
    std::vector<Ref<ShaderUniform>> uniforms;

    void make(const char* vertex, const char* fragment, std::uint32_t flags, std::initializer_list<const char*> names) {
        uniforms.clear();
        program = getShaderProgram(vertex, fragment, flags);
        if (program.isNull())
            return;
        for (const char* name : names)
            uniforms.push_back(program->getUniform(name));
    }
    // -1 (which GL ignores) for a uniform the program lacks.
    std::int32_t at(int index) const {
        return program.isValid() && index < static_cast<int>(uniforms.size()) ? uniforms[index]->location : -1;
    }
};

// Moves a 5 x 5 window of cell slots (slot column + 5 x row; row r holds
// the cell at x offset r - 2 from the viewer's, column c the cell at z offset
// 2 - c) one cell after the viewer: first along x, then along z. The slots
// that leave go to toPool; the slots that enter are left empty (Slot()).
template <class Slot, class ToPool> void shiftWindow(Slot* slots, int dx, int dz, ToPool&& toPool) {
    constexpr int window = 5;
    const auto slot = [slots](int row, int column) -> Slot& { return slots[column + window * row]; };
    if (dx == 1) {
        for (int c = 0; c < window; ++c) {
            toPool(slot(0, c));
            for (int r = 0; r < window - 1; ++r)
                slot(r, c) = slot(r + 1, c);
            slot(window - 1, c) = Slot();
        }
    } else if (dx == -1) {
        for (int c = 0; c < window; ++c) {
            toPool(slot(window - 1, c));
            for (int r = window - 1; r > 0; --r)
                slot(r, c) = slot(r - 1, c);
            slot(0, c) = Slot();
        }
    }
    if (dz == 1) {
        for (int r = 0; r < window; ++r) {
            toPool(slot(r, window - 1));
            for (int c = window - 1; c > 0; --c)
                slot(r, c) = slot(r, c - 1);
            slot(r, 0) = Slot();
        }
    } else if (dz == -1) {
        for (int r = 0; r < window; ++r) {
            toPool(slot(r, 0));
            for (int c = 0; c < window - 1; ++c)
                slot(r, c) = slot(r, c + 1);
            slot(r, window - 1) = Slot();
        }
    }
}

// The whole text of a file (the level package first, as every reader
// opens); false when it does not open.
bool readWholeText(const std::string& path, std::string& text);

} // namespace zv
