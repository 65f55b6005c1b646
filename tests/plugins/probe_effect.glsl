void main()
{
	int page = int( Probe_Page );
	if( page == 0 )
		fragColor = vec4( time, deltaTime, float( frame ), bpm );
	else if( page == 1 )
		fragColor = vec4( resolution, phase, Gain );
	else if( page == 2 )
		fragColor = vec4( Tint_R, Toggle ? 1.0 : 0.0 );
	else if( page == 3 )
		fragColor = Hue;
	else
		fragColor = texture( inputTexture, i_uv );
}
