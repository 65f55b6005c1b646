#version 410 core
// The horizontal mask blur: of the mask's r, a small Gaussian (sigma 2 texels) into g and a
// large one (sigma about 12, 15 taps at a stride of 3) into b; r and a pass through. Its own
// program, not one of both directions: the taps then read r alone.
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
		small += texture( src, uv + dir * float( i ) ).r * w;
		ws += w;
	}
	small /= ws;
	float large = 0.0;
	float wl = 0.0;
	for( int i = -7; i <= 7; i++ )
	{
		float w = exp( -float( i * i ) / 32.0 );
		large += texture( src, uv + dir * float( 3 * i ) ).r * w;
		wl += w;
	}
	fragColor = vec4( c.r, small, large / wl, c.a );
}
