// Grass blades lit by one dynamic light, added over the lit frame; the
// blade is made as in grass.vert.

uniform vec4 wind;
uniform vec4 nearfar;
uniform vec4 bob;

attribute vec4 secondColor;

varying vec2 uv;
varying vec3 worldPosition;
varying float fade;

void main() {
    vec4 p = vec4(gl_Vertex.xyz, 1.0);
    float height = gl_Color.a * 10.0;
    float side = (secondColor.a - 0.5) * 20.0;
    vec3 toEye = gl_ModelViewMatrixInverse[3].xyz - p.xyz;
    vec2 across = vec2(toEye.z, -toEye.x);
    across = length(across) > 0.0001 ? normalize(across) : vec2(1.0, 0.0);
    p.xz += across * side;
    p.y += height;
    p.xz += (wind.xz * (1.0 + wind.w) + bob.xy) * height;
    uv = gl_MultiTexCoord0.xy / 32767.0;
    worldPosition = p.xyz;
    fade = clamp(nearfar.y - length(toEye) * nearfar.x, 0.0, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * p;
    // Faded below the alpha test: no pixels (see grass.vert).
    if (fade < 0.489)
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
}
