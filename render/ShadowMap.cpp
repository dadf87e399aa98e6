/*
 * Computes light-space matrices and opens the render targets for two kinds of shadow map: one
 * fitted to the camera's view for each render call, and one baked for a static box. Both follow
 * the same path: a begin step (render or beginStaticShadowMap) binds a frame buffer and loads the
 * light's matrices, the caller draws its casters, and the matching end step restores the GL state.
 * Points are rows multiplied from the left, so matrix chains read in the order they apply. The
 * finished lookup matrices end with the bias that takes clip space to texture space. The bake
 * keeps its targets in one shared record between its two calls, so one bake can be open at a time.
 */
#include "render/ShadowMap.h"

#include <algorithm>
#include <cmath>

#include "render/GL.h"
#include "render/GLCaps.h"

namespace zv {

namespace {

// A then B: A applied first.
Matrix4 then(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix4::multiply(out, b, a);
    return out;
}

Vector4 times(const Vector4& p, const Matrix4& m) {
    Vector4 r(p);
    r.transform(m);
    return r;
}

// p M divided by its w.
Vector4 project(const Vector4& p, const Matrix4& m) {
    // The w of the result must not be 0. In render it is the distance along the light's up axis,
    // which the near offset keeps positive for the view's corners.
    Vector4 r = times(p, m);
    const float inv = 1.0f / r.w;
    return {r.x * inv, r.y * inv, r.z * inv, 1.0f};
}

bool isPowerOfTwo(std::int32_t n) {
    // The lower bound is needed because 0 would pass the bit test.
    return n >= 1 && (n & (n - 1)) == 0;
}

// The largest power of two not above n: 1000 gives 512, 1024 gives 1024, and anything below 2
// gives 1. Comparing with n / 2 keeps p from overflowing.
std::int32_t powerOfTwoBelow(std::int32_t n) {
    std::int32_t p = 1;
    while (p <= n / 2)
        p *= 2;
    return p;
}

// The bake in progress; empty outside begin ... end.
struct BakedState {
    Ref<FrameBuffer> frameBuffer;
    Ref<Texture> colour;
    Ref<Texture> depth;
};
// A null frame buffer in it is how endStaticShadowMap knows that no bake is open.
BakedState baked;

} // namespace

// Maps -1..1 to 0..1 on each axis. The offset is multiplied by w, so the matrix can be applied
// before the perspective divide.
Matrix4 shadowBiasMatrix() {
    Matrix4 b;
    b.M[0] = b.M[5] = b.M[10] = 0.5f;
    b.M[12] = b.M[13] = b.M[14] = 0.5f;
    b.M[15] = 1.0f;
    return b;
}

// Corners 0 to 3 are far and 4 to 7 near, each in the order top left, top right, bottom left,
// bottom right; shadowCasterHull indexes them this way. The angle is the full vertical one in
// radians. At 90 degrees, distance 10 and aspect 2, the half height is 10 and the half width 20.
void frustumCorners(const Matrix4& camera, float nearZ, float farZ, float fieldOfView, float aspect,
                    Vector4 corners[8]) {
    const float* m = camera.M;
    Vector4 r(m[0], m[1], m[2], m[3]), u(m[4], m[5], m[6], m[7]), b(m[8], m[9], m[10], m[11]);
    // Removes any scale in the camera matrix, which would otherwise stretch the distances.
    r.normalize();
    u.normalize();
    b.normalize();
    const Vector4 p(m[12], m[13], m[14], m[15]);
    const Vector4 f(-b.x, -b.y, -b.z, -b.w);
    const float h = 2.0f * std::tan(fieldOfView * 0.5f);
    // Full sums, w included: axis rows carry w 0 and the position w 1.
    auto add = [](const Vector4& a, const Vector4& c) { return Vector4(a.x + c.x, a.y + c.y, a.z + c.z, a.w + c.w); };
    auto scale = [](const Vector4& a, float s) { return Vector4(a.x * s, a.y * s, a.z * s, a.w * s); };
    const float heights[2] = {h * farZ, h * nearZ};
    const float depths[2] = {farZ, nearZ};
    for (int k = 0; k < 2; ++k) {
        const float hh = heights[k] * 0.5f, hw = aspect * heights[k] * 0.5f;
        const Vector4 c = add(p, scale(f, depths[k]));
        corners[4 * k + 0] = add(add(c, scale(u, hh)), scale(r, -hw));
        corners[4 * k + 1] = add(add(c, scale(u, hh)), scale(r, hw));
        corners[4 * k + 2] = add(add(c, scale(u, -hh)), scale(r, -hw));
        corners[4 * k + 3] = add(add(c, scale(u, -hh)), scale(r, hw));
    }
}

// Keeps the view's planes that limit where a caster can stand, with the inside on the positive
// side. For a light shining straight down on a level view, the top plane faces down with the light
// and is dropped, so casters high above still count; the bottom plane stays.
convexHull shadowCasterHull(const Vector4 corners[8], const Vector4& light, float margin) {
    // Near, far, left, right, top and bottom, three corners each.
    static constexpr int faces[6][3] = {{4, 5, 6}, {0, 1, 2}, {4, 6, 0}, {5, 7, 1}, {4, 5, 0}, {6, 7, 2}};
    // The mean of the corners lies inside the view. Each plane is flipped towards it, so the
    // winding of the face table does not matter.
    Vector4 middle(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        middle = Vector4(middle.x + corners[i].x * 0.125f, middle.y + corners[i].y * 0.125f,
                         middle.z + corners[i].z * 0.125f, 1.0f);
    convexHull hull;
    for (const auto& face : faces) {
        Vector4 plane = planeFromPoints(corners[face[0]], corners[face[1]], corners[face[2]]);
        if (plane.x * middle.x + plane.y * middle.y + plane.z * middle.z + plane.w < 0.0f)
            plane = Vector4(-plane.x, -plane.y, -plane.z, -plane.w);
        // A plane the light crosses inwards lets every shadow behind it in.
        if (plane.x * light.x + plane.y * light.y + plane.z * light.z > 0.0f)
            continue;
        // Raising w moves an inward-facing plane outwards, which widens the hull.
        plane.w += margin;
        hull.addPlane(plane);
    }
    return hull;
}

// The z axis points from the eye to the target. The two must differ, and up must not be parallel
// to the line between them, or an axis has no length to normalise.
Matrix4 lookAtFrame(const Vector4& eye, const Vector4& target, const Vector4& up) {
    const Vector4 z = (target - eye).normalized();
    const Vector4 x = Vector4::cross(up, z).normalized();
    const Vector4 y = Vector4::cross(z, x).normalized();
    Matrix4 m;
    m.setAxes(x, y, z, Vector3(eye.x, eye.y, eye.z));
    return m;
}

// Same mapping as glOrtho, looking down negative z: with n 1 and f 3, z -1 becomes -1 and z -3
// becomes 1. Each pair of bounds must differ, as their difference is a divisor.
Matrix4 orthoMatrix(float l, float r, float b, float t, float n, float f) {
    Matrix4 m;
    for (float& e : m.M)
        e = 0.0f;
    m.M[0] = 2.0f / (r - l);
    m.M[5] = 2.0f / (t - b);
    m.M[10] = -2.0f / (f - n);
    m.M[12] = -(r + l) / (r - l);
    m.M[13] = -(t + b) / (t - b);
    m.M[14] = -(f + n) / (f - n);
    m.M[15] = 1.0f;
    return m;
}

ShadowMap::ShadowMap() = default;

ShadowMap::~ShadowMap() {
    mFrameBuffer.release();
    mTexture.release();
}

// The existing texture is compared with the rounded size, so asking for 1000 again and again
// without non-power-of-two support keeps the 512 map. When the texture cannot be made, both
// members stay null and the next call tries again.
void ShadowMap::create(std::int32_t size) {
    const std::int32_t s = hasNonPowerOfTwoTextures() ? size : powerOfTwoBelow(size);
    if (mTexture.isValid() && static_cast<std::int32_t>(mTexture->getWidth()) == s)
        return;
    mFrameBuffer.release();
    mTexture.release();
    Ref<Texture> texture = createTexture(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(s),
                                         GL_DEPTH_COMPONENT, false, 2);
    if (texture.isNull())
        return;
    // Those drivers filter depth textures badly.
    if (getGLVendor() == glVendorAti)
        texture->setFilters(GL_NEAREST, GL_NEAREST);
    texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
    texture->setName("Dynamic Shadow Map", texture);
    texture->contextUpload(false);
    mTexture = texture;
    mFrameBuffer = createFrameBuffer(s, s);
    mFrameBuffer->attachTexture(mTexture, GL_DEPTH_ATTACHMENT_EXT);
}

// Works out the range, the caster hull and the light's matrices first, then opens the depth
// target. The light vector is the direction in which the light travels. The view is turned into
// light space, warped so that parts near the camera get more of the map, and fitted with an
// orthographic box.
void ShadowMap::render(const Matrix4& camera, float fieldOfView, float d, float aspect, const Vector4& light,
                       std::int32_t size) {
    const Vector4 view = Vector4(-camera.M[8], -camera.M[9], -camera.M[10], 0.0f).normalized();
    const Vector4 ln = Vector4(light.x, light.y, light.z, light.w).normalized();
    // The absolute cosine between view and light: 0 when they are square to each other, 1 when
    // parallel.
    const float c = std::fabs(view.x * ln.x + view.y * ln.y + view.z * ln.z);

    // Along the light the perspective degenerates: the range shrinks to 35 %.
    float k = 1.0f;
    // Falls off quickly: c 0.5 gives 1, c 0.6 about 0.44, and c 1 gives 0.35.
    if (c > 0.5f)
        k = 0.35f + 0.65f * std::pow(1.0f - 2.0f * (c - 0.5f), 9.0f);
    const float range = k * d;
    mRange = range;
    // The distance from the warp's origin to the nearest corner. It grows as view and light line
    // up, which flattens the warp: range 20 gives 3.3 at c 0 and 6.6 at c 0.5. The lower bound
    // avoids a division by zero at c 1.
    const float n = (0.2f + std::sqrt(0.2f * range)) * 1.5f / std::max(1.0f - c, 0.00001f);
    mNearOffset = n;

    Vector4 corners[8];
    // Uses the shortened range rather than d, so the map covers just that part of the view.
    frustumCorners(camera, 0.2f, range, fieldOfView * 3.1415927f / 180.0f, aspect, corners);
    // The margin: eight texels as wide as the map's would be spread evenly
    // over the far end of the view.
    const float farWidth = (corners[1] - corners[0]).length();
    // Corners 0 and 1 span the far top edge. A far width of 128 with a 1024 map gives a margin of
    // 1.
    mCasterHull = shadowCasterHull(corners, light, 8.0f * farWidth / static_cast<float>(std::max(size, 1)));
    const Matrix4 frame = lookAtFrame({0.0f, 0.0f, d, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f});

    // The light's axes: up lies in the plane of the light and the view.
    Vector4 left = Vector4::cross(light, view);
    if (left.lengthSquared() == 0.0f) {
        // Looking exactly along the light leaves that plane undefined; the
        // camera's up axis stands in for the view direction.
        left = Vector4::cross(light, Vector4(camera.M[4], camera.M[5], camera.M[6], 0.0f));
        if (left.lengthSquared() == 0.0f)
            left = Vector4::cross(light, Vector4(camera.M[0], camera.M[1], camera.M[2], 0.0f));
    }
    // This is the part of the view direction square to the light, so up points away from the
    // camera across the map. The lowest corner along it is therefore on the viewer's side, where
    // the warp magnifies most.
    const Vector4 up = Vector4::cross(left, light).normalized();
    const Vector4 side = Vector4::cross(up, Vector4(-ln.x, -ln.y, -ln.z, 0.0f)).normalized();
    Matrix4 rot;
    // The axes fill the columns, so that multiplying a row point gives its dot product with each
    // axis. The third runs against the light: a larger z is nearer the source.
    rot.M[0] = side.x, rot.M[4] = side.y, rot.M[8] = side.z;
    rot.M[1] = up.x, rot.M[5] = up.y, rot.M[9] = up.z;
    rot.M[2] = -ln.x, rot.M[6] = -ln.y, rot.M[10] = -ln.z;
    rot.M[3] = rot.M[7] = rot.M[11] = 0.0f;
    rot.M[12] = rot.M[13] = rot.M[14] = 0.0f;
    rot.M[15] = 1.0f;

    float minY = INFINITY, maxY = -INFINITY, mx = 0.0f, mz = 0.0f;
    for (const Vector4& p : corners) {
        const Vector4 t = times(p, rot);
        minY = std::min(minY, t.y);
        maxY = std::max(maxY, t.y);
        mx += t.x;
        mz += t.z;
    }
    mx *= 0.125f;
    mz *= 0.125f;
    // The light-space origin sits n below the lowest corner along up.
    rot.M[12] = -mx;
    rot.M[13] = -(minY - n);
    rot.M[14] = -mz;

    // Measured again after the shift; the lowest value is now the near offset, which keeps the
    // divisor in the warp above zero.
    float minY2 = INFINITY, maxY2 = -INFINITY;
    for (const Vector4& p : corners) {
        const Vector4 t = times(p, rot);
        minY2 = std::min(minY2, t.y);
        maxY2 = std::max(maxY2, t.y);
    }
    Matrix4 q;
    for (float& e : q.M)
        e = 0.0f;
    q.M[0] = 1.0f;
    // With bounds 2 and 6 the two terms are 2 and -6, so after the divide by y, 2 goes to -1, 3 to
    // 0 and 6 to 1: the nearest quarter of the depth takes half the map.
    q.M[5] = (minY2 + maxY2) / (maxY2 - minY2);
    q.M[7] = 1.0f;
    q.M[10] = 1.0f;
    q.M[13] = -2.0f * minY2 * maxY2 / (maxY2 - minY2);
    const Matrix4 x = then(rot, q);

    // A near corner moved 2d towards the light sets the near bound, leaving room for casters that
    // stand between the light and the view. Its w stays 1 only if the light's w is 0.
    Vector4 nearPoint(corners[4].x - 2.0f * d * ln.x, corners[4].y - 2.0f * d * ln.y, corners[4].z - 2.0f * d * ln.z,
                      corners[4].w + ln.w);
    nearPoint = project(nearPoint, x);

    // The bounds are taken after the divide, since the warp changes the outline of the view and
    // the map should fit the warped shape.
    float minX = INFINITY, maxX = -INFINITY, minYs = INFINITY, maxYs = -INFINITY, far0 = -INFINITY;
    for (const Vector4& p : corners) {
        const Vector4 t = times(project(p, x), frame);
        minX = std::min(minX, t.x);
        maxX = std::max(maxX, t.x);
        minYs = std::min(minYs, t.y);
        maxYs = std::max(maxYs, t.y);
        far0 = std::max(far0, -t.z);
    }
    nearPoint = times(nearPoint, frame);
    const Matrix4 ortho = orthoMatrix(minX, maxX, minYs, maxYs, -nearPoint.z, 1.03f * far0);
    const Matrix4 projection = then(then(x, frame), ortho);
    // The GL draws with the projection without bias; this matrix is for looking the finished map
    // up.
    mMatrix = then(projection, shadowBiasMatrix());

    create(size);
    // The range, hull and lookup matrix are already set at this point, but no GL state has been
    // touched.
    if (mFrameBuffer.isNull())
        return;
    mFrameBuffer->bind();
    // The frame buffer has no colour attachment; with a draw or read buffer still selected it
    // would count as incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    // The polygon bit lets the caller change culling or polygon offset for the casters and have
    // end undo it.
    glPushAttrib(GL_VIEWPORT_BIT | GL_POLYGON_BIT);
    glViewport(0, 0, static_cast<GLsizei>(mTexture->getWidth()), static_cast<GLsizei>(mTexture->getHeight()));
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection.M);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The whole light transform sits in the projection, so the modelview stack is left free for
    // the casters' own world matrices.
    glLoadIdentity();
}

void ShadowMap::end() {
    glPopAttrib();
    if (mFrameBuffer.isValid())
        mFrameBuffer->unbind();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The current colour is not among the attributes pushed by render, so it is put back to white
    // by hand.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Places an eye 7000 units from the middle of a and b, against the light, and inverts its frame to
// get world to view. The z axis points back towards the source, as GL expects of a camera looking
// down negative z.
Matrix4 bakedShadowViewMatrix(const Vector4& a, const Vector4& b, const Vector4& lightDirection) {
    const Vector4 ln = Vector4(lightDirection.x, lightDirection.y, lightDirection.z, 0.0f).normalized();
    const Vector4 z(-ln.x, -ln.y, -ln.z, 0.0f);
    Vector4 x, y;
    // Near the vertical, the cross product with world up in the other branch shrinks towards zero
    // and gives no dependable axis.
    if (std::fabs(std::fabs(ln.y) - 1.0f) < 0.001f) {
        // A vertical light has no horizontal axis of its own to build on:
        // x follows world x (made square to the light, which may lean by a
        // hair), and y completes the frame: world z for a light shining up,
        // minus world z for one shining down.
        x = Vector4(1.0f - z.x * z.x, -z.x * z.y, -z.x * z.z, 0.0f).normalized();
        y = Vector4::cross(z, x);
    } else {
        x = Vector4::cross(Vector4(0.0f, 1.0f, 0.0f, 0.0f), z).normalized();
        y = Vector4::cross(z, x);
    }
    const Vector4 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f);
    const Vector4 eye = c - ln * 7000.0f;
    Matrix4 f;
    f.setAxes(x, y, z, Vector3(eye.x, eye.y, eye.z));
    f.invertAffine();
    return f;
}

// A side that is not a power of two is refused before anything is created or changed. After true,
// the matrices and attributes stay pushed until endStaticShadowMap.
bool beginStaticShadowMap(const Vector4& a, const Vector4& b, const Vector4& lightDirection, std::int32_t width,
                          std::int32_t height) {
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return false;
    // 2048 is itself a power of two, so the clamp keeps the sides valid.
    width = std::min(width, 2048);
    height = std::min(height, 2048);

    baked.frameBuffer = createFrameBuffer(width, height);
    const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    baked.colour = createTexture(w, h, GL_RGB, false, 2);
    baked.depth = createTexture(w, h, GL_DEPTH_COMPONENT, false, 2);
    if (baked.colour.isValid()) {
        baked.colour->setName("Baked Shadow Map", baked.colour);
        baked.colour->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        baked.colour->contextUpload(false);
        baked.frameBuffer->attachTexture(baked.colour, GL_COLOR_ATTACHMENT0_EXT);
    }
    if (baked.depth.isValid()) {
        baked.depth->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        baked.depth->contextUpload(false);
        baked.frameBuffer->attachTexture(baked.depth, GL_DEPTH_ATTACHMENT_EXT);
    }
    baked.frameBuffer->bind();

    const Matrix4 f = bakedShadowViewMatrix(a, b, lightDirection);
    const Vector4 bounds[4] = {{a.x, a.y, a.z, 1.0f}, {b.x, a.y, a.z, 1.0f}, {b.x, b.y, b.z, 1.0f}, {a.x, b.y, b.z, 1.0f}};
    // Measures just the width and height of the picture; the depth range is fixed in the glOrtho
    // call below.
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Vector4& p : bounds) {
        const Vector4 t = times(p, f);
        minX = std::min(minX, t.x);
        maxX = std::max(maxX, t.x);
        minY = std::min(minY, t.y);
        maxY = std::max(maxY, t.y);
    }

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The middle of the box is 7000 from the eye, so casters from 6950 units before it to 7000
    // behind it are drawn.
    glOrtho(minX, maxX, minY, maxY, 50.0, 14000.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(f.M);
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT);
    setActiveTextureUnit(GL_TEXTURE0);
    glViewport(0, 0, width, height);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Casters are drawn black on the white clear colour, so the colour map holds shadow as black
    // and light as white.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    return true;
}

void endStaticShadowMap(Ref<Texture>& colour, Ref<Texture>& depth, Matrix4& matrix) {
    // Without an open bake the three outputs keep what they held.
    if (baked.frameBuffer.isNull())
        return;
    baked.frameBuffer->unbind();
    baked.frameBuffer.release();

    Matrix4 projection, modelView;
    // Read before the pops below, which discard the light's matrices. The caller must have left
    // both as beginStaticShadowMap loaded them.
    glGetFloatv(GL_PROJECTION_MATRIX, projection.M);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.M);
    matrix = then(then(modelView, projection), shadowBiasMatrix());

    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glColor3f(1.0f, 1.0f, 1.0f);

    if (baked.colour.isValid()) {
        // The picture was drawn by the GL, so its pixels are fetched back before the texture is
        // uploaded again as compressed.
        baked.colour->downloadImage();
        baked.colour->setCompressed(true, false, false);
        baked.colour->contextUpload(false);
    }
    // Either output can be null if its texture could not be made. Releasing the shared references
    // afterwards leaves the caller's as the ones that count and the record empty for the next
    // bake.
    colour = baked.colour;
    depth = baked.depth;
    baked.colour.release();
    baked.depth.release();
}

} // namespace zv
