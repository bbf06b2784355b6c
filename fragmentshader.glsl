#version 330 core
// The texel, darkened with distance so that depth reads at a glance.
in vec2 texCoord;
in float viewDepth;

uniform sampler2D textureimg;

out vec4 fragColor;

const float kFadeStart = 1.0;   // world units: full brightness up to here
const float kFadeEnd = 24.0;    // world units: darkest from here on
const float kFarShade = 0.3;    // brightness kept at kFadeEnd

void main()
{
    vec4 texel = texture(textureimg, texCoord);
    float fade = clamp((viewDepth - kFadeStart) / (kFadeEnd - kFadeStart), 0.0, 1.0);
    fragColor = vec4(texel.rgb * mix(1.0, kFarShade, fade), texel.a);
}
