#version 410 core
// Body velocity by Lucas-Kanade on the soft mask (with some luma), spread over the body and
// kept longer inside it, and an inertial spring driven against the body's acceleration.
// One draw writes both fields: the spring field (spring velocity, and the signal for the next
// frame's time derivative) and the physics field (velocity, displacement).
in vec2 uv;
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 physOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D derivTex;  // gradient and time derivative, with a one-texel ring
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

// exp(-i * i * 0.25) for i = -2 ... 2: the window weight exp(-(i*i + j*j) * 0.25) is the
// product of two, a constant per window point.
const float kWindow[5] = float[5]( exp( -1.0 ), exp( -0.25 ), 1.0, exp( -0.25 ), exp( -1.0 ) );
// Eight directions, 45 degrees apart from +x.
const vec2 kAround[8] = vec2[8]( vec2( 1.0, 0.0 ), vec2( 0.70710678, 0.70710678 ), vec2( 0.0, 1.0 ),
                                 vec2( -0.70710678, 0.70710678 ), vec2( -1.0, 0.0 ),
                                 vec2( -0.70710678, -0.70710678 ), vec2( 0.0, -1.0 ),
                                 vec2( 0.70710678, -0.70710678 ) );

void main()
{
	vec2 e = fieldTexel;
	// Reads in this order, the same sums in the same order as ever: the spring and physics
	// fields here, then the neighbourhood, the window and the mask field last. The compilers
	// then keep fewer reads in flight at once: under half the registers of window-first on
	// RDNA (48 VGPRs, 10 waves, instead of 128 and 4) and fewer cycles on Gen9 to Xe2.
	vec4 V = texture( physVTex, uv );
	vec4 P = texture( physTex, uv );
	vec2 nsum = vec2( 0.0 );
	float nw = 0.0;
	for( int k = 0; k < 8; k++ )
	{
		vec2 q = uv + kAround[k] * e * 2.5;
		float wm = 0.3 + texture( fieldTex, q ).g;
		nsum += texture( physTex, q ).rg * wm;
		nw += wm;
	}
	vec2 nbr = nsum / nw;

	// Window points 1.5 texels apart, in the derivative target's texels (one more per side).
	vec2 ringScale = 1.0 / vec2( textureSize( derivTex, 0 ) );
	vec2 centre = gl_FragCoord.xy + 1.0;
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for( int j = -2; j <= 2; j++ )
		for( int i = -2; i <= 2; i++ )
		{
			vec3 d = texture( derivTex, ( centre + vec2( i, j ) * 1.5 ) * ringScale ).rgb;
			float w = kWindow[i + 2] * kWindow[j + 2];
			sxx += d.x * d.x * w;
			sxy += d.x * d.y * w;
			syy += d.y * d.y * w;
			sxt += d.x * d.z * w;
			syt += d.y * d.z * w;
		}
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 0.001;
	float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
	vec2 vn = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 );
	vn = clamp( vn, -4.0, 4.0 );
	vn *= smoothstep( 0.03, 0.09, length( vn ) );
	float wt = smoothstep( 20.0, 200.0, tr ) * warm;

	vec4 F = texture( fieldTex, uv );
	float inside = smoothstep( 0.3, 0.7, F.g );
	float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
	vec2 vel = mix( mix( nbr, P.rg, 0.35 ) * keep, vn, wt * 0.6 ) * warm;
	vec2 acc = clamp( ( vel - P.rg ) / dt, -6.0, 6.0 );

	const float stiff = 101.0;
	const float c = 2.0 * 0.35 * sqrt( stiff );
	vec2 sv = V.rg + ( -stiff * P.ba - c * V.rg - acc * 3.0 * inertia ) * dt;
	vec2 D = clamp( P.ba + sv * dt, -0.08, 0.08 );

	springOut = vec4( sv * warm, F.g, F.a );
	physOut = vec4( vel, D * warm );
}
