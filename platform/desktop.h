// Opening documents and starting programs without a shell: arguments are passed
// as an argument vector, so no file name can change what runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Opens a document, folder or web address with the desktop's default handler
// (xdg-open). Returns false when the handler could not be started.
bool open_with_default_handler(const std::string& target);
// The same; when the handler ends, exited gets its exit status (0 when it
// showed the target; a signal counts as 128 + its number). exited runs on a
// thread of its own; it is never called when the handler could not be started.
bool open_with_default_handler(const std::string& target, std::function<void(int status)> exited);

// Starts a program detached from this process. Returns false when it could not
// be started (no such file, not executable).
bool start_program(const std::string& program, const std::vector<std::string>& arguments = {});

}  // namespace platform
