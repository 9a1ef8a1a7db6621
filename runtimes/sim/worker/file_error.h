// Failures of the worker's text formats, as values.
#pragma once

#include "platform/file_error.h"

namespace sim {

using FileError = platform::FileError;
template <class T>
using Parsed = platform::Parsed<T>;

}  // namespace sim
