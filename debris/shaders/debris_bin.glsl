#version 410 core
// The tile masks, one texel per 16 x 16 tile of the debris target: the pieces that can change a
// pixel of the tile, as a 96-bit mask (bit i of word i / 32 is piece i). The draw then visits
// only those. Each piece is drawn as one rectangle of tiles (debris_bin_vertex), and each of its
// fragments here sets the piece's bit in its tile where the piece counts, with the masks
// cleared first and OR as the logic operation: a tile's work is its own pieces', not all 96.
// A piece counts when its reach disc touches the tile, or, in the bottom band, when its floor
// shadow can reach kShadowCut there. Both tests are conservative: the disc and centre are the
// draw's own expressions, and every distance gives up a margin for float rounding. A spark's
// streak and a drop stretched by speed fill only a thin part of their disc: for those shapes
// the piece must also touch a capsule around its travel that holds everything the draw keeps.
flat in int piece;  // the piece whose rectangle this is
out uvec4 pieceMask;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float lastDt;
uniform float mStretch, mExpand, mFlutA, mFlutW;
uniform int mShape;
uniform vec2 tileSize;  // one tile in uv

const float DCAM = 2.0;
// The shadow a piece may leave out is below 2^-24: one float step of an alpha in [0.5, 1), less
// than the compositing's own rounding. ln( 0.5 / 2^-24 ) = 23 ln 2 bounds its exponent.
const float kShadowExponent = 15.9424;
const float kMargin = 1e-4;  // P units: about a tenth of a pixel at 1080p

// Per axis, how far x lies outside [lo, hi], less the margin; 0 inside.
vec2 outside( vec2 x, vec2 lo, vec2 hi ) { return max( max( lo - x, x - hi ) - kMargin, 0.0 ); }

// Whether the segment a..b, widened by radius, can touch the rectangle lo..hi: the segment is
// clipped to the rectangle widened by radius plus the margin (a square corner holds the round one).
bool capsuleTouches( vec2 a, vec2 b, float radius, vec2 lo, vec2 hi )
{
	lo -= radius + kMargin;
	hi += radius + kMargin;
	vec2 d = b - a;
	float t0 = 0.0, t1 = 1.0;
	for( int k = 0; k < 2; k++ )
	{
		if( d[k] == 0.0 )
		{
			if( a[k] < lo[k] || a[k] > hi[k] ) return false;
		}
		else
		{
			float ta = ( lo[k] - a[k] ) / d[k], tb = ( hi[k] - a[k] ) / d[k];
			t0 = max( t0, min( ta, tb ) );
			t1 = min( t1, max( ta, tb ) );
		}
	}
	return t0 <= t1;
}

// Where the draw can keep a spark (shape 6) or a drop (shape 3), a capsule along the travel
// direction e, in the draw's own expressions:
// - the streak is zero outside -len sz < x < 0.3 len sz along the travel, and its
//   exp( -6 q.y^2 ) is below 0.0005 past 1.126 sz across;
// - the drop is zero past its ellipse, which the capsule of half-length len sz and width sz holds;
// - the fading blob of the end of life adds at most 0.3 exp( -1.6 |dp / sz|^2 ), below 0.0005
//   past 2 sz from the centre.
// Below 0.0005 + 0.0005 the draw skips the piece (m <= 0.001). Flutter shifts the shape by at
// most its amplitude; lengths get 1% for rounding, and a near-still piece, whose direction the
// two programs might pick differently, gets a disc.
bool bodyTouches( vec2 cp, vec2 vP, float spd, float sz0, float persp, float life, vec2 lo, vec2 hi )
{
	bool streak = mShape == 6;
	float endB = 1.0 - smoothstep( 0.0, 0.5, life );
	float sz = max( sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB ), 1e-6 );
	float blurLen = spd * lastDt * 0.5 / max( sz, 1e-4 );
	vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, streak ? 1.0 : -1.0 );
	float len = 1.0 + mStretch * spd * ( streak ? 14.0 : 8.0 ) + blurLen;
	float back = len * sz, ahead = streak ? 0.3 * len * sz : len * sz;
	float radius = ( endB > 0.0 ? 2.0 : ( streak ? 1.126 : 1.0 ) ) * sz;
	radius += abs( mFlutA / max( mFlutW, 1e-3 ) ) * persp;
	if( spd < 2e-4 )
	{
		radius += max( back, ahead );
		back = ahead = 0.0;
	}
	return capsuleTouches( cp - e * back * 1.01, cp + e * ahead * 1.01, radius * 1.01, lo, hi );
}

void main()
{
	vec2 tile = floor( gl_FragCoord.xy );
	vec2 lo = tile * tileSize, hi = lo + tileSize;
	vec2 loP = vec2( lo.x * aspect, lo.y ), hiP = vec2( hi.x * aspect, hi.y );
	vec2 C = vec2( aspect * 0.5, 0.5 );
	bool floorBand = lo.y - kMargin < 0.08;
	// The shadow's vertical distance ( P.y - 0.03 ) * 5 over the part of the tile in the band.
	float shadowY = 5.0 * max( abs( clamp( 0.03, lo.y, max( min( hi.y, 0.08 ), lo.y ) ) - 0.03 ) - kMargin, 0.0 );

	int i = piece;
	// The draw skips a piece with life <= 0 in both its shadow and its body; the vertex stage
	// draws no rectangle for it.
	float life = texelFetch( s1Tex, ivec2( i, 0 ), 0 ).r;
	vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
	vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
	vec4 S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
	float z = S3.r;
	float persp = DCAM / max( DCAM + z, 0.35 );
	vec2 cp = C + ( vec2( S0.x * aspect, S0.y ) - C ) * persp;
	vec2 vP = vec2( S0.z * aspect, S0.w ) * persp;
	float spd = length( vP );
	float sz0 = S2.r * persp;
	float ext = sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

	vec2 d = outside( cp, loP, hiP );
	float r = ext * ( 1.0 + 1e-5 );
	// Written like the draw's skip, so a value the draw would not skip is kept.
	bool reach = !( dot( d, d ) > r * r );
	if( reach && ( mShape == 3 || mShape == 6 ) ) reach = bodyTouches( cp, vP, spd, sz0, persp, life, loP, hiP );

	bool shadow = false;
	float hgt = S0.y - 0.03;
	if( floorBand && hgt < 0.2 && life >= 0.001 )
	{
		float dx = d.x;
		float e = ( dx * dx + shadowY * shadowY ) / max( 2.0 * sz0 * sz0, 1e-6 ) + max( hgt, 0.0 ) * 12.0;
		shadow = e < kShadowExponent;
	}
	if( !( reach || shadow ) ) discard;
	uint bit = 1u << uint( i & 31 );
	pieceMask = uvec4( i < 32 ? bit : 0u, i >= 32 && i < 64 ? bit : 0u, i >= 64 ? bit : 0u, 0u );
}
