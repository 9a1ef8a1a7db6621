// Failures of the report pack, as values: where and what. Nothing in the
// report code throws across its interface.
#pragma once

#include "platform/file_error.h"

namespace report {

using Error = platform::FileError;
using Status = platform::Status;
template <class T>
using Result = platform::Parsed<T>;

}  // namespace report
