#version 410 core
// The pixels of tiles that no piece can touch: the effect's output made valid premultiplied,
// exactly as the piece draw composites it with nothing over or behind it. The piece draw
// discards these pixels, so each pixel is written once, by one of the two.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform usampler2D binTex;
uniform vec2 tileSize;  // one tile in uv

void main()
{
	ivec2 tileAt = clamp( ivec2( floor( uv / tileSize ) ), ivec2( 0 ), textureSize( binTex, 0 ) - 1 );
	if( any( notEqual( texelFetch( binTex, tileAt, 0 ).xyz, uvec3( 0u ) ) ) ) discard;
	vec4 f = texture( fxTex, uv );
	float a = clamp( f.a, 0.0, 1.0 );
	fragColor = vec4( clamp( f.rgb, vec3( 0.0 ), vec3( a ) ), a );
}
