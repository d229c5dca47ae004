// Fixture for the registration-list generator: core classes.
#define VANTU_CORE_CLASS_REGISTRATION(Name) void RegisterClass_##Name()
// VANTU_CORE_CLASS_REGISTRATION(CommentedOut) is not a marker.

VANTU_CORE_CLASS_REGISTRATION(GameObject)
{
}

  VANTU_CORE_CLASS_REGISTRATION( Transform )
{
}
