// Simple direct light: the diffuse map (unit 0) lit by one point light of
// colour light_color fading to nothing at its radius (light_radius: r, 1/r,
// 1/r^2); AMBIENT: an ambient-occlusion map on unit 1 darkens it.

uniform sampler2D diffuseMap;
uniform vec4 light_color;
uniform vec3 light_radius;
#ifdef AMBIENT
uniform sampler2D ambientMap;
varying vec2 ambientCoord;
#endif

varying vec2 texCoord;
varying vec3 lightVector;
varying vec3 normal;
varying vec2 groundPosition;

void main() {
    float distanceSquared = dot(lightVector, lightVector);
    float attenuation = clamp(1.0 - distanceSquared * light_radius.z, 0.0, 1.0);
    float NdotL = max(dot(normalize(normal), lightVector * inversesqrt(max(distanceSquared, 1e-8))), 0.0);
    vec4 diffuse = texture2D(diffuseMap, texCoord);
#ifdef AMBIENT
    diffuse.rgb *= texture2D(ambientMap, ambientCoord).r;
#endif
    gl_FragColor = vec4(diffuse.rgb * light_color.rgb * (NdotL * attenuation), diffuse.a);
}
