/*
 * Turns the text of the settings file into live settings and back again. A load takes the whole
 * file into memory, reads it word by word and looks each word up in a table, whose function then
 * takes the values from the same stream and stores them in the window record or in a global. A
 * save does not use that table: it formats its lines one after another. A new setting therefore
 * needs an entry in the table and a line in the writer, spelt alike.
 */
#include "states/Preferences.h"

#include <filesystem>
#include <locale>
#include <sstream>
#include <string_view>

#include "gui/HudSettings.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "core/Translation.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"

namespace zv {

namespace {

// Each key with what it does to the settings. Values are read after the key;
// a value that fails leaves its setting alone and the stream failed.
using KeyReader = void (*)(std::istream&, AppSettings&);

// The name is compared whole and case matters. The readers are lambdas without captures, since
// only those convert to a plain function pointer; they reach the record through their parameter
// and everything else through globals or setters.
struct Key {
    std::string_view name;
    KeyReader read;
};

// The names are distinct, so the order of the entries has no effect. The order of lines in the
// file does: a MusicVolume line after NoMusic sets the volume again, and one before it is
// overridden by the silence.
const Key keys[] = {
    {"WindowPosition",
     [](std::istream& in, AppSettings& s) {
         readInt(in, s.windowX);
         readInt(in, s.windowY);
     }},
    {"Fullscreen", [](std::istream& in, AppSettings& s) { readBool(in, s.fullscreen); }},
    {"Size",
     [](std::istream& in, AppSettings& s) {
         readUnsigned(in, s.width);
         readUnsigned(in, s.height);
     }},
    {"Gamma", [](std::istream& in, AppSettings&) { readFloat(in, renderOptions.gamma); }},
    {"Again", [](std::istream&, AppSettings&) { againFlag = true; }},
    {"Developer", [](std::istream&, AppSettings&) { developerMode = true; }},
    {"NoMip", [](std::istream&, AppSettings&) { Texture::setMipmapsEnabled(false); }},
    {"NoCompression", [](std::istream&, AppSettings&) { Texture::setCompressionEnabled(false); }},
    {"VSync", [](std::istream&, AppSettings& s) { s.vsync = true; }},
    {"MSAA", [](std::istream& in, AppSettings& s) { readUnsigned(in, s.multisampleSamples); }},
    {"SSAO", [](std::istream& in, AppSettings&) { readBool(in, renderOptions.ambientOcclusion); }},
    {"Anisotropy",
     [](std::istream& in, AppSettings&) {
         // Settings behind a setter are read into a local first, so that the setter runs only with
         // a value that parsed; a bad one leaves the old setting in force.
         float value = 1.0f;
         if (readFloat(in, value))
             Texture::setDefaultAnisotropy(value);
     }},
    {"LowResTextures", [](std::istream&, AppSettings&) { lowResTextures = true; }},
    {"Graphics",
     [](std::istream& in, AppSettings&) {
         std::int32_t level = 0;
         if (readInt(in, level))
             renderOptions.setQuality(level);
     }},
    {"Difficulty", [](std::istream& in, AppSettings&) { readUnsigned(in, difficulty); }},
    {"MasterVolume", [](std::istream& in, AppSettings&) { readFloat(in, masterVolume); }},
    {"SoundVolume", [](std::istream& in, AppSettings&) { readFloat(in, soundVolume); }},
    {"MusicVolume", [](std::istream& in, AppSettings&) { readFloat(in, musicVolume); }},
    {"HudColor",
     [](std::istream& in, AppSettings&) {
         std::uint32_t index = 0;
         if (readUnsigned(in, index))
             setHudColor(index);
     }},
    {"GunReticle",
     [](std::istream& in, AppSettings&) {
         std::uint32_t index = 0;
         if (readUnsigned(in, index))
             setReticle(index, false);
     }},
    {"Language",
     [](std::istream& in, AppSettings&) {
         // Read signed: a negative index names no language and is ignored.
         std::int32_t index = 0;
         // The cast turns -1 into 4294967295, an index far beyond any real list of languages.
         if (readInt(in, index))
             languageControlCenter.setLanguage(static_cast<unsigned>(index));
     }},
    {"Subtitles",
     [](std::istream& in, AppSettings&) {
         bool on = true;
         if (readBool(in, on))
             setSubtitlesEnabled(on);
     }},
    {"UseApex", [](std::istream& in, AppSettings&) { readUnsigned(in, apexLevel); }},
    {"PhysxThreading", [](std::istream& in, AppSettings&) { readBool(in, physxOptions.threaded); }},
    {"PhysxPPUSupport", [](std::istream& in, AppSettings&) { readBool(in, physxOptions.ppu); }},
    {"PhysxPPUCore", [](std::istream& in, AppSettings&) { readBool(in, physxOptions.ppuCore); }},
    {"PhysxRestrictedCore", [](std::istream& in, AppSettings&) { readBool(in, physxOptions.ppuRestricted); }},
    {"PhysxCPUCompartment",
     [](std::istream& in, AppSettings&) { readBool(in, physxOptions.cpuCompartment); }},
    {"PhysxPPUCompartment",
     [](std::istream& in, AppSettings&) { readBool(in, physxOptions.ppuCompartment); }},
    {"PhysxDynamicsCompartment",
     [](std::istream& in, AppSettings&) { readUnsigned(in, physxOptions.dynamicsCompartment); }},
    {"NoMusic", [](std::istream&, AppSettings&) { musicVolume = 0.0f; }},
    // An old key: its value is read and has no effect.
    {"PhysxCheapFluids",
     [](std::istream& in, AppSettings&) {
         bool unused = false;
         readBool(in, unused);
     }},
};

} // namespace

// The result says whether the file could be opened, not whether all of it parsed: a file that
// breaks off at a bad value still gives true. Settings whose key is absent keep what the caller
// passed in, apart from the two that are reset below.
bool loadPreferences(AppSettings& settings, const std::string& path) {
    loadLog.write("Loading preferences \n");
    FileReadStream file(path);
    if (!file.isOpen()) {
        // The boot state takes the false as a sign to pass over the preferred mode and go straight
        // to its fallback list.
        settings.fullscreen = true;
        settings.windowX = 0;
        settings.windowY = 0;
        settings.width = 1024;
        settings.height = 768;
        return false;
    }
    std::string text;
    readStringInto(file, text);
    file.close();

    // Without their flag keys these two return to their usual values.
    musicVolume = 1.0f;
    lowResTextures = false;

    std::istringstream in(text);
    // The global locale may use a decimal comma; the classic one reads 1.5 the same way on every
    // system.
    in.imbue(std::locale::classic());
    std::string word;
    for (;;) {
        // Cleared first, so that an empty word after the read can only mean that nothing more was
        // found. Without it the last word would stay in place and the loop would not end.
        word.clear();
        readToken(in, word);
        if (word.empty())
            break;
        // A word that matches nothing simply falls through to the next round, so an unknown key
        // followed by a number costs two rounds and changes nothing.
        for (const Key& key : keys) {
            if (key.name == word) {
                // The reader goes on where the key ended. For "Size 1280 720" the loop takes
                // "Size", the reader takes both numbers, and the next round starts at the
                // following key.
                key.read(in, settings);
                break;
            }
        }
    }
    return true;
}

// Formats everything in memory, writes that to a temporary file and renames it over the old one.
// True is returned only after the rename has succeeded.
bool savePreferences(const AppSettings& settings, const std::string& path) {
    saveLog.write("Saving preferences \n");

    std::ostringstream out;
    // Keeps digit grouping out of the numbers; another locale could write 1280 as 1,280, which
    // would not read back.
    out.imbue(std::locale::classic());
    // Off is expressed by leaving the key out, as the reader of a flag key takes no value.
    auto flag = [&](bool on, const char* key) {
        if (on)
            out << key << "\r\n";
    };
    out << "WindowPosition " << settings.windowX << '\t' << settings.windowY << "\r\n";
    out << "Fullscreen     " << int(settings.fullscreen) << "\r\n";
    out << "Size           " << unsigned(settings.width) << '\t' << unsigned(settings.height) << "\r\n";
    out << "Gamma          " << exactText(renderOptions.gamma) << "\r\n";
    flag(againFlag, "Again");
    flag(developerMode, "Developer");
    // Negated because the key stands for the feature being off: reading NoMip disables mipmaps,
    // and NoCompression works the same way.
    flag(!Texture::areMipmapsEnabled(), "NoMip");
    flag(!Texture::isCompressionEnabled(), "NoCompression");
    flag(settings.vsync, "VSync");
    // A stream prints a one-byte integer as a character; the cast gives digits whatever the width
    // of the field.
    out << "MSAA           " << unsigned(settings.multisampleSamples) << "\r\n";
    out << "SSAO           " << int(renderOptions.ambientOcclusion) << "\r\n";
    out << "Anisotropy     " << exactText(Texture::getDefaultAnisotropy()) << "\r\n";
    flag(lowResTextures, "LowResTextures");
    out << "Graphics       " << renderOptions.getQuality() << "\r\n";
    out << "Difficulty     " << difficulty << "\r\n";
    out << "MasterVolume   " << exactText(masterVolume) << "\r\n";
    out << "SoundVolume    " << exactText(soundVolume) << "\r\n";
    // Silence that came from a NoMusic key is saved here as a volume of zero; the key itself is
    // not written back.
    out << "MusicVolume    " << exactText(musicVolume) << "\r\n";
    out << "HudColor       " << getHudColorSetting() << "\r\n";
    out << "GunReticle     " << getReticleSetting() << "\r\n";
    out << "Language       " << static_cast<unsigned>(languageControlCenter.getLanguage()) << "\r\n";
    out << "Subtitles            " << int(areSubtitlesEnabled()) << "\r\n";
    out << "UseApex        " << apexLevel << "\r\n";
    // A heading for people who open the file. None of its words is a key, so it has no effect on a
    // load.
    out << "\n// physx settings //\r\n";
    out << "PhysxThreading            " << int(physxOptions.threaded) << "\r\n";
    out << "PhysxPPUSupport           " << int(physxOptions.ppu) << "\r\n";
    out << "\n// physx compartments //\r\n";
    out << "PhysxPPUCore             " << int(physxOptions.ppuCore) << "\r\n";
    out << "PhysxRestrictedCore      " << int(physxOptions.ppuRestricted) << "\r\n";
    out << "PhysxCPUCompartment      " << int(physxOptions.cpuCompartment) << "\r\n";
    out << "PhysxPPUCompartment      " << int(physxOptions.ppuCompartment) << "\r\n";
    out << "PhysxDynamicsCompartment " << physxOptions.dynamicsCompartment << "\r\n";
    const std::string text = out.str();

    // The text goes to a file beside the old one, which it replaces only once
    // it is complete: a full disk or a crash leaves the old settings.
    const std::string temporary = path + ".tmp";
    // Being in the same directory keeps both names on one file system, which a rename needs.
    FileWriteStream file(temporary);
    if (!file.isOpen()) {
        errorLog.write("Failed to open ", path, "\n");
        saveLog.write("Failed to open ", path, "\n");
        return false;
    }
    const int size = static_cast<int>(text.size());
    // A short write, as on a full disk, shows up as a smaller count and is treated as a failure.
    const bool written = file.write(text.data(), size) == size;
    // Closed before the rename and even after a failed write. Its result counts too, because an
    // error can first appear when the last data is flushed.
    const bool closed = file.close() == 0;
    // With an error code the file system calls report a failure instead of throwing.
    std::error_code error;
    if (written && closed)
        std::filesystem::rename(temporary, path, error);
    if (!written || !closed || error) {
        // Reusing the error code is harmless, as the condition has already been decided. Removing
        // the partial file leaves only the old settings behind.
        std::filesystem::remove(temporary, error);
        errorLog.write("Failed to write ", path, "\n");
        saveLog.write("Failed to write ", path, "\n");
        return false;
    }
    return true;
}

} // namespace zv
