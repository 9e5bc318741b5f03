#pragma once

// The review settings kept on this device: how likely a step should still be remembered
// when it comes back, and how many come back in a day at most. Values out of range are
// brought into it, both when read and when stored.
namespace review_prefs {

struct Values
{
    double retention;
    int daily_cap;
};

Values load();
void save(const Values &values);

} // namespace review_prefs
