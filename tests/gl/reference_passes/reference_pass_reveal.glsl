#version 410 core
// Test-only reference: the reveal field as the plugin drew it before it read the moved
// points texel by texel and the trail first: every point a bilinear read at its texel centre.
// Reveal field at the stabilised input's size: r a soft trail of solid moving regions, g
// this frame's raw motion. A point counts as moved when its luma or alpha changed past thr;
// isolated changed pixels do not make raw motion, a 3 x 3 block does.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

float moved( vec2 q )
{
	vec4 c = texture( curTex, q );
	vec4 p = texture( prevTex, q );
	vec3 toY = vec3( 0.299, 0.587, 0.114 );
	float d = max( abs( dot( c.rgb, toY ) - dot( p.rgb, toY ) ), 0.8 * abs( c.a - p.a ) );
	return d >= thr ? 1.0 : 0.0;
}

void main()
{
	float n = 0.0;
	for( int j = -1; j <= 1; j++ )
		for( int i = -1; i <= 1; i++ )
			n += moved( uv + vec2( i, j ) * texel );
	float raw = smoothstep( 2.5, 5.0, n ) * warm;
	float hb = 0.5 * texture( histTex, uv ).r +
	           0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r + texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r +
	                     texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r + texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
	float h = max( raw, hb * decay );
	fragColor = vec4( h, raw, 0.0, 1.0 );
}
