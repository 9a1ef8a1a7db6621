/*
 * Carries the option fields to where they take effect: seated and near become flags for each
 * present sensor, while the rest is copied into the tracker. Changing a field alone does nothing
 * until the matching apply method is called.
 */
#include "app/option_row.h"

namespace app {

DWORD tracking_flags_for(bool seated, bool near_mode) {
    DWORD flags = NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA;
    if (seated)
        flags |= NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT;
    if (near_mode)
        flags |= NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE;
    return flags;
}

void OptionRow::apply_seated_near(const sensors::SensorTable& table, tracker::TrackerCore& tracker) {
    tracking_flags = tracking_flags_for(seated, near_mode);
    // Slots without a device are skipped.
    for (const sensors::Tdispositivo& slot : table.dispositivos)
        if (slot.device)
            slot.device->NuiSkeletonTrackingEnable(slot.FSkeletonEvent, tracking_flags);
    tracker.options.seated = seated;
}

void OptionRow::apply_all_skeletons(tracker::TrackerCore& tracker) const {
    tracker.options.all_skeletons = all_skeletons;
    tracker.espera_evento = espera_evento();
}

void OptionRow::apply_event_wait(tracker::TrackerCore& tracker) const { tracker.espera_evento = espera_evento(); }

void OptionRow::show_main_joint_set(int slot, tracker::TrackerCore& tracker) const {
    // In near mode the sets already shown stay visible beside the new one. Otherwise all are
    // hidden first, so a slot out of range leaves none shown.
    if (!near_mode)
        for (int k = 0; k < sensors::kSlotCount; ++k)
            tracker.joints(k).visible = false;
    if (slot >= 0 && slot < sensors::kSlotCount)
        tracker.joints(slot).visible = true;
}

}  // namespace app
