uniform sampler2D textureDest;
uniform sampler2D textureSrc;
in vec2 i_uv_dest;
in vec2 i_uv_src;
void main()
{
	fragColor = mix( texture( textureDest, i_uv_dest ), texture( textureSrc, i_uv_src ), Mix );
}
