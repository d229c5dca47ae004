VANTU_MODULE_REGISTRATION(UI)
{
}
VANTU_MODULE_CLASS_LIST(UI)
{
}
static void Canvas_ForceUpdate() {}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Canvas::ForceUpdateCanvases", Canvas_ForceUpdate)
