using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // The base of the controls that take keyboard and controller focus; here
    // only what navigation settings refer to.
    public class Selectable : UIBehaviour
    {
    }
}
