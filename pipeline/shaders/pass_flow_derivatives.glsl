#version 410 core
// The flow signal's derivatives once per field texel: gradient (r, g) by central differences
// and time derivative (b) against the signal the spring field recorded last frame. They are
// linear in the texels, so the physics pass samples them bilinearly at its window points
// instead of forming them there from five signal reads each.
//
// The target has one texel more than the field on every side. Past the field, the window's
// differences of clamped samples are 0 along the difference's own axis and repeat the edge
// along the other; the ring stores exactly that, so clamp-to-edge sampling of this target
// matches them all the way out.
out vec4 fragColor;
uniform sampler2D fieldTex;  // the smoothed mask field
uniform sampler2D physVTex;  // the previous spring field: b, a hold last frame's mask
uniform vec2 fieldTexel;
uniform float dt;

float sig( ivec2 p )
{
	vec4 f = texelFetch( fieldTex, p, 0 );
	return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
	ivec2 last = textureSize( fieldTex, 0 ) - 1;
	ivec2 t = ivec2( gl_FragCoord.xy ) - 1;  // field texel; -1 and last + 1 are the ring
	ivec2 c = clamp( t, ivec2( 0 ), last );
	ivec2 dx = ivec2( 1, 0 ), dy = ivec2( 0, 1 );

	float gx = ( sig( min( c + dx, last ) ) - sig( max( c - dx, ivec2( 0 ) ) ) ) / ( 2.0 * fieldTexel.x );
	float gy = ( sig( min( c + dy, last ) ) - sig( max( c - dy, ivec2( 0 ) ) ) ) / ( 2.0 * fieldTexel.y );
	if( t.x != c.x ) gx = 0.0;
	if( t.y != c.y ) gy = 0.0;

	vec4 pv = texelFetch( physVTex, c, 0 );
	float dsdt = ( sig( c ) - ( 0.75 * pv.b + 0.25 * pv.a ) ) / dt;
	fragColor = vec4( gx, gy, dsdt, 0.0 );
}
