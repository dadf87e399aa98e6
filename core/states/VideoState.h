#pragma once
// The video state: plays the program's video, then switches to the menu.
// Idles until video playback exists.

#include "core/states/IdleState.h"

namespace zv {

class VideoState : public IdleState {};

} // namespace zv
