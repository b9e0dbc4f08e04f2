// Module code that reaches for the tools' platform layer: the build must refuse it (see this
// folder's CMakeLists.txt).
#include "platform/tools/pipe_client.h"
