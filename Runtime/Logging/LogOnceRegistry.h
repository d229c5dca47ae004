#pragma once

// The log-once registry's start-up and shutdown callbacks. They are registered
// with the init/cleanup registry; tests call them to see LogMessageOnce with
// and without the registry.
void CreateLogOnceRegistry();
void DestroyLogOnceRegistry();
