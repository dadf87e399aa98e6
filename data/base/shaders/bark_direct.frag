// Tree trunks lit by the current dynamic light, fading to nothing at its
// radius: light_radius is (r, 1/r, 1/r^2).

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform vec4 light_color;
uniform vec3 light_radius;

varying vec2 texCoord;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 lightVector;

void main() {
    vec4 diffuse = texture2D(diffuseMap, texCoord);
    vec3 bump = texture2D(normalMap, texCoord).xyz * 2.0 - 1.0;
    vec3 n = normalize(eyeNormal);
    vec3 t = normalize(eyeTangent - n * dot(n, eyeTangent));
    vec3 normal = normalize(t * bump.x + cross(n, t) * bump.y + n * bump.z);
    float attenuation = clamp(1.0 - dot(lightVector, lightVector) * light_radius.z, 0.0, 1.0);
    float lambert = max(dot(normal, normalize(lightVector)), 0.0);
    gl_FragColor = vec4(diffuse.rgb * light_color.rgb * lambert * attenuation, diffuse.a);
}
