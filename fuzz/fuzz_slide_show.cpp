// Briefing slide-show texts: keywords, operands, comments and objective
// blocks, read without pictures or sounds, then played for a few frames.
#include "FuzzSupport.h"
#include "gui/SlideShow.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zv::gui::SlideShow show;
    show.readText("fuzz.sho", text, false);
    show.start();
    for (int i = 0; i < 4; ++i)
        show.update(1.5f);
    for (const zv::gui::Slide& slide : show.slides)
        for (const zv::gui::SlideLayer& layer : slide.layers)
            (void)layer.alphaAt(show.slideTime);
    return 0;
}
