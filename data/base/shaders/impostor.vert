// Impostors: a camera-facing square around a far object's centre.
//
// The corners arrive as offsets (+-half width, +-half height, 0) in the
// view's plane, texture set 0 is the picture's cell, set 1 the centre in
// the world and, for characters (GENERIC0), set 2 the body's instance
// parameters (a tint).
//
// GENERIC1: cards standing in the world (underbrush far away): the corners
// are world positions, drawn as they are.

varying vec2 texCoord;
#ifdef GENERIC0
varying vec4 tint;
#endif

void main() {
#ifdef GENERIC1
    gl_Position = gl_ModelViewProjectionMatrix * vec4(gl_Vertex.xyz, 1.0);
#else
    vec4 centre = gl_ModelViewMatrix * vec4(gl_MultiTexCoord1.xyz, 1.0);
    vec4 corner = centre + vec4(gl_Vertex.xy, 0.0, 0.0);
    gl_Position = gl_ProjectionMatrix * corner;
#endif
    texCoord = gl_MultiTexCoord0.xy;
#ifdef GENERIC0
    tint = gl_MultiTexCoord2;
#endif
}
