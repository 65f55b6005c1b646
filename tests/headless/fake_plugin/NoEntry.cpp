// A loadable library that is not an FFGL plugin: it exports something, but no plugMain.
#include "ffgl/FFGLAbi.h"

FFGL_EXPORT int vrkNotAPlugin() { return 42; }
