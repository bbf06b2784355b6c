#version 330 core
// Every vertex is placed by one matrix, projection x view x model ("mvp").
// The normal (location 1) is supplied for the ball only and not used here.
layout (location = 0) in vec3 aPos;
layout (location = 2) in vec2 aTexCoord;

uniform mat4 mvp;

out vec2 texCoord;
out vec3 objectPos;   // position before mvp; the fragment stage takes face slopes from it
out float viewDepth;  // distance along the view axis, world units

void main()
{
    gl_Position = mvp * vec4(aPos, 1.0);
    texCoord = aTexCoord;
    objectPos = aPos;
    // Clip-space w of a perspective projection is the distance along the view axis.
    viewDepth = gl_Position.w;
}
