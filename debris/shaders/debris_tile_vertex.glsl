#version 410 core
// The vertex stage of the debris draws: one primitive per 16 x 16 tile of the debris target,
// covering exactly the host pixels of that tile. A tile whose pixels form a square is a point of
// that side (pointSide > 0: a draw of points, one vertex per tile); the others are quads, an
// instance of four strip vertices each (pointSide < 0: the tiles the points leave; 0: every
// tile, where the GL has no points that large). A quad's two triangles both shade the blocks
// along their shared diagonal, an eighth to a quarter of a tile's pixels once more; a point has
// no diagonal. A tile whose mask names no piece lies outside the clip volume, so no pixel of it
// is shaded: the piece draw writes only the tiles with pieces, over the plain copy of the
// effect's output that debris_draw_empty lays first.
// Pixel p of a viewport side of n pixels has its centre at uv (2p + 1) / 2n, in tile
// floor( (2p + 1) w / 32n ) of a target side of w. The edges are worked out from that in
// integers: neighbouring quads share them exactly, and each lies on a pixel boundary, as does
// every side of a point, whose centre lies halfway between its tile's edges.
flat out uvec3 pieces;  // the tile's mask (debris_bin), the same at every vertex
uniform usampler2D binTex;
uniform ivec2 targetSize;    // the debris target, in pixels
uniform ivec2 viewportSize;  // the host's viewport
uniform int pointSide;       // the largest side drawn as a point; see above for its sign

// The first pixel whose centre lies in tile t or a later one; n past the last tile. The product
// stays below 2^31 up to n = 32768 and w = 16384.
int firstPixel( int t, int n, int w )
{
	int reach = 32 * n * t - w;  // (2p + 1) w >= 32 n t
	return reach <= 0 ? 0 : min( ( reach + 2 * w - 1 ) / ( 2 * w ), n );
}

void main()
{
	int across = textureSize( binTex, 0 ).x;
	int index = pointSide > 0 ? gl_VertexID : gl_InstanceID;
	ivec2 tile = ivec2( index % across, index / across );
	pieces = texelFetch( binTex, tile, 0 ).xyz;
	ivec2 lo = ivec2( firstPixel( tile.x, viewportSize.x, targetSize.x ), firstPixel( tile.y, viewportSize.y, targetSize.y ) );
	ivec2 hi = ivec2( firstPixel( tile.x + 1, viewportSize.x, targetSize.x ), firstPixel( tile.y + 1, viewportSize.y, targetSize.y ) );
	ivec2 side = hi - lo;
	// A tile narrower than a pixel holds no pixel centre: a quad of no area, never a point,
	// which is at least one pixel.
	bool square = side.x == side.y && side.x > 0 && side.x <= abs( pointSide );
	bool drawn = any( notEqual( pieces, uvec3( 0u ) ) ) && square == ( pointSide > 0 );
	ivec2 corner = ivec2( ( gl_VertexID & 1 ) == 1 ? hi.x : lo.x, ( gl_VertexID & 2 ) == 2 ? hi.y : lo.y );
	vec2 at = pointSide > 0 ? vec2( lo + hi ) * 0.5 : vec2( corner );
	gl_Position = drawn ? vec4( at / vec2( viewportSize ) * 2.0 - 1.0, 0.0, 1.0 ) : vec4( 2.0, 2.0, 2.0, 1.0 );
	gl_PointSize = float( max( side.x, 1 ) );
}
