/*
 * Plays one movie from entry to exit and then asks the kernel for the menu. Each update first tops
 * up the sound, then sets the movie clock, then decodes pictures until the one due is reached and
 * uploads its three planes. render draws those planes as one quad through the colour conversion
 * shader. mFinished marks the end of playing, and mMenuRequested keeps update and postFrame from
 * asking for the menu twice.
 */
#include "states/VideoState.h"

#include <algorithm>
#include <cmath>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "states/SDLBootState.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/Texture.h"

namespace zv {

const std::string videoPath = "base/video/trailer1.bik";

namespace {

// Input codes that never skip: mouse motion and the pad axes.
bool isMotionCode(std::int32_t code) {
    // Only the low 16 bits count, so 0x10006 is treated like 6.
    std::int32_t proper = code & 0xFFFF;
    return proper == 6 || proper == 7 || (proper >= 30 && proper <= 38);
}

std::uint32_t makePlaneTexture(int width, int height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only storage is made here; the contents stay undefined until uploadPlane fills them, which
    // is why render waits for a first picture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, width, height, 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, nullptr);
    return name;
}

void uploadPlane(std::uint32_t texture, const std::uint8_t* plane, int pitch, int width,
                 int height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // Decoded rows may be longer than the visible width. The row length is counted in pixels, and
    // with one byte per pixel the pitch in bytes can be used directly.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, plane);
}

} // namespace

MovieRectangle fitMovie(float a, float v) {
    // A 16:9 movie on a 4:3 screen: v = 1.778 and a = 1.333 give a width of 1.333 and a height of
    // 0.75.
    if (v > a)
        return {a, a / v};
    // The other way round, a = 1.778 and v = 1.333 give full height and a width of 1.333, which
    // leaves 0.222 on each side.
    return {v, 1.0f};
}

bool skipsMovie(const InputEvent& event) {
    return !isMotionCode(event.inputCode) && event.value > 0.5f;
}

VideoState::VideoState() = default;

VideoState::~VideoState() {
    mSound.stop();
    mMovie.close();
    shader = Ref<ShaderProgram>();
}

void VideoState::enter() {
    BaseState::enter();
    mClock = 0.0;
    mFinished = false;
    mMenuRequested = false;
    waiting = true;
    std::string fault;
    if (!mMovie.open(videoPath, fault)) {
        errorLog.write("VideoState: cannot play movie ", videoPath, ": ", fault,
                       "; going to the menu\n");
        // No textures or sound exist on this path. update sees the closed movie and asks for the
        // menu.
        mFinished = true;
        return;
    }
    int width = mMovie.width();
    int height = mMovie.height();
    setActiveTextureUnit(GL_TEXTURE0);
    textureY = makePlaneTexture(width, height);
    // The colour planes have half the size both ways: a 640 x 480 movie has 320 x 240 colour
    // planes.
    textureCr = makePlaneTexture(width / 2, height / 2);
    textureCb = makePlaneTexture(width / 2, height / 2);
    forgetBoundTextures();
    shader = getShaderProgram("base/shaders/YcRcB_to_RGB.vert", "base/shaders/YcRcB_to_RGB.frag", 0);
    if (shader.isValid()) {
        shader->getUniform("texture_Y");
        shader->getUniform("texture_cR");
        shader->getUniform("texture_cB");
    }
    mSamples.clear();
    mSoundClock = mSinceSoundClock = 0.0;
    // Without a device or a free stream source the movie plays silent.
    mSoundEnded = !mMovie.hasAudio() || !mSound.start(mMovie.audioRate(), mMovie.audioChannels());
    // Queues the first blocks now, so the sound need not wait for the first update.
    feedSound();
}

void VideoState::feedSound() {
    if (!mSound.isActive())
        return;
    // A block counts single samples over all channels: 44100 Hz stereo gives 4410 * 2 = 8820.
    // Rates under 2560 Hz use 256 samples per channel instead.
    const int channels = mMovie.audioChannels();
    // Blocks of a tenth of a second: the buffers hold a little over half a
    // second ahead of what is heard.
    const std::size_t block = static_cast<std::size_t>(std::max(mMovie.audioRate() / 10, 256)) * channels;
    while (mSound.wantsMore()) {
        bool later = false;
        // Leaves with a full block, at the end of the sound, or when the decoder has no more sound
        // for now.
        while (!mSoundEnded && !later && mSamples.size() < block) {
            if (mMovie.decodeAudio(mSamples))
                continue;
            if (!mMovie.audioEnded()) {
                later = true; // the pictures must catch up first
            } else {
                if (!mMovie.fault().empty())
                    errorLog.write("VideoState: movie ", videoPath, ": ", mMovie.fault(),
                                   "; the rest plays silent\n");
                mSoundEnded = true;
            }
        }
        // A short block is held back for the next call while more sound may come. Once the sound
        // has ended, the short remainder is queued as it is.
        if (mSamples.empty() || (later && mSamples.size() < block))
            return;
        const std::size_t take = std::min(block, mSamples.size());
        // The count is per channel, so 8820 stereo samples are queued as 4410.
        mSound.queue(mSamples.data(), static_cast<int>(take / channels));
        // One decode can give more than a block; the rest stays in front for the next buffer.
        mSamples.erase(mSamples.begin(), mSamples.begin() + static_cast<std::ptrdiff_t>(take));
    }
}

void VideoState::followSoundClock(double dt) {
    // Counts frame time first; the last step overwrites it while the sound is in charge.
    mClock += dt;
    if (!mSound.isActive())
        return;
    // With the device still reporting 2.0 s after three more frames of 0.016 s, the movie clock
    // reads 2.048 s. If the report stays put, the clock stops at 2.1 s.
    const double heard = mSound.playedSeconds();
    if (heard > mSoundClock) {
        mSoundClock = heard;
        mSinceSoundClock = 0.0;
    } else {
        mSinceSoundClock += dt;
    }
    // The device reports in mixing steps: between them the frame time fills
    // in, up to a tenth of a second. A sound that has not started moving, or
    // has ended, leaves the frame clock in charge.
    if (mSoundClock > 0.0 && mSound.isPlaying())
        mClock = mSoundClock + std::min(mSinceSoundClock, 0.1);
}

void VideoState::leave() {
    mSound.stop();
    mSamples.clear();
    mMovie.close();
    releaseTextures();
    shader = Ref<ShaderProgram>();
    BaseState::leave();
}

void VideoState::releaseTextures() {
    // glDeleteTextures ignores zero names, so a partly filled set is fine. Zeroing the fields
    // afterwards makes a second call delete nothing.
    GLuint names[3] = {textureY, textureCr, textureCb};
    if (names[0] || names[1] || names[2])
        glDeleteTextures(3, names);
    textureY = textureCr = textureCb = 0;
    forgetBoundTextures();
}

void VideoState::finish() {
    mFinished = true;
}

void VideoState::update(double dt) {
    if (mFinished) {
        // A movie that never opened shows no black frame: straight on.
        if (!mMenuRequested && !mMovie.isOpen()) {
            mMenuRequested = true;
            velk::Kernel::instance()->switchTo("MenuState");
        }
        return;
    }
    feedSound();
    followSoundClock(dt);
    double period = 1.0 / mMovie.frameRate();
    // Before the first picture the number is -1, so next is 0 and the picture is decoded without
    // waiting. After that, picture n is due at n * period: at 25 pictures a second, picture 4
    // waits for 0.16 s.
    int next = mMovie.picture().number + 1;
    if (next > 0 && mClock < next * period) {
        waiting = true;
        return;
    }
    // Late pictures are decoded and dropped until the one due now.
    for (;;) {
        // The normal end and a decoding failure both arrive here; only a failure leaves a fault to
        // log. postFrame then asks for the menu.
        if (!mMovie.decodeNext()) {
            if (!mMovie.fault().empty())
                errorLog.write("VideoState: movie ", videoPath, ": ", mMovie.fault(),
                               "; going to the menu\n");
            finish();
            waiting = true;
            return;
        }
        // At 25 pictures a second and a clock of 0.21 s, picture 4 is over at 0.20 s and is
        // dropped. Picture 5 lasts until 0.24 s, so it is the one uploaded.
        if (mClock < (mMovie.picture().number + 1) * period)
            break;
    }
    upload();
    waiting = false;
}

void VideoState::upload() {
    const MoviePicture& picture = mMovie.picture();
    int width = mMovie.width();
    int height = mMovie.height();
    pitchY = picture.pitches[0];
    pitchCr = picture.pitches[1];
    pitchCb = picture.pitches[2];
    setActiveTextureUnit(GL_TEXTURE0);
    uploadPlane(textureY, picture.planes[0], pitchY, width, height);
    uploadPlane(textureCr, picture.planes[1], pitchCr, width / 2, height / 2);
    uploadPlane(textureCb, picture.planes[2], pitchCb, width / 2, height / 2);
    // The row length is global GL state; left set, it would skew later texture uploads elsewhere.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    forgetBoundTextures();
}

void VideoState::postFrame() {
    bool skip = false;
    // Without a translator nothing can skip, and only the movie's end leads on.
    if (InputTranslator* input = getInputTranslator()) {
        input->pump();
        for (const InputEvent& event : *input)
            if (skipsMovie(event))
                skip = true;
    }
    if (!skip && !mFinished)
        return;
    if (!mMenuRequested) {
        mMenuRequested = true;
        velk::Kernel::instance()->switchTo("MenuState");
    }
}

void VideoState::render() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    int viewWidth = 0, viewHeight = 0;
    getViewportSize(viewWidth, viewHeight);
    // Before the first picture only the black clear is shown. The size checks also keep the aspect
    // division from dividing by zero.
    if (mMovie.isOpen() && mMovie.picture().number >= 0 && viewWidth > 0 && viewHeight > 0) {
        float a = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
        float v = static_cast<float>(mMovie.width()) / static_cast<float>(mMovie.height());
        MovieRectangle r = fitMovie(a, v);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Makes the screen a wide and 1 high with y running down, the units fitMovie returns.
        glOrtho(0.0, a, 1.0, 0.0, 1.0, -1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        if (shader.isValid())
            shader->bind();
        const std::uint32_t textures[3] = {textureY, textureCr, textureCb};
        const char* names[3] = {"texture_Y", "texture_cR", "texture_cB"};
        for (int unit = 0; unit < 3; ++unit) {
            setActiveTextureUnit(GL_TEXTURE0 + static_cast<std::uint32_t>(unit));
            if (shader.isValid()) {
                Ref<ShaderUniform> uniform = shader->getUniform(names[unit]);
                // GL reports -1 for a uniform the linked program does not use.
                if (uniform.isValid() && uniform->location >= 0)
                    glUniform1i(uniform->location, unit);
            }
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
        }
        // Centres the rectangle: a height of 0.75 runs from y 0.125 to 0.875.
        float x0 = a / 2 - r.w / 2, x1 = a / 2 + r.w / 2;
        float y0 = 0.5f - r.h / 2, y1 = 0.5f + r.h / 2;
        const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        glBegin(GL_QUADS);
        for (const auto& c : corners) {
            // All three planes cover the same picture, so they share coordinates from 0 to 1
            // despite their different sizes.
            for (int unit = 0; unit < 3; ++unit)
                glMultiTexCoord2f(GL_TEXTURE0 + static_cast<GLenum>(unit), c[2], c[3]);
            glVertex2f(c[0], c[1]);
        }
        glEnd();
        ShaderProgram::unbind();
        setActiveTextureUnit(GL_TEXTURE0);
        forgetBoundTextures();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        // Restoring the modelview last leaves it as the current matrix mode.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    if (swapBuffersHook)
        swapBuffersHook();
}

} // namespace zv
