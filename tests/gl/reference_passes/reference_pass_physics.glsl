#version 410 core
// Test-only reference: the physics pass as it was before the plugin formed the window's
// derivatives once per texel. Every window point reads five signals and the spring field, and
// the whole computation runs twice, once per output.
// Body velocity by Lucas-Kanade on the soft mask (with some luma), spread over the body and
// kept longer inside it, and an inertial spring driven against the body's acceleration.
// Stage 0 writes the spring field (spring velocity, and the signal for the next frame's
// time derivative); stage 1 the physics field (velocity, displacement).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;

float sig( vec2 p )
{
	vec4 f = texture( fieldTex, p );
	return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
	vec2 e = fieldTexel;
	vec4 F = texture( fieldTex, uv );
	vec4 P = texture( physTex, uv );
	vec4 V = texture( physVTex, uv );

	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for( int j = -2; j <= 2; j++ )
		for( int i = -2; i <= 2; i++ )
		{
			vec2 q = uv + vec2( i, j ) * e * 1.5;
			vec2 g = vec2( ( sig( q + vec2( e.x, 0.0 ) ) - sig( q - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
			               ( sig( q + vec2( 0.0, e.y ) ) - sig( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
			vec4 pv = texture( physVTex, q );
			float t = ( sig( q ) - ( 0.75 * pv.b + 0.25 * pv.a ) ) / dt;
			float w = exp( -float( i * i + j * j ) * 0.25 );
			sxx += g.x * g.x * w;
			sxy += g.x * g.y * w;
			syy += g.y * g.y * w;
			sxt += g.x * t * w;
			syt += g.y * t * w;
		}
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 0.001;
	float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
	vec2 vn = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 );
	vn = clamp( vn, -4.0, 4.0 );
	vn *= smoothstep( 0.03, 0.09, length( vn ) );
	float wt = smoothstep( 20.0, 200.0, tr ) * warm;

	vec2 nsum = vec2( 0.0 );
	float nw = 0.0;
	for( int k = 0; k < 8; k++ )
	{
		float a = 6.2831853 * float( k ) / 8.0;
		vec2 q = uv + vec2( cos( a ), sin( a ) ) * e * 2.5;
		float wm = 0.3 + texture( fieldTex, q ).g;
		nsum += texture( physTex, q ).rg * wm;
		nw += wm;
	}
	vec2 nbr = nsum / nw;

	float inside = smoothstep( 0.3, 0.7, F.g );
	float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
	vec2 vel = mix( mix( nbr, P.rg, 0.35 ) * keep, vn, wt * 0.6 ) * warm;
	vec2 acc = clamp( ( vel - P.rg ) / dt, -6.0, 6.0 );

	const float stiff = 101.0;
	float c = 2.0 * 0.35 * sqrt( stiff );
	vec2 sv = V.rg + ( -stiff * P.ba - c * V.rg - acc * 3.0 * inertia ) * dt;
	vec2 D = clamp( P.ba + sv * dt, -0.08, 0.08 );

	fragColor = stage < 0.5 ? vec4( sv * warm, F.g, F.a ) : vec4( vel, D * warm );
}
