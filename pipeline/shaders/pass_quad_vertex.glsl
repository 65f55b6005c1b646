#version 410 core
// The vertex stage of every framework pass: the screen quad with its 0..1 uv.
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
void main()
{
	gl_Position = vPosition;
	uv = vUV;
}
