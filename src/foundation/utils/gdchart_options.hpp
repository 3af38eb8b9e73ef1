// The chart library's option variables, for callers that set them before
// utils::gdchart::write_graph.  They are defined, with the library's
// defaults, in gdchart.cpp.
#pragma once

#include <stdio.h>

extern "C" {
// The library's header expects these macros from the program that uses it;
// GDC_LIB makes every option an extern declaration.
#ifndef HAVE_LIBFREETYPE
#define HAVE_LIBFREETYPE 1
#endif
#define GDC_LIB
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
#include <gdchart.h>
#pragma GCC diagnostic pop
#undef GDC_LIB
}
// The header's short helper macros would clash with ordinary names.
#undef ABS
#undef MAX
#undef MIN
