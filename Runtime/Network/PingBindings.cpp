// The script ping object: a request the ping queue runs, polled from scripts.
// The object's finalizer may release it from the runtime's finalizer thread,
// which the request's atomic reference count allows.
#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Network/PingRequest.h"

static void* Ping_Internal_Create(ScriptingStringRef address)
{
    PingRequest* request = CreatePingRequest(address.ToUTF8());
    GetPingQueue().Enqueue(request);
    return request;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Ping::Internal_Create", Ping_Internal_Create)

static void Ping_Internal_Destroy(void* request)
{
    ReleasePingRequest(static_cast<PingRequest*>(request));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Ping::Internal_Destroy", Ping_Internal_Destroy)

static bool Ping_Internal_IsDone(void* request)
{
    return IsPingDone(static_cast<PingRequest*>(request));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Ping::Internal_IsDone", Ping_Internal_IsDone)

static int32_t Ping_Internal_GetTime(void* request)
{
    return GetPingTime(static_cast<PingRequest*>(request));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Ping::Internal_GetTime", Ping_Internal_GetTime)

static ScriptingString* Ping_Internal_GetIP(void* request)
{
    PingRequest* ping = static_cast<PingRequest*>(request);
    std::string address;
    {
        ScopedMutexLock lock(ping->lock);
        address = ping->address;
    }
    return ScriptingStringNew(address.c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Ping::Internal_GetIP", Ping_Internal_GetIP)
