using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

// Drags a slot of the shortcut bar; its picture is on the child "Icon".
public class DragShortcut : DragPicture, IBeginDragHandler, IDragHandler, IEndDragHandler
{
    void Start() {}

    protected override Image SourceImage()
    {
        Transform icon = transform.FindChild("Icon");
        return icon ? icon.GetComponent<Image>() : null;
    }
}
