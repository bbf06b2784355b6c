#version 330 core
// The map of a level whose lines name surfaces: as vertexshader.glsl, with each
// vertex's light and offset (location 3: offset u, v, layer, light; the layer is
// the texture the draw binds, so the stage does not read it). The sky pass draws
// one triangle over the whole screen (aPos in clip space) at the far depth, where
// the depth test keeps it to the pixels no face reached, and hands the fragment
// stage the direction of the view through each corner: a program of its own, these
// files built with SKY_PASS defined.
layout (location = 0) in vec3 aPos;
layout (location = 2) in vec2 aTexCoord;
layout (location = 3) in vec4 aSurface;

uniform mat4 mvp;
uniform vec2 texelScale;  // texture coordinates per world unit: (1, 1), or texels / the image's size
uniform mat4 skyRay;      // the inverse of projection times the view's turn alone

out vec2 texCoord;
out vec3 objectPos;   // position before mvp; the fragment stage takes face slopes from it (the sky: a direction)
out float viewDepth;  // distance along the view axis, world units
out float light;      // the sector's light, 0 black to 1 full

void main()
{
#ifdef SKY_PASS
    gl_Position = vec4(aPos.xy, 1.0, 1.0);
    vec4 far = skyRay * vec4(aPos.xy, 1.0, 1.0);
    objectPos = far.xyz / far.w;
    texCoord = vec2(0.0);
    viewDepth = 0.0;
    light = 1.0;
#else
    gl_Position = mvp * vec4(aPos, 1.0);
    texCoord = (aTexCoord + aSurface.xy) * texelScale;
    objectPos = aPos;
    viewDepth = gl_Position.w;
    light = aSurface.w;
#endif
}
