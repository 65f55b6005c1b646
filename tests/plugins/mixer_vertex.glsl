#version 410 core
uniform vec2 maxUVDest;
uniform vec2 maxUVSrc;
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv_dest;
out vec2 i_uv_src;
void main()
{
	gl_Position = vPosition;
	i_uv_dest = vUV * maxUVDest;
	i_uv_src = vUV * maxUVSrc;
}
