/*
 * Keeps the drawing state that passes and materials share in file-local variables, reached through
 * free functions. Most setters store a value and most getters return it, but a few setters also
 * refresh derived values: eye-space matrix products, the world-space sun direction, map scales and
 * offsets, and reciprocal light radii. Those results are computed when an input changes, so
 * readers get them ready-made and the setters may come in either order. Fog and light positions go
 * on to OpenGL as they are stored. There is no locking, and everything keeps its value from frame
 * to frame until it is set again.
 */
#include "render/RenderGlobals.h"

#include "render/GL.h"
#include "render/LightGroup.h"
#include "render/Shader.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

AppSettings appSettings;
int viewportWidth = 1;
int viewportHeight = 1;

Matrix4 cameraMatrix;
Matrix4 previousCameraMatrix;
Matrix4 viewMatrix;
Matrix4 previousViewMatrix;
Matrix4 projectionMatrix;
Matrix4 skyMatrix;
Matrix4 shadowMatrix;
// Both products are derived, never set directly. The setter of either factor recomputes them, so
// any new code that writes cameraMatrix, skyMatrix or shadowMatrix must do the same or readers get
// a stale product.
Matrix4 eyeToSkyMatrix;
Matrix4 eyeToShadowMatrix;
Matrix4 bakedShadowMatrix;
// Set when a still camera left the previous matrix alone for one frame.
bool skipPreviousCamera = false;

Vector4 cameraPosition(0.0f, 0.0f, 0.0f, 0.0f);
// Kept in environment space as given, because the sky matrix can change later and the world-space
// vector below is then worked out again from this one.
Vector4 lightDirection(0.0f, -1.0f, 0.0f, 0.0f);
Vector4 worldLightDirection(0.0f, -1.0f, 0.0f, 0.0f);
float fieldOfView = 45.0f;

// These starting values reach OpenGL only with the first call of a fog setter; until then GL keeps
// its own fog state.
float fogDensity = 0.001f;
float fogLimit = 0.7f;
float fogColor[4] = {0.7f, 0.8f, 1.0f, 0.0f};

// With both at 0 the fade comes out as 0 at every distance until a fade distance is set.
float shadowFadeScale = 0.0f;
float shadowFadeBias = 0.0f;

float currentLightColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float currentLightRadius = 80.0f;
float currentLightPosition[4] = {0.0f, 20.0f, 0.0f, 1.0f};
int lightGroupSize = 0;
// Four floats per light: red, green, blue and an alpha of 1. The radii below take three per light:
// radius, 1 / radius and 1 / radius squared. Only the first lightGroupSize lights hold current
// values.
float lightGroupColors[4 * 4] = {};
float lightGroupRadii[3 * 4] = {};

float environmentLightColor[4] = {};
float averageLightColor[4] = {};
float averageShadowColor[4] = {};
float godRayBrightness = 0.75f;
float godRayLength = 0.5f;

// All zeros until bounds are set, which maps every position to coordinate 0.
float levelMapTransform[4] = {};
float filteredLevelMapTransform[4] = {};
float distantMapTransform[4] = {};

constexpr int sedimentDepthLimit = 8;
std::uint8_t sedimentStack[sedimentDepthLimit] = {};
std::uint16_t sedimentDepth = 0;

Ref<ShaderUniform> skinAttributes;
Ref<ShaderUniform> instanceAttributes;

Ref<Texture> videoTexture;
Ref<Texture> refractionTexture;
Ref<Texture> reflectionTexture;
Ref<Texture> skyBox;
Ref<Texture> lightIrradianceMap;
Ref<Texture> shadowIrradianceMap;
Ref<Texture> skinLightIrradianceMap;
Ref<Texture> skinShadowIrradianceMap;
Ref<Texture> shadowSpecularMaps[5];
Ref<Texture> lightSpecularMaps[5];
Ref<Texture> shadowMap;
Ref<Texture> bakedShadowMap;
Ref<Texture> bakedShadowDepthMap;
Ref<Texture> sedimentTexture;

void set4(float* target, float a, float b, float c, float d) {
    target[0] = a;
    target[1] = b;
    target[2] = c;
    target[3] = d;
}

// Inverts a copy, so skyMatrix itself stays intact. The direction's w is 0, so a translation in
// the matrix has no effect on it. Must run after every change to lightDirection or skyMatrix.
void updateWorldLightDirection() {
    Matrix4 inverseSky = skyMatrix;
    inverseSky.invertAffine();
    worldLightDirection = lightDirection;
    worldLightDirection.transform(inverseSky);
}

// Sends all three values whichever one changed. GL's exponential fog modes ignore GL_FOG_END,
// which leaves that slot free to carry the limit: the default limit of 0.7 is sent as 0.3.
void applyFog() {
    glFogf(GL_FOG_DENSITY, fogDensity);
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_END, 1.0f - fogLimit);
}

// A coordinate is position x scale + offset. For x0 = -50 and x1 = 150 the scale is 1 / 200 =
// 0.005 and the offset 50 / 200 = 0.25, so x = 50 gives 0.25 + 0.25 = 0.5. Both extents must
// differ from zero, since each is a divisor.
void mapTransform(float* out, float x0, float x1, float z0, float z1) {
    set4(out, 1.0f / (x1 - x0), 1.0f / (z1 - z0), -x0 / (x1 - x0), -z0 / (z1 - z0));
}

// glLoadMatrixf replaces the top of whichever stack glMatrixMode has selected, so the caller
// chooses the stack first. It reads 16 floats in column order.
void loadGlMatrix(const float* m) {
    glLoadMatrixf(m);
}

} // namespace

// Matrices -------------------------------------------------------------------------

void setCameraMatrix(const Matrix4& matrix, bool keepPrevious) {
    // This has to come before cameraMatrix is overwritten, as both the comparison and the saved
    // copy need the old value. With keepPrevious false the skip flag is left alone too, so an
    // off-screen view does not upset the main camera's sequence.
    if (keepPrevious) {
        // A camera standing still keeps the last differing matrix as the
        // previous one for one frame, so that motion blur fades out instead
        // of stopping dead; the frame after catches up.
        if (!skipPreviousCamera && std::equal(matrix.M, matrix.M + 16, cameraMatrix.M)) {
            // Example: the camera moves from A to B, then stays. The move stores A as previous;
            // the first still frame ends here and keeps A; the second takes the other branch and
            // stores B, so the two matrices agree. The comparison is exact, float by float.
            skipPreviousCamera = true;
        } else {
            previousCameraMatrix = cameraMatrix;
            skipPreviousCamera = false;
        }
    }
    cameraMatrix = matrix;
    Matrix4::multiply(eyeToSkyMatrix, skyMatrix, cameraMatrix);
    Matrix4::multiply(eyeToShadowMatrix, shadowMatrix, cameraMatrix);
}

// The pointer stays good, but what it points to changes with the next setter call. Code that wants
// to restore the matrix later must copy the value, not keep the pointer.
const Matrix4* getCameraMatrix() {
    return &cameraMatrix;
}

const Matrix4* getPreviousCameraMatrix() {
    return &previousCameraMatrix;
}

// Neither this nor setCameraMatrix derives one matrix from the other, so a caller changing the
// view sets both. Here the previous matrix moves on with every keeping call, without the camera's
// one-frame delay.
void setViewMatrix(const Matrix4& matrix, bool keepPrevious) {
    if (keepPrevious)
        previousViewMatrix = viewMatrix;
    viewMatrix = matrix;
}

const Matrix4* getViewMatrix() {
    return &viewMatrix;
}

const Matrix4* getPreviousViewMatrix() {
    return &previousViewMatrix;
}

void setProjectionMatrix(const Matrix4& matrix) {
    projectionMatrix = matrix;
}

const Matrix4* getProjectionMatrix() {
    return &projectionMatrix;
}

void setSkyMatrix(const Matrix4& matrix) {
    skyMatrix = matrix;
    Matrix4::multiply(eyeToSkyMatrix, skyMatrix, cameraMatrix);
    updateWorldLightDirection();
}

const Matrix4* getSkyMatrix() {
    return &skyMatrix;
}

void setShadowMatrix(const Matrix4& matrix) {
    shadowMatrix = matrix;
    Matrix4::multiply(eyeToShadowMatrix, shadowMatrix, cameraMatrix);
}

const Matrix4* getShadowMatrix() {
    return &shadowMatrix;
}

const Matrix4* getEyeToSkyMatrix() {
    return &eyeToSkyMatrix;
}

const Matrix4* getEyeToShadowMatrix() {
    return &eyeToShadowMatrix;
}

// No eye-space product is kept for this matrix, so a camera change needs no work here.
void setBakedShadowMatrix(const Matrix4& matrix) {
    bakedShadowMatrix = matrix;
}

const Matrix4* getBakedShadowMatrix() {
    return &bakedShadowMatrix;
}

// Light, view and fog -------------------------------------------------------------

void setLightDirection(const Vector4& direction) {
    lightDirection = Vector4(direction.x, direction.y, direction.z, 0.0f);
    updateWorldLightDirection();
}

const Vector4* getLightDirection() {
    return &worldLightDirection;
}

void setCameraPosition(const Vector4& position) {
    cameraPosition = position;
}

const Vector4* getCameraPosition() {
    return &cameraPosition;
}

void setViewportSize(int width, int height) {
    viewportWidth = width;
    viewportHeight = height;
}

void getViewportSize(int& width, int& height) {
    width = viewportWidth;
    height = viewportHeight;
}

void setFieldOfView(float degrees) {
    fieldOfView = degrees;
}

float getFieldOfView() {
    return fieldOfView;
}

void setFogDensity(float density) {
    fogDensity = density;
    applyFog();
}

void setFogColor(float r, float g, float b) {
    set4(fogColor, r, g, b, 0.0f);
    applyFog();
}

void setFogLimit(float limit) {
    fogLimit = std::clamp(limit, 0.0f, 1.0f);
    applyFog();
}

float getFogDensity() {
    return fogDensity;
}

const float* getFogColor() {
    return fogColor;
}

float getFogLimit() {
    return fogLimit;
}

// For a distance of 100 the scale is 0.04: the fade is 0.04 x 75 - 3 = 0 at 75 and 0.04 x 100 - 3
// = 1 at 100. Nearer values are negative and farther ones exceed 1, as nothing is clamped here.
// The distance must not be 0.
void setShadowFadeDistance(float distance) {
    shadowFadeScale = 4.0f / distance;
    shadowFadeBias = -3.0f;
}

void getShadowFade(float& scale, float& bias) {
    scale = shadowFadeScale;
    bias = shadowFadeBias;
}

void setCurrentLightColor(float r, float g, float b, float) {
    set4(currentLightColor, r, g, b, 1.0f);
}

void setCurrentLightRadius(float radius) {
    currentLightRadius = std::fabs(radius);
}

// OpenGL transforms a light position by the modelview matrix current at the call, so that matrix
// must be in place first. The stored copy stays as passed in, untransformed.
void setCurrentLightPosition(float x, float y, float z, float w) {
    set4(currentLightPosition, x, y, z, w);
    glLightfv(GL_LIGHT0, GL_POSITION, currentLightPosition);
}

// Positions and colours hold four floats per light, radii one. This group is stored apart from the
// single current light, though its first position also goes to GL light 0 and replaces the one set
// there. Radii must not be 0, because their reciprocals are stored.
void setCurrentLightGroup(int count, const float* positions, const float* colours, const float* radii) {
    // A group is two to four lights. Any other count, such as 0 or 1, switches the group off by
    // its size alone; the arrays keep their old contents, so readers must check the size first.
    if (count < 2 || count > 4) {
        lightGroupSize = 0;
        return;
    }
    lightGroupSize = count;
    for (int i = 0; i < count; ++i) {
        glLightfv(GL_LIGHT0 + static_cast<GLenum>(i), GL_POSITION, positions + 4 * i);
        set4(lightGroupColors + 4 * i, colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], 1.0f);
        const float r = std::fabs(radii[i]);
        lightGroupRadii[3 * i] = r;
        // The reciprocals save a division wherever they are read: a radius of 80 gives 0.0125 and
        // 0.00015625.
        lightGroupRadii[3 * i + 1] = 1.0f / r;
        lightGroupRadii[3 * i + 2] = 1.0f / (r * r);
    }
}

int getCurrentLightGroupSize() {
    return lightGroupSize;
}

const float* getCurrentLightGroupColors() {
    return lightGroupColors;
}

const float* getCurrentLightGroupRadii() {
    return lightGroupRadii;
}

const float* getCurrentLightColor() {
    return currentLightColor;
}

float getCurrentLightRadius() {
    return currentLightRadius;
}

const float* getCurrentLightPosition() {
    return currentLightPosition;
}

void setEnvironmentLightColor(float r, float g, float b, float a) {
    set4(environmentLightColor, r, g, b, a);
}

void setAverageLightColor(float r, float g, float b, float a) {
    set4(averageLightColor, r, g, b, a);
}

void setAverageShadowColor(float r, float g, float b, float a) {
    set4(averageShadowColor, r, g, b, a);
}

const float* getEnvironmentLightColor() {
    return environmentLightColor;
}

const float* getAverageLightColor() {
    return averageLightColor;
}

const float* getAverageShadowColor() {
    return averageShadowColor;
}

void setGodRayBrightness(float brightness) {
    godRayBrightness = brightness;
}

void setGodRayLength(float length) {
    godRayLength = length;
}

float getGodRayBrightness() {
    return godRayBrightness;
}

float getGodRayLength() {
    return godRayLength;
}

void setLevelMapBounds(float x0, float x1, float z0, float z1) {
    mapTransform(levelMapTransform, x0, x1, z0, z1);
}

void setFilteredLevelMapBounds(float x0, float x1, float z0, float z1) {
    mapTransform(filteredLevelMapTransform, x0, x1, z0, z1);
}

const float* getLevelMapTransform() {
    return levelMapTransform;
}

const float* getFilteredLevelMapTransform() {
    return filteredLevelMapTransform;
}

void setDistantMapBounds(float x0, float x1, float z0, float z1) {
    mapTransform(distantMapTransform, x0, x1, z0, z1);
}

const float* getDistantMapTransform() {
    return distantMapTransform;
}

// Sediment -------------------------------------------------------------------------

void pushSediment(std::uint8_t sediment) {
    // Seven pushes fill entries 1 to 7. An eighth overwrites entry 7 without moving the depth, so
    // the next pop uncovers entry 6 and not the value overwritten. Nesting deeper than seven
    // therefore does not unwind evenly.
    if (sedimentDepth + 1 < sedimentDepthLimit)
        ++sedimentDepth;
    sedimentStack[sedimentDepth] = sediment;
}

bool popSediment() {
    // A pop with nothing pushed changes nothing and reports false, which keeps the unsigned depth
    // from wrapping round.
    if (sedimentDepth == 0)
        return false;
    --sedimentDepth;
    return true;
}

std::uint8_t getSediment() {
    return sedimentStack[sedimentDepth];
}

bool isSedimentOn() {
    return getSediment() != 0;
}

// Uniform records, settings and switches ---------------------------------------------

void setSkinAttributes(Ref<ShaderUniform> uniform) {
    skinAttributes.assign(uniform);
}

Ref<ShaderUniform> getSkinAttributes() {
    return skinAttributes;
}

void setInstanceAttributes(Ref<ShaderUniform> uniform) {
    instanceAttributes.assign(uniform);
}

Ref<ShaderUniform> getInstanceAttributes() {
    return instanceAttributes;
}

void setAppSettings(const AppSettings& settings) {
    appSettings = settings;
    // The settings are published once the window and its GL context exist:
    // from here on the core's projection builders may load into GL.
    loadGlMatrixHook = &loadGlMatrix;
}

const AppSettings& getAppSettings() {
    return appSettings;
}

bool getEnvironmentMapFiltering() {
    return true;
}

bool getUnit2CoordinateSwitch() {
    return true;
}

// Shared textures --------------------------------------------------------------------

void setVideoTexture(Ref<Texture> texture) {
    videoTexture.assign(texture);
}

Ref<Texture> getVideoTexture() {
    return videoTexture;
}

void setRefractionTexture(Ref<Texture> texture) {
    refractionTexture.assign(texture);
}

Ref<Texture> getRefractionTexture() {
    return refractionTexture;
}

void setReflectionTexture(Ref<Texture> texture) {
    reflectionTexture.assign(texture);
}

Ref<Texture> getReflectionTexture() {
    return reflectionTexture;
}

void setSkyBox(Ref<Texture> texture) {
    skyBox.assign(texture);
}

Ref<Texture> getSkyBox() {
    return skyBox;
}

void setLightIrradianceMap(Ref<Texture> texture) {
    lightIrradianceMap.assign(texture);
}

void setShadowIrradianceMap(Ref<Texture> texture) {
    shadowIrradianceMap.assign(texture);
}

Ref<Texture> getIrradianceMap(bool shadowed) {
    return shadowed ? shadowIrradianceMap : lightIrradianceMap;
}

void setSkinLightIrradianceMap(Ref<Texture> texture) {
    skinLightIrradianceMap.assign(texture);
}

void setSkinShadowIrradianceMap(Ref<Texture> texture) {
    skinShadowIrradianceMap.assign(texture);
}

Ref<Texture> getSkinIrradianceMap(bool shadowed) {
    return shadowed ? skinShadowIrradianceMap : skinLightIrradianceMap;
}

// Only valid handles replace an entry, so a set can be changed in part. Passing empty handles
// cannot clear the set; releaseRenderGlobals does that.
void setSpecularIrradianceMaps(bool shadowed, Ref<Texture> map0, Ref<Texture> map1, Ref<Texture> map2,
                               Ref<Texture> map3, Ref<Texture> map4) {
    Ref<Texture>* set = shadowed ? shadowSpecularMaps : lightSpecularMaps;
    const Ref<Texture>* maps[5] = {&map0, &map1, &map2, &map3, &map4};
    for (int i = 0; i < 5; ++i)
        if (maps[i]->isValid())
            set[i].assign(*maps[i]);
}

// The bands switch at the midpoints 22.5, 47.5, 75 and 105 degrees. At 22.5 the difference is
// 12.5, which is not greater than 12.5, so index 0 stays; 23 gives 1. Likewise 80 lies 20 above 60
// and gives 3. The result is 0 to 4 for any input, so it can index the map arrays unchecked.
int specularIrradianceIndex(float a) {
    // The five maps stand for cones of about 10, 35, 60, 90 and 120 degrees;
    // an angle takes the nearer band, the narrower on a tie.
    if (a <= 0.0f)
        return 4;
    if (a < 10.0f)
        return 0;
    if (a < 35.0f)
        return a - 10.0f > 12.5f ? 1 : 0;
    if (a < 60.0f)
        return a - 35.0f > 12.5f ? 2 : 1;
    if (a < 90.0f)
        return a - 60.0f > 15.0f ? 3 : 2;
    if (a < 120.0f)
        return a - 90.0f > 15.0f ? 4 : 3;
    return 4;
}

Ref<Texture> getSpecularIrradianceMap(float coneDegrees, bool shadowed) {
    const int i = specularIrradianceIndex(coneDegrees);
    return shadowed ? shadowSpecularMaps[i] : lightSpecularMaps[i];
}

void setShadowMap(Ref<Texture> texture) {
    shadowMap.assign(texture);
}

Ref<Texture> getShadowMap() {
    return shadowMap;
}

void setBakedShadowMap(Ref<Texture> texture) {
    bakedShadowMap.assign(texture);
}

Ref<Texture> getBakedShadowMap() {
    return bakedShadowMap;
}

void setBakedShadowDepthMap(Ref<Texture> texture) {
    bakedShadowDepthMap.assign(texture);
}

Ref<Texture> getBakedShadowDepthMap() {
    return bakedShadowDepthMap;
}

void setSedimentTexture(Ref<Texture> texture) {
    sedimentTexture.assign(texture);
}

Ref<Texture> getSedimentTexture() {
    return sedimentTexture;
}

// Drops only the handles held here; a texture that is still referenced elsewhere lives on.
// Matrices, colours, fog, the sediment stack and the uniform records keep their values. Until new
// maps are set, the getters of the emptied textures return empty handles.
void releaseRenderGlobals() {
    videoTexture.release();
    refractionTexture.release();
    reflectionTexture.release();
    skyBox.release();
    lightIrradianceMap.release();
    shadowIrradianceMap.release();
    skinLightIrradianceMap.release();
    skinShadowIrradianceMap.release();
    shadowMap.release();
    bakedShadowMap.release();
    sedimentTexture.release();
    for (int i = 0; i < 5; ++i) {
        shadowSpecularMaps[i].release();
        lightSpecularMaps[i].release();
    }
}

} // namespace zv
