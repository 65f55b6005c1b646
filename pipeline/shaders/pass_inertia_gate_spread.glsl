#version 410 core
// The inertia gate's spread along one axis: a cell stays 1 only where every block that holds a
// texel the wrapper's taps can read, from any pixel of the cell, is 1. Run along x, then along
// y over the result; the taps' footprint is a rectangle, so the two give the whole of it.
out vec4 fragColor;
uniform sampler2D quietTex; // per block (x step) or per cell and block row (y step)
uniform int axis;           // 0: along x, 1: along y
uniform float texels;       // the physics field's texels along the axis
uniform float reach;        // the taps' farthest offset along the axis, in uv, with its margin

const int kBlock = 4;
// A pixel's uv can fall into the cell beside its own by rounding: a hundred-thousandth of the
// picture is far more than that.
const float kCellSlack = 1e-5;
// A sampler may place a coordinate in the texel beside: it holds coordinates to 1/256 texel
// or finer.
const float kTexelSlack = 1.0 / 16.0;

void main()
{
	ivec2 here = ivec2( gl_FragCoord.xy );
	int cell = here[ axis ];
	int last = int( texels ) - 1;
	// The cell's extent in uv, the disc's around it, clamped to the picture as the taps are.
	float u0 = float( kBlock * cell ) / texels - kCellSlack;
	float u1 = min( float( kBlock * cell + kBlock ), texels ) / texels + kCellSlack;
	float lo = clamp( u0 - reach, 0.0, 1.0 ) * texels - 0.5;
	float hi = clamp( u1 + reach, 0.0, 1.0 ) * texels - 0.5;
	// Both texels of the bilinear pair at each end.
	int first = clamp( int( floor( lo - kTexelSlack ) ), 0, last ) / kBlock;
	int end = clamp( int( floor( hi + kTexelSlack ) ) + 1, 0, last ) / kBlock;
	float quiet = 1.0;
	for( int b = first; b <= end; b++ )
	{
		ivec2 at = here;
		at[ axis ] = b;
		quiet = min( quiet, texelFetch( quietTex, at, 0 ).r );
	}
	fragColor = vec4( quiet );
}
