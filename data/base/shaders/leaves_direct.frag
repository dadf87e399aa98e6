// Leaves lit by the current dynamic light: a leaf is thin, so it takes the
// light from either side; light_radius is (r, 1/r, 1/r^2).

uniform sampler2D diffuseMap;
uniform vec3 light_radius;
uniform vec4 light_color;

varying vec2 texCoord;
varying vec3 lightVector;

void main() {
    vec4 diffuse = texture2D(diffuseMap, texCoord);
    float attenuation = clamp(1.0 - dot(lightVector, lightVector) * light_radius.z, 0.0, 1.0);
    gl_FragColor = vec4(diffuse.rgb * light_color.rgb * attenuation, diffuse.a);
}
