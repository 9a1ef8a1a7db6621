// The main window's tracking options (seated, near, all skeletons, event
// wait), which the tracker's "Seated Skeleton" and "All Skeletons" boxes
// mirror. Kept apart from the widgets so the flag logic runs without a window.
#pragma once

#include "nui/nui_api.h"
#include "sensors/sensor_table.h"
#include "tracker/core/tracker_core.h"

namespace app {

// 1 plus 4 for seated support and 8 for near range: 1, 5, 9 or 13.
DWORD tracking_flags_for(bool seated, bool near_mode);

struct OptionRow {
    bool seated = false;
    bool near_mode = false;
    bool all_skeletons = false;
    int event_wait = 20;  // "Event wait (ms)", 0..500
    DWORD tracking_flags = NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA;

    // The skeleton wait: the event wait while all skeletons are read, else 0.
    int espera_evento() const { return all_skeletons ? event_wait : 0; }

    // After "Seated mode" or "Near mode" changed (in either window): new flags
    // to every present sensor with that slot's own skeleton event, and the
    // seated state into the tracker.
    void apply_seated_near(const sensors::SensorTable& table, tracker::TrackerCore& tracker);
    // After "All skeletons" changed (in either window).
    void apply_all_skeletons(tracker::TrackerCore& tracker) const;
    // After the event wait changed.
    void apply_event_wait(tracker::TrackerCore& tracker) const;
    // The main device choice: unless near mode is on, only the chosen slot's
    // joint set stays shown.
    void show_main_joint_set(int slot, tracker::TrackerCore& tracker) const;
};

}  // namespace app
