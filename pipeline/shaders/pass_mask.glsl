#version 410 core
// Mask field: coverage of the subject (alpha, luma key or the whole frame) in r and the
// input's luma times alpha in a, each the mean of four bilinear taps inside the field texel.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

void main()
{
	vec2 o = fieldTexel * 0.25;
	int mode = int( maskMode + 0.5 );
	float m = 0.0;
	float l = 0.0;
	for( int k = 0; k < 4; k++ )
	{
		vec2 p = uv + vec2( ( k & 1 ) == 0 ? -o.x : o.x, k < 2 ? -o.y : o.y );
		vec4 c = texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV );
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
		float y = dot( s, vec3( 0.299, 0.587, 0.114 ) );
		float mm;
		if( mode == 2 )
			mm = 1.0;
		else if( mode == 1 )
			mm = c.a < 1e-4 ? 0.0 : smoothstep( lumaKey - 0.04, lumaKey + 0.04, y );
		else
			mm = c.a;
		m += mm;
		l += y * c.a;
	}
	fragColor = vec4( m * 0.25, 0.0, 0.0, l * 0.25 );
}
