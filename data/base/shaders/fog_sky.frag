// The sky box (cube map on unit 0) sinking into the fog colour towards the
// horizon: fully fogged at the horizon, clear from the fog sky angle up
// (fogangle = 1 / sin of that angle).

uniform samplerCube skyBox;
uniform float fogangle;

varying vec3 skyDirection;
varying vec3 worldDirection;

void main() {
    vec3 sky = textureCube(skyBox, skyDirection).rgb;
    float height = normalize(worldDirection).y;
    float fog = clamp(1.0 - height * fogangle, 0.0, 1.0);
    gl_FragColor = vec4(mix(sky, gl_Fog.color.rgb, fog), 1.0);
}
