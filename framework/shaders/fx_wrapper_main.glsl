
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
// The inertia gate (pipeline/InertiaGate.h): per cell of a grid over the picture, 1 where the
// taps of no pixel in the cell can reach a moving physics-field texel. Unbound, it reads 0.
uniform sampler2D fxInertiaGate;
// xy: the gate's cells per unit of uv; z: the largest resolution.y / resolution.x its cells
// allow for (the taps' disc is that much wider in uv). All 0 without a gate this frame.
uniform vec3 fxInertiaGateGrid;

// Big outputs: the pipeline low-passed the displacement once for the frame.
vec2 fxInertiaPrefiltered( vec2 uv0 ) { return texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg; }

// Whether the gate stops this pixel's taps. Off the picture, or drawn at an aspect the gate
// was not made for, it takes them.
bool fxInertiaStopped( vec2 uv0 )
{
	bool gated = uv0 == clamp( uv0, 0.0, 1.0 ) && resolution.y <= fxInertiaGateGrid.z * resolution.x;
	vec2 cell = max( min( uv0 * fxInertiaGateGrid.xy, ceil( fxInertiaGateGrid.xy ) - 1.0 ), 0.0 );
	return gated && texelFetch( fxInertiaGate, ivec2( cell ), 0 ).r > 0.5;
}

// Nine taps on a golden-angle spiral over a disc of 0.04 picture heights, made round on screen
// by the resolution.y / resolution.x factor on x, the centre counted twice, so the body moves as
// one piece; none where the gate stops them. They stay the unrolled loop they were, behind a
// branch that a group of pixels the gate stops does not enter: a loop of taps would be paid in
// full by the groups that do take them (each trip waiting for its own fetch).
vec2 fxInertiaTaps( vec2 uv0, bool stopped )
{
	vec2 Dm = vec2( 0.0 );
	if( stopped )
		return Dm;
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
		vec2 Dm = fxInertiaPre > 0.5 ? fxInertiaPrefiltered( uv0 ) : fxInertiaTaps( uv0, fxInertiaStopped( uv0 ) );
#elif FX_INERTIA_SOURCE == 1
		vec2 Dm = fxInertiaPrefiltered( uv0 );
#else
		vec2 Dm = fxInertiaTaps( uv0, fxInertiaStopped( uv0 ) );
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
