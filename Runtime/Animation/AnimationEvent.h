#pragma once

#include <string>

#include "Runtime/BaseClasses/PPtr.h"

class Object;
class AnimationState;
namespace Kinemot
{
struct AnimatorStateInfo;
}

// The clip an animator event comes from, as the event's handler sees it.
struct AnimatorClipInfo
{
    int clipInstanceID = 0;
    float weight = 0;
};

// One event of a clip: at `time` the function named `functionName` is called
// on the scripts of the animated game object, with at most one argument
// taken from the record.
struct AnimationEvent
{
    float time = 0;
    std::string functionName;
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0;
    int intParameter = 0;
    int messageOptions = 0;

    // Set only while the event is dispatched, cleared after each handler.
    AnimationState* stateSender = nullptr;
    const Kinemot::AnimatorStateInfo* stateInfo = nullptr;
    const AnimatorClipInfo* clipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    static constexpr uint64_t kMinStoredBytes = 4 + 4 + 4 + 12 + 4 + 4 + 4;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Align();
        transfer.Transfer(data, "data");
        transfer.Align();
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};
