#version 410 core
// The vertex stage of the debris draws: one quad per 16 x 16 tile of the debris target, an
// instance of four strip vertices each, covering exactly the host pixels of that tile. A quad
// whose tile the program does not draw (tilesWithPieces says which: those whose mask names a
// piece, or those whose mask is empty) lies outside the clip volume, so no pixel of it is
// shaded; the two draws together write every pixel once.
// Pixel p of a viewport side of n pixels has its centre at uv (2p + 1) / 2n, in tile
// floor( (2p + 1) w / 32n ) of a target side of w. The edges are worked out from that in
// integers: neighbouring quads share them exactly, and each lies on a pixel boundary.
flat out uvec3 pieces;  // the tile's mask (debris_bin), the same at all four vertices
uniform usampler2D binTex;
uniform ivec2 targetSize;    // the debris target, in pixels
uniform ivec2 viewportSize;  // the host's viewport
uniform bool tilesWithPieces;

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
	ivec2 tile = ivec2( gl_InstanceID % across, gl_InstanceID / across );
	pieces = texelFetch( binTex, tile, 0 ).xyz;
	ivec2 corner = tile + ivec2( gl_VertexID & 1, gl_VertexID >> 1 );
	vec2 edge = vec2( firstPixel( corner.x, viewportSize.x, targetSize.x ), firstPixel( corner.y, viewportSize.y, targetSize.y ) );
	bool drawn = any( notEqual( pieces, uvec3( 0u ) ) ) == tilesWithPieces;
	gl_Position = drawn ? vec4( edge / vec2( viewportSize ) * 2.0 - 1.0, 0.0, 1.0 ) : vec4( 2.0, 2.0, 2.0, 1.0 );
}
