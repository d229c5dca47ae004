/*
 * Reads and writes a joint's suspension values through one templated Transfer, whose safe-read
 * instantiation also converts the older axis layout to an angle.
 */
#include "Runtime/Physics2D/JointValues2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

template <class TransferFunction>
void JointSuspension2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            Vector2f axis(0.0f, 0.0f);
            Vector2fField stored{axis};
            transfer.Transfer(stored, "m_LocalAxis");
            // Half the radians over pi times 360 gives degrees: axis (0, 1) has atan2 of pi/2 and
            // becomes 90.
            m_Angle = std::isfinite(axis.x) && std::isfinite(axis.y)
                          ? std::atan2(axis.y, axis.x) * 0.5f / 3.1415927f * 360.0f
                          : 90.0f;
            // Version 1 data ends with the axis, so the angle just computed must not be
            // transferred over.
            return;
        }
    }
    transfer.Transfer(m_Angle, "m_Angle");
}

VANTU_INSTANTIATE_TRANSFER(JointSuspension2D)
