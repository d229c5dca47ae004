VANTU_MODULE_REGISTRATION(OcclusionCulling)
{
}

VANTU_MODULE_CLASS_LIST(OcclusionCulling)
{
}

