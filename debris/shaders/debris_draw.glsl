#version 410 core
// The pieces over the effect's output: small lit objects of the material's shape, a layer
// behind the performer and one in front, glow for the emissive materials, and a contact
// shadow on the floor. The result is valid premultiplied colour.
// Each pixel visits only the pieces its tile's mask names (debris_bin), in index order, so
// the layers composite exactly as a visit of all 96 would. The vertex stage (debris_tile_vertex)
// draws only the tiles whose mask names a piece, over debris_draw_empty's copy of the output.
flat in uvec3 pieces;  // the pixel's tile's mask
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec4 viewportRect;  // the host's viewport: origin, size
uniform float aspect;
uniform float ptime;
uniform float lastDt;
// The material's values. The layer builds one program per material, with its shape as SHAPE
// and the values it fixes as macros of their own names (debris/MaterialVariant.h); the others
// stay uniforms. mShape is also set at run time, equal to SHAPE (see the lighting).
uniform int mShape;
#ifndef SHAPE
#define SHAPE mShape
#endif
#ifndef mQuant
uniform float mQuant;
#endif
#ifndef mAdditive
uniform float mAdditive;
#endif
#ifndef mLife
uniform float mLife;
#endif
#ifndef mStretch
uniform float mStretch;
#endif
#ifndef mExpand
uniform float mExpand;
#endif
#ifndef mTwinkle
uniform float mTwinkle;
#endif
#ifndef mFlutA
uniform float mFlutA;
#endif
#ifndef mFlutW
uniform float mFlutW;
#endif

const float DCAM = 2.0;
const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );

float h21( vec2 p )
{
	p = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}

vec3 unpm( vec4 c, vec3 d ) { return c.a > 1e-3 ? c.rgb / c.a : d; }

// Defined at the origin, so every driver agrees there.
float satan( float y, float x ) { return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x ); }

vec4 atlasAt( vec2 tile, vec2 t ) { return texture( atlasTex, ( tile + t ) / vec2( 12.0, 8.0 ) ); }

// Piece i seen from the camera, and the pixel P from it. Both loops below work it out with this
// one function, so the second has bit for bit the values the first tested.
struct Seen
{
	vec4 S0, S2, S3;
	float persp, spd, sz0;
	vec2 cp, vP, dp0;
};

Seen see( int i, vec2 P, vec2 C )
{
	Seen s;
	s.S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
	s.S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
	s.S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
	s.persp = DCAM / max( DCAM + s.S3.r, 0.35 );
	s.cp = C + ( vec2( s.S0.x * aspect, s.S0.y ) - C ) * s.persp;
	s.vP = vec2( s.S0.z * aspect, s.S0.w ) * s.persp;
	s.spd = length( s.vP );
	s.sz0 = s.S2.r * s.persp;
	s.dp0 = P - s.cp;
	return s;
}

// Whether the pixel lies outside the piece's reach disc, where nothing of the piece is drawn.
bool outOfReach( Seen s )
{
	float ext = s.sz0 * ( 1.0 + mStretch * s.spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + s.spd * lastDt * 1.5;
	return dot( s.dp0, s.dp0 ) > ext * ext;
}

// The end-of-life share, and the piece's size at this point of its life.
float endOfLife( float life ) { return 1.0 - smoothstep( 0.0, 0.5, life ); }
float sizeAt( Seen s, float life, float endB )
{
	// Live pieces are born with a size; the floor keeps a zeroed texel from dividing by 0.
	return max( s.sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB ), 1e-6 );
}

// Whether a spark's streak (shape 6) or a drop (shape 3), which fill a thin part of their reach
// disc, can give the pixel more than the m <= 0.001 the draw leaves out. In the shape's own
// coordinates q (along and across the travel, in sizes):
// - the streak is zero unless -len < q.x < 0.3 len, and its exp( -6 q.y^2 ) is below 0.0005
//   past |q.y| = 1.126; the drop is zero past its ellipse, |( q.x / len, q.y )| >= 1;
// - the fading blob of the end of life adds at most 0.35 x 0.85 exp( -1.6 |dp / sz|^2 ), below
//   0.0005 past |dp| = 2 sz.
// Every later factor of m is at most 1. Each bound here is a few per cent wider, far more than
// float rounding moves the draw's own values. Other shapes fill their disc: always true.
bool shapeReaches( Seen s, float life )
{
	if( SHAPE != 3 && SHAPE != 6 ) return true;
	float endB = endOfLife( life );
	float sz = sizeAt( s, life, endB );
	float age = ( 1.0 - life ) * mLife;
	vec2 dp = s.dp0 - vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + s.S2.g ), 0.0 ) * s.persp;
	if( endB > 0.0 && dot( dp, dp ) < 4.2 * sz * sz ) return true;
	float blurLen = s.spd * lastDt * 0.5 / max( sz, 1e-4 );
	vec2 e = s.spd > 1e-4 ? s.vP / s.spd : vec2( 0.0, SHAPE == 6 ? 1.0 : -1.0 );
	vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
	if( SHAPE == 6 )
	{
		float len = 1.0 + mStretch * s.spd * 14.0 + blurLen;
		return q.x > -1.02 * len && q.x < 0.31 * len && abs( q.y ) < 1.15;
	}
	float len = 1.0 + mStretch * s.spd * 8.0 + blurLen;
	return dot( vec2( q.x / len, q.y ), vec2( q.x / len, q.y ) ) < 1.03;
}

void main()
{
	// From the pixel's centre: a quad's interpolated uv would round differently per tile.
	vec2 uv = ( gl_FragCoord.xy - viewportRect.xy ) / viewportRect.zw;
	vec4 f = texture( fxTex, uv );
	vec2 P = vec2( uv.x * aspect, uv.y );
	vec2 C = vec2( aspect * 0.5, 0.5 );
	vec4 front = vec4( 0.0 ), back = vec4( 0.0 );
	vec3 glowF = vec3( 0.0 ), glowB = vec3( 0.0 );
	float floorShadow = 0.0;
	bool shiny = SHAPE == 1 || SHAPE == 3 || SHAPE == 8;

	// Two loops over set bits, each one loop over all three words (a software rasteriser runs a
	// loop's body at least once on entry, so a loop per word would visit empty words too). The
	// first, over the tile's pieces, casts their floor shadows and keeps the pieces that can draw
	// this pixel; the second draws those, in index order. A GPU's group and a software
	// rasteriser's vector run a loop as long as their longest lane, and both sides of an `if`
	// where lanes differ, so the costly body now runs only as often as the pixels' own pieces ask.
	uvec3 drawn = uvec3( 0u );
	for( uvec3 rest = pieces; any( notEqual( rest, uvec3( 0u ) ) ); )
	{
		int word = rest.x != 0u ? 0 : ( rest.y != 0u ? 1 : 2 );
		uint bits = rest[word];
		int i = word * 32 + findLSB( bits );
		rest[word] = bits & ( bits - 1u );
		Seen s = see( i, P, C );
		float life = texelFetch( s1Tex, ivec2( i, 0 ), 0 ).r;

		float hgt = s.S0.y - 0.03;
		if( hgt < 0.2 && uv.y < 0.08 )
		{
			vec2 sp = vec2( P.x - s.cp.x, ( P.y - 0.03 ) * 5.0 );
			floorShadow = max( floorShadow, exp( -dot( sp, sp ) / max( 2.0 * s.sz0 * s.sz0, 1e-6 ) ) *
			                                    exp( -max( hgt, 0.0 ) * 12.0 ) * step( 0.001, life ) * 0.5 );
		}

		if( outOfReach( s ) || life <= 0.0 || !shapeReaches( s, life ) ) continue;
		drawn[word] |= bits & ( ~bits + 1u );  // the bit of piece i
	}

	// A pixel no piece draws reads none of the light around it.
	if( any( notEqual( drawn, uvec3( 0u ) ) ) )
	{
		vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) ) +
		            texture( fxTex, uv + vec2( 0.0, 0.05 ) ) + texture( fxTex, uv - vec2( 0.0, 0.05 ) );
		vec3 env = unpm( envS * 0.25, vec3( 0.0 ) ) * min( envS.a * 0.25 + 0.15, 1.0 );
		// The floor under the pixel, which lights every lit piece from below: fetched once here,
		// not once per piece.
		vec3 floorCol = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env );

		for( uvec3 rest = drawn; any( notEqual( rest, uvec3( 0u ) ) ); )
		{
			int word = rest.x != 0u ? 0 : ( rest.y != 0u ? 1 : 2 );
			uint bits = rest[word];
			int i = word * 32 + findLSB( bits );
			rest[word] = bits & ( bits - 1u );
			Seen s = see( i, P, C );
			vec4 S0 = s.S0, S2 = s.S2, S3 = s.S3;
			vec4 S1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
			float z = S3.r, persp = s.persp, spd = s.spd, sz0 = s.sz0;
			vec2 cp = s.cp, vP = s.vP, dp0 = s.dp0;
			// The reach test again. It passes for every piece here, but with it the compiler
			// builds this loop's values exactly as it built those of the single loop over the
			// tile's pieces that this pair replaced (a product with one use more or less is
			// grouped differently), so every picture stays bit for bit the faithful draw's.
			if( outOfReach( s ) ) continue;
			float life = S1.r;

			float age = ( 1.0 - life ) * mLife;
			float ph = S2.g;
			float endB = endOfLife( life );
			float sz = sizeAt( s, life, endB );

			vec2 fl = vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * persp;
			vec2 dp = dp0 - fl;
			float blurLen = spd * lastDt * 0.5 / max( sz, 1e-4 );
			if( spd > 1e-4 && SHAPE != 3 && SHAPE != 6 )
			{
				vec2 e = vP / spd;
				dp -= e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) );
			}
			if( mQuant > 0.5 )
			{
				float q = max( sz, 0.004 );
				dp = P - ( floor( cp / q ) + 0.5 ) * q;
			}
			float ang = S1.b + ( mFlutW > 0.0 ? 0.7 * sin( mFlutW * age + ph * 1.3 ) : 0.0 );
			float tilt = S3.b + ( mFlutW > 0.0 ? 0.9 * sin( mFlutW * 0.7 * age + ph ) : 0.0 );
			float ct = cos( tilt );
			float fore = max( abs( ct ), SHAPE == 2 ? 0.38 : 0.2 );
			float ca = cos( ang ), sa = sin( ang );
			vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
			vec2 lf = vec2( l.x / fore, l.y );

			float st = sin( tilt );
			vec3 n = normalize( vec3( ca * st, sa * st, ct ) );
			float dif = abs( dot( n, Lk ) );
			float backside = ct < 0.0 ? 0.62 : 1.0;
			vec2 tile = vec2( float( i % 12 ), float( i / 12 ) );
			vec2 tuv = clamp( lf * 0.5 + 0.5, 0.02, 0.98 );
			float m = 0.0, emissive = 0.0, thick = 0.0;
			vec4 c = vec4( 0.0 );

			if( SHAPE == 0 )
			{
				float th = satan( lf.y, lf.x );
				float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
				float r = length( lf );
				m = 1.0 - smoothstep( rr - 0.06, rr, r );
				thick = 0.35 * smoothstep( rr - 0.12 - 0.25 * ( 1.0 - fore ), rr - 0.04, r );
				c = atlasAt( tile, tuv );
			}
			else if( SHAPE == 1 )
			{
				float nn = 3.0 + floor( fract( 0.37 * ph ) * 3.0 );
				float th = satan( lf.y, lf.x ) + ph;
				float rp = cos( 3.14159 / nn ) / cos( mod( th, 6.28318 / nn ) - 3.14159 / nn );
				float r = length( lf );
				m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
				thick = smoothstep( 0.82 * rp - 0.1 - 0.35 * ( 1.0 - fore ), 0.82 * rp - 0.02, r );
				c = atlasAt( tile, tuv );
				c.rgb += 0.3 * thick * c.a;
			}
			else if( SHAPE == 2 )
			{
				float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
				m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * step( abs( lf.y ), 1.0 );
				thick = 0.25 * smoothstep( w - 0.1, w - 0.02, abs( lf.x ) );
				c = atlasAt( tile, tuv );
				c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
				c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * c.a;
			}
			else if( SHAPE == 3 )
			{
				vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, -1.0 );
				vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
				q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
				m = 1.0 - smoothstep( 0.85, 1.0, length( q ) );
				vec3 body = unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.6 ) );
				vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * dot( q, q ), 0.0 ) ) );
				float fr = pow( 1.0 - nd.z, 3.0 );
				vec3 col = mix( 1.05 * body + 0.08, env + 0.6 * body + 0.25, fr ) +
				           1.6 * pow( max( reflect( -Lk, nd ).z, 0.0 ), 50.0 );
				c = vec4( col, 0.85 + 0.15 * fr );
				n = nd;
				dif = 1.0;
				backside = 1.0;
			}
			else if( SHAPE == 4 )
			{
				float rot = age * ( 0.6 + 0.4 * fract( ph ) );
				vec2 o1 = 0.45 * vec2( cos( ph + rot ), sin( ph + rot ) );
				vec2 o2 = 0.4 * vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) );
				m = 0.32 * ( exp( -2.2 * dot( l, l ) ) + 0.7 * exp( -3.0 * dot( l - o1, l - o1 ) ) +
				             0.6 * exp( -3.5 * dot( l - o2, l - o2 ) ) );
				c = vec4( unpm( atlasAt( tile, clamp( 0.15 * l + 0.5, 0.02, 0.98 ) ), vec3( 0.5 ) ), 1.0 );
				emissive = mAdditive;
			}
			else if( SHAPE == 5 )
			{
				float r = length( l );
				float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
				m = ( exp( -14.0 * r * r ) + 0.5 * ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) +
				                                     exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) ) *
				    mix( 1.0, tw, mTwinkle );
				c = vec4( 1.6 * mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ), 1.0 );
				emissive = 1.0;
			}
			else if( SHAPE == 6 )
			{
				vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, 1.0 );
				vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
				float len = 1.0 + mStretch * spd * 14.0 + blurLen;
				float along = clamp( q.x / len, -1.0, 0.3 );
				m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) ) *
				    mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
				float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
				vec3 hot = 1.8 * mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 );
				c = vec4( mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), 1.0 );
				emissive = 1.0;
			}
			else if( SHAPE == 7 )
			{
				m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
				c = vec4( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( i ), 3.0 ) ) ), 1.0 );
			}
			else
			{
				if( h21( vec2( float( i ), floor( ptime * 15.0 ) ) ) < 0.18 ) continue;
				vec2 lq = dp / sz;
				float box = max( abs( lq.x ), abs( lq.y ) );
				m = step( box, 0.7 );
				thick = 0.4 * step( 0.55, box );
				c = atlasAt( tile, clamp( 0.5 * lq + 0.5, 0.02, 0.98 ) );
			}

			if( emissive < 0.5 && SHAPE != 3 )
			{
				vec3 alb = unpm( c, vec3( 0.5 ) );
				float nearFloor = exp( -max( S0.y - 0.03, 0.0 ) * 10.0 );
				vec3 floorBounce = floorCol * 0.25 * nearFloor;
				vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorBounce * alb;
				col = mix( col, 0.55 * col, thick );
				// The normal reaches the specular through a choice the compiler cannot fold, as
				// through the choice of shape in a program of all materials: the highlight then
				// rounds exactly as it does there.
				vec3 nLit = mShape == SHAPE ? n : Lk;
				if( shiny ) col += 0.8 * pow( max( reflect( -Lk, nLit ).z, 0.0 ), 40.0 );
				c = vec4( min( col, vec3( 1.0 ) ) * c.a, c.a );
			}

			c.rgb *= 0.72 + 0.56 * fract( ph * 3.17 );
			if( SHAPE == 4 ) m /= pow( 1.0 + mExpand * ( 1.0 - life ), 2.0 );
			if( SHAPE == 5 ) m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );
			float blob = 0.85 * exp( -1.6 * dot( lf, lf ) );
			m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * ( 1.0 - 0.85 * endB );
			float dof = clamp( 0.35 * abs( z ), 0.0, 0.6 );
			m *= 1.0 - 0.35 * dof;
			if( z > 0.0 ) c.rgb *= 1.0 - clamp( 0.18 * z, 0.0, 0.45 );
			m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
			if( m <= 0.001 ) continue;

			bool inFront = z < -0.05;
			if( emissive > 0.0 )
			{
				if( inFront )
					glowF += c.rgb * m * emissive;
				else
					glowB += c.rgb * m * emissive;
				c *= 1.0 - emissive;
			}
			c *= m;
			if( inFront )
				front = c + front * ( 1.0 - c.a );
			else
				back = c + back * ( 1.0 - c.a );
		}
	}

	vec4 gB = vec4( glowB, clamp( max( glowB.r, max( glowB.g, glowB.b ) ), 0.0, 1.0 ) );
	vec4 gF = vec4( glowF, clamp( max( glowF.r, max( glowF.g, glowF.b ) ), 0.0, 1.0 ) );
	vec4 behind = back + gB * ( 1.0 - back.a );
	behind = behind + vec4( 0.0, 0.0, 0.0, floorShadow ) * ( 1.0 - behind.a );
	vec4 res = f + behind * ( 1.0 - f.a );
	vec4 infront = front + gF * ( 1.0 - front.a );
	vec4 o = infront + res * ( 1.0 - infront.a );
	o.a = clamp( o.a, 0.0, 1.0 );
	fragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) ), o.a );
}
