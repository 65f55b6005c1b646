#version 410 core
// The counting check's fixture: every loop's trips and every branch's sides depend on the
// pixel's position in a way trip_check.py works out again on its own. Drawn twice: with shift 3
// on a frame that must not be counted, then with shift 0.
uniform int shift;
out vec4 fragColor;

// Called at two sites: each copy counts on its own.
float steps( int n )
{
	float s = 0.0;
	for( int k = 0; k < n; k++ )
		s += 1.0;
	return s;
}

// An early return, then a loop with a continue.
float late( int v )
{
	if( v < 2 )
		return 0.5;
	float s = 0.0;
	int k = 0;
	while( k < v )
	{
		k++;
		if( k == 2 ) continue;
		s += 1.0;
	}
	return s;
}

void main()
{
	ivec2 p = ivec2( gl_FragCoord.xy );
	float acc = 0.0;
	for( int i = 0; i < p.x % 7 + shift; i++ ) { acc += 1.0; }
	for( int i = 0; i < p.x % 3; i++ )
		for( int j = 0; j < p.y % 3; j++ )
			acc += 0.5;
	if( p.y < 8 )
		acc += 2.0;
	else if( p.y < 20 )
		acc -= 1.0;
	else
		acc *= 0.5;
	acc += p.x < 24 ? steps( p.y % 4 ) : steps( p.x % 5 );
	if( ( p.x & 1 ) == 0 && late( p.y % 5 ) > 1.0 ) acc += 1.0;
	int n = 0;
	do { n++; } while( n < 1 + ( p.x + p.y ) % 3 );
	if( p.x >= 56 || p.x == p.y ) discard;
	fragColor = vec4( acc, float( n ), 0.0, 1.0 );
}
