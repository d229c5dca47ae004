using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.Events;
using VantuEngine.UI;

// The level's canvas HUD, laid out as it wakes: the content writer stores no
// rectangles or UI elements, so this component, placed before the HUD on its
// object, makes the canvas, its status bars, the shortcut bar, the named
// panels, the three tooltips, a pop-up and the event system, and hands them
// to the HUD. Every panel is a copy of PanelPage, whose animator carries the
// "Open" parameter and the "Closing" state.
public class HUDCanvasLayout : ScriptBehaviour
{
    public GameObject PanelPage;
    public ItemData Currency;
    public int ShortcutSlots = 8;

    public const float SlotSize = 40;
    public static readonly Color PanelColour = new Color(0.1f, 0.1f, 0.12f, 0.85f);
    public static readonly Color SlotColour = new Color(0.25f, 0.25f, 0.28f, 1);
    static readonly Color s_Button = new Color(0.35f, 0.3f, 0.2f, 1);

    Transform m_Templates;

    // A layout's canvas under owner, with an event system when the level has
    // none yet and a hidden "Templates" object for the copies it makes.
    public static RectTransform CanvasRoot(string name, Transform owner, out Transform templates)
    {
        if (!EventSystem.current)
        {
            var events = new GameObject("EventSystem");
            events.AddComponent<EventSystem>();
            events.AddComponent<TouchInputModule>();
        }
        var hidden = new GameObject("Templates");
        hidden.transform.SetParent(owner, false);
        hidden.SetActive(false);
        templates = hidden.transform;
        RectTransform root = Element(name, owner);
        root.gameObject.AddComponent<Canvas>();
        root.gameObject.AddComponent<GraphicRaycaster>();
        return root;
    }

    void Awake()
    {
        CharacterHUDCanvas hud = GetComponent<CharacterHUDCanvas>();
        if (!hud)
            return;
        RectTransform root = CanvasRoot("HUD Canvas", transform, out m_Templates);
        hud.Canvas = root.gameObject;

        hud.HPbar = Bar("HP Bar", root, 0, new Color(0.8f, 0.15f, 0.15f, 1));
        hud.FoodBar = Bar("Food Bar", root, 1, new Color(0.85f, 0.6f, 0.2f, 1));
        hud.WaterBar = Bar("Water Bar", root, 2, new Color(0.2f, 0.45f, 0.9f, 1));
        ShortcutBar(root);

        RectTransform slot = SlotTemplate();
        PanelInstance inventory = Page("Inventory", root, hud, new Vector2(300, 260));
        GUIPlayerItemLoader own = Grid<GUIPlayerItemLoader>("Items", inventory.transform, slot, "Inventory", 0);
        own.Size = 6;
        Button(inventory.transform, "Craft", new Vector2(0, -110), () => hud.OpenPanelByName("Craft"));

        PanelInstance menu = Page("InGameMenu", root, hud, new Vector2(280, 160));
        GameMenuCanvas menuButtons = menu.gameObject.AddComponent<GameMenuCanvas>();
        Button(menu.transform, "Resume", new Vector2(0, 30),
               () =>
               {
                   menuButtons.Resume();
                   hud.ClosePanelByName("InGameMenu");
               });
        Button(menu.transform, "Disconnect", new Vector2(0, -30), menuButtons.Disconnect);

        PanelInstance board = Page("Scoreboard", root, hud, new Vector2(320, 300));
        GUIScoreBarLoader scores = board.gameObject.AddComponent<GUIScoreBarLoader>();
        scores.Canvas = Content("Rows", board.transform, 300);
        scores.GUIScorePrefab = ScoreRow();

        PanelInstance craft = Page("Craft", root, hud, new Vector2(300, 320));
        GUICraftListLoader recipes = craft.gameObject.AddComponent<GUICraftListLoader>();
        recipes.Canvas = Content("Recipes", craft.transform, 280);
        recipes.GUICraftPrefab = RecipeRow(false);
        recipes.GUICraftingPrefab = RecipeRow(true);
        recipes.GUICraftNeed = NeedRow();

        PanelInstance trade = Page("InventoryTrade", root, hud, new Vector2(600, 280));
        Side<GUIPlayerItemLoader>(trade.transform, slot, "Inventory", -150, true);
        hud.SecondItemLoader = Side<GUIStockItemLoader>(trade.transform, slot, "Stock", 150, false);

        PanelInstance stock = Page("InventoryStock", root, hud, new Vector2(600, 280));
        Side<GUIPlayerItemLoader>(stock.transform, slot, "Inventory", -150, true);
        Side<GUIStockItemLoader>(stock.transform, slot, "Stock", 150, false);

        hud.Pages = new[] { inventory, menu, board, craft, trade, stock };
        foreach (PanelInstance page in hud.Pages)
            page.gameObject.SetActive(false);

        Tooltips(root);
        PopUp(root);
    }

    // ---- Elements ----

    public static RectTransform Element(string name, Transform parent)
    {
        var made = new GameObject(name);
        RectTransform rect = made.AddComponent<RectTransform>();
        if (parent)
            rect.SetParent(parent, false);
        return rect;
    }

    public static RectTransform Place(RectTransform rect, Vector2 anchor, Vector2 position, Vector2 size)
    {
        rect.anchorMin = anchor;
        rect.anchorMax = anchor;
        rect.pivot = new Vector2(0.5f, 0.5f);
        rect.anchoredPosition = position;
        rect.sizeDelta = size;
        return rect;
    }

    // Content rectangles grow downwards from their top left corner.
    public static RectTransform TopLeft(RectTransform rect, Vector2 position, Vector2 size)
    {
        rect.anchorMin = new Vector2(0, 1);
        rect.anchorMax = new Vector2(0, 1);
        rect.pivot = new Vector2(0, 1);
        rect.anchoredPosition = position;
        rect.sizeDelta = size;
        return rect;
    }

    public static Image Picture(RectTransform rect, Color colour)
    {
        Image image = rect.gameObject.AddComponent<Image>();
        image.color = colour;
        return image;
    }

    public static Text Label(string name, Transform parent, Vector2 position, Vector2 size)
    {
        RectTransform rect = Place(Element(name, parent), new Vector2(0.5f, 0.5f), position, size);
        Text text = rect.gameObject.AddComponent<Text>();
        return text;
    }

    public static Button Button(Transform parent, string name, Vector2 position, VantuAction action)
    {
        RectTransform rect = Place(Element(name, parent), new Vector2(0.5f, 0.5f), position, new Vector2(140, 36));
        Picture(rect, s_Button);
        Button button = rect.gameObject.AddComponent<Button>();
        if (action != null)
            button.onClick.AddListener(action);
        Label("Text", rect, Vector2.zero, rect.sizeDelta).text = name;
        return button;
    }

    ValueBar Bar(string name, RectTransform root, int row, Color colour)
    {
        RectTransform back =
            Place(Element(name, root), new Vector2(0, 1), new Vector2(90, -16 - 18 * row), new Vector2(160, 12));
        Picture(back, new Color(0, 0, 0, 0.5f));
        RectTransform fill = TopLeft(Element("Bar", back), Vector2.zero, new Vector2(160, 12));
        fill.anchorMin = new Vector2(0, 0);
        fill.anchorMax = new Vector2(0, 1);
        fill.pivot = new Vector2(0, 0.5f);
        fill.anchoredPosition = Vector2.zero;
        Picture(fill, colour);
        ValueBar bar = back.gameObject.AddComponent<ValueBar>();
        bar.Bar = fill;
        bar.BarBG = back;
        return bar;
    }

    // A slot: its backdrop, the item's picture on "Icon" and its count on "Num".
    static GUIItemCollector Slot(RectTransform rect)
    {
        Picture(rect, SlotColour);
        GUIItemCollector view = rect.gameObject.AddComponent<GUIItemCollector>();
        RectTransform icon = Place(Element("Icon", rect), new Vector2(0.5f, 0.5f), Vector2.zero,
                                   new Vector2(SlotSize - 6, SlotSize - 6));
        view.Icon = Picture(icon, Color.white);
        view.Num = Label("Num", rect, new Vector2(8, -12), new Vector2(30, 14));
        return view;
    }

    void ShortcutBar(RectTransform root)
    {
        float width = ShortcutSlots * (SlotSize + 4);
        RectTransform bar =
            Place(Element("Shortcuts", root), new Vector2(0.5f, 0), new Vector2(0, 30), new Vector2(width, SlotSize));
        for (int i = 0; i < ShortcutSlots; ++i)
        {
            RectTransform rect =
                Place(Element("Shortcut " + (i + 1), bar), new Vector2(0, 0.5f),
                      new Vector2(SlotSize / 2 + 2 + i * (SlotSize + 4), 0), new Vector2(SlotSize, SlotSize));
            Slot(rect);
            DropShortcut key = rect.gameObject.AddComponent<DropShortcut>();
            key.ShortcutIndex = i;
            key.Key = (KeyCode)((int)KeyCode.Alpha1 + i);
            rect.gameObject.AddComponent<DragShortcut>();
            rect.gameObject.AddComponent<TooltipTrigger>();
        }
    }

    RectTransform SlotTemplate()
    {
        RectTransform rect = TopLeft(Element("Slot", m_Templates), Vector2.zero, new Vector2(SlotSize, SlotSize));
        Slot(rect);
        rect.gameObject.AddComponent<DragItem>();
        rect.gameObject.AddComponent<DropSwapItem>();
        rect.gameObject.AddComponent<TooltipTrigger>();
        return rect;
    }

    PanelInstance Page(string name, RectTransform root, CharacterHUDCanvas hud, Vector2 size)
    {
        var page = (GameObject)Instantiate(PanelPage, Vector3.zero, Quaternion.identity);
        page.name = name;
        RectTransform rect = page.AddComponent<RectTransform>();
        rect.SetParent(root, false);
        Place(rect, new Vector2(0.5f, 0.5f), new Vector2(0, 20), size);
        Picture(rect, PanelColour);
        Label("Title", rect, new Vector2(0, size.y / 2 - 14), new Vector2(size.x, 20)).text = name;
        return page.AddComponent<PanelInstance>();
    }

    static RectTransform Content(string name, Transform parent, float width)
    {
        return TopLeft(Element(name, parent), new Vector2(10, -30), new Vector2(width, 0));
    }

    T Grid<T>(string name, Transform parent, RectTransform slot, string type, float x)
        where T : GUIItemLoader
    {
        RectTransform area =
            Place(Element(name, parent), new Vector2(0.5f, 0.5f), new Vector2(x, -5), new Vector2(280, 200));
        Picture(area, new Color(0, 0, 0, 0.2f));
        T grid = area.gameObject.AddComponent<T>();
        grid.Canvas = TopLeft(Element("Content", area), Vector2.zero, new Vector2(280, 0));
        grid.Item = slot;
        grid.Type = type;
        return grid;
    }

    // One side of a trade: its grid and the area that takes drops from the
    // other side.
    T Side<T>(Transform parent, RectTransform slot, string type, float x, bool mine)
        where T : GUIItemLoader
    {
        T grid = Grid<T>(mine ? "My Items" : "Their Items", parent, slot, type, x);
        DropStockArea area = grid.gameObject.AddComponent<DropStockArea>();
        area.loader = grid;
        area.Type = type;
        area.IsMine = mine;
        area.Currency = Currency;
        return grid;
    }

    RectTransform ScoreRow()
    {
        RectTransform rect = TopLeft(Element("Score Row", m_Templates), Vector2.zero, new Vector2(300, 22));
        GUIScoreBar row = rect.gameObject.AddComponent<GUIScoreBar>();
        row.Name = Label("Name", rect, new Vector2(-80, 0), new Vector2(140, 20));
        row.Kills = Label("Kills", rect, new Vector2(40, 0), new Vector2(60, 20));
        row.Deads = Label("Deads", rect, new Vector2(110, 0), new Vector2(60, 20));
        return rect;
    }

    RectTransform RecipeRow(bool expanded)
    {
        RectTransform rect = TopLeft(Element(expanded ? "Recipe Open" : "Recipe", m_Templates), Vector2.zero,
                                     new Vector2(280, expanded ? 70 : 36));
        Picture(rect, SlotColour);
        GUICraft row =
            expanded ? rect.gameObject.AddComponent<GUICrafting>() : rect.gameObject.AddComponent<GUICraft>();
        RectTransform icon = Place(Element("Icon", rect), new Vector2(0, 1), new Vector2(20, -18), new Vector2(30, 30));
        row.Icon = Picture(icon, Color.white);
        row.Name = Label("Name", rect, new Vector2(-20, expanded ? 17 : 0), new Vector2(180, 20));
        rect.gameObject.AddComponent<ClickMessage>().Method = "Craft";
        if (!expanded)
            return rect;
        var open = (GUICrafting)row;
        RectTransform progress =
            Place(Element("Process", rect), new Vector2(0.5f, 0), new Vector2(-40, 14), new Vector2(160, 10));
        Picture(progress, new Color(0, 0, 0, 0.5f));
        RectTransform fill = TopLeft(Element("Bar", progress), Vector2.zero, new Vector2(160, 10));
        Picture(fill, new Color(0.3f, 0.8f, 0.3f, 1));
        open.Process = progress.gameObject.AddComponent<ValueBar>();
        open.Process.Bar = fill;
        open.Process.BarBG = progress;
        open.Process.ValueText = Label("Seconds", progress, new Vector2(0, 12), new Vector2(80, 14));
        open.CraftButton = RowButton(rect, "Craft", new Vector2(90, -12), "ConfirmCraft");
        RowButton(rect, "Cancel", new Vector2(90, 17), "CancelCraft");
        return rect;
    }

    // A button of a template row: a click reaches the row's copy by name.
    public static Button RowButton(RectTransform row, string name, Vector2 position, string method)
    {
        Button button = Button(row, name, position, null);
        button.GetComponent<RectTransform>().sizeDelta = new Vector2(80, 26);
        ClickMessage click = button.gameObject.AddComponent<ClickMessage>();
        click.Method = method;
        click.ToParent = true;
        return button;
    }

    RectTransform NeedRow()
    {
        RectTransform rect = TopLeft(Element("Need", m_Templates), Vector2.zero, new Vector2(280, 24));
        GUIItemDataNeed need = rect.gameObject.AddComponent<GUIItemDataNeed>();
        RectTransform icon =
            Place(Element("Icon", rect), new Vector2(0, 0.5f), new Vector2(30, 0), new Vector2(20, 20));
        need.Icon = Picture(icon, Color.white);
        need.Name = Label("Name", rect, new Vector2(-30, 0), new Vector2(140, 20));
        need.Num = Label("Num", rect, new Vector2(90, 0), new Vector2(90, 20));
        return rect;
    }

    static RectTransform Floating(string name, RectTransform root, Vector2 size)
    {
        RectTransform rect = Element(name, root);
        rect.anchorMin = new Vector2(0, 0);
        rect.anchorMax = new Vector2(0, 0);
        rect.pivot = new Vector2(0, 1);
        rect.sizeDelta = size;
        Picture(rect, PanelColour);
        return rect;
    }

    void Tooltips(RectTransform root)
    {
        RectTransform details = Floating("Tooltip Details", root, new Vector2(200, 70));
        details.gameObject.AddComponent<CanvasGroup>().blocksRaycasts = false;
        TooltipDetails about = details.gameObject.AddComponent<TooltipDetails>();
        about.Header = Label("Header", details, new Vector2(100, -12), new Vector2(190, 20));
        about.Content = Label("Content", details, new Vector2(100, -42), new Vector2(190, 40));

        RectTransform actions = Floating("Tooltip Using", root, new Vector2(150, 130));
        RectTransform kind = Element("inventory", actions);
        kind.anchorMin = Vector2.zero;
        kind.anchorMax = Vector2.one;
        kind.sizeDelta = Vector2.zero;
        PanelInstance inventoryPage = kind.gameObject.AddComponent<PanelInstance>();
        actions.gameObject.SetActive(false);
        PanelsManager kinds = actions.gameObject.AddComponent<PanelsManager>();
        kinds.Pages = new[] { inventoryPage };
        TooltipUsing use = actions.gameObject.AddComponent<TooltipUsing>();
        Button(kind, "Use", new Vector2(0, 40), use.Use);
        Button(kind, "Unequip", new Vector2(0, 0), use.Unequip);
        Button(kind, "Drop", new Vector2(0, -40), use.Delete);
        actions.gameObject.SetActive(true);

        RectTransform quantity = Floating("Tooltip Trade", root, new Vector2(180, 100));
        quantity.anchorMin = new Vector2(0.5f, 0.5f);
        quantity.anchorMax = new Vector2(0.5f, 0.5f);
        quantity.pivot = new Vector2(0.5f, 0.5f);
        TooltipTrade dialog = quantity.gameObject.AddComponent<TooltipTrade>();
        RectTransform field =
            Place(Element("Number", quantity), new Vector2(0.5f, 0.5f), new Vector2(0, 22), new Vector2(120, 26));
        Picture(field, Color.white);
        Text typed = Label("Text", field, Vector2.zero, field.sizeDelta);
        typed.color = Color.black;
        InputField number = field.gameObject.AddComponent<InputField>();
        number.textComponent = typed;
        number.contentType = InputField.ContentType.IntegerNumber;
        number.onValueChange.AddListener(text => dialog.UpdateNumber());
        dialog.Number = number;
        Button(quantity, "Ok", new Vector2(-45, -25), dialog.Ok).GetComponent<RectTransform>().sizeDelta =
            new Vector2(80, 30);
        Button(quantity, "Cancel", new Vector2(45, -25), dialog.Cancel).GetComponent<RectTransform>().sizeDelta =
            new Vector2(80, 30);
    }

    static void PopUp(RectTransform root)
    {
        Popup popup = GameRegistry.popup;
        if (!popup || popup.PopupObject)
            return;
        RectTransform panel =
            Place(Element("PopUp", root), new Vector2(0.5f, 0.5f), Vector2.zero, new Vector2(320, 120));
        Picture(panel, PanelColour);
        PopUpInfo info = panel.gameObject.AddComponent<PopUpInfo>();
        info.ContentText = Label("Content", panel, new Vector2(0, 15), new Vector2(300, 60));
        Button(panel, "Close", new Vector2(0, -35), info.Close);
        panel.gameObject.SetActive(false);
        popup.PopupObject = info;
    }
}
