// posturion_freenect_runtime.so: the shared entry points over the freenect runtime.
#include "runtimes/common/runtime_exports.h"
#include "runtimes/freenect/freenect_runtime.h"

nuirt::RuntimeHooks& nuirt::runtime_hooks() { return fnrt::Runtime::instance(); }
