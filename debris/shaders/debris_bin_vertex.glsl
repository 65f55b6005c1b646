#version 410 core
// The vertex stage of the tile masks (debris_bin): one rectangle of tiles per piece, instance i
// for piece i, four strip vertices each, holding every tile where the fragment stage's tests can
// name the piece: those its reach disc touches, and in the bottom band those its floor shadow
// can reach, each side a tile wider for rounding. A dead piece draws nothing; a piece whose
// values are not finite draws every tile and leaves the choice to the fragment stage.
flat out int piece;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float lastDt;
uniform float mStretch, mExpand, mFlutA;
uniform vec2 tileSize;    // one tile in uv
uniform ivec2 tileCount;  // the masks' size

const float DCAM = 2.0;
const float kShadowExponent = 15.9424;  // as in debris_bin
const float kMargin = 1e-4;

void main()
{
	piece = gl_InstanceID;
	float life = texelFetch( s1Tex, ivec2( piece, 0 ), 0 ).r;
	vec4 S0 = texelFetch( s0Tex, ivec2( piece, 0 ), 0 );
	vec4 S2 = texelFetch( s2Tex, ivec2( piece, 0 ), 0 );
	vec4 S3 = texelFetch( s3Tex, ivec2( piece, 0 ), 0 );
	vec2 C = vec2( aspect * 0.5, 0.5 );
	float persp = DCAM / max( DCAM + S3.r, 0.35 );
	vec2 cp = C + ( vec2( S0.x * aspect, S0.y ) - C ) * persp;
	float spd = length( vec2( S0.z * aspect, S0.w ) * persp );
	float sz0 = S2.r * persp;
	float ext = sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

	// In P units: the reach disc's square, then the shadow's stretch of the bottom band.
	float r = ext * ( 1.0 + 1e-5 ) + kMargin;
	vec2 lo = cp - r, hi = cp + r;
	if( S0.y - 0.03 < 0.2 && life >= 0.001 )
	{
		float dx = sqrt( kShadowExponent * max( 2.0 * sz0 * sz0, 1e-6 ) ) + kMargin;
		lo = min( lo, vec2( cp.x - dx, 0.0 ) );
		hi = max( hi, vec2( cp.x + dx, 0.08 + kMargin ) );
	}
	vec2 tiles = vec2( tileCount );
	vec2 first = vec2( 0.0 ), last = tiles;
	if( !any( isnan( vec4( lo, hi ) ) ) && !any( isinf( vec4( lo, hi ) ) ) )
	{
		first = clamp( floor( vec2( lo.x / aspect, lo.y ) / tileSize ) - 1.0, vec2( 0.0 ), tiles );
		last = clamp( floor( vec2( hi.x / aspect, hi.y ) / tileSize ) + 2.0, vec2( 0.0 ), tiles );
	}
	vec2 corner = vec2( ( gl_VertexID & 1 ) == 1 ? last.x : first.x, ( gl_VertexID & 2 ) == 2 ? last.y : first.y );
	gl_Position = life <= 0.0 ? vec4( 2.0, 2.0, 2.0, 1.0 ) : vec4( corner / tiles * 2.0 - 1.0, 0.0, 1.0 );
}
