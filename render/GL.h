#pragma once
// The one way rendering code reaches OpenGL: libepoxy's entry points, which
// resolve against the current context (a compatibility profile: the renderer
// uses fixed-function state next to ARB shader objects). A GL context must be
// current before any call.

#include <epoxy/gl.h>
