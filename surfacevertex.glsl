#version 330 core
// The map of a level whose lines name surfaces: as vertexshader.glsl, with each
// vertex's light and offset (location 3: offset u, v, layer, light; the layer is
// the texture the draw binds, so the stage does not read it).
layout (location = 0) in vec3 aPos;
layout (location = 2) in vec2 aTexCoord;
layout (location = 3) in vec4 aSurface;

uniform mat4 mvp;

out vec2 texCoord;
out vec3 objectPos;   // position before mvp; the fragment stage takes face slopes from it
out float viewDepth;  // distance along the view axis, world units
out float light;      // the sector's light, 0 black to 1 full

void main()
{
    gl_Position = mvp * vec4(aPos, 1.0);
    texCoord = aTexCoord + aSurface.xy;
    objectPos = aPos;
    viewDepth = gl_Position.w;
    light = aSurface.w;
}
