
// ---- wrapper main: the effect's own main runs as fxMainVrk, framed by the framework
// features its switches compile in: inertia before it, then 3D relief, motion reveal, logo.
void main()
{
	vec2 uv0 = i_uv / maxUV;
	fxUV = i_uv;
	fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
	if( Inertia > 0.0 )
	{
		vec2 Dm = vec2( 0.0 );
		if( fxInertiaPre > 0.5 )
		{
			// Big outputs: the pipeline low-passed the displacement once for the frame.
			Dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;
		}
		else
		{
			// Nine taps on a golden-angle spiral over a disc of 0.04 picture heights, the
			// centre counted twice, so the body moves as one piece.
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
			Dm = Dm / wt;
		}
		float dl = length( Dm );
		if( dl > 0.02 )
			Dm = Dm * 0.02 / dl;
		// A body at rest shows no micro-jitter: nothing moves below 0.0015 uv.
		Dm = Dm * smoothstep( 0.0015, 0.005, dl );
		fxUV = i_uv - Dm * Inertia * maxUV;
	}
#endif
	fxMainVrk();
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
}
