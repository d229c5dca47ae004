using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

// The drag image of a dragged slot: a copy of the slot's picture drawn
// above everything on its canvas, following the pointer. Shared by the item
// grid's slots and the shortcut bar's.
public abstract class DragPicture : ScriptBehaviour
{
    public bool dragOnSurfaces = true;
    protected GameObject m_DraggingIcon;
    protected RectTransform m_DraggingPlane;

    public GameObject DraggingIcon
    {
        get {
            return m_DraggingIcon;
        }
    }

    // The image whose picture the drag image copies.
    protected abstract Image SourceImage();

    protected virtual void BeforePositioning() {}

    public static Canvas FindInParents(GameObject go)
    {
        if (!go)
            return null;
        for (Transform at = go.transform; at; at = at.parent)
        {
            Canvas canvas = at.GetComponent<Canvas>();
            if (canvas)
                return canvas;
        }
        return null;
    }

    public void OnBeginDrag(PointerEventData eventData)
    {
        Canvas canvas = FindInParents(gameObject);
        if (!canvas)
            return;
        m_DraggingIcon = new GameObject("icon");
        RectTransform iconRect = m_DraggingIcon.AddComponent<RectTransform>();
        iconRect.SetParent(canvas.transform, false);
        iconRect.SetAsLastSibling();
        Image image = m_DraggingIcon.AddComponent<Image>();
        CanvasGroup group = m_DraggingIcon.AddComponent<CanvasGroup>();
        group.blocksRaycasts = false;
        Image source = SourceImage();
        if (source)
        {
            image.color = source.color;
            image.sprite = source.sprite;
        }
        RectTransform own = transform as RectTransform;
        if (own)
            iconRect.sizeDelta = own.sizeDelta;
        m_DraggingPlane = dragOnSurfaces ? own : canvas.transform as RectTransform;
        SetDraggedPosition(eventData);
    }

    public void OnDrag(PointerEventData eventData)
    {
        if (m_DraggingIcon)
            SetDraggedPosition(eventData);
    }

    public void SetDraggedPosition(PointerEventData data)
    {
        BeforePositioning();
        if (dragOnSurfaces && data.pointerEnter && data.pointerEnter.transform as RectTransform)
            m_DraggingPlane = data.pointerEnter.transform as RectTransform;
        if (!m_DraggingIcon || !m_DraggingPlane)
            return;
        Vector3 world;
        if (RectTransformUtility.ScreenPointToWorldPointInRectangle(m_DraggingPlane, data.position,
                                                                    data.pressEventCamera, out world))
        {
            m_DraggingIcon.transform.position = world;
            m_DraggingIcon.transform.rotation = m_DraggingPlane.rotation;
        }
    }

    public void OnEndDrag(PointerEventData eventData)
    {
        if (m_DraggingIcon)
            Destroy(m_DraggingIcon);
        m_DraggingIcon = null;
    }
}

// Drags a slot of an item grid.
public class DragItem : DragPicture, IBeginDragHandler, IDragHandler, IEndDragHandler
{
    public GUIItemCollector GUIItem;

    void Start()
    {
        if (!GUIItem)
            GUIItem = GetComponent<GUIItemCollector>();
        if (GUIItem && GUIItem.Item != null && GUIItem.Item.Item && GUIItem.Icon)
            GUIItem.Icon.sprite = GUIItem.Item.Item.ImageSprite;
    }

    protected override Image SourceImage() { return GetComponent<Image>(); }

    protected override void BeforePositioning()
    {
        gameObject.SendMessage("Dragging", SendMessageOptions.DontRequireReceiver);
    }
}
