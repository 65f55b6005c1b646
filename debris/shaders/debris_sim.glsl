#version 410 core
// One piece per fragment of a 96 x 1 target. Every stage computes the piece's whole new
// state from the same inputs and keeps its quarter: S0 (pos, vel), S1 (life, grav, ang,
// spin), S2 (size, sd, spawned, lifeS), S3 (z, vz, tilt, tspd).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform float useMotion;
uniform float dt;
uniform float seed;
uniform float aspect;
uniform float inertia;
uniform float amount;
uniform float stage;
uniform float mFloor;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy,
	mRest, mFric, mCollide;

float h21( vec2 p )
{
	p = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}

vec2 fieldGrad( vec2 q )
{
	return vec2( texture( fieldTex, q + vec2( 0.004, 0.0 ) ).b - texture( fieldTex, q - vec2( 0.004, 0.0 ) ).b,
	             texture( fieldTex, q + vec2( 0.0, 0.004 ) ).b - texture( fieldTex, q - vec2( 0.0, 0.004 ) ).b );
}

void main()
{
	int i = int( gl_FragCoord.x );
	float fi = float( i );
	vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
	vec4 S1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
	vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
	vec4 S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
	vec2 pos = S0.xy, vel = S0.zw;
	float life = S1.r, grav = S1.g, ang = S1.b, spin = S1.a;
	float size = S2.r, sd = S2.g, spawned = 0.0;
	float lifeS = S2.a > 0.1 ? S2.a : 1.0;
	float z = S3.r, vz = S3.g, tilt = S3.b, tspd = S3.a;
	vec2 inv = vec2( 1.0 / aspect, 1.0 );

	if( life > 0.0 )
	{
		// Drag and gravity solved exactly, so the path does not depend on the frame rate.
		float sizeMid = ( mSizeMin + mSizeMax ) * 0.5;
		float tau = mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 );
		float k = exp( -dt / tau );
		vec2 gv = vec2( 0.0, -grav * tau );
		vec2 vPrev = vel;
		vel = gv + ( vPrev - gv ) * k;
		vel += ( vec2( h21( vec2( fi, seed ) ), h21( vec2( seed, fi + 5.0 ) ) ) - 0.5 ) * mTurb * inv * sqrt( dt ) * 4.0;
		pos += gv * dt + ( vPrev - gv ) * tau * ( 1.0 - k );

		float age = ( 1.0 - life ) * mLife;
		if( mCollide > 0.0 && age > 0.08 && abs( z ) < 0.28 )
		{
			vec4 Fc = texture( fieldTex, pos );
			if( Fc.r > 0.5 )
			{
				vec2 gn = fieldGrad( pos );
				vec2 gP = vec2( gn.x / aspect, gn.y );
				if( length( gP ) > 1e-6 )
				{
					vec2 n = -gP / length( gP );
					vec2 vP = vec2( vel.x * aspect, vel.y );
					vec2 bP = texture( physTex, pos ).rg * 1.6;
					bP.x *= aspect;
					vec2 vr = vP - bP;
					float vn = dot( vr, n );
					if( vn < 0.0 )
					{
						vec2 vt = vr - vn * n;
						float r = mRest * mCollide;
						float fr = mFric * mCollide;
						vr = -r * vn * n + vt * ( 1.0 - fr );
						spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;
						tspd += abs( vn ) * 6.0 * fr;
						vec2 vw = bP + vr;
						vel = vec2( vw.x / aspect, vw.y );
					}
					pos += vec2( n.x / aspect, n.y ) * ( max( ( Fc.g - 0.5 ) * 0.03, 0.0 ) + 0.004 ) * mCollide;
				}
			}
		}

		if( mFloor > 0.5 && mCollide > 0.0 && grav > 0.05 )
		{
			float fy = 0.03 + size * 0.5;
			if( pos.y < fy )
			{
				pos.y = fy;
				if( vel.y < 0.0 )
				{
					vel.y = -vel.y * mRest;
					if( vel.y < 0.06 ) vel.y = 0.0;
					vel.x *= 1.0 - mFric * 0.7;
					spin *= 0.4;
					tspd *= 0.3;
				}
				vel.x *= exp( -dt * 6.0 * mFric );
				tilt = mix( tilt, floor( tilt / 3.14159 + 0.5 ) * 3.14159, 0.25 );
			}
		}

		if( mCollide > 0.0 )
		{
			if( pos.x < 0.0 && vel.x < 0.0 )
			{
				pos.x = 0.0;
				vel.x = -vel.x * mRest;
			}
			else if( pos.x > 1.0 && vel.x > 0.0 )
			{
				pos.x = 1.0;
				vel.x = -vel.x * mRest;
			}
		}

		vz *= k;
		z = clamp( z + vz * dt, -1.1, 3.0 );
		ang += spin * dt;
		spin *= exp( -dt / 1.5 );
		tilt += tspd * dt;
		tspd *= exp( -dt / 2.0 );

		life -= dt / ( mLife * lifeS );
		if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 ) life = 0.0;
	}
	else if( h21( vec2( fi, seed ) ) < min( amount * 0.6 * mSpawn, 0.95 ) )
	{
		for( int kc = 0; kc < 24; kc++ )
		{
			float fk = float( kc );
			vec2 c = vec2( h21( vec2( fi * 1.37 + fk, seed * 1.1 ) ), h21( vec2( fk * 2.11 + fi, seed * 1.7 + 3.0 ) ) );
			vec2 bv = texture( physTex, c ).rg * 1.6;
			float spd = length( vec2( bv.x * aspect, bv.y ) );
			float edge = 1.0 - abs( texture( fieldTex, c ).b - 0.5 ) * 2.0;
			float mot = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
			if( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 ) continue;
			vec2 gn = fieldGrad( c );
			vec2 nout = length( gn ) > 1e-5 ? -gn / length( gn ) : vec2( 0.0 );
			bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			if( spd < 0.15 && !drip ) continue;
			if( drip && h21( vec2( fi + 3.0, seed * 2.3 ) ) > 0.25 ) continue;

			vec4 hh = vec4( h21( vec2( fi, seed + 7.0 ) ), h21( vec2( fi + 9.0, seed ) ), h21( vec2( seed, fi * 3.0 ) ),
			                h21( vec2( seed * 0.7, fi + 11.0 ) ) );
			float strong = smoothstep( 0.15, 1.2, spd );
			vec2 carried = bv * mInherit * inertia;
			pos = c;
			if( drip )
				vel = vec2( 0.0, -0.05 );
			else
				vel = carried + nout * mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) * inv * inertia +
				      ( hh.xy - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
			z = 0.0;
			vz = drip ? 0.0 : ( hh.w - 0.5 ) * 2.0 * ( mPop * 1.8 + 0.15 ) * ( 0.4 + strong ) * inertia;
			life = 1.0;
			grav = ( mG >= 0.0 && mG < 0.5 ) ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
			ang = 0.0;
			spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
			tilt = 0.0;
			tspd = ( hh.z - 0.5 ) * 2.0 * ( mSpin * 1.2 + 0.4 ) * ( 0.4 + strong );

			float sMid = ( mSizeMin + mSizeMax ) * 0.5;
			float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			size = mix( sMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z );
			size *= exp( ( hh.w - 0.5 ) * 1.9 );
			size = clamp( size, 0.4 * mSizeMin, 2.0 * mSizeMax );
			float massK = clamp( size / max( sMid, 1e-4 ), 0.4, 2.5 );
			if( !drip ) vel = ( vel - carried ) / sqrt( massK ) + carried * ( 0.7 + 0.6 * fract( hh.y * 5.3 ) );

			lifeS = 0.6 + 0.8 * fract( hh.x * 7.31 + hh.w );
			sd = hh.x * 97.0;
			spawned = 1.0;
			break;
		}
	}

	if( stage < 0.5 )
		fragColor = vec4( pos, vel );
	else if( stage < 1.5 )
		fragColor = vec4( max( life, 0.0 ), grav, ang, spin );
	else if( stage < 2.5 )
		fragColor = vec4( size, sd, spawned, lifeS );
	else
		fragColor = vec4( z, vz, tilt, tspd );
}
