// Fixture: a module with its registration, class list and internal calls.
static int Rigidbody_GetMass() { return 1; }
static int Physics_Raycast() { return 0; }

VANTU_MODULE_CLASS_LIST(Physics)
{
}

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::get_mass", Rigidbody_GetMass)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics::INTERNAL_CALL_Raycast",
                             Physics_Raycast)

VANTU_MODULE_REGISTRATION(Physics)
{
}
