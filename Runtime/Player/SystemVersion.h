#pragma once

// The device's system version compared with version numerically, part by
// part ("10.2" is after "4.1"); true unless the device's version orders
// before it.
bool IsSystemVersionAtLeast(const char* version);
// Whether `deviceVersion` is at least `version`, by the same rule.
bool SystemVersionAtLeast(const char* deviceVersion, const char* version);
// Replaces the device's version for the comparisons (tests); null restores it.
void SetSystemVersionOverride(const char* version);
