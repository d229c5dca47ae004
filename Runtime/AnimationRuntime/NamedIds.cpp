#include "Runtime/AnimationRuntime/NamedIds.h"

#include <mutex>

#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ValueArray.h"

namespace Kinemot
{
namespace
{
const char* const kNames[kNamedIdCount] = {"T",
                                           "Q",
                                           "S",
                                           "A",
                                           "B",
                                           "C",
                                           "D",
                                           "E",
                                           "X",
                                           "Y",
                                           "Z",
                                           "W",
                                           "Result",
                                           "Min",
                                           "Max",
                                           "Value",
                                           "MinMin",
                                           "MinMax",
                                           "MaxMin",
                                           "MaxMax",
                                           "In",
                                           "Out",
                                           "RangeA",
                                           "RangeB",
                                           "RangeC",
                                           "RangeD",
                                           "RangeE",
                                           "WeightA",
                                           "WeightB",
                                           "WeightC",
                                           "WeightD",
                                           "WeightE",
                                           "OutA",
                                           "OutB",
                                           "OutC",
                                           "OutD",
                                           "OutE",
                                           "Num",
                                           "Den",
                                           "Rem",
                                           "DampTime",
                                           "DeltaTime",
                                           "PreviousValue",
                                           "GravityWeight",
                                           "SrcRefX",
                                           "DstRefX",
                                           "SrcPivotX",
                                           "DstPivotX",
                                           "RefWeight",
                                           "PivotWeight",
                                           "XI",
                                           "XO",
                                           "Condition",
                                           "StateTime",
                                           "StateSpeed",
                                           "StateExitTime",
                                           "DoTransition",
                                           "NextStateStartTime",
                                           "TransitionDuration",
                                           "TransitionOffset",
                                           "TransitionStartTime",
                                           "StateMachineWeight",
                                           "TransitionTime",
                                           "BlendWeight",
                                           "StateWeight",
                                           "StabilizeFeet",
                                           "RootX",
                                           "LeftFoot.WeightT",
                                           "LeftFoot.WeightR",
                                           "RightFoot.WeightT",
                                           "RightFoot.WeightR",
                                           "ComputeSource",
                                           "LookAt",
                                           "LeftFootX",
                                           "RightFootX",
                                           "LeftFootSpeedT",
                                           "LeftFootSpeedQ",
                                           "RightFootSpeedT",
                                           "RightFootSpeedQ",
                                           "LeftFootStableT",
                                           "LeftFootStableQ",
                                           "RightFootStableT",
                                           "RightFootStableQ",
                                           "RootSpeedT",
                                           "RootSpeedQ",
                                           "RootStableT",
                                           "RootStableQ",
                                           "LeftFootProjX",
                                           "RightFootProjX",
                                           "PlantFeet",
                                           "LeftFootSafeX",
                                           "RightFootSafeX",
                                           "PositionX",
                                           "PositionY",
                                           "PositionZ",
                                           "QuaternionX",
                                           "QuaternionY",
                                           "QuaternionZ",
                                           "QuaternionW",
                                           "ScaleX",
                                           "ScaleY",
                                           "ScaleZ",
                                           "DynamicCurve"};

NamedId g_Table[kNamedIdCount];
std::once_flag g_TableOnce;

void BuildTable()
{
    for (int i = 0; i < kNamedIdCount; ++i)
        g_Table[i] = {ComputeCRC32(kNames[i]), kNames[i]};
}
}  // namespace

const NamedId* GetNamedIdTable()
{
    // Evaluation jobs may be first: exactly one caller builds, the others wait.
    std::call_once(g_TableOnce, BuildTable);
    return g_Table;
}

uint32_t GetNamedId(int index)
{
    return index >= 0 && index < kNamedIdCount ? GetNamedIdTable()[index].id : 0;
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = allocator.Construct<ValueArrayConstant>();
    if (constant == nullptr)
        return nullptr;
    ValueConstant* values = allocator.ConstructArray<ValueConstant>(count);
    constant->m_Count = values != nullptr ? count : 0;
    constant->m_ValueArray.Set(values);
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        values[i].m_Type = type;
        values[i].m_Index = i;
    }
    return constant;
}
}  // namespace Kinemot
