// Grass blades lit by the environment. Every vertex of a blade carries the
// blade's ground point; the primary colour's alpha is the corner's height
// (255 = 10 units) and the secondary colour's alpha its half-width (0 ... 255
// over -10 ... +10 units), so the quad opens towards the eye and rises from
// the ground here. The wind (xyz, gust in w) and the bob push the top
// corners; blades fade out between the fade start and the visible distance.
// The colour mask over the level (unit 2) tints each corner's irradiance
// colours: it changes over metres, far less across a blade than a pixel
// shows, and read here it costs a corner four reads rather than every pixel.
// GENERIC0: the dynamic shadow map as well.

uniform vec4 wind;
uniform vec4 nearfar;
uniform vec4 bob;
uniform mat4 Sb;
uniform vec4 mask_transform;
uniform sampler2D colormask;
#ifdef GENERIC0
uniform mat4 S;
varying vec4 shadowCoord;
#endif

attribute vec4 secondColor;

varying vec2 uv;
varying vec3 lit;
varying vec3 shaded;
varying vec4 bakedCoord;
varying float fade;

void main() {
    vec4 p = vec4(gl_Vertex.xyz, 1.0);
    float height = gl_Color.a * 10.0;
    float side = (secondColor.a - 0.5) * 20.0;
    vec3 eye = gl_ModelViewMatrixInverse[3].xyz;
    vec3 toEye = eye - p.xyz;
    vec2 across = vec2(toEye.z, -toEye.x);
    across = length(across) > 0.0001 ? normalize(across) : vec2(1.0, 0.0);
    float distance = length(toEye);

    p.xz += across * side;
    p.y += height;
    // Gusts bend the blades further; the bob keeps them moving in a calm.
    p.xz += (wind.xz * (1.0 + wind.w) + bob.xy) * height;

    uv = gl_MultiTexCoord0.xy / 32767.0;
    vec3 tint = texture2DLod(colormask, p.xz * mask_transform.xy + mask_transform.zw, 0.0).rgb;
    // The irradiance colours are RGBM-scaled by a quarter when stored.
    lit = gl_Color.rgb * 4.0 * tint;
    shaded = secondColor.rgb * 4.0 * tint;
    bakedCoord = Sb * p;
#ifdef GENERIC0
    shadowCoord = S * p;
#endif
    fade = clamp(nearfar.y - distance * nearfar.x, 0.0, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * p;
    // A blade faded below the alpha test's 0.49 shows no pixel: all four
    // corners share its ground point, so all of them go to one point
    // outside the view and the blade costs no pixels at all.
    if (fade < 0.489)
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    gl_FogFragCoord = distance;
}
