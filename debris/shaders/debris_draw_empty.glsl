#version 410 core
// The effect's output made valid premultiplied, exactly as the piece draw composites it with
// nothing over or behind it: one quad over the whole viewport, drawn first. The piece draw then
// writes the tiles whose mask names a piece over it. Drawing the few empty tiles' pixels of a
// large frame as one quad costs a software rasteriser far less than a primitive per tile.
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
