#version 410 core
// Blob cells: one output texel per 4 x 4 texel cell of an analysis field, holding the sum of
// one channel over the cell. The detector thresholds these sums on the CPU exactly as it does
// the sums it makes itself: the sixteen texels added one at a time to 0, rows bottom up and
// each row left to right. `precise` keeps the compiler from regrouping the additions, so every
// sum is the CPU's bit for bit, a NaN or an infinity included (a compiler may drop the first
// addition, to 0, which can only change the sign of a zero: no threshold tells them apart).
out vec4 cellSum;
uniform sampler2D field;
uniform bool alpha;  // the a channel (the luma), else r

void main()
{
	ivec2 corner = ivec2( gl_FragCoord.xy ) * 4;
	precise float sum = 0.0;
	for( int y = 0; y < 4; y++ )
	{
		for( int x = 0; x < 4; x++ )
		{
			vec4 t = texelFetch( field, corner + ivec2( x, y ), 0 );
			sum += alpha ? t.a : t.r;
		}
	}
	cellSum = vec4( sum, 0.0, 0.0, 0.0 );
}
