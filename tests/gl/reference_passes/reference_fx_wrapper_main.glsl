
// ---- the wrapper main before its inertia taps were gated (test-only reference): every pixel
// takes the nine taps. Kept verbatim below this banner.

// ---- wrapper main: the effect's own main runs as fxMainVrk, framed by the framework
// features its switches compile in: inertia before it, then 3D relief, motion reveal, logo.
// FX_RELIEF_PASS splits the frame where the 3D relief is on: 1 draws the effect's colour
// only, into a target of the output's size, and 2 (the relief program) reads it and does the
// rest. One program with both takes over 100 ms to link on Intel's compiler, a frozen output
// on the host's render thread; the two take about 45 and 75 ms. 0 does everything at once.
#if FX_RELIEF_PASS == 2
uniform sampler2D fxEffectColour;
#endif
#if FX_GENERIC_INERTIA
// Big outputs: the pipeline low-passed the displacement once for the frame.
vec2 fxInertiaPrefiltered( vec2 uv0 ) { return texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg; }

// Nine taps on a golden-angle spiral over a disc of 0.04 picture heights, the centre counted
// twice, so the body moves as one piece.
vec2 fxInertiaTaps( vec2 uv0 )
{
	vec2 Dm = vec2( 0.0 );
	float wt = 0.0;
	for( int k = 0; k < 9; k++ )
	{
		float an = 2.39996 * float( k );
		float rr = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
		vec2 o = vec2( cos( an ) * rr * resolution.y / resolution.x, sin( an ) * rr );
		float w = k == 0 ? 2.0 : 1.0;
		Dm += inertiaD( uv0 + o ) * w;
		wt += w;
	}
	return Dm / wt;
}
#endif

void main()
{
	vec2 uv0 = i_uv / maxUV;
	fxUV = i_uv;
	fxUV0 = i_uv;
#if FX_RELIEF_PASS == 2
	// Pixel for pixel: the effect's target has this draw's size and no offset.
	ivec2 size = textureSize( fxEffectColour, 0 );
	fragColor = texelFetch( fxEffectColour, clamp( ivec2( uv0 * vec2( size ) ), ivec2( 0 ), size - 1 ), 0 );
#else
#if FX_GENERIC_INERTIA
	if( Inertia > 0.0 )
	{
		// The frame's source is compiled in where the frame knows it; a software renderer
		// would otherwise run both.
#if FX_INERTIA_SOURCE == 2
		vec2 Dm = fxInertiaPre > 0.5 ? fxInertiaPrefiltered( uv0 ) : fxInertiaTaps( uv0 );
#elif FX_INERTIA_SOURCE == 1
		vec2 Dm = fxInertiaPrefiltered( uv0 );
#else
		vec2 Dm = fxInertiaTaps( uv0 );
#endif
		float dl = length( Dm );
		if( dl > 0.02 )
			Dm = Dm * 0.02 / dl;
		// A body at rest shows no micro-jitter: nothing moves below 0.0015 uv.
		Dm = Dm * smoothstep( 0.0015, 0.005, dl );
		fxUV = i_uv - Dm * Inertia * maxUV;
	}
#endif
	fxMainVrk();
#endif
#if FX_RELIEF_PASS != 1
#if FX_MAKE_3D
	// The relief's saturation boost can lift a channel above alpha; the host must still get
	// a valid premultiplied colour.
	if( Studio_3D > 0.001 )
		fragColor = safePM( make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 ) );
#endif
#if FX_MOTION_REVEAL
	if( Motion_Mode > 0.5 && Motion > 0.001 )
	{
		float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
		fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
	}
#endif
#if FX_BRAND
	fragColor = brandScreen( fragColor, uv0 );
#endif
#endif
}
