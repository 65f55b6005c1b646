// ---- VELT helpers: shared by the VELT effects; the lightning calls SETUP, tick, hueRGB
// and finish.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s );

vec3 S( vec2 p ) { return srcRGB( p ); }
float LU( vec2 p ) { return luma( srcRGB( p ) ); }
float tick( float r ) { return floor( time * r ); }
float grain( float amt ) { return ( hash21( gl_FragCoord.xy + fract( time * 13.7 ) * 97.0 ) - 0.5 ) * amt; }

vec3 rgb2hsv( vec3 c )
{
	vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
	vec4 p = mix( vec4( c.bg, K.wz ), vec4( c.gb, K.xy ), step( c.b, c.g ) );
	vec4 q = mix( vec4( p.xyw, c.r ), vec4( c.r, p.yzx ), step( p.x, c.r ) );
	float d = q.x - min( q.w, q.y );
	return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + 1e-10 ) ), d / ( q.x + 1e-10 ), q.x );
}

vec3 hsv2rgb( vec3 c )
{
	vec3 p = abs( fract( c.x + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
	return c.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), c.y );
}

vec3 hueRGB( float h, float sat ) { return hsv2rgb( vec3( fract( h ), sat, 1.0 ) ); }
float contrastF( float v, float c ) { return clamp( ( v - 0.5 ) * ( 1.0 + 2.0 * c ) + 0.5, 0.0, 1.0 ); }

// Sobel gradient magnitude of the input's luma; "t" rows are at +o.y.
float edgeMag( vec2 uv, float r )
{
	vec2 o = r / resolution;
	float tl = LU( uv + vec2( -o.x, o.y ) ), tc = LU( uv + vec2( 0.0, o.y ) ), tr = LU( uv + vec2( o.x, o.y ) );
	float ml = LU( uv + vec2( -o.x, 0.0 ) ), mr = LU( uv + vec2( o.x, 0.0 ) );
	float bl = LU( uv + vec2( -o.x, -o.y ) ), bc = LU( uv + vec2( 0.0, -o.y ) ), br = LU( uv + vec2( o.x, -o.y ) );
	float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
	float gy = ( tl + 2.0 * tc + tr ) - ( bl + 2.0 * bc + br );
	return length( vec2( gx, gy ) );
}

// Radial blur of r pixels: the centre twice, eight directions at full and half radius.
vec3 blurR( vec2 uv, float r )
{
	vec3 acc = S( uv ) * 2.0;
	for( int k = 0; k < 8; k++ )
	{
		float an = float( k ) * 0.785398 + 0.39;
		vec2 d = vec2( cos( an ), sin( an ) ) * r / resolution;
		acc += S( uv + d ) + S( uv + d * 0.5 ) * 1.5;
	}
	return acc / 22.0;
}

// Cellular noise: distances to the nearest and second-nearest feature points.
vec2 vor( vec2 q )
{
	vec2 cell = floor( q );
	float d1 = 9.0, d2 = 9.0;
	for( int y = -1; y <= 1; y++ )
	{
		for( int x = -1; x <= 1; x++ )
		{
			vec2 c = cell + vec2( float( x ), float( y ) );
			float d = length( q - ( c + hash22( c ) ) );
			if( d < d1 ) { d2 = d1; d1 = d; }
			else if( d < d2 ) { d2 = d; }
		}
	}
	return vec2( d1, d2 );
}

// The common output step: optional relief, the blend with the input, a valid premultiplied colour.
// finishOver takes the input already fetched at uv (o = srcPM( uv )), so SETUP's read serves both.
vec4 finishOver( vec3 col, float alpha, vec2 uv, vec4 o )
{
	vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
#if FX_VOLUME_3D
	vec3 c = mix( orig, clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 ), Mix );
#else
	// Volume_3D is at most 0.001, where vol3D gives the colour back as it is.
	vec3 c = mix( orig, clamp( col, 0.0, 1.0 ), Mix );
#endif
	float aa = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
	return safePM( vec4( c * aa, aa ) );
}
vec4 finish( vec3 col, float alpha, vec2 uv ) { return finishOver( col, alpha, uv, srcPM( uv ) ); }
// ---- end VELT helpers

#define MAXB 16
uniform vec4 blobBox[ MAXB ];  // uv x0,y0,x1,y1
uniform vec4 blobInfo[ MAXB ]; // alpha, id, area, age
uniform int blobCount;

// The flicker clock, folded into 512 ticks (64 s at the default Flicker of 8, 17 s at 30).
// Seeds grow with the tick, and in single precision a seed of tens of thousands (an hour into
// a show) makes the noise positions along a bolt coarser than the table's spacing: the jag
// turns into a few flat steps and the hashes lose their spread. Within 512 ticks every seed
// stays below 3,700 and every noise position below 49,000, the range the bolts already use in
// their first seconds, so the jag keeps its full resolution however long the show runs. The
// fold keeps the sign and changes nothing before the 512th tick.
float flickerTick()
{
	float tk = tick( Flicker );
	return tk - 512.0 * trunc( tk / 512.0 );
}

// Bolt i's shape seed: new shapes on every tick of the flicker clock.
float boltSeed( int bolt ) { return flickerTick() * 7.1 + float( bolt ) * 3.3; }

// Always zero: nothing sets it, and GL starts every uniform at zero. The jag's octave loop
// adds it to its trip count so that it stays a loop: unrolled twice over (both ends of a
// table texel), its copies are scheduled side by side and Intel's compiler tries register
// allocation several times over, about 40 ms more of the pre program's link on the host's
// render thread. It is arithmetic only, so a GPU pays a few instructions per octave for it.
uniform int loopZero;

// Sideways jag at tt along a piece, in units of its length: five octaves of value noise,
// growing in over the first 12 % so the root stays on the axis.
float boltJag( float tt, float seed )
{
	float off = 0.0;
	float amp = 0.09 * Jagged;
	float freq = 3.0;
	for( int k = 0; k < 5 + loopZero; k++ )
	{
		off += ( vnoise( vec2( tt * freq + seed * 13.1, seed ) ) - 0.5 ) * amp;
		freq *= 2.1;
		amp *= 0.5;
	}
	return off * smoothstep( 0.0, 0.12, tt );
}


// The pre table, 512 x 37, computed once per frame so that no pixel repeats per-frame work.
// Rows 0 to 17, row 3 * bolt + piece (0 trunk, 1 and 2 the branches): texel c holds the jag at
// c / 511 in r, b and a, and the jag at ( c + 1 ) / 511 in g, so a pixel gets both ends of its
// interval in one fetch. Row 18: texel r holds piece r's direction and its bolt's trunk
// direction; texel 18 the flash; texel 19 the resolution the table was made for. Rows 19 to
// 36: for a grid of 128 x 72 tiles over the picture, four tile rows to a table row, the pieces
// that can be the nearest one somewhere in the tile (bits 0-8 in r, 9-17 in g).
const int kPieces = 18;
const int kConstantsRow = 18;
const int kFlashTexel = 18;
const int kResolutionTexel = 19;
const int kTileCols = 128;
const int kTileRows = 72;
const int kTileRowsPerRow = 4;
const int kTileRow0 = 19;

// Row kConstantsRow of this frame's table, which the pipeline copies into a uniform buffer
// after the pre pass: the main pass reads a piece's constants in its loop from uniform memory,
// where a texture fetch would put a second dependent fetch on every trip. The pre and state
// passes never read it; a plain array keeps the text they share compiling.
#if defined( FX_PRE ) || defined( FX_STATE )
vec4 fxPreRow[ 20 ];
#else
layout( std140 ) uniform FxPreRow { vec4 fxPreRow[ 20 ]; };
#endif

// Right bolts (odd) leave at 10 degrees, left ones at 170, +- Spread; branches +- 0.6 rad
// around their trunk. All bolts dim together on the ticks whose flash hash is low.
vec4 pieceConstants( int c )
{
	if( c == kFlashTexel )
		return vec4( hash11( flickerTick() * 3.7 ) >= 0.3 ? 1.0 : 0.55, 0.0, 0.0, 0.0 );
	if( c == kResolutionTexel )
		return vec4( resolution, 0.0, 0.0 );
	if( c > kResolutionTexel )
		return vec4( 0.0 );
	int bolt = c / 3;
	int piece = c - 3 * bolt;
	float Si = boltSeed( bolt );
	bool right = ( bolt % 2 ) == 1;
	float anR = radians( ( right ? 10.0 : 170.0 ) + ( hash11( Si ) - 0.5 ) * 2.0 * Spread );
	vec2 trunk = vec2( cos( anR ), sin( anR ) );
	if( piece == 0 )
		return vec4( trunk, trunk );
	float ba = anR + ( hash11( Si + float( piece - 1 ) ) - 0.5 ) * 1.2;
	return vec4( cos( ba ), sin( ba ), trunk );
}

// A core or glow value below 1/8192 (a 32nd of an 8-bit step) is left out: its exponential
// profile falls below that 9.02 profile widths (ln 8192 = 9.011) from the piece.
const float kCutoffWidths = 9.02;
// Largest sideways jag per unit of piece length: five octaves of noise within +-0.5 at
// amplitudes 0.09 * ( 1 + 1/2 + 1/4 + 1/8 + 1/16 ), with a little room for rounding.
const float kJagBound = 0.5 * 0.09 * 1.9375 * 1.001;
// What boltD adds to the distance from the jagged line at most: the tip's thinning and the
// branches' offset.
const float kDistanceExtras = 0.002 + 0.01 + 0.0015;

struct Piece
{
	vec2 o;   // start
	vec2 dir; // unit direction
	float Ln; // length
};

// The bolts leave oL (even bolts) and oR (odd): the Origin point, or the first track's
// sides, 62 % of the way up its box.
void boltOrigins( out vec2 oL, out vec2 oR )
{
	oL = vec2( Origin_X * ASPECT(), Origin_Y );
	oR = oL;
	if( int( Origin + 0.5 ) == 0 && blobCount > 0 )
	{
		vec2 lo = toP( blobBox[ 0 ].xy );
		vec2 hi = toP( blobBox[ 0 ].zw );
		float y = lo.y + 0.62 * ( hi.y - lo.y );
		oL = vec2( lo.x, y );
		oR = vec2( hi.x, y );
	}
}

// Piece r from its constants k (pieceConstants): a trunk of Length, or a branch of 0.4 Length
// from the trunk's straight axis at 30 % or 60 % of its length.
Piece pieceFrom( vec4 k, int r, vec2 oL, vec2 oR )
{
	int bolt = r / 3;
	int piece = r - 3 * bolt;
	vec2 o = ( bolt % 2 ) == 1 ? oR : oL;
	if( piece == 0 )
		return Piece( o, k.xy, Length );
	return Piece( o + k.zw * Length * ( piece == 1 ? 0.3 : 0.6 ), k.xy, 0.4 * Length );
}

Piece pieceAt( int r, vec2 oL, vec2 oR ) { return pieceFrom( fxPreRow[ r ], r, oL, oR ); }

// Core and glow fall with the distance to the nearest piece; beyond this they stay below the
// cutoff.
float boltReach() { return max( 3.2 * PX(), 0.012 + 0.04 * Glow ) * kCutoffWidths; }
int pieceCount() { return 3 * clamp( int( Bolts + 0.5 ), 0, 6 ); }

// Bounds on boltD over all points within `radius` of P: no point of the piece is nearer than
// the straight axis less the largest jag, none farther than the axis plus that jag and the
// extras. Both are distances in P, so they move by at most `radius` within it.
vec2 pieceRange( vec2 P, Piece pc, float jagPerLength, float radius )
{
	vec2 d = P - pc.o;
	float t0 = dot( d, pc.dir );
	float across = abs( dot( d, vec2( -pc.dir.y, pc.dir.x ) ) );
	float jag = jagPerLength * abs( pc.Ln );
	float over = t0 - clamp( t0, 0.0, pc.Ln );
	float lo = length( vec2( max( across - jag, 0.0 ), over ) ) - radius;
	float hi = length( vec2( across + jag, over ) ) + kDistanceExtras + radius;
	return vec2( lo, hi );
}

// Table texel c of tile row `row`: the pieces whose lower bound over the tile is within both
// the cutoff reach and the smallest upper bound of any piece there. The piece nearest to any
// point of the tile is among them, so a pixel that visits only these gets the same nearest
// distance.
vec4 tileCandidates( int c, int row )
{
	int ty = ( row - kTileRow0 ) * kTileRowsPerRow + c / kTileCols;
	int tx = c - ( c / kTileCols ) * kTileCols;
	vec2 grid = vec2( float( kTileCols ), float( kTileRows ) );
	vec2 halfTile = toP( 0.5 / grid );
	vec2 centre = toP( ( vec2( float( tx ), float( ty ) ) + 0.5 ) / grid );
	// A margin for rounding: a tenth of a pixel at 1080 lines.
	float radius = length( halfTile ) * 1.0001 + 1e-4;
	float jagPerLength = kJagBound * abs( Jagged );
	vec2 oL, oR;
	boltOrigins( oL, oR );
	int pieces = pieceCount();
	float best = boltReach();
	for( int r = 0; r < pieces; r++ )
		best = min( best, pieceRange( centre, pieceFrom( pieceConstants( r ), r, oL, oR ), jagPerLength, radius ).y );
	// The bounds are worked out again rather than kept: a table of them is indexed by the loop,
	// which a GPU compiler puts in scratch memory, a spill on every tile.
	uint mask = 0u;
	for( int r = 0; r < pieces; r++ )
	{
		// NaN bounds (parameters far out of range) keep the piece.
		if( !( pieceRange( centre, pieceFrom( pieceConstants( r ), r, oL, oR ), jagPerLength, radius ).x > best ) )
			mask |= 1u << uint( r );
	}
	return vec4( float( mask & 511u ), float( mask >> 9u ), 0.0, 0.0 );
}

vec4 fxPre( vec2 uv )
{
	int c = int( floor( uv.x * 512.0 ) );
	int row = int( floor( uv.y * float( kTileRow0 + kTileRows / kTileRowsPerRow ) ) );
	if( row >= kTileRow0 )
		return tileCandidates( c, row );
	if( row >= kConstantsRow )
		return pieceConstants( c );
	int bolt = row / 3;
	int piece = row - 3 * bolt;
	float seed = boltSeed( bolt ) + ( piece == 0 ? 0.0 : 5.0 + float( piece - 1 ) );
	float here = boltJag( float( c ) / 511.0, seed );
	float next = boltJag( float( min( c + 1, 511 ) ) / 511.0, seed );
	return vec4( here, next, here, here );
}

// The pieces worth visiting at uv: its tile's candidates, or all of them where the point lies
// off the picture (the framework's body sway moves it by up to 0.04) or the table was made at
// another resolution.
uint nearPieces( vec2 uv, int pieces )
{
	uint every = ( 1u << uint( pieces ) ) - 1u;
	ivec2 t = clamp( ivec2( floor( uv * vec2( float( kTileCols ), float( kTileRows ) ) ) ), ivec2( 0 ),
	                 ivec2( kTileCols - 1, kTileRows - 1 ) );
	vec4 m = texelFetch( preTex, ivec2( t.x + kTileCols * ( t.y % kTileRowsPerRow ), kTileRow0 + t.y / kTileRowsPerRow ), 0 );
	vec2 madeFor = fxPreRow[ kResolutionTexel ].xy;
	bool onPicture = all( greaterThanEqual( uv, vec2( 0.0 ) ) ) && all( lessThanEqual( uv, vec2( 1.0 ) ) );
	bool trusted = onPicture && madeFor == resolution;
	return trusted ? ( uint( m.r ) | ( uint( m.g ) << 9u ) ) & every : every;
}

// Distance from P to jagged piece row r, with rounded caps and a tip that thins whatever the
// length; branches are 0.0015 thinner than trunks.
float boltD( vec2 P, Piece pc, int row )
{
	vec2 d = P - pc.o;
	float t0 = dot( d, pc.dir );
	float t = clamp( t0, 0.0, pc.Ln );
	float tt = t / pc.Ln;
	float x = tt * 511.0;
	float x0 = min( floor( x ), 510.0 );
	vec2 ends = texelFetch( preTex, ivec2( int( x0 ), row ), 0 ).rg;
	float off = pc.Ln * mix( ends.x, ends.y, x - x0 );
	float side = dot( d, vec2( -pc.dir.y, pc.dir.x ) ) - off;
	float over = t0 - t;
	float dist = length( vec2( side, over ) ) + 0.002 * tt + 0.01 * smoothstep( 0.75, 1.0, tt );
	return row % 3 == 0 ? dist : dist + 0.0015;
}

void main()
{
	SETUP
	vec2 oL, oR;
	boltOrigins( oL, oR );
	float coreW = 3.2 * PX();
	float glowW = 0.012 + 0.04 * Glow;
	// Core and glow fall with the distance to the nearest piece, so the nearest distance over
	// all pieces serves both; the pre pass has named, per tile, the pieces that can be nearest.
	// The renderer runs a loop only as often as its busiest pixel needs, so the jag lookup is
	// paid only for those.
	float reach = boltReach();
	int pieces = pieceCount();
	uint near = nearPieces( uv, pieces );
	float dMin = 2.0 * reach + 1.0;
	while( near != 0u )
	{
		int r = findLSB( near );
		near &= near - 1u;
		dMin = min( dMin, boltD( P, pieceAt( r, oL, oR ), r ) );
	}
	float flash = fxPreRow[ kFlashTexel ].r;
	float core = 0.0;
	float glw = 0.0;
	if( pieces > 0 )
	{
		core = exp( -dMin / coreW ) * flash;
		glw = exp( -dMin / glowW ) * flash;
	}
	vec3 grade = mix( s, s * vec3( 1.15, 1.0, 0.7 ) + vec3( 0.05, 0.03, 0.0 ), Grade );
	vec3 col = grade * ( 1.0 + 0.35 * glw ) + hueRGB( Hue, 0.55 ) * 1.2 * glw + vec3( 1.0 ) * 1.5 * core;
	float alpha = max( a, clamp( core + 0.8 * glw, 0.0, 1.0 ) );
	// Glow over transparency: the bolts are light added to the picture, so their premultiplied
	// colour is the light itself at alpha = coverage, not the light scaled once more by that
	// coverage (a dark tail that would darken whatever lies below). Opaque pixels keep the
	// line above.
	if( a < 1.0 )
		col = ( grade * ( 1.0 + 0.35 * glw ) * a + hueRGB( Hue, 0.55 ) * 1.2 * glw + vec3( 1.0 ) * 1.5 * core ) / max( alpha, 1e-6 );
	fragColor = finishOver( col, alpha, uv, s4 );
}
