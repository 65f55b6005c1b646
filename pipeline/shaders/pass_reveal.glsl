#version 410 core
// Reveal field at the stabilised input's size: r a soft trail of solid moving regions, g
// this frame's raw motion. A point counts as moved when its luma or alpha changed past thr;
// isolated changed pixels do not make raw motion, a 3 x 3 block does.
//
// The nine points are texel centres of 8-bit targets of this size, where a bilinear read is
// the texel itself: they are read texel by texel, clamped as the edge clamps. The trail is
// read first, so fewer reads are in flight at once (32 VGPRs on RDNA 2 instead of 80).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

float moved( ivec2 q )
{
	vec4 c = texelFetch( curTex, q, 0 );
	vec4 p = texelFetch( prevTex, q, 0 );
	vec3 toY = vec3( 0.299, 0.587, 0.114 );
	float d = max( abs( dot( c.rgb, toY ) - dot( p.rgb, toY ) ), 0.8 * abs( c.a - p.a ) );
	return d >= thr ? 1.0 : 0.0;
}

void main()
{
	ivec2 t = ivec2( gl_FragCoord.xy );
	ivec2 last = textureSize( curTex, 0 ) - 1;
	float hb = 0.5 * texture( histTex, uv ).r +
	           0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r + texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r +
	                     texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r + texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
	float n = 0.0;
	for( int j = -1; j <= 1; j++ )
		for( int i = -1; i <= 1; i++ )
			n += moved( clamp( t + ivec2( i, j ), ivec2( 0 ), last ) );
	float raw = smoothstep( 2.5, 5.0, n ) * warm;
	float h = max( raw, hb * decay );
	fragColor = vec4( h, raw, 0.0, 1.0 );
}
