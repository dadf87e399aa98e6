// Particles. A billboard comes as four vertices at the particle's position:
// texture set 1 holds each corner's offset from it (x right, y up), set 2 the
// rotation in radians (x) and the occlusion from the sun (y) and from the
// sky (z). The offsets turn by the rotation and open the rectangle in eye
// space, so it always faces the camera. Cross and flat sprites (GENERIC0)
// come as world positions. The colour is the particle's tint and fade; lit
// systems shade it from the light colour towards the shadow colour as the
// cloud occludes itself (both colours are white for unlit systems).
// Alpha-blended systems with fog (GENERIC1) sink into the fog colour with
// distance.

uniform vec3 lightColor;
uniform vec3 shadowColor;

varying float fogAmount;

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
#ifndef GENERIC0
    float angle = gl_MultiTexCoord2.x;
    float c = cos(angle);
    float s = sin(angle);
    vec2 offset = gl_MultiTexCoord1.xy;
    eye.xy += vec2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
#endif
    gl_Position = gl_ProjectionMatrix * eye;
    gl_TexCoord[0] = gl_MultiTexCoord0;

    float direct = gl_MultiTexCoord2.y;
    float ambient = gl_MultiTexCoord2.z;
    vec3 shade = mix(lightColor, shadowColor, direct) * (1.0 - 0.5 * ambient);
    gl_FrontColor = vec4(gl_Color.rgb * shade, gl_Color.a);

    fogAmount = 1.0;
#ifdef GENERIC1
    float depth = length(eye.xyz) * gl_Fog.density;
    fogAmount = clamp(exp2(-1.442695 * depth * depth), 0.0, 1.0);
#endif
}
