// Tests folders are not scanned.
VANTU_MODULE_REGISTRATION(Terrain)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Test::Call", Test_Call)
