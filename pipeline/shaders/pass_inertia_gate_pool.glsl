#version 410 core
// The inertia gate's first step: per block of 4 x 4 physics-field texels, 1 where every texel's
// displacement is finite and shorter than the quiet bound, else 0.
out vec4 fragColor;
uniform sampler2D physTex;
// 4. A uniform, so that the loop stays a loop: unrolled, the sixteen fetches take Intel's
// compiler about 50 ms to link, for a pass over a few thousand texels.
uniform int blockTexels;

// The wrapper's smoothstep starts at a displacement of 0.0015. Each tap is a bilinear mean of
// texels, and the taps' mean weights them again, so texels no longer than a bound give a mean
// no longer than it, save for rounding: a few roundings of half floats in the filter (2^-11
// each, relative) and of single floats in the sums and length() (2^-24 each). Two per cent
// below 0.0015 leaves many times that.
const float kQuiet = 0.00147;

bool Quiet( vec2 d )
{
	// NaN and infinity are told by their exponent bits, which no fast-math rewrite folds away.
	bvec2 finite = notEqual( floatBitsToUint( d ) & uvec2( 0x7f800000u ), uvec2( 0x7f800000u ) );
	return all( finite ) && dot( d, d ) <= kQuiet * kQuiet;
}

void main()
{
	ivec2 first = ivec2( gl_FragCoord.xy ) * blockTexels;
	ivec2 last = textureSize( physTex, 0 ) - 1;
	bool quiet = true;
	for( int i = 0; i < blockTexels * blockTexels; i++ )
	{
		ivec2 at = first + ivec2( i % blockTexels, i / blockTexels );
		quiet = quiet && Quiet( texelFetch( physTex, min( at, last ), 0 ).ba );
	}
	fragColor = vec4( quiet ? 1.0 : 0.0 );
}
