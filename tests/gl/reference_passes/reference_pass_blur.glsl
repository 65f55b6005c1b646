#version 410 core
// Test-only reference: the mask blurs as one program for both directions, the choice of
// channels made per tap at run time (passIndex), as the plugin drew them before it built one
// program per direction.
// One direction of the mask blurs: a small Gaussian (sigma 2 texels) into g and a large one
// (sigma about 12, 15 taps at a stride of 3) into b. The horizontal pass reads r for both;
// the vertical pass finishes g from g and b from b. r and a pass through.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

void main()
{
	bool hor = passIndex < 0.5;
	vec4 c = texture( src, uv );
	float small = 0.0;
	float ws = 0.0;
	for( int i = -4; i <= 4; i++ )
	{
		float w = exp( -float( i * i ) / 8.0 );
		vec4 t = texture( src, uv + dir * float( i ) );
		small += ( hor ? t.r : t.g ) * w;
		ws += w;
	}
	small /= ws;
	float large = 0.0;
	float wl = 0.0;
	for( int i = -7; i <= 7; i++ )
	{
		float w = exp( -float( i * i ) / 32.0 );
		vec4 t = texture( src, uv + dir * float( 3 * i ) );
		large += ( hor ? t.r : t.b ) * w;
		wl += w;
	}
	fragColor = vec4( c.r, small, large / wl, c.a );
}
