// Underbrush plants: up to 32 copies of one plant mesh per draw. A vertex's
// copy number (the replica index, texture unit 3) picks the plant's element
// of the arrays: its base in the world ("translate"), its facing and scale
// ("scaleandrotate": direction x, direction z, scale) and its turn and bend
// ("phase": sine and cosine of the turn, the bend times each).
//
// Plants sway: the whole plant leans with the slow circle of "bob" (idle
// wobble), its leaves flutter with the fast one, more towards their tips
// (leaf wobble), and a bent plant leans over along its facing by its bend,
// swinging a little while it does (bump wobble).
//
// GENERIC0: the shadow pass (position and picture only). GENERIC1: simple
// shading (no normal map).

uniform vec3 translate[32];
uniform vec3 scaleandrotate[32];
uniform vec4 phase[32];
uniform vec3 movement;
uniform vec4 bob;
uniform vec4 colormaskscale;
#ifndef GENERIC0
uniform mat4 S;
#endif

varying vec2 texCoord;
#ifndef GENERIC0
varying vec2 maskCoord;
varying vec4 shadowCoord;
varying vec3 normal;
#ifndef GENERIC1
varying vec3 tangent;
varying vec3 binormal;
#endif
#endif

vec3 turn(vec3 v, float s, float c) {
    return vec3(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
}

void main() {
    int k = int(gl_MultiTexCoord3.x + 0.5);
    vec3 base = translate[k];
    vec3 sr = scaleandrotate[k];
    vec4 ph = phase[k];
    float bend = length(ph.zw);

    vec3 local = turn(gl_Vertex.xyz, ph.x, ph.y) * sr.z;
    float height = max(local.y, 0.0);
    vec2 facing = vec2(sr.x, sr.y);
    // Idle sway and the leaves' flutter.
    vec2 sway = bob.xy * movement.y * height;
    float flutter = sin(dot(gl_Vertex.xyz, vec3(3.1, 1.7, 2.3)) + atan(bob.w, bob.z)) * movement.z * 0.04;
    sway += facing * flutter * height;
    // A bent plant leans over along its facing, lower the further it leans.
    float lean = clamp(bend, 0.0, 1.5);
    sway += facing * (lean * height * 0.8 + movement.x * lean * bob.z * height);
    local.xz += sway;
    local.y *= 1.0 - 0.35 * clamp(lean, 0.0, 1.0);

    vec4 world = vec4(base + local, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * world;
    texCoord = gl_MultiTexCoord0.xy;
#ifndef GENERIC0
    maskCoord = world.xz * colormaskscale.xy + colormaskscale.zw;
    shadowCoord = S * world;
    normal = turn(gl_Normal, ph.x, ph.y);
#ifndef GENERIC1
    tangent = turn(gl_MultiTexCoord4.xyz, ph.x, ph.y);
    binormal = turn(gl_MultiTexCoord5.xyz, ph.x, ph.y);
#endif
    gl_FogFragCoord = length((gl_ModelViewMatrix * world).xyz);
#endif
}
