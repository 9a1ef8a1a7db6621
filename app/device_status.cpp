/*
 * Holds the last reported device name and a report count behind one mutex, shared by the
 * callback's thread and the readers. Each getter locks separately, so a new report can arrive
 * between reading the name and reading the count.
 */
#include "app/device_status.h"

#include <mutex>

#include "app/text_util.h"

namespace app {

namespace {

struct Pending {
    std::mutex mutex;
    std::string name = "-";
    std::uint64_t reports = 0;
};

Pending& pending() {
    static Pending* p = new Pending;  // never destroyed: the runtime's thread may outlive statics
    return *p;
}

}  // namespace

std::string estado_pendiente() {
    Pending& p = pending();
    std::lock_guard lock(p.mutex);
    return p.name;
}

void set_estado_pendiente(const std::string& name) {
    Pending& p = pending();
    std::lock_guard lock(p.mutex);
    p.name = name;
    // Raised under the same lock as the name, so no reader sees a half-made update.
    ++p.reports;
}

std::uint64_t estado_reports() {
    Pending& p = pending();
    std::lock_guard lock(p.mutex);
    return p.reports;
}

void callback_estado(HRESULT, const wchar_t*, const wchar_t* unique_device_name, void*) {
    set_estado_pendiente(to_utf8(unique_device_name));
}

}  // namespace app
