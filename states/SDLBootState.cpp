/*
 * Opens the window with its OpenGL context, runs the ordered start-up and teardown around it, and
 * computes the screen mode lists and gamma ramps. The start-up loads the preferences, requests the
 * frame-buffer attributes, tries the preferred mode and then the fallbacks, and only then hands
 * out the settings, the swap hook, the input translator and the gamma. The live window and the two
 * ramps are kept at file scope because the swap hook and the exit handler are plain functions
 * without a boot state to ask. The label, list, ramp and UTF-8 helpers need no window.
 */
#include "states/SDLBootState.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/InputTranslator.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Timer.h"
#include "core/Translation.h"
#include "states/PerfHUDDraw.h"
#include "states/Preferences.h"
#include "states/SoundOverlayText.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/GLContext.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"
#include "sound/SoundDevice.h"

namespace zv {

void (*swapBuffersHook)() = nullptr;

namespace {

// The window the swap hook presents and the desktop ramp is put back on.
void* liveWindow = nullptr;

// The ramp last computed, even if the display refused it.
GammaRamp gammaRamp;
// Holds the desktop's own ramp only once the flag below is set; until then it is all zeros.
GammaRamp desktopRamp;
// Not cleared again, so a later boot state in the same process neither saves a second ramp nor
// registers the exit handler twice.
bool desktopRampSaved = false;

// Looks the window up at each call, so the installed hook follows whichever window is live.
void presentLiveWindow() {
    sdlSwapWindow(liveWindow);
}

// A ramp belongs to its window: once the window is destroyed nothing can put
// the desktop's back, so the shutdown restores it while the window is still
// open and the exit handler covers an exit with the window open.
void restoreDesktopGamma(void* window) {
    // Without the flag the all-zero ramp would be sent, which turns the display black.
    if (window && desktopRampSaved)
        sdlSetGammaRamp(window, desktopRamp.red.data(), desktopRamp.green.data(), desktopRamp.blue.data());
}

// An exit handler takes no arguments, hence the file-scope window. After an orderly shutdown that
// window is null and this does nothing.
void restoreDesktopGammaAtExit() {
    restoreDesktopGamma(liveWindow);
}

// Appends one code point as one to four bytes: the first byte carries the length mark and the top
// bits, each further byte 0x80 plus six bits. U+20AC, for example, becomes E2 82 AC. Surrogates
// are not checked here; the caller has already replaced them.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string toUtf8(const std::u16string& text) {
    std::string out;
    // One byte per unit is exact for ASCII text and a starting size for the rest; the string grows
    // when it needs more.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate counts only with a low one right after it, and the bounds test comes
        // before the look ahead. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Steps over the low half, which would otherwise be taken for a lone surrogate in the
            // next round.
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// Pads three-digit numbers by one blank so that they line up with four-digit ones.
std::string screenModeLabel(int width, int height) {
    std::string label = width < 1000 ? " " : "";
    label += std::to_string(width);
    label += height < 1000 ? " x  " : " x ";
    label += std::to_string(height);
    return label;
}

// Sorts the sizes into five buckets and joins these at the end, so the order of the buckets is the
// order of the groups in the result.
std::vector<ScreenMode> buildScreenModeList(const std::vector<std::pair<int, int>>& sizes) {
    struct Bucket {
        const char* text;
        float ratio;
        std::vector<ScreenMode> modes;
    };
    // The last bucket has no text and takes whatever matched no ratio; it must stay last, and its
    // ratio is not used.
    Bucket buckets[5] = {{"4:3", 4.0f / 3.0f, {}}, {"16:10", 1.6f, {}}, {"16:9", 16.0f / 9.0f, {}},
                         {"5:4", 1.25f, {}}, {nullptr, 0.0f, {}}};
    for (const std::pair<int, int>& size : sizes) {
        const int width = size.first, height = size.second;
        // The height test also keeps a zero out of the division below.
        if (width <= 640 || height <= 0)
            continue;
        const std::string label = screenModeLabel(width, height);
        const float r = static_cast<float>(width) / static_cast<float>(height);
        bool placed = false;
        for (Bucket& b : buckets) {
            // Equal sizes have equal ratios and so reach the same bucket, where the earlier copy
            // is found before a second is added.
            const bool known = std::any_of(b.modes.begin(), b.modes.end(), [&](const ScreenMode& m) {
                return m.width == width && m.height == height;
            });
            if (known) {
                placed = true;
                break;
            }
            // The tolerance lets near misses in: 1366 x 768 is 1.7786 against 1.7778 and counts as
            // 16:9. The four ratios lie much further apart than 0.01, so at most one can match.
            if (b.text && std::fabs(b.ratio - r) < 0.01f) {
                std::u16string wide;
                toWide(wide, label + " (" + b.text + ")");
                b.modes.emplace_back(width, height, wide);
                placed = true;
                break;
            }
            if (!b.text) {
                std::u16string wide;
                toWide(wide, label);
                b.modes.emplace_back(width, height, wide);
                placed = true;
            }
        }
        (void)placed;
    }
    std::vector<ScreenMode> list;
    for (Bucket& b : buckets)
        list.insert(list.end(), b.modes.begin(), b.modes.end());
    return list;
}

void listDisplayModes(std::vector<ScreenMode>& modes) {
    std::vector<std::pair<int, int>> sizes;
    sdlDisplayModes(sizes);
    modes = buildScreenModeList(sizes);
}

// The factor 255.5 instead of 255 keeps a product just below a whole number from being cut down by
// one. With gamma 1 entry 255 is 65280; with gamma 2 entry 128 is trunc(0.252 * 255.5) = 64,
// stored as 16384, so the middle tones get darker while both ends stay.
void computeGammaRamp(float gamma, GammaRamp& ramp) {
    const float step = 1.0f / 255.0f;
    for (int i = 0; i < 256; ++i) {
        double v = std::trunc(std::pow(static_cast<float>(i) * step, gamma) * 255.5);
        // A huge or not-a-number gamma must not turn into undefined integer
        // conversion; the modulo keeps the low byte as the display would.
        long long whole = std::isfinite(v) && v >= 0.0 && v < 1e15 ? static_cast<long long>(v) : 0;
        // The modulo matters only above 255, which a negative gamma reaches: with -1 entry 100
        // gives 651, then 139, stored as 35584. The largest result, 255 * 256, fits in 16 bits.
        auto entry = static_cast<std::uint16_t>((whole % 256) * 256);
        ramp.red[static_cast<std::size_t>(i)] = entry;
        ramp.green[static_cast<std::size_t>(i)] = entry;
        ramp.blue[static_cast<std::size_t>(i)] = entry;
    }
}

const GammaRamp& currentGammaRamp() {
    return gammaRamp;
}

std::vector<std::pair<GLAttribute, int>> glAttributeRequests(const AppSettings& s) {
    std::vector<std::pair<GLAttribute, int>> list{
        {GLAttribute::DoubleBuffer, 1},
        {GLAttribute::RedSize, s.redBits},
        {GLAttribute::GreenSize, s.greenBits},
        {GLAttribute::BlueSize, s.blueBits},
        {GLAttribute::AlphaSize, s.alphaBits},
        {GLAttribute::DepthSize, s.depthBits},
        {GLAttribute::BufferSize, s.redBits + s.greenBits + s.blueBits + s.alphaBits},
    };
    // Both 0 and 1 mean no multisampling, and then neither attribute is requested.
    if (s.multisampleSamples > 1) {
        list.emplace_back(GLAttribute::MultisampleBuffers, 1);
        list.emplace_back(GLAttribute::MultisampleSamples, s.multisampleSamples);
    }
    if (s.stencilBits != 0)
        list.emplace_back(GLAttribute::StencilSize, s.stencilBits);
    list.emplace_back(GLAttribute::SwapControl, s.vsync ? 1 : 0);
    return list;
}

// Each entry is a copy of the given settings with only size and full screen replaced, so colour
// depths, samples and caption carry over.
std::vector<AppSettings> fallbackVideoModes(const AppSettings& settings, int desktopWidth,
                                            int desktopHeight) {
    struct Mode {
        int width, height;
        bool fullscreen;
    };
    const Mode modes[] = {{desktopWidth, desktopHeight, true},
                          {1024, 768, true},
                          {800, 600, true},
                          {1024, 768, false},
                          {800, 600, false}};
    std::vector<AppSettings> list;
    for (const Mode& m : modes) {
        AppSettings entry = settings;
        entry.width = static_cast<std::uint16_t>(m.width);
        entry.height = static_cast<std::uint16_t>(m.height);
        entry.fullscreen = m.fullscreen;
        list.push_back(entry);
    }
    return list;
}

SDLBootState::SDLBootState(const AppSettings& settings) : settings(settings) {}

// Deletes the translator that the start-up installed. The window is not closed here; that is the
// shutdown's work.
SDLBootState::~SDLBootState() {
    deleteInputTranslator();
}

// The handles are copied back on failure as well, so the members match what the attempt left
// behind and the next attempt starts from there.
bool SDLBootState::openWindow(const AppSettings& mode) {
    SdlVideo video{window, glContext};
    bool ok =
        sdlOpenWindow(mode.caption.c_str(), mode.width, mode.height, mode.fullscreen, mode.resizable, video);
    window = video.window;
    glContext = video.glContext;
    return ok;
}

bool SDLBootState::startUp() {
    velk::Timer::getTicksCallback = sdlTicks;
    // The start-up's own lines (video modes, the driver description) would
    // otherwise be written before any log file exists and be lost.
    openLogFiles();

    std::string error;
    if (!sdlInit(error)) {
        errorLog.write("Unable to initialize SDL: ", error, "\n");
        return false;
    }

    // The result is needed three times: to decide whether the preferred mode is tried, whether its
    // failure is logged, and whether a first file is written.
    bool hadPreferences = loadPreferences(settings, preferencesPath);

    // These figures stand if the desktop size cannot be had.
    int desktopWidth = 1024, desktopHeight = 768;
    sdlDesktopSize(desktopWidth, desktopHeight);
    if (settings.hideCursor)
        sdlShowCursor(false);

    // SDL takes these into account when it creates the window and context, so they must come
    // before the first attempt. The fallbacks change only size and full screen, so one round of
    // requests serves them all.
    for (const auto& [attribute, value] : glAttributeRequests(settings))
        sdlSetGLAttribute(attribute, value);

    std::vector<AppSettings> fallbacks = fallbackVideoModes(settings, desktopWidth, desktopHeight);

    bool haveMode = hadPreferences && openWindow(settings);
    if (!haveMode) {
        if (hadPreferences)
            errorLog.write("Unable to create OpenGL screen: ", sdlError(), "\n");
        for (const AppSettings& entry : fallbacks) {
            debugLog.write(entry.fullscreen ? " ...           " : "(windowed) ... ");
            // The settings take on the entry before the attempt, so the mode that works is also
            // the one saved and handed to the renderer.
            settings = entry;
            if (openWindow(settings)) {
                debugLog.write("success\n");
                haveMode = true;
                break;
            }
        }
        if (!haveMode) {
            errorLog.write("Unable to create any default OpenGL screen: ", sdlError(), "\n");
            sdlQuit();
            return false;
        }
    }

    loadLanguageFiles();
    installGLPerfHUDBackend();
    setSoundDebugText(&soundOverlayText());

    loadLog.write("-------------------\n");
    loadLog.write(getGLVersionText(), "\n");
    loadLog.write("-------------------\n");

    // Determined on each start, but the quality and texture size are applied only on a first one;
    // the warning is used either way.
    int quality = 2;
    bool lowRes = false, warn = false;
    getDefaultGraphicsSettings(quality, lowRes, warn);

    bool soundOk = initSound();

    refreshWindowHandles();

    if (warn)
        showStartupWarning("launch_gfxwarn");
    if (!soundOk)
        showStartupWarning("launch_sndwarn");

    // Only a first start takes the hardware's defaults; afterwards the player's file decides. The
    // file is written before the software renderer changes below, so these do not get into it.
    if (!hadPreferences) {
        lowResTextures = lowRes;
        renderOptions.setQuality(quality);
        savePreferences(settings, preferencesPath);
    }
    // A driver that draws on the CPU decodes a compressed texture's block for
    // every texel it reads, which costs the frame more than the memory it
    // saves: there the textures go up as they are. The preference is left
    // as it is. It also filters anisotropically by walking every texel of a
    // pixel's footprint in the mipmap level it picked, and where the chain
    // runs out (a small repeated texture far off or seen edge-on) that
    // footprint has no bound: single frames of the depot's walk took from
    // half a second to seventeen seconds. There mipmapped textures are
    // filtered without anisotropy.
    if (isSoftwareRasterizer()) {
        if (Texture::isCompressionEnabled()) {
            Texture::setCompressionEnabled(false);
            loadLog.write("Software renderer: textures are used uncompressed\n");
        }
        Texture::setAnisotropyLimit(1.0f);
        loadLog.write("Software renderer: mipmapped textures are filtered without anisotropy\n");
    }

    SdlVideo video{window, glContext};
    sdlSetCaption(video, settings.caption.c_str());
    if (!settings.fullscreen)
        sdlSetWindowPosition(video, settings.windowX, settings.windowY);
    refreshWindowHandles();

    // The length passed is one short of the zeroed buffer, so the name ends in a zero even if it
    // was cut off. On failure the computer name stays as it was.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0)
        settings.computerName = name;

    // The address of the member, not the handle itself: whoever holds it sees the window change or
    // become null, and must not use it after this object is gone.
    settings.windowHandle = &window;
    setAppSettings(settings);
    setViewportSize(settings.width, settings.height);

    initBaseDirectory();
    enterBaseDirectory();

    // Set before the gamma call below, whose exit handler finds its window here.
    liveWindow = window;
    swapBuffersHook = presentLiveWindow;

    setInputTranslator(new SDLInputTranslator());

    // Needs the open window and the gamma from the preferences. A display that refuses the ramp
    // does not fail the start.
    setGamma(renderOptions.gamma);
    return true;
}

void SDLBootState::shutdown() {
    // Leaves the live window alone when it belongs to another boot state.
    if (liveWindow == window)
        liveWindow = nullptr;
    restoreDesktopGamma(window);
    // The overlay's font went with the context.
    setSoundDebugText(nullptr);
    // The close works on a copy of the handles, so the member still tells below whether there was
    // a context. The members are cleared only after that test.
    SdlVideo video{window, glContext};
    sdlCloseWindow(video);
    // Whatever the caches still hold went with the context, and so did the
    // performance display's timer queries.
    if (glContext)
        endGLContext();
    PerfHUD::setDefaultBackend(nullptr);
    window = nullptr;
    glContext = nullptr;
    sdlQuit();
}

// Only records and passes on a size the window already has; it does not resize the window itself.
bool SDLBootState::setVideoMode(int width, int height) {
    if (!window)
        return false;
    settings.width = static_cast<std::uint16_t>(width);
    settings.height = static_cast<std::uint16_t>(height);
    // The viewport call needs a current context, so this comes first.
    refreshWindowHandles();
    glViewport(0, 0, width, height);
    settings.windowHandle = &window;
    setAppSettings(settings);
    setViewportSize(width, height);
    initBaseDirectory();
    enterBaseDirectory();
    return true;
}

bool SDLBootState::setGamma(float gamma) {
    // The desktop's ramp must be read before the first one of our own is set, or the wrong ramp
    // would be put back later. The exit handler is registered only once there is something to
    // restore.
    if (!desktopRampSaved &&
        sdlGetGammaRamp(window, desktopRamp.red.data(), desktopRamp.green.data(), desktopRamp.blue.data())) {
        desktopRampSaved = true;
        std::atexit(restoreDesktopGammaAtExit);
    }
    computeGammaRamp(gamma, gammaRamp);
    return sdlSetGammaRamp(window, gammaRamp.red.data(), gammaRamp.green.data(), gammaRamp.blue.data());
}

void SDLBootState::getSize(int& width, int& height) {
    width = settings.width;
    height = settings.height;
}

// Returns only with the context current, so callers have no result to check.
void SDLBootState::refreshWindowHandles() {
    if (sdlMakeCurrent(SdlVideo{window, glContext}))
        return;
    errorLog.write("Unable to obtain windows context info from SDL, exiting.\n");
    sdlQuit();
    std::exit(2);
}

void SDLBootState::showStartupWarning(const char* key) {
    std::string text = toUtf8(getTranslation(messageTable, key));
    // A key without a translation is logged by its own name, so the line in the log still says
    // which warning it was.
    const std::string shown = text.empty() ? std::string(key) : text;
    switch (sdlAskYesNo(window, "Cindervale", text)) {
    case BoxAnswer::NotShown:
        warningLog.write("Start-up warning: ", shown, "\n");
        return;
    case BoxAnswer::No:
        warningLog.write("Start-up warning: ", shown, " - answered No\n");
        std::exit(0);
    case BoxAnswer::Yes:
        warningLog.write("Start-up warning: ", shown, " - answered Yes\n");
        // The box had the focus, so the game window is brought to the front again.
        sdlRaiseWindow(SdlVideo{window, glContext});
        return;
    }
}

} // namespace zv
