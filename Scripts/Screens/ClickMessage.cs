using VantuEngine;
using VantuEngine.EventSystems;

// A click on a copied element sends a message by name to the element's own
// object, or to its parent's: an element made from a template keeps its
// stored fields, where the template's button listeners are not copied.
public class ClickMessage : ScriptBehaviour, IPointerClickHandler
{
    public string Method = "";
    public bool ToParent;

    public void OnPointerClick(PointerEventData eventData)
    {
        if (eventData.button != PointerEventData.InputButton.Left || string.IsNullOrEmpty(Method))
            return;
        Transform target = ToParent ? transform.parent : transform;
        if (target)
            target.gameObject.SendMessage(Method, SendMessageOptions.DontRequireReceiver);
    }
}
