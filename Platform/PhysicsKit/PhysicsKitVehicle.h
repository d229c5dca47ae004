#pragma once

// The kit's vehicle library, as far as it is built: the sprung-mass solver and
// the tire force function's signature.

#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"

// The most wheels one vehicle carries.
constexpr uint32_t kPhysicsKitMaxWheelsPerVehicle = 20;

// A tire model: from the slips, the wheel radius and the tire load (and the
// inputs a model may ignore) to the wheel torque and the tire's forces.
typedef void (*PhysicsKitVehicleComputeTireForce)(const void* shaderData, float tireFriction, float longSlip,
                                                  float latSlip, float camber, float wheelOmega, float wheelRadius,
                                                  float recipWheelRadius, float restTireLoad, float normalisedTireLoad,
                                                  float tireLoad, float gravity, float recipGravity, float& wheelTorque,
                                                  float& tireLongForceMag, float& tireLatForceMag,
                                                  float& tireAlignMoment);

// Shares of the body's mass per wheel that balance its weight and its moments
// about the centre of mass. gravityDirection names the axis gravity acts
// along (0 X, 1 Y, 2 Z); the balance is taken in the other two. One to three
// wheels are solved exactly where their layout allows, more by the least-norm
// solution; wheels all on one line are balanced along it, and a layout with
// nothing to balance (every wheel at one point) shares equally. The shares
// always sum to the mass; a share may come out negative when the centre of
// mass lies outside the wheels. False for a count of 0 or above the limit,
// or values that are not finite (then nothing is written).
bool PhysicsKitVehicleComputeSprungMasses(uint32_t count, const PhysicsKitVec3* wheelCentreOffsets,
                                          const PhysicsKitVec3& centreOfMass, float totalMass,
                                          uint32_t gravityDirection, float* sprungMasses);
