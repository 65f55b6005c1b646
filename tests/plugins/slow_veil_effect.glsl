// Half-transparent red over the input, premultiplied: differs from any input but opaque red.
void main()
{
	fragColor = vec4( 0.5, 0.0, 0.0, 0.5 ) + 0.5 * texture( inputTexture, i_uv );
}
