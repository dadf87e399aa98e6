// One dynamic light on grass: its colour falling off over its radius
// (light_radius: r, 1 / r, 1 / r^2), the light's position from the fixed
// state's light 0.

uniform sampler2D grass;
uniform vec3 light_radius;
uniform vec4 light_color;

varying vec2 uv;
varying vec3 worldPosition;
varying float fade;

void main() {
    vec4 blade = texture2D(grass, uv);
    vec3 toLight = gl_LightSource[0].position.xyz - worldPosition;
    float falloff = clamp(1.0 - dot(toLight, toLight) * light_radius.z, 0.0, 1.0);
    gl_FragColor = vec4(blade.rgb * light_color.rgb * falloff, blade.a * fade);
}
