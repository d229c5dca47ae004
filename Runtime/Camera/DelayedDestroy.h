#pragma once

class Object;

// Destroys the object after the delay (seconds, counted from the earlier of
// the frame and the fixed-step clocks), through the script-facing destroy
// with its checks and messages. The call names the object by instance id, so
// an object already gone by then is skipped.
void QueueDelayedDestroy(Object* object, float delay);
