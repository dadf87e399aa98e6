// Environment reflection: a specular irradiance map (a cube map on unit 0)
// seen along the reflection vector; the pass blends it over the surface.

uniform samplerCube reflection_texture;

varying vec3 reflected;

void main() {
    gl_FragColor = vec4(textureCube(reflection_texture, reflected).rgb, 1.0);
}
