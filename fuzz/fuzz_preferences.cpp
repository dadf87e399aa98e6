// Preferences files: every entry read into the settings and the globals.
#include "FuzzSupport.h"
#include "core/AppSettings.h"
#include "states/Preferences.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("preferences.cfg", data, size);
    zv::AppSettings settings;
    zv::loadPreferences(settings, path);
    return 0;
}
