#pragma once
// Small immediate-mode drawing steps the widgets share, in the current
// colour and the 2D space of zv::begin2D.

namespace zv::gui {

void fillRect(float left, float top, float right, float bottom);
void frameRect(float left, float top, float right, float bottom);
void drawLine(float x0, float y0, float x1, float y1);
void setColor(const float (&rgba)[4], float alphaFactor = 1.0f);

} // namespace zv::gui
