#pragma once

// The persistent manager's side of loading the global managers: while it
// exists, the manager table lists a file's objects through it. Installed
// when the player creates the persistent manager and removed before it is
// destroyed.
void InstallManagerLoadingHooks();
void RemoveManagerLoadingHooks();
