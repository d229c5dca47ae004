#include "Runtime/Camera/DelayedDestroy.h"

#include "Runtime/GameObjects/GameObjectUtility.h"

void QueueDelayedDestroy(Object* object, float delay)
{
    // The scene objects' delayed destroy schedules exactly this call.
    DestroyObjectDelayed(object, delay);
}
