in vec2 i_uv;
void main()
{
	fragColor = vec4( Red, Green, Blue, 1.0 );
}
