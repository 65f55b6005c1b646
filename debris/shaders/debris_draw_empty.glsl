#version 410 core
// The pixels of tiles that no piece can touch: the effect's output made valid premultiplied,
// exactly as the piece draw composites it with nothing over or behind it. The vertex stage
// (debris_tile_vertex) draws only these tiles, and the piece draw only the others, so each
// pixel is written once, by one of the two.
out vec4 fragColor;
uniform sampler2D fxTex;
uniform vec4 viewportRect;  // the host's viewport: origin, size

void main()
{
	// From the pixel's centre, as the piece draw has it.
	vec2 uv = ( gl_FragCoord.xy - viewportRect.xy ) / viewportRect.zw;
	vec4 f = texture( fxTex, uv );
	float a = clamp( f.a, 0.0, 1.0 );
	fragColor = vec4( clamp( f.rgb, vec3( 0.0 ), vec3( a ) ), a );
}
