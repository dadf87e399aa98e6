// Environment reflection: the eye-space reflection vector of the surface,
// turned into the environment map's space by L (eye to sky).

uniform mat3 L;

varying vec3 reflected;

void main() {
    vec4 eyePosition = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ProjectionMatrix * eyePosition;
    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    reflected = L * reflect(normalize(eyePosition.xyz), normal);
    gl_FrontColor = gl_Color;
}
