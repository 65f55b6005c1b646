#version 410 core
// Steadies a keyed input's alpha over time: small changes follow by amin per frame, jumps
// above about 0.45 pass at once. Colour is taken unpremultiplied from the current frame
// wherever it is visible, else from the previous one.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
	vec4 c = texture( inputTexture, uv );
	vec4 p = texture( prevTex, uv );
	float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
	float alpha = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
	vec3 colour = c.a > 0.02 ? c.rgb / c.a : ( p.a > 1e-3 ? p.rgb / p.a : vec3( 0.0 ) );
	fragColor = vec4( colour * alpha, alpha );
}
