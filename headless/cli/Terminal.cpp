/*
 * Asks the C runtime on Windows, and isatty elsewhere, whether standard output's descriptor is a
 * terminal.
 */
#include "headless/cli/Terminal.h"

#if defined(_WIN32)
#include <io.h>
#include <cstdio>
#else
#include <unistd.h>
#endif

namespace vrk::headless::cli {

bool StdoutIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace vrk::headless::cli
