#define MAXB 16
uniform vec4 blobBox[ MAXB ];
uniform vec4 blobInfo[ MAXB ];
uniform int blobCount;

void main()
{
	int x = min( int( gl_FragCoord.x ), MAXB - 1 );
	int y = int( gl_FragCoord.y );
	if( y == 0 )
		fragColor = blobBox[ x ];
	else if( y == 1 )
		fragColor = blobInfo[ x ];
	else
		fragColor = vec4( float( blobCount ) );
}
