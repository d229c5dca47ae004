// Headers are not scanned.
VANTU_MODULE_REGISTRATION(Terrain)
