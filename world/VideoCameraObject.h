#pragma once
// Video cameras: a camera placed in a level whose view is drawn every frame
// into a texture, which materials of the video illumination model show (a
// monitor elsewhere in the level). While active it renders the scene from
// its own matrix through the level's renderer into its frame buffer and
// publishes the picture as the world's video texture; while inactive it
// publishes the black placeholder "base/texturelib/black.tga". The world has
// one video texture: of several cameras the last one updated in the frame is
// shown. Activate and deactivate events switch it on and off.
//
// The off-screen render saves every render global it changes (matrices,
// eye, viewport, field of view), the renderer's visible set and its
// refraction target, and restores them afterwards; it draws without
// reflections, grass, post effects, the depth pre-pass, ambient occlusion or
// the dynamic shadow map. The projection has no far plane.
//
// Level record (kind 40): the matrix-object record, then the texture width
// and height (u16 each, powers of two), the vertical field of view in
// degrees and the near distance (f32 each) and the active flag (u8). A size
// that is not a power of two, or a texture or frame buffer that cannot be
// made, fails the record. Saved state: the object state only.
//
// Main thread only, with the GL context current for set-up and rendering.

#include <cstdint>

#include "render/FrameBuffer.h"
#include "render/Texture.h"
#include "world/MatrixObject.h"

namespace zv {

class VideoCameraObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 40;

    VideoCameraObject();
    ~VideoCameraObject() override;

    static Ref<VideoCameraObject> createFromLevel(FileReadStream& in);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    void rotateAboutAxis(int, float, bool) override {}
    void update(float) override {}
    void updateVisible(float dt) override;
    void drawDebug() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;

    // Textures and frame buffer of w x h pixels (each a power of two);
    // false when the size is refused or a target cannot be made. A driver
    // without off-screen targets (or no driver, as in the tools) keeps the
    // camera with its size and no picture.
    bool setup(std::uint32_t width, std::uint32_t height, float fieldOfView, float nearDistance);
    // The scene from the camera's matrix into its texture; nothing while the
    // camera is in no room or there is no renderer.
    void render();
    // The debug drawing: the view's corner lines, green while active.
    void drawFrustum();

    void setActive(bool on) { mActive = on; }
    bool isActive() const { return mActive; }
    float getFieldOfView() const { return mFieldOfView; }
    float getAspect() const { return mAspect; }
    float getNearDistance() const { return mNearDistance; }
    const Ref<Texture>& getColorTexture() const { return mColorTexture; }
    const Ref<Texture>& getPlaceholder() const { return mPlaceholder; }
    const Ref<FrameBuffer>& getFrameBuffer() const { return mFrameBuffer; }

private:
    Ref<Texture> mColorTexture;
    Ref<FrameBuffer> mFrameBuffer;
    Ref<Texture> mPlaceholder;
    Ref<Texture> mSceneCopy;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    float mFieldOfView = 3.5f;
    float mAspect = 1.0f;
    float mNearDistance = 1.0f;
    bool mActive = false;
};

} // namespace zv
