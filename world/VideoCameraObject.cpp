/*
 * Loads, draws and saves a level object that renders the scene into a texture of its own. init
 * reads the record and passes its values to setup, which makes the colour texture, a second
 * texture of the same size and the frame buffer. After that updateVisible either calls render and
 * publishes the colour texture, or publishes the placeholder. render borrows GL state, the render
 * globals and the shared renderer's fields, so once it has begun to change them it must run
 * through to the code that puts them back.
 */
#include "world/VideoCameraObject.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/LogChannel.h"
#include "core/Matrix.h"
#include "core/Stream.h"
#include "render/ConvexHull.h"
#include "render/GLCaps.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/TextureCache.h"
#include "scene/Culling.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "world/Event.h"
#include "world/ObjectFactory.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace zv {

namespace {

constexpr std::uint32_t rgbFormat = 0x1907;      // GL_RGB
constexpr std::uint32_t depthFormat = 0x1902;    // GL_DEPTH_COMPONENT
constexpr std::uint32_t colorAttachment = 0x8CE0; // GL_COLOR_ATTACHMENT0_EXT
constexpr std::uint32_t depthAttachment = 0x8D00; // GL_DEPTH_ATTACHMENT_EXT
constexpr std::int32_t byteComponents = 2;

// n & (n - 1) clears the lowest set bit, so it is zero only when at most one bit was set: 256 &
// 255 is 0, but 320 & 319 is 256. Zero would pass that test too, hence n >= 1.
bool isPowerOfTwo(std::uint32_t n) {
    return n >= 1 && (n & (n - 1)) == 0;
}

Ref<Texture> makeTarget(std::uint32_t width, std::uint32_t height) {
    Ref<Texture> texture = createTexture(width, height, rgbFormat, false, byteComponents);
    if (texture.isValid())
        texture->contextUpload(false);
    return texture;
}

// Everything of the render globals an off-screen view changes.
struct SavedView {
    Matrix4 view, camera, projection;
    Vector4 eye;
    int width = 1, height = 1;
    float fieldOfView = 0.0f;

    // Takes copies through the returned pointers, so the setters called later cannot change what
    // was saved. It has to run before the first of those setters.
    void save() {
        view = *getViewMatrix();
        camera = *getCameraMatrix();
        projection = *getProjectionMatrix();
        eye = *getCameraPosition();
        getViewportSize(width, height);
        fieldOfView = getFieldOfView();
    }
    void restore() const {
        setViewMatrix(view, false);
        setCameraMatrix(camera, false);
        setProjectionMatrix(projection);
        setCameraPosition(eye);
        setViewportSize(width, height);
        setFieldOfView(fieldOfView);
    }
};

} // namespace

VideoCameraObject::VideoCameraObject() = default;

VideoCameraObject::~VideoCameraObject() {
    // The frame buffer is released before the colour texture that is attached to it.
    mSceneCopy.release();
    mPlaceholder.release();
    mFrameBuffer.release();
    mColorTexture.release();
}

Ref<VideoCameraObject> VideoCameraObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<VideoCameraObject>(in);
}

bool VideoCameraObject::setup(std::uint32_t width, std::uint32_t height, float fieldOfView, float nearDistance) {
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return false;
    // The values are stored before any GL work, so a camera that ends up without a picture can
    // still write its record back.
    mFieldOfView = fieldOfView;
    mNearDistance = nearDistance;
    // The aspect comes from the requested size, not the reduced one. With a largest side of 2048,
    // a 4096 x 1024 picture is drawn at 2048 x 1024 but still projected at 4:1, so the view keeps
    // its shape on the monitor.
    mAspect = static_cast<float>(width) / static_cast<float>(height);
    mWidth = width;
    mHeight = height;
    // This counts as success so that the level still loads. mFrameBuffer stays null, and render
    // returns early because of it.
    if (!hasFrameBufferObjects()) {
        warningLog.write("video camera ", getName(), ": no off-screen targets, the camera shows nothing\n");
        return true;
    }
    // A side the driver cannot make would leave the camera without a picture
    // (a level may hold up to 32768): it is drawn at the largest side the
    // driver takes. The monitor maps the picture over its surface whatever
    // its size, and the record keeps its own size.
    std::uint32_t targetWidth = width, targetHeight = height;
    const int maxSide = getMaxTextureSize();
    // maxSide is tested for being positive before the casts: a negative value would become a huge
    // unsigned one, and zero would shrink the target to nothing. Without a usable limit the
    // requested size stands.
    if (maxSide > 0 && (width > static_cast<std::uint32_t>(maxSide) || height > static_cast<std::uint32_t>(maxSide))) {
        targetWidth = std::min(width, static_cast<std::uint32_t>(maxSide));
        targetHeight = std::min(height, static_cast<std::uint32_t>(maxSide));
        warningLog.write("video camera ", getName(), ": a picture of ", width, " x ", height,
                         " is larger than the driver's largest texture (", maxSide, "), drawn at ", targetWidth,
                         " x ", targetHeight, "\n");
    }
    mColorTexture = makeTarget(targetWidth, targetHeight);
    if (mColorTexture.isNull())
        return false;
    // Must match the colour target's size, because render lends it to the renderer as the
    // refraction texture for this view.
    mSceneCopy = makeTarget(targetWidth, targetHeight);
    mFrameBuffer =
        createFrameBuffer(static_cast<std::int32_t>(targetWidth), static_cast<std::int32_t>(targetHeight));
    if (mFrameBuffer.isNull())
        return false;
    mFrameBuffer->attachTexture(mColorTexture, colorAttachment);
    // Depth is needed only while drawing and is not sampled afterwards, so a render buffer serves
    // instead of a texture.
    mFrameBuffer->attachRenderBuffer(depthAttachment, depthFormat);
    mPlaceholder = getTexture("base/texturelib/black.tga", true);
    if (mPlaceholder.isValid())
        mPlaceholder->contextUpload(false);
    return true;
}

bool VideoCameraObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    // Only the flag changes here; the switch shows at the next updateVisible, so no GL work
    // happens during event handling.
    if (type == eventActivate) {
        mActive = true;
        return true;
    }
    if (type == eventDeactivate) {
        mActive = false;
        return true;
    }
    return Object::handleEvent(std::move(event), type);
}

void VideoCameraObject::updateVisible(float dt) {
    (void)dt;
    if (mActive) {
        render();
        // Published even when render returned early, in which case the texture still holds
        // whatever it held before.
        setVideoTexture(mColorTexture);
    } else {
        setVideoTexture(mPlaceholder);
    }
}

void VideoCameraObject::render() {
    // The room list must not be empty, because the search for visible rooms below starts from its
    // first entry.
    if (getRooms().empty() || mFrameBuffer.isNull())
        return;
    Renderer* renderer = getWorldRenderer();
    if (!renderer)
        return;
    const Matrix4 camera = getTransform();
    // The object's transform places the camera in the world; its inverse takes world positions
    // into the camera's space.
    Matrix4 view = camera;
    view.invertAffine();

    // The camera is set twice, on the GL matrix stacks and in the render globals, and both must
    // describe the same view.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    Matrix4 projection;
    // The negative last argument stands in for a far distance, as this projection has none.
    buildPerspectiveMatrix(projection, mFieldOfView, mAspect, mNearDistance, -1.0);
    glLoadMatrixf(projection.M);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(view.M);

    SavedView saved;
    saved.save();
    // The size is taken from the frame buffer and not from mWidth and mHeight, since setup may
    // have reduced it.
    const int width = mFrameBuffer->getWidth(), height = mFrameBuffer->getHeight();
    setViewMatrix(view, false);
    setCameraMatrix(camera, false);
    setProjectionMatrix(projection);
    // Elements 12 to 15 are the last column of the column-major matrix, which holds the camera's
    // position.
    setCameraPosition(Vector4(camera.M[12], camera.M[13], camera.M[14], camera.M[15]));
    setViewportSize(width, height);
    setFieldOfView(mFieldOfView);

    glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT);
    glViewport(0, 0, width, height);
    mFrameBuffer->bind();

    frustum sight;
    sight.setFromView(projection, view, &camera);
    // A set of its own keeps the objects seen from here out of the main view's set.
    VisibleSet set;
    std::vector<Room*> inside, crossing;
    classifyRooms(getRooms()[0]->getRoom(), sight, inside, crossing);
    gatherVisibleObjects(inside, crossing, set, sight);
    set.sortAll(true, true, true, true);

    // Works on a copy, so the switches below do not reach the global options.
    RenderOptions options = renderOptions;
    options.reflections = false;
    options.grass = false;
    options.post = false;
    options.depthFill = false;
    options.ambientOcclusion = false;
    options.offscreen = true;

    // The renderer gets this camera's texture for the length of the draw, and its own is held here
    // until it is handed back.
    Ref<Texture> refraction = renderer->exchangeRefractionTexture(mSceneCopy);
    VisibleSet* previousSet = renderer->visibleSet;
    renderer->visibleSet = &set;
    renderer->render(options);
    renderer->visibleSet = previousSet;
    // Both pointers are reset, so that neither can be left pointing at the local set once this
    // method returns.
    renderer->currentSet = previousSet;
    mSceneCopy = renderer->exchangeRefractionTexture(refraction);

    // The target is unbound before the old viewport comes back, so that viewport applies to the
    // buffer it was set for.
    mFrameBuffer->unbind();
    glPopAttrib();
    saved.restore();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Modelview goes last so that it is left as the current matrix mode; the attribute bits pushed
    // above do not cover the mode.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void VideoCameraObject::drawDebug() {
    drawFrustum();
}

void VideoCameraObject::drawFrustum() {
    const Matrix4 m = getTransform();
    glPushAttrib(GL_CURRENT_BIT);
    glPushMatrix();
    glMultMatrixf(m.M);
    if (mActive)
        glColor3f(0.0f, 1.0f, 0.0f);
    else
        glColor3f(1.0f, 0.0f, 0.0f);
    // The first line runs straight ahead along -z, the other four to the corners. At depth 2 they
    // lie 2 units out on each axis, 45 degrees from the centre, whatever the field of view is.
    static const float corners[5][3] = {{0, 0, -2}, {2, 2, -2}, {-2, 2, -2}, {-2, -2, -2}, {2, -2, -2}};
    glBegin(GL_LINES);
    for (const auto& corner : corners) {
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(corner[0], corner[1], corner[2]);
    }
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

bool VideoCameraObject::writeLevel(FileWriteStream& out) {
    MatrixObject::writeLevel(out);
    // Order and widths must match the reads in init. 32768 is the largest power of two that fits
    // the 16 bits of a side.
    writeValue(out, static_cast<std::uint16_t>(mWidth));
    writeValue(out, static_cast<std::uint16_t>(mHeight));
    writeValue(out, mFieldOfView);
    writeValue(out, mNearDistance);
    writeValue(out, static_cast<std::uint8_t>(mActive ? 1 : 0));
    return true;
}

bool VideoCameraObject::writeState(FileWriteStream& out) {
    return Object::writeState(out);
}

bool VideoCameraObject::readState(FileReadStream& in) {
    return Object::readState(in);
}

bool VideoCameraObject::init(FileReadStream& in) {
    if (!MatrixObject::init(in))
        return false;
    std::uint16_t width = 0, height = 0;
    float fieldOfView = 0.0f, nearDistance = 0.0f;
    std::uint8_t active = 0;
    // The operands stand in record order, and the first read that fails stops the rest.
    if (!readValue(in, width) || !readValue(in, height) || !readValue(in, fieldOfView) ||
        !readValue(in, nearDistance) || !readValue(in, active)) {
        errorLog.write("Level: ", in.name(), ": file ends inside a video camera record\n");
        return false;
    }
    mActive = active != 0;
    return setup(width, height, fieldOfView, nearDistance);
}

} // namespace zv
