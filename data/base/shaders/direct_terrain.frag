// Point-lit terrain: four diffuse layers (units 0 to 3) mixed by the
// gradient map (unit 4, one weight per channel: r layer 1, g layer 2, b layer
// 3, the rest layer 0), looked up at the world position through terrainscale
// (x scale, z scale, x offset, z offset); lit as direct_simple. LAYERS
// (default 4): how many of the layers the surface has and the program reads.

#ifndef LAYERS
#define LAYERS 4
#endif

uniform sampler2D diffuseMap0;
uniform sampler2D diffuseMap1;
uniform sampler2D diffuseMap2;
uniform sampler2D diffuseMap3;
uniform sampler2D gradientMap;
uniform vec4 terrainscale;
uniform vec4 light_color;
uniform vec3 light_radius;

varying vec2 texCoord;
varying vec3 lightVector;
varying vec3 normal;
varying vec2 groundPosition;

void main() {
    vec3 colour = texture2D(diffuseMap0, texCoord).rgb;
#if LAYERS > 1
    vec3 weights = texture2D(gradientMap, groundPosition * terrainscale.xy + terrainscale.zw).rgb;
    colour = mix(colour, texture2D(diffuseMap1, texCoord).rgb, weights.r);
#endif
#if LAYERS > 2
    colour = mix(colour, texture2D(diffuseMap2, texCoord).rgb, weights.g);
#endif
#if LAYERS > 3
    colour = mix(colour, texture2D(diffuseMap3, texCoord).rgb, weights.b);
#endif
    float distanceSquared = dot(lightVector, lightVector);
    float attenuation = clamp(1.0 - distanceSquared * light_radius.z, 0.0, 1.0);
    float NdotL = max(dot(normalize(normal), lightVector * inversesqrt(max(distanceSquared, 1e-8))), 0.0);
    gl_FragColor = vec4(colour * light_color.rgb * (NdotL * attenuation), 1.0);
}
