#pragma once

// The conditions and the handover of a technician diary as a person sees
// them: each field's key and the label shown above it, in order.
struct DiaryConditionLabel {
    const char *key;
    const char *label;
};
inline constexpr DiaryConditionLabel diaryConditionLabels[] = {
    {"weather", "Weather"},     {"delays", "Delays"},       {"safety", "Safety"},
    {"materials", "Materials"}, {"equipment", "Equipment"}, {"problems", "Problems"},
    {"tomorrow", "Next visit / handover"},
};
