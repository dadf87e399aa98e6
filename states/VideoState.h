#pragma once
// The video state: plays the program's movie full screen, with its sound,
// then opens the menu.
//
// Each entry opens "base/video/trailer1.bik" from its first picture and each
// exit closes it, so the movie can be shown again. The container is found
// by content (platform/MovieDecoder.h). Pictures are decoded when the movie
// clock says they are due, late ones are dropped rather than shown late, and
// at most the picture on screen is held: nothing is decoded ahead, so a
// frame costs one decode and one upload of three planes.
//
// The sound is decoded a little ahead and streamed through one source of the
// stream pool (sound/MovieSound.h). While it plays, its clock is the movie's
// clock, so pictures follow the sound; a movie without sound, or a machine
// without a sound device, runs on the frame clock.
//
// The picture keeps the movie's aspect: a movie wider than the screen gets
// bars above and below, a narrower one bars left and right. A key, mouse
// button or pad button skips; mouse motion and pad axes do not. At the end,
// on a skip, or when the movie cannot be opened or decoded (one error line
// naming the file, then the menu), the kernel switches to "MenuState".
//
// Main thread only, with the GL context current.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "states/BaseState.h"
#include "platform/MovieDecoder.h"
#include "core/InputTranslator.h"
#include "sound/MovieSound.h"

#include <vector>

namespace zv {

class ShaderProgram;

// The movie the state plays.
extern const std::string videoPath;

// The picture's rectangle on a screen a units wide and 1 unit high.
struct MovieRectangle {
    float w = 0.0f;
    float h = 0.0f;
};
// a: viewport width / height; v: movie width / height.
MovieRectangle fitMovie(float a, float v);

// True when the event skips the movie: anything pressed beyond half way
// except mouse motion and pad axes.
bool skipsMovie(const InputEvent& event);

class VideoState : public BaseState {
public:
    VideoState();
    ~VideoState() override;

    void enter() override;
    void leave() override;
    void update(double dt) override;
    void postFrame() override;
    void render() override;

    // No picture was decoded this frame (the next one is not due yet).
    bool waiting = true;
    std::int32_t pitchY = 0;
    std::int32_t pitchCr = 0;
    std::int32_t pitchCb = 0;
    std::uint32_t textureY = 0;
    std::uint32_t textureCr = 0;
    std::uint32_t textureCb = 0;
    Ref<ShaderProgram> shader;

    // Number of the picture on screen; -1 before the first.
    int currentFrame() const { return mMovie.picture().number; }
    bool isMovieOpen() const { return mMovie.isOpen(); }
    // The movie ended, was skipped or failed: the next step opens the menu.
    bool isFinished() const { return mFinished; }
    const MovieDecoder& movie() const { return mMovie; }
    // The movie's sound; inactive for a silent movie or without a device.
    MovieSound& sound() { return mSound; }
    // Seconds of movie time since entry.
    double clock() const { return mClock; }

private:
    void finish();
    void upload();
    void releaseTextures();
    // Decodes sound into every free buffer of the stream.
    void feedSound();
    void followSoundClock(double dt);

    MovieDecoder mMovie;
    MovieSound mSound;
    std::vector<std::int16_t> mSamples;
    bool mSoundEnded = false;
    // The sound's clock at its last change, and the frame time since.
    double mSoundClock = 0.0;
    double mSinceSoundClock = 0.0;
    // Seconds of movie time since entry.
    double mClock = 0.0;
    bool mFinished = false;
    bool mMenuRequested = false;
};

} // namespace zv
