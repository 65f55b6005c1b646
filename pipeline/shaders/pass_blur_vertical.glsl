#version 410 core
// The vertical mask blur, after the horizontal one: the small Gaussian finished from g, the
// large one from b, with the horizontal pass's kernels; r and a pass through.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;

void main()
{
	vec4 c = texture( src, uv );
	float small = 0.0;
	float ws = 0.0;
	for( int i = -4; i <= 4; i++ )
	{
		float w = exp( -float( i * i ) / 8.0 );
		small += texture( src, uv + dir * float( i ) ).g * w;
		ws += w;
	}
	small /= ws;
	float large = 0.0;
	float wl = 0.0;
	for( int i = -7; i <= 7; i++ )
	{
		float w = exp( -float( i * i ) / 32.0 );
		large += texture( src, uv + dir * float( 3 * i ) ).b * w;
		wl += w;
	}
	fragColor = vec4( c.r, small, large / wl, c.a );
}
