using System.Collections;
using System.Collections.Generic;
using VantuEngine;
using VantuEngine.EventSystems;
using VantuEngine.UI;

// Counts the enables and disables of its object, and the drag messages.
public class ScreenProbe : ScriptBehaviour
{
    public int Enables, Disables, Dragged;

    void OnEnable() { ++Enables; }

    void OnDisable() { ++Disables; }

    void Dragging() { ++Dragged; }
}

// The canvas screens from the landing level: a single-player game in the
// meadow gives the played character; the panels, grids, drag and drop,
// tooltips and lobby screens are built here on canvases of their own and
// driven by pointer events handed to the event system's handlers. Logs its
// checks as the behaviour run does, then quits.
public class CanvasScreensDriver : ScriptBehaviour
{
    // A page with its animator of the "Open" parameter and the "Closing" state.
    public GameObject AnimatedPage;

    // Frames of the run's input script (ScreensInput.txt).
    const int InventoryKey = 150, DragEnd = 185, ShortcutKey = 250, TapElsewhere = 330, CraftTap = 360,
              RecipeTap = 390, ConfirmTap = 420, SecondInventoryKey = 600;

    int m_Passed, m_Failed, m_Frame;
    readonly List<GameObject> m_Made = new List<GameObject>();
    CharacterSystem m_Character;
    CharacterHUDCanvas m_LevelHud;

    void Start()
    {
        DontDestroyOnLoad(gameObject);
        StartCoroutine(Run());
    }

    void Update() { ++m_Frame; }

    IEnumerator WaitForFrame(int frame)
    {
        Expect("the screens' run reaches frame " + frame + " in time", true, m_Frame <= frame);
        while (m_Frame < frame)
            yield return null;
    }

    void Expect(string name, object expected, object actual)
    {
        if (object.Equals(expected, actual))
        {
            ++m_Passed;
            Debug.Log("GameTests: ok " + name);
            return;
        }
        ++m_Failed;
        Debug.Log("GameTests: failed " + name + ": expected " + Show(expected) + " got " + Show(actual));
    }

    static string Show(object value) { return value == null ? "none" : "\"" + value + "\""; }

    static IEnumerator Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            yield return null;
    }

    // ---- Building blocks ----

    GameObject Make(string name, Transform parent)
    {
        var made = new GameObject(name);
        made.AddComponent<RectTransform>();
        if (parent)
            made.transform.SetParent(parent, false);
        else
            m_Made.Add(made);
        return made;
    }

    RectTransform Rect(string name, Transform parent, float w, float h)
    {
        RectTransform rect = Make(name, parent).GetComponent<RectTransform>();
        rect.sizeDelta = new Vector2(w, h);
        return rect;
    }

    PanelInstance Page(string name, bool animated, Transform parent)
    {
        GameObject page;
        if (animated)
        {
            page = (GameObject)Instantiate(AnimatedPage, Vector3.zero, Quaternion.identity);
            page.name = name;
            page.AddComponent<RectTransform>();
            if (parent)
                page.transform.SetParent(parent, false);
            else
                m_Made.Add(page);
        }
        else
        {
            page = Make(name, parent);
        }
        page.AddComponent<ScreenProbe>();
        return page.AddComponent<PanelInstance>();
    }

    T Manager<T>(string name, params PanelInstance[] pages)
        where T : PanelsManager
    {
        GameObject holder = Make(name, null);
        holder.SetActive(false);
        T manager = holder.AddComponent<T>();
        manager.Pages = pages;
        holder.SetActive(true);
        return manager;
    }

    static PointerEventData Pointer(GameObject dragged, Vector2 position)
    {
        var data = new PointerEventData(EventSystem.current);
        data.pointerDrag = dragged;
        data.position = position;
        return data;
    }

    void Clean()
    {
        foreach (GameObject made in m_Made)
            if (made)
                Destroy(made);
        m_Made.Clear();
    }

    static ItemData Catalogued(int index)
    {
        return GameRegistry.itemManager ? GameRegistry.itemManager.GetItem(index) : null;
    }

    // A storage-box-like inventory: no character, so never the player's.
    CharacterInventory Box(string name)
    {
        CharacterInventory box = Make(name, null).AddComponent<CharacterInventory>();
        box.RemoveAllItem();
        return box;
    }

    // A slot view of a grid of the given kind.
    GUIItemCollector View(string name, CharacterInventory inventory, ItemCollector slot, string type)
    {
        GUIItemCollector view = Make(name, null).AddComponent<GUIItemCollector>();
        view.currentInventory = inventory;
        view.Item = slot;
        view.Type = type;
        return view;
    }

    // ---- The run ----

    IEnumerator Run()
    {
        yield return null;
        StoredForms();
        Game.GameManager manager = GameRegistry.gameManager;
        manager.UserName = "screens";
        manager.CreateGame("meadow", false);
        manager.StartGame("meadow");
        yield return null;
        yield return null;
        PlayerManager players = GameRegistry.playerManager;
        m_Character = players ? players.playingCharacter : null;
        Expect("the meadow spawns the played character", true, (bool)m_Character);
        m_LevelHud = GameRegistry.Hud;
        Expect("the meadow has its canvas HUD", true, (bool)m_LevelHud);
        if (!m_Character || !m_LevelHud || !AnimatedPage)
        {
            Finish();
            yield break;
        }
        yield return StartCoroutine(Smoke());
        yield return StartCoroutine(LevelContent());
        // The level's own HUD would write the pointer lock each frame beside
        // the HUDs built here.
        m_LevelHud.enabled = false;
        yield return StartCoroutine(Panels());
        yield return StartCoroutine(Hud());
        yield return StartCoroutine(MainMenu());
        yield return StartCoroutine(Grids());
        yield return StartCoroutine(Recipes());
        yield return StartCoroutine(DragAndDrop());
        yield return StartCoroutine(Trades());
        yield return StartCoroutine(Tooltips());
        yield return StartCoroutine(Lobby());
        m_LevelHud.enabled = true;
        yield return StartCoroutine(LobbyLevel());
        Finish();
    }

    // ---- The meadow through its HUD ----

    static PointerEventData Click(GameObject target)
    {
        PointerEventData data = Pointer(null, Vector2.zero);
        ExecuteEvents.Execute(target, data, ExecuteEvents.pointerClickHandler);
        return data;
    }

    static GUIItemCollector ViewOf(GUIItemLoader grid, ItemData item)
    {
        foreach (GUIItemCollector view in grid.Canvas.GetComponentsInChildren<GUIItemCollector>())
            if (view.Item != null && view.Item.Item == item)
                return view;
        return null;
    }

    // E opens the inventory, a slot dragged onto the shortcut bar is used by
    // its key, and a plank is crafted through the craft panel: the drag and
    // the taps are the input script's touches at the places the canvas
    // frames show, through the event system and the canvas raycaster.
    IEnumerator Smoke()
    {
        CharacterHUDCanvas hud = m_LevelHud;
        CharacterInventory mine = m_Character.inventory;
        ItemData log = Catalogued(0), plank = Catalogued(1), food = Catalogued(4);
        TXController pad = FindObjectOfType<TXController>();
        if (pad)
            pad.enabled = false;
        mine.RemoveAllItem();
        mine.AddItemByItemData(log, 4, -1, -1);
        mine.AddItemByItemData(food, 1, -1, -1);
        yield return StartCoroutine(WaitForFrame(InventoryKey - 5));
        Expect("smoke: the inventory starts closed", false, hud.IsPanelOpened("Inventory"));
        yield return StartCoroutine(WaitForFrame(InventoryKey + 5));
        Expect("smoke: E opens the inventory", true, hud.IsPanelOpened("Inventory"));
        Expect("smoke: and releases the pointer", false, MouseLock.MouseLocked);

        PanelInstance inventory = hud.FindPanel("Inventory");
        GUIPlayerItemLoader grid = inventory ? inventory.GetComponentInChildren<GUIPlayerItemLoader>() : null;
        GUIItemCollector foodView = grid ? ViewOf(grid, food) : null;
        Expect("smoke: the grid shows the food", true, (bool)foodView);
        yield return StartCoroutine(WaitForFrame(DragEnd + 3));
        ItemCollector dragged = mine.GetItemByShortCutIndex(2);
        Expect("smoke: the slot dragged onto the bar's third slot takes its number", true,
               dragged != null && dragged.Item == food);
        yield return StartCoroutine(WaitForFrame(ShortcutKey + 5));
        ItemCollector held = mine.GetItemByShortCutIndex(2);
        Expect("smoke: its key equips it", held != null ? mine.Items.IndexOf(held) : -2, mine.GetCollectorFPSindex());
        Expect("smoke: with the food in hand", true, held != null && held.Item == food);

        // The action tooltip stays through its own release and closes on a
        // press and release that used none of its buttons.
        TooltipUsing actions = TooltipUsing.Instance;
        GUIItemCollector logView = grid ? ViewOf(grid, log) : null;
        TooltipTrigger logTrigger = logView ? logView.GetComponent<TooltipTrigger>() : null;
        if (logTrigger)
            logTrigger.Select(new Vector3(300, 300, 0));
        yield return StartCoroutine(WaitForFrame(TapElsewhere - 5));
        Expect("smoke: the action tooltip stays without a press", true, actions && actions.gameObject.activeSelf);
        yield return StartCoroutine(WaitForFrame(TapElsewhere + 8));
        Expect("smoke: a tap elsewhere closes the action tooltip", false, actions && actions.gameObject.activeSelf);

        yield return StartCoroutine(WaitForFrame(CraftTap + 8));
        Expect("smoke: the craft button opens the craft panel", "Craft",
               hud.currentPanel ? hud.currentPanel.name : "none");
        PanelInstance craft = hud.FindPanel("Craft");
        GUICraftListLoader recipes = craft ? craft.GetComponent<GUICraftListLoader>() : null;
        yield return StartCoroutine(WaitForFrame(RecipeTap + 8));
        GUICrafting open = recipes ? recipes.Canvas.GetComponentInChildren<GUICrafting>() : null;
        Expect("smoke: the recipe expands with its craft button", true,
               open && open.CraftButton && open.CraftButton.gameObject.activeSelf);
        yield return StartCoroutine(WaitForFrame(ConfirmTap + 8));
        float until = Time.time + 5;
        while (mine.GetItemNum(plank) == 0 && Time.time < until)
            yield return null;
        Expect("smoke: a plank crafted through the panel", "1 2", Count(mine, plank) + " " + Count(mine, log));

        // E again: the inventory, opened again, closes through its animation;
        // the pointer stays released until the page has gone.
        hud.OpenPanelByName("Inventory");
        yield return StartCoroutine(WaitForFrame(SecondInventoryKey - 5));
        while (hud.currentPanel && m_Frame < SecondInventoryKey + 40)
            yield return null;
        Expect("smoke: E again starts closing the inventory", "True none False",
               hud.IsPanelOpened("Inventory") + " " + (hud.currentPanel ? hud.currentPanel.name : "none") + " " +
                   MouseLock.MouseLocked);
        bool releasedWhileClosing = true;
        until = Time.time + 3;
        while (hud.IsPanelOpened("Inventory") && Time.time < until)
        {
            releasedWhileClosing &= !MouseLock.MouseLocked;
            yield return null;
        }
        yield return null;
        Expect("smoke: the pointer is released while it closes and locked once it has gone", "True True",
               releasedWhileClosing + " " + MouseLock.MouseLocked);
        hud.DisableAllPanels();
        hud.currentPanel = null;
        mine.RemoveAllItem();
        if (pad)
            pad.enabled = true;
        yield return StartCoroutine(Frames(2));
    }

    // ---- The lobby ----

    // Back to the landing level named "lobby": its canvas menu from its
    // first page to the meadow, through a new character.
    IEnumerator LobbyLevel()
    {
        string landing = PlayerPrefs.GetString("landingpage");
        PlayerPrefs.SetString("landingpage", "lobby");
        GameRegistry.gameManager.QuitGame();
        yield return StartCoroutine(Frames(3));
        Expect("lobby: the landing level", "lobby", Application.loadedLevelName);
        MainMenuManager menu = FindObjectOfType<MainMenuManager>();
        Expect("lobby: its canvas menu", true, (bool)menu);
        if (!menu)
            yield break;
        var names = new List<string>();
        foreach (PanelInstance page in menu.Pages)
            names.Add(page.name);
        Expect("lobby: the menu's pages", "Home Levels Network LoadCharacter EnterWorld Connecting",
               string.Join(" ", names.ToArray()));
        Expect("lobby: the first page shows", "Home True",
               menu.currentPanel.name + " " + menu.Pages[0].gameObject.activeSelf);
        menu.OpenPanelByName("Levels");
        yield return StartCoroutine(Frames(2));
        GUILevelPresetsLoader[] levels = menu.GetComponentsInChildren<GUILevelPresetsLoader>(true);
        Expect("lobby: the level list drawn when first shown", 3, levels.Length == 1 ? levels[0].Canvas.childCount : 0);
        GUILevelPresetSelector outpost =
            levels.Length == 1 ? levels[0].Canvas.GetChild(1).GetComponent<GUILevelPresetSelector>() : null;
        if (outpost)
            Click(outpost.gameObject);
        Expect("lobby: choosing a level returns to the page before", "Home outpost",
               menu.currentPanel.name + " " + menu.SceneStart);
        menu.LevelSelected("meadow");
        Expect("lobby: the menu found its character list", true, (bool)menu.characterCreator);
        menu.StartSinglePlayer();
        Expect("lobby: single player asks for a character", "LoadCharacter", menu.currentPanel.name);
        InputField name = menu.Pages[3].transform.Find("Name").GetComponent<InputField>();
        name.text = "Lobbyist";
        yield return null;
        Click(menu.Pages[3].transform.Find("Create").gameObject);
        yield return StartCoroutine(Frames(3));
        CharacterBadge badge = menu.characterCreator.Canvas.GetComponentInChildren<CharacterBadge>();
        Expect("lobby: the new character is listed", "Lobbyist", badge ? badge.CharacterData.PlayerName : "none");
        if (badge)
            Click(badge.gameObject);
        Expect("lobby: choosing it leads to the world's door", "EnterWorld", menu.currentPanel.name);
        Click(menu.Pages[4].transform.Find("Enter world").gameObject);
        Expect("lobby: entering shows the connecting page", "Connecting",
               menu.currentPanel ? menu.currentPanel.name : "none");
        yield return StartCoroutine(Frames(3));
        Expect("lobby: into the meadow", "meadow", Application.loadedLevelName);
        PlayerManager players = GameRegistry.playerManager;
        Expect("lobby: with the chosen character", true, players && players.playingCharacter);
        PlayerPrefs.SetString("landingpage", landing);
    }

    // ---- The UI objects as the content writer stores them ----

    static T Part<T>(string path)
        where T : Component
    {
        int slash = path.IndexOf('/');
        string root = slash < 0 ? path : path.Substring(0, slash);
        foreach (Transform each in FindObjectsOfType(typeof(Transform)))
        {
            if (each.parent || each.name != root)
                continue;
            Transform found = slash < 0 ? each : each.Find(path.Substring(slash + 1));
            return found ? found.GetComponent<T>() : null;
        }
        return null;
    }

    // A canvas with one of each UI component, written from the fixtures'
    // description and read back by the player, references across objects
    // included.
    void StoredForms()
    {
        Canvas canvas = Part<Canvas>("Stored UI");
        CanvasScaler scaler = Part<CanvasScaler>("Stored UI");
        CanvasGroup group = Part<CanvasGroup>("Stored UI");
        Expect("stored: the canvas", "ScreenSpaceOverlay 7 True",
               canvas ? canvas.renderMode + " " + canvas.sortingOrder + " " + canvas.pixelPerfect : "none");
        Expect("stored: its scaler and raycaster", "ScaleWithScreenSize (1024.0, 768.0) 0.25 True",
               scaler ? scaler.uiScaleMode + " " + scaler.referenceResolution + " " + scaler.matchWidthOrHeight + " " +
                            (bool)Part<GraphicRaycaster>("Stored UI")
                      : "none");
        Expect("stored: its group", "False False",
               group ? group.interactable + " " + group.blocksRaycasts : "none");
        RectTransform picture = Part<RectTransform>("Stored UI/Picture");
        Expect("stored: a rectangle", "(0.0, 1.0) (0.0, 1.0) (0.0, 1.0) (10.0, -20.0) (64.0, 32.0)",
               picture ? picture.anchorMin + " " + picture.anchorMax + " " + picture.pivot + " " +
                             picture.anchoredPosition + " " + picture.sizeDelta
                       : "none");
        RectTransform photoRect = Part<RectTransform>("Stored UI/Photo");
        Expect("stored: stretched anchors", "(0.3, 0.5) (0.8, 1.0)",
               photoRect ? photoRect.anchorMin + " " + photoRect.anchorMax : "none");
        Image image = Part<Image>("Stored UI/Picture");
        Expect("stored: an image with its sprite", "RGBA(1.000, 0.500, 0.250, 1.000) CoinIcon Sliced True",
               image ? image.color + " " + (image.sprite ? image.sprite.name : "none") + " " + image.type + " " +
                           (bool)image.GetComponent<CanvasRenderer>()
                     : "none");
        RawImage photo = Part<RawImage>("Stored UI/Photo");
        Expect("stored: a raw image", "Grass (x:0.00, y:0.00, width:0.50, height:0.50)",
               photo ? (photo.texture ? photo.texture.name : "none") + " " + photo.uvRect : "none");
        Text caption = Part<Text>("Stored UI/Caption");
        Expect("stored: a text with the built-in font", "Stored Arial.ttf 21 LowerRight",
               caption ? caption.text + " " + (caption.font ? caption.font.name : "none") + " " + caption.fontSize + " " +
                             caption.alignment
                       : "none");
        Button press = Part<Button>("Stored UI/Press");
        ScreenProbe probe = Part<ScreenProbe>("Stored UI/Probe");
        if (press)
            press.onClick.Invoke();
        Expect("stored: a button's listeners on other objects", "True 1 Pressed",
               press ? (press.targetGraphic == Part<Image>("Stored UI/Press")) + " " + (probe ? probe.Dragged : -1) + " " +
                           (caption ? caption.text : "none")
                     : "none");
        Toggle check = Part<Toggle>("Stored UI/Check");
        Slider level = Part<Slider>("Stored UI/Level");
        Scrollbar scroll = Part<Scrollbar>("Stored UI/Scroll");
        Expect("stored: a toggle, a slider and a scroll bar", "False 1 9 True 4 0.3 3",
               (check ? check.isOn.ToString() : "none") + " " +
                   (level ? level.minValue + " " + level.maxValue + " " + level.wholeNumbers + " " + level.value : "none") +
                   " " + (scroll ? scroll.size + " " + scroll.numberOfSteps : "none"));
        ScrollRect view = Part<ScrollRect>("Stored UI/View");
        Expect("stored: a scroll view's content", "True False",
               view ? (view.content == Part<RectTransform>("Stored UI/View/Rows")) + " " + view.horizontal : "none");
        VerticalLayoutGroup rows = Part<VerticalLayoutGroup>("Stored UI/View/Rows");
        HorizontalLayoutGroup row = Part<HorizontalLayoutGroup>("Stored UI/Row");
        GridLayoutGroup grid = Part<GridLayoutGroup>("Stored UI/Grid");
        Expect("stored: the layout groups", "4 2 (30.0, 20.0)",
               (rows ? rows.spacing.ToString() : "none") + " " + (row ? row.spacing.ToString() : "none") + " " +
                   (grid ? grid.cellSize.ToString() : "none"));
        InputField typed = Part<InputField>("Stored UI/Typed");
        Expect("stored: an input field", "True 5 IntegerNumber",
               typed ? (typed.textComponent == Part<Text>("Stored UI/Typed/Text")) + " " + typed.characterLimit + " " + typed.contentType : "none");
        StandaloneInputModule module = Part<StandaloneInputModule>("Stored Events");
        Expect("stored: an event system with its input modules", "True Jump True",
               (bool)Part<EventSystem>("Stored Events") + " " + (module ? module.submitButton : "none") + " " +
                   (bool)Part<TouchInputModule>("Stored Events"));
    }

    void Finish()
    {
        Clean();
        Debug.Log("GameTests: " + m_Passed + " passed, " + m_Failed + " failed");
        Application.Quit();
    }

    // ---- The level's HUD as written ----

    IEnumerator LevelContent()
    {
        CharacterHUDCanvas hud = m_LevelHud;
        var names = new List<string>();
        foreach (PanelInstance page in hud.Pages)
            names.Add(page ? page.name : "none");
        Expect("content: the HUD's panels", "Inventory InGameMenu Scoreboard Craft InventoryTrade InventoryStock",
               string.Join(" ", names.ToArray()));
        bool animated = true;
        foreach (PanelInstance page in hud.Pages)
            animated &=
                page && page.GetComponent<Animator>() && page.GetComponent<Animator>().runtimeAnimatorController;
        Expect("content: every panel has its open and closing controller", true, animated);
        Expect("content: no panel shows at start", false, (bool)hud.currentPanel);
        Expect("content: the HUD shows while a character plays", true, hud.Canvas && hud.Canvas.activeSelf);
        Expect("content: the status bars", true, hud.HPbar && hud.FoodBar && hud.WaterBar);
        Expect("content: the trade panel's grid", true, (bool)hud.SecondItemLoader);
        Expect("content: the three tooltips", true,
               TooltipDetails.Instance && TooltipUsing.Instance && TooltipTrade.Instance);
        Expect("content: an event system", true, (bool)EventSystem.current);
        Expect("content: the pop-up", true, GameRegistry.popup && GameRegistry.popup.PopupObject);
        DropShortcut[] bar = hud.Canvas ? hud.Canvas.GetComponentsInChildren<DropShortcut>(true) : new DropShortcut[0];
        Expect("content: the shortcut bar's eight keys", 8, bar.Length);
        yield return StartCoroutine(Frames(2));
        Expect("content: the HP bar follows the character", (float)m_Character.HP, hud.HPbar ? hud.HPbar.Value : -1);
        Expect("content: the pointer is locked with no panel open", true, MouseLock.MouseLocked);
    }

    // ---- Panels ----

    IEnumerator Panels()
    {
        PanelInstance a = Page("A", false, null), b = Page("B", false, null);
        b.gameObject.SetActive(false);
        PanelsManager panels = Manager<PanelsManager>("Panels", a, b);
        Expect("panels: awake opens the first page", a, panels.currentPanel);
        Expect("panels: the first page shows", true, a.gameObject.activeSelf);
        ScreenProbe probe = a.GetComponent<ScreenProbe>();
        int enables = probe.Enables, disables = probe.Disables;
        panels.OpenPanelByName("A");
        Expect("panels: opening the shown page keeps it shown", true, a.gameObject.activeSelf);
        Expect("panels: a page without an animator goes off and on again on the way", "1 1",
               (probe.Enables - enables) + " " + (probe.Disables - disables));

        // Unknown names change nothing.
        Expect("panels: toggling an unknown name", false, panels.TogglePanelByName("a"));
        Expect("panels: an unknown name is not opened", false, panels.IsPanelOpened("Missing"));
        panels.OpenPanelByName("Missing");
        Expect("panels: opening an unknown name keeps the current page", a, panels.currentPanel);

        // The toggle compares with the current page, not with what shows.
        panels.ClosePanelByName("B");
        Expect("panels: any single close clears the current page", null, (object)panels.currentPanel);
        Expect("panels: toggling a shown page that is not current opens it", true, panels.TogglePanelByName("A"));
        Expect("panels: and keeps it shown", true, a.gameObject.activeSelf);
        Expect("panels: toggling the current page closes it", false, panels.TogglePanelByName("A"));
        Expect("panels: at once without an animator", false, a.gameObject.activeSelf);

        // Back along the chain of opened pages.
        panels.OpenPanelByName("A");
        panels.OpenPanelByName("B");
        Expect("panels: opening B hides A", false, a.gameObject.activeSelf);
        panels.OpenPreviousPanel();
        Expect("panels: back to A", "A True False",
               panels.currentPanel.name + " " + a.gameObject.activeSelf + " " + b.gameObject.activeSelf);
        panels.OpenPreviousPanel();
        Expect("panels: A remembers none, so back does nothing", "A True",
               panels.currentPanel.name + " " + a.gameObject.activeSelf);
        panels.OpenPanelByNameNoPreviousSave("B");
        Expect("panels: opening without saving keeps B's page before", a, b.PanelBefore);
        panels.DisableAllPanels();
        Expect("panels: disabling all hides at once and keeps the current page", "False False B",
               a.gameObject.activeSelf + " " + b.gameObject.activeSelf + " " + panels.currentPanel.name);

        // A page with its animator closes through "Closing".
        PanelInstance c = Page("C", true, null), d = Page("D", true, null);
        d.gameObject.SetActive(false);
        PanelsManager animated = Manager<PanelsManager>("Animated", c, d);
        yield return StartCoroutine(Frames(3));
        animated.ClosePanelByName("C");
        Expect("panels: closing clears the current page", null, (object)animated.currentPanel);
        Expect("panels: a closing page still counts as opened", true, animated.IsPanelOpened("C"));
        yield return StartCoroutine(Frames(3));
        Expect("panels: and stays active while its animation runs", true, c.gameObject.activeSelf);
        float until = Time.time + 3;
        while (c.gameObject.activeSelf && Time.time < until)
            yield return null;
        Expect("panels: the closing page goes once it reached Closing", false, animated.IsPanelOpened("C"));

        // The closing routine is not cancelled by a reopen: it takes the page
        // when the page next reaches "Closing", even though no close was asked.
        animated.OpenPanelByName("D");
        yield return StartCoroutine(Frames(3));
        animated.ClosePanelByName("D");
        yield return null;
        animated.OpenPanelByName("D");
        yield return StartCoroutine(Frames(20));
        Expect("panels: a reopened page stays shown", true, d.gameObject.activeSelf);
        d.GetComponent<Animator>().SetBool("Open", false);
        until = Time.time + 3;
        while (d.gameObject.activeSelf && Time.time < until)
            yield return null;
        Expect("panels: the earlier close still takes the page at Closing", false, d.gameObject.activeSelf);
        Expect("panels: while it stays the current page", d, animated.currentPanel);

        // Opening the shown page with an animator keeps it shown for good.
        animated.OpenPanelByName("C");
        yield return StartCoroutine(Frames(3));
        animated.OpenPanelByName("C");
        yield return StartCoroutine(Frames(30));
        Expect("panels: reopening the shown animated page keeps it", true, c.gameObject.activeSelf);
        Clean();
        yield return null;
    }

    // ---- The HUD ----

    CharacterHUDCanvas MakeHud(out PanelInstance[] pages, bool animated)
    {
        GameObject root = Make("Test HUD Root", null);
        string[] names = { "Inventory", "InGameMenu", "Scoreboard", "Craft", "InventoryTrade" };
        pages = new PanelInstance[names.Length];
        for (int i = 0; i < names.Length; ++i)
        {
            pages[i] = Page(names[i], animated, root.transform);
            pages[i].gameObject.SetActive(i == 0);
        }
        CharacterHUDCanvas hud = Manager<CharacterHUDCanvas>("Test HUD", pages);
        hud.Canvas = root;
        hud.SecondItemLoader = Make("Second grid", root.transform).AddComponent<GUIStockItemLoader>();
        hud.SecondItemLoader.Canvas = Rect("Second content", root.transform, 200, 0);
        return hud;
    }

    IEnumerator Hud()
    {
        PanelInstance[] pages;
        CharacterHUDCanvas hud = MakeHud(out pages, false);
        Expect("hud: awake closes the first page", false, pages[0].gameObject.activeSelf);
        Expect("hud: with no page current", null, (object)hud.currentPanel);
        yield return null;
        Expect("hud: the pointer locks with no panel open", true, MouseLock.MouseLocked);

        // The lock follows what is opened, in the HUD's next frame.
        string[] releasing = { "Inventory", "InGameMenu", "Craft", "InventoryTrade" };
        foreach (string name in releasing)
        {
            hud.OpenPanelByName(name);
            yield return null;
            Expect("hud: " + name + " releases the pointer", false, MouseLock.MouseLocked);
        }
        hud.OpenPanelByName("Scoreboard");
        yield return null;
        Expect("hud: the scoreboard keeps the pointer locked", true, MouseLock.MouseLocked);
        hud.DisableAllPanels();

        // The trade panel is a toggle over any inventory.
        CharacterInventory box = Box("HUD box"), other = Box("Other box");
        hud.OpenSecondInventory(box, "Stock");
        Expect("hud: the trade panel opens on the box", "True Stock",
               hud.IsPanelOpened("InventoryTrade") + " " + hud.SecondItemLoader.Type);
        Expect("hud: its grid shows the box", box, hud.SecondItemLoader.currentInventory);
        hud.OpenSecondInventory(other, "Shop");
        Expect("hud: a second call closes it whatever the inventory", false, hud.IsPanelOpened("InventoryTrade"));
        Expect("hud: and hands nothing over", box, hud.SecondItemLoader.currentInventory);
        hud.OpenSecondInventory(other, "Shop");
        hud.CloseSecondInventory();
        Expect("hud: closing the second inventory", false, hud.IsPanelOpened("InventoryTrade"));

        // Bars: the HP at once, food and water from the frame after the
        // character's living part is found.
        ValueBar hp = Make("HP", hud.Canvas.transform).AddComponent<ValueBar>();
        ValueBar food = Make("Food", hud.Canvas.transform).AddComponent<ValueBar>();
        hud.HPbar = hp;
        hud.FoodBar = food;
        food.Value = -1;
        CharacterLiving living = m_Character.GetComponent<CharacterLiving>();
        yield return null;
        Expect("hud: the HP bar", m_Character.HP + "/" + m_Character.HPmax, hp.Value + "/" + hp.ValueMax);
        yield return null;
        Expect("hud: the food bar", living ? (float)living.Hungry : -1f, food.Value);

        // Leaving play hides the HUD.
        PlayerManager players = GameRegistry.playerManager;
        players.enabled = false;
        players.playingCharacter = null;
        yield return null;
        Expect("hud: hidden without a played character", false, hud.Canvas.activeSelf);
        players.playingCharacter = m_Character;
        players.enabled = true;
        yield return null;
        Expect("hud: shown again with one", true, hud.Canvas.activeSelf);
        Clean();
        yield return null;

        // With animated pages the pointer stays released while the inventory
        // closes, and locks on the first HUD frame after it has gone.
        hud = MakeHud(out pages, true);
        hud.TogglePanelByName("Inventory");
        yield return StartCoroutine(Frames(3));
        Expect("hud: the animated inventory releases the pointer", false, MouseLock.MouseLocked);
        hud.TogglePanelByName("Inventory");
        yield return StartCoroutine(Frames(2));
        Expect("hud: the closing inventory keeps the pointer released", false, MouseLock.MouseLocked);
        float until = Time.time + 3;
        bool releasedWhileClosing = true;
        while (pages[0].gameObject.activeSelf && Time.time < until)
        {
            releasedWhileClosing &= !MouseLock.MouseLocked;
            yield return null;
        }
        Expect("hud: the pointer stays released until the inventory has gone", true, releasedWhileClosing);
        Expect("hud: and locks on the HUD frame after", true, MouseLock.MouseLocked);
        Clean();
        yield return null;
    }

    // ---- The main menu ----

    IEnumerator MainMenu()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        string stored = PlayerPrefs.GetString("StartScene", "");
        PlayerPrefs.SetString("StartScene", "");
        PanelInstance[] pages = { Page("Home", false, null), Page("LoadCharacter", false, null),
                                  Page("EnterWorld", false, null), Page("Connecting", false, null) };
        MainMenuManager menu = Manager<MainMenuManager>("Menu", pages);
        yield return null;
        Expect("menu: an empty StartScene keeps the default level", "zombieland", menu.SceneStart);
        menu.LevelSelected("outpost");
        Expect("menu: a chosen level is stored for the next start", "outpost outpost",
               menu.SceneStart + " " + PlayerPrefs.GetString("StartScene"));
        GameRegistry.gameManager = null;
        menu.StartSinglePlayer();
        Expect("menu: no single-player start without a game manager", pages[0], menu.currentPanel);
        menu.EnterWorld();
        Expect("menu: entering the world without a game manager still shows Connecting", "Connecting",
               menu.currentPanel ? menu.currentPanel.name : "none");
        GameRegistry.gameManager = manager;
        menu.ConnectIP();
        Expect("menu: the address button asks for a character", "LoadCharacter", menu.currentPanel.name);
        GameServer server = GameRegistry.gameServer;
        bool lanOnly = server.LanOnly;
        menu.UseMasterServer(false);
        Expect("menu: no master server means LAN only", true, server.LanOnly);
        server.LanOnly = lanOnly;
        PlayerPrefs.SetString("StartScene", stored);

        CharacterBadge badge = Make("Badge", null).AddComponent<CharacterBadge>();
        CharacterCreatorCanvas list = Make("Badge list", null).AddComponent<CharacterCreatorCanvas>();
        badge.CharacterCreatorS = list;
        badge.CharacterData = new CharacterSaveData();
        badge.CharacterData.PlayerName = "";
        badge.CharacterData.CharacterKey = "unplayable";
        string key = manager.CharacterKey;
        badge.PlayThisCharacter();
        Expect("menu: an entry with an empty name cannot be played", key, manager.CharacterKey);
        Clean();
        yield return null;
    }

    // ---- Grids ----

    IEnumerator Grids()
    {
        CharacterInventory box = Box("Grid box");
        ItemData log = Catalogued(0), plank = Catalogued(1);
        box.Items.Add(new ItemCollector { Item = log, Index = 0, Num = 0 });
        box.Items.Add(new ItemCollector { Item = null, Index = 1, Num = 3 });
        box.Items.Add(new ItemCollector { Item = plank, Index = -1, Num = 3 });
        for (int i = 0; i < 7; ++i)
            box.Items.Add(new ItemCollector { Item = i % 2 == 0 ? log : plank, Index = i % 2, Num = i + 1 });
        RectTransform slot = Rect("Slot", null, 40, 40);
        slot.gameObject.AddComponent<GUIItemCollector>();
        Text count = Make("Num", slot).AddComponent<Text>();
        slot.GetComponent<GUIItemCollector>().Num = count;
        GameObject holder = Make("Grid", null);
        holder.SetActive(false);
        GUIStockItemLoader grid = holder.AddComponent<GUIStockItemLoader>();
        grid.Canvas = Rect("Grid content", null, 200, 0);
        grid.Item = slot;
        grid.Type = "Stock";
        grid.currentInventory = box;
        holder.SetActive(true);
        // The enable builds the grid and the first frame again (the counter
        // was never seen); the first build's views go at the frame's end.
        yield return StartCoroutine(Frames(2));
        RectTransform content = grid.Canvas;
        Expect("grids: empty, undefined and unplaced slots are not shown", 7, content.childCount);
        RectTransform seventh = content.childCount == 7 ? (RectTransform)content.GetChild(6) : null;
        Expect("grids: the seventh slot", new Vector2(46, -46), seventh ? seventh.anchoredPosition : Vector2.zero);
        Expect("grids: the grid's height", 86f, content.sizeDelta.y);
        GUIItemCollector view = seventh ? seventh.GetComponent<GUIItemCollector>() : null;
        Expect("grids: a copied view's count text is its own", true,
               view && view.Num.transform.parent == view.transform);
        Expect(
            "grids: a slot view knows its slot, inventory and kind", "7 True Stock 7",
            view ? view.Item.Num + " " + (view.currentInventory == box) + " " + view.Type + " " + view.Num.text : "");

        // Rebuilt only when the change counter moves.
        Transform first = content.GetChild(0);
        yield return StartCoroutine(Frames(2));
        Expect("grids: an unchanged inventory keeps its slot views", first, content.GetChild(0));
        box.Items[3].Num = 9;
        ++box.UpdateCount;
        yield return null;
        yield return null;
        Expect("grids: a moved counter rebuilds the grid", true, first == null);
        Expect("grids: with the edited count", "9", content.GetChild(0).GetComponent<GUIItemCollector>().Num.text);

        // Five full slots: the grid is one row taller than its slots.
        box.Items.RemoveRange(8, 2);
        grid.UpdateGUIInventory();
        yield return null;
        Expect("grids: a full last row adds a row", "5 86", content.childCount + " " + content.sizeDelta.y);

        // A shop's slot shows the price of one of its item; other grids none.
        GUIItemCollector priced =
            View("Priced view", box, new ItemCollector { Item = log, Index = 0, Num = 2 }, "Shop");
        priced.Price = Make("Price", priced.transform).AddComponent<Text>();
        var prices = new List<string>();
        int logPrice = log.Price;
        foreach (int price in new[] { 1, 4 })
        {
            log.Price = price;
            priced.ShowItem();
            prices.Add(priced.Price.text);
        }
        priced.Type = "Inventory";
        priced.ShowItem();
        prices.Add("[" + priced.Price.text + "]");
        log.Price = logPrice;
        Expect("grids: a shop's slot prices one of its item", "1 coin, 4 coins, []", string.Join(", ", prices.ToArray()));

        // A shortcut bar slot whose slot empties hides its picture and count.
        GameObject barSlot = Make("Bar slot", null);
        GUIItemCollector bar = barSlot.AddComponent<GUIItemCollector>();
        bar.Icon = Make("Icon", barSlot.transform).AddComponent<Image>();
        bar.Num = Make("Num", barSlot.transform).AddComponent<Text>();
        var held = new ItemCollector { Item = log, Index = 0, Num = 3 };
        bar.Item = held;
        yield return new WaitForFixedUpdate();
        yield return null;
        Expect("grids: a bar slot shows its slot's count", "True True 3",
               bar.Icon.enabled + " " + bar.Num.enabled + " " + bar.Num.text);
        held.Num = 0;
        yield return new WaitForFixedUpdate();
        yield return null;
        Expect("grids: an emptied bar slot hides picture and count", "False False",
               bar.Icon.enabled + " " + bar.Num.enabled);
        Clean();
        yield return null;
    }

    // ---- Recipes ----

    IEnumerator Recipes()
    {
        ItemCrafterManager crafting = GameRegistry.itemCraftManager;
        ItemData log = Catalogued(0), plank = Catalogued(1), ammo = Catalogued(2);
        List<ItemCrafter> kept = crafting.ItemCraftList;
        var recipes = new List<ItemCrafter>();
        for (int i = 0; i < 3; ++i)
        {
            var recipe = new ItemCrafter { ItemResult = i == 1 ? ammo : plank, NumResult = 1, CraftTime = 2 };
            recipe.ItemNeeds.Add(new ItemNeeded { Item = log, Num = 3 });
            recipe.ItemNeeds.Add(new ItemNeeded { Item = plank, Num = 1 });
            recipes.Add(recipe);
        }
        crafting.ItemCraftList = recipes;

        RectTransform row = Rect("Row", null, 180, 30);
        row.gameObject.AddComponent<GUICraft>();
        RectTransform expanded = Rect("Expanded", null, 180, 50);
        GUICrafting expandedRow = expanded.gameObject.AddComponent<GUICrafting>();
        expandedRow.Process = Make("Process", expanded).AddComponent<ValueBar>();
        expandedRow.CraftButton = Make("Craft button", expanded).AddComponent<Button>();
        RectTransform need = Rect("Need", null, 180, 20);
        GUIItemDataNeed needRow = need.gameObject.AddComponent<GUIItemDataNeed>();
        needRow.Num = Make("Num", need).AddComponent<Text>();
        GameObject holder = Make("Recipes", null);
        holder.SetActive(false);
        GUICraftListLoader list = holder.AddComponent<GUICraftListLoader>();
        list.Canvas = Rect("Recipe content", null, 200, 0);
        list.GUICraftPrefab = row;
        list.GUICraftingPrefab = expanded;
        list.GUICraftNeed = need;
        holder.SetActive(true);
        yield return StartCoroutine(Frames(2));
        RectTransform content = list.Canvas;
        Expect("recipes: three collapsed rows", "3 90", content.childCount + " " + content.sizeDelta.y);

        // Expanding the second recipe: its two ingredients below it.
        GUICraft second = content.GetChild(1).GetComponent<GUICraft>();
        second.Craft();
        yield return null;
        var places = new List<string>();
        foreach (Transform child in content)
            places.Add(child.name.Replace("(Clone)", "") + " " + ((RectTransform)child).anchoredPosition.y);
        Expect("recipes: the expanded row and its ingredients", "Row 0, Need -80, Need -100, Expanded -30, Row -120",
               string.Join(", ", places.ToArray()));
        Expect("recipes: the expanded list's height", 150f, content.sizeDelta.y);
        list.SelectCraft(2, null);
        yield return null;
        Expect("recipes: selecting another recipe moves the expansion", "2 Expanded(Clone)",
               list.IndexSelected + " " + content.GetChild(content.childCount - 1).name);
        list.SelectCraft(2, null);
        yield return null;
        Expect("recipes: selecting it again collapses the list", "-1 3", list.IndexSelected + " " + content.childCount);

        // The ingredient counts against the played character's inventory.
        CharacterInventory inventory = m_Character.inventory;
        inventory.RemoveAllItem();
        inventory.AddItemByItemData(log, 3, -1, -1);
        list.SelectCraft(0, null);
        yield return StartCoroutine(Frames(2));
        GUIItemDataNeed[] needs = content.GetComponentsInChildren<GUIItemDataNeed>();
        Expect("recipes: three held of three needed", "X 3 Ready " + new Color(0, 1, 0, 1),
               needs.Length == 2 ? needs[0].Num.text + " " + needs[0].Num.color : "");
        Expect("recipes: none held of one needed", "X 1 " + new Color(1, 0, 0, 1),
               needs.Length == 2 ? needs[1].Num.text + " " + needs[1].Num.color : "");

        // The craft button shows only with every ingredient held and nothing
        // being crafted; the progress only in the row being crafted.
        GUICrafting open = content.GetComponentInChildren<GUICrafting>();
        Expect("recipes: no craft button without every ingredient", false, open.CraftButton.gameObject.activeSelf);
        inventory.AddItemByItemData(plank, 1, -1, -1);
        yield return null;
        Expect("recipes: the craft button with every ingredient", true, open.CraftButton.gameObject.activeSelf);
        open.ConfirmCraft();
        yield return StartCoroutine(Frames(2));
        Expect("recipes: crafting hides the craft button", false, open.CraftButton.gameObject.activeSelf);
        Expect("recipes: the progress shows in the crafted row", true, open.Process.gameObject.activeSelf);
        Expect("recipes: the seconds left, up to the next whole one", "2 SEC.", open.Process.CustomText);
        list.SelectCraft(1, null);
        yield return StartCoroutine(Frames(2));
        GUICrafting other = content.GetComponentInChildren<GUICrafting>();
        Expect("recipes: no progress in another row", false, other.Process.gameObject.activeSelf);
        Expect("recipes: nor a craft button while crafting", false, other.CraftButton.gameObject.activeSelf);
        // The count reaches 0 only as the bar fills: 0.8 seconds left of two
        // (the bar 60 % full) still reads 1.
        float[][] seconds = { new float[] {4.7f, 5}, new float[] {2, 2}, new float[] {0.8f, 1},
                              new float[] {0.01f, 1}, new float[] {0, 0}, new float[] {-0.01f, 0} };
        foreach (float[] left in seconds)
            Expect("recipes: " + left[0] + " seconds left read", left[1] + " SEC.", GUICrafting.SecondsText(left[0]));
        crafting.CraftSelected(recipes[1]);
        other.CancelCraft();
        Expect("recipes: cancelling the crafted recipe stops it and collapses", "False -1",
               crafting.crafting + " " + list.IndexSelected);

        crafting.ItemCraftList = kept;
        inventory.RemoveAllItem();
        Clean();
        yield return null;
    }

    // ---- Drag and drop ----

    IEnumerator DragAndDrop()
    {
        CharacterInventory mine = m_Character.inventory;
        mine.RemoveAllItem();
        ItemData log = Catalogued(0), plank = Catalogued(1);
        mine.AddItemByItemData(log, 4, -1, 2);
        mine.AddItemByItemData(plank, 3, -1, 5);
        ItemCollector logs = mine.Items[0], planks = mine.Items[1];

        // A slot onto a shortcut bar slot showing another: the numbers swap.
        GameObject barSlot = Make("Bar 2", null);
        barSlot.AddComponent<GUIItemCollector>();
        DropShortcut key = barSlot.AddComponent<DropShortcut>();
        key.ShortcutIndex = 2;
        GUIItemCollector plankView = View("Plank view", mine, planks, "Inventory");
        DragItem drag = plankView.gameObject.AddComponent<DragItem>();
        yield return null;
        Expect("drag: the bar shows the slot of its number", logs, barSlot.GetComponent<GUIItemCollector>().Item);
        ExecuteEvents.Execute(barSlot, Pointer(plankView.gameObject, Vector2.zero), ExecuteEvents.dropHandler);
        Expect("drag: the dropped slot takes the bar's number", 2, planks.Shortcut);
        Expect("drag: the slot there gets the dropped one's old number", 5, logs.Shortcut);
        yield return null;
        Expect("drag: the bar now shows the dropped slot", planks, barSlot.GetComponent<GUIItemCollector>().Item);
        mine.AddItemByItemData(Catalogued(4), 1, -1, 7);
        ItemCollector food = mine.GetItemByShortCutIndex(7);
        GameObject foodSlot = Make("Bar 8", null);
        foodSlot.AddComponent<GUIItemCollector>();
        DropShortcut foodKey = foodSlot.AddComponent<DropShortcut>();
        foodKey.ShortcutIndex = 7;
        yield return null;
        foodKey.UseItem();
        Expect("drag: the bar's key equips its slot", mine.Items.IndexOf(food), mine.GetCollectorFPSindex());

        // Shortcut numbers swapped by a drop on a swap slot.
        GameObject swapSlot = Make("Swap", null);
        swapSlot.AddComponent<GUIItemCollector>().Item = logs;
        swapSlot.AddComponent<DropSwapShortcut>();
        yield return null;
        ExecuteEvents.Execute(swapSlot, Pointer(plankView.gameObject, Vector2.zero), ExecuteEvents.dropHandler);
        Expect("drag: a swap slot exchanges the numbers", "2 5", logs.Shortcut + " " + planks.Shortcut);

        // No canvas above the dragged slot: no drag image, the drop still works.
        GUIItemCollector logView = View("Log view", mine, logs, "Inventory");
        logView.gameObject.AddComponent<DropSwapItem>();
        yield return null;
        PointerEventData data = Pointer(plankView.gameObject, Vector2.zero);
        ExecuteEvents.Execute(plankView.gameObject, data, ExecuteEvents.beginDragHandler);
        Expect("drag: no canvas, no drag image", false, (bool)drag.DraggingIcon);
        ExecuteEvents.Execute(logView.gameObject, data, ExecuteEvents.dropHandler);
        ExecuteEvents.Execute(plankView.gameObject, data, ExecuteEvents.endDragHandler);
        Expect("drag: the drop swaps the two slots offline", "Planks 3 Wood Log 4",
               logs.Item.ItemName + " " + logs.Num + " " + planks.Item.ItemName + " " + planks.Num);

        // Under a canvas: the image is the canvas's last child, lets the
        // pointer through, and goes at the end, also over no target.
        GameObject canvas = Make("Drag canvas", null);
        canvas.AddComponent<Canvas>();
        Make("Backdrop", canvas.transform);
        RectTransform slotRect = Rect("Canvas slot", canvas.transform, 40, 40);
        slotRect.gameObject.AddComponent<Image>().color = new Color(0.5f, 0.25f, 1, 1);
        GUIItemCollector canvasView = slotRect.gameObject.AddComponent<GUIItemCollector>();
        canvasView.Item = logs;
        canvasView.currentInventory = mine;
        canvasView.Type = "Inventory";
        DragItem canvasDrag = slotRect.gameObject.AddComponent<DragItem>();
        ScreenProbe probe = slotRect.gameObject.AddComponent<ScreenProbe>();
        yield return null;
        data = Pointer(slotRect.gameObject, new Vector2(100, 100));
        ExecuteEvents.Execute(slotRect.gameObject, data, ExecuteEvents.beginDragHandler);
        GameObject icon = canvasDrag.DraggingIcon;
        Expect("drag: the image is made on the canvas", true, icon && icon.transform.parent == canvas.transform);
        Expect("drag: drawn last", icon ? icon.transform : null,
               canvas.transform.GetChild(canvas.transform.childCount - 1));
        Expect(
            "drag: named icon, of the slot's size and colour", "icon (40.0, 40.0) " + new Color(0.5f, 0.25f, 1, 1),
            icon ? icon.name + " " + ((RectTransform)icon.transform).sizeDelta + " " + icon.GetComponent<Image>().color
                 : "");
        Expect("drag: the image does not block the pointer", false,
               icon && icon.GetComponent<CanvasGroup>().blocksRaycasts);
        ExecuteEvents.Execute(slotRect.gameObject, data, ExecuteEvents.dragHandler);
        Expect("drag: each positioning says Dragging", 2, probe.Dragged);
        string before = mine.GetItemDataText();
        ExecuteEvents.Execute(slotRect.gameObject, data, ExecuteEvents.endDragHandler);
        yield return null;
        Expect("drag: the image goes at the end of the drag", false, (bool)icon);
        Expect("drag: a release over nothing changes nothing", before, mine.GetItemDataText());

        // Goods of a shop are not swapped into a grid.
        CharacterInventory shop = Box("Shop goods");
        shop.AddItemByItemData(plank, 10, -1, -1);
        GUIItemCollector good = View("Good", shop, shop.Items[0], "Shop");
        before = mine.GetItemDataText();
        ExecuteEvents.Execute(logView.gameObject, Pointer(good.gameObject, Vector2.zero), ExecuteEvents.dropHandler);
        Expect("drag: a shop good dropped on a grid slot does nothing", before + " 10",
               mine.GetItemDataText() + " " + shop.Items[0].Num);
        mine.RemoveAllItem();
        Clean();
        yield return null;
    }

    // ---- Trades ----

    DropStockArea Area(string name, CharacterInventory inventory, string type, ItemData currency)
    {
        GameObject area = Make(name, null);
        GUIStockItemLoader loader = area.AddComponent<GUIStockItemLoader>();
        loader.currentInventory = inventory;
        DropStockArea drop = area.AddComponent<DropStockArea>();
        drop.loader = loader;
        drop.Type = type;
        drop.Currency = currency;
        return drop;
    }

    static string Count(CharacterInventory inventory, ItemData item) { return inventory.GetItemNum(item).ToString(); }

    // An emptied slot leaves its inventory: the view is pointed at the slot
    // now holding the item, as a rebuilt grid would.
    static GUIItemCollector Current(GUIItemCollector view, ItemData item)
    {
        foreach (ItemCollector slot in view.currentInventory.Items)
            if (slot.Item == item)
                view.Item = slot;
        return view;
    }

    IEnumerator Trades()
    {
        TooltipTrade trade = TooltipTrade.Instance;
        Expect("trade: the trade tooltip", true, (bool)trade);
        if (!trade)
            yield break;
        CharacterInventory mine = m_Character.inventory;
        ItemData log = Catalogued(0), coin = Catalogued(8);
        Expect("trade: the coin is catalogued", "Coin", coin ? coin.ItemName : "none");
        int logPrice = log.Price;
        log.Price = 10;

        // Dropping a slot onto its own inventory's area asks nothing.
        mine.RemoveAllItem();
        mine.AddItemByItemData(log, 5, -1, -1);
        GUIItemCollector myLogs = View("My logs", mine, mine.Items[0], "Inventory");
        DropStockArea own = Area("Own area", mine, "Inventory", coin);
        ExecuteEvents.Execute(own.gameObject, Pointer(Current(myLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        Expect("trade: a drop onto its own inventory asks no quantity", false, trade.gameObject.activeSelf);

        // Storing into a box: quantities below one trade one, beyond the
        // count the whole slot.
        CharacterInventory box = Box("Trade box");
        DropStockArea boxArea = Area("Box area", box, "Stock", coin);
        object[][] stores = { new object[] { 0, "4 1" }, new object[] { -3, "3 2" }, new object[] { 99, "0 5" } };
        foreach (object[] row in stores)
        {
            ExecuteEvents.Execute(boxArea.gameObject, Pointer(Current(myLogs, log).gameObject, Vector2.zero),
                                  ExecuteEvents.dropHandler);
            boxArea.Trade((int)row[0]);
            Expect("trade: storing " + row[0], (string)row[1], Count(mine, log) + " " + Count(box, log));
        }
        trade.HideTooltip();

        // Taking back from the box.
        GUIItemCollector boxLogs = View("Box logs", box, box.Items[0], "Stock");
        ExecuteEvents.Execute(own.gameObject, Pointer(Current(boxLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        own.Trade(2);
        Expect("trade: taking 2 from the box", "2 3", Count(mine, log) + " " + Count(box, log));
        trade.HideTooltip();

        // Buying from a shop: 5 at price 10 cost 50 coins; the goods stay.
        CharacterInventory shop = Box("Shop");
        shop.AddItemByItemData(log, 20, -1, -1);
        GUIItemCollector goods = View("Goods", shop, shop.Items[0], "Shop");
        mine.AddItemByItemData(coin, 60, -1, -1);
        ExecuteEvents.Execute(own.gameObject, Pointer(goods.gameObject, Vector2.zero), ExecuteEvents.dropHandler);
        own.Trade(5);
        Expect("trade: buying 5 at 10 costs 50", "7 10 20",
               Count(mine, log) + " " + Count(mine, coin) + " " + Count(shop, log));
        own.Trade(5);
        Expect("trade: without the money nothing is bought", "7 10", Count(mine, log) + " " + Count(mine, coin));
        DropStockArea free = Area("Free area", mine, "Inventory", null);
        ExecuteEvents.Execute(free.gameObject, Pointer(goods.gameObject, Vector2.zero), ExecuteEvents.dropHandler);
        free.Trade(1);
        Expect("trade: no currency set buys nothing of a price", "7", Count(mine, log));
        log.Price = 0;
        free.Trade(1);
        Expect("trade: no currency set buys what costs nothing", "8", Count(mine, log));
        log.Price = 10;

        // The price beyond the 32-bit range refuses the trade.
        own.Trade(300000000);
        Expect("trade: an overflowing price buys nothing", "8 10", Count(mine, log) + " " + Count(mine, coin));
        trade.HideTooltip();

        // Selling offline: coins for the slot, the trader's goods unchanged.
        DropStockArea shopArea = Area("Shop area", shop, "Shop", coin);
        ExecuteEvents.Execute(shopArea.gameObject, Pointer(Current(myLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        shopArea.Trade(3);
        Expect("trade: selling 3 at 10 offline", "5 40 20",
               Count(mine, log) + " " + Count(mine, coin) + " " + Count(shop, log));
        log.Price = int.MaxValue;
        shopArea.Trade(2);
        Expect("trade: an overflowing sale changes nothing", "5 40", Count(mine, log) + " " + Count(mine, coin));
        log.Price = 10;
        trade.HideTooltip();

        // The dialog: the whole count by default when the field is wired,
        // one item for text that is not a number, nothing after a cancel.
        GameObject field = Make("Quantity", trade.transform);
        InputField number = field.AddComponent<InputField>();
        InputField kept = trade.Number;
        trade.Number = number;
        number.onValueChange.AddListener(text => trade.UpdateNumber());
        ExecuteEvents.Execute(boxArea.gameObject, Pointer(Current(myLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        Expect("trade: the dialog opens with the slot's count", "True 5",
               trade.gameObject.activeSelf + " " + number.text);
        yield return StartCoroutine(Frames(2));
        Expect("trade: nothing moves before Ok", "5 3", Count(mine, log) + " " + Count(box, log));
        trade.Ok();
        yield return StartCoroutine(Frames(2));
        Expect("trade: Ok with the field unchanged moves the whole slot", "0 8",
               Count(mine, log) + " " + Count(box, log));
        Expect("trade: and hides the dialog", false, trade.gameObject.activeSelf);
        ExecuteEvents.Execute(own.gameObject, Pointer(Current(boxLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        number.text = "many";
        trade.Ok();
        yield return StartCoroutine(Frames(2));
        Expect("trade: text that is not a number trades one", "1 7", Count(mine, log) + " " + Count(box, log));
        ExecuteEvents.Execute(own.gameObject, Pointer(Current(boxLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        trade.Cancel();
        yield return null;
        ExecuteEvents.Execute(own.gameObject, Pointer(Current(boxLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        number.text = "2";
        trade.Ok();
        yield return StartCoroutine(Frames(2));
        Expect("trade: a cancelled trade never runs, the next one does", "3 5",
               Count(mine, log) + " " + Count(box, log));
        // A field not wired to the dialog: its count written on opening is
        // never read, the quantity last read (2) is traded.
        InputField unwired = Make("Unwired", trade.transform).AddComponent<InputField>();
        trade.Number = unwired;
        ExecuteEvents.Execute(own.gameObject, Pointer(Current(boxLogs, log).gameObject, Vector2.zero),
                              ExecuteEvents.dropHandler);
        Expect("trade: the unwired field shows the count", "5", unwired.text);
        trade.Ok();
        yield return StartCoroutine(Frames(2));
        Expect("trade: without the wiring the last quantity read is traded", "5 3",
               Count(mine, log) + " " + Count(box, log));
        trade.Number = kept;
        Destroy(field);
        log.Price = logPrice;
        mine.RemoveAllItem();
        Clean();
        yield return null;
    }

    // ---- Tooltips ----

    IEnumerator Tooltips()
    {
        TooltipDetails details = TooltipDetails.Instance;
        TooltipUsing actions = TooltipUsing.Instance;
        if (!details || !actions)
            yield break;
        CharacterInventory mine = m_Character.inventory;
        mine.RemoveAllItem();
        ItemData log = Catalogued(0), plank = Catalogued(1), ammo = Catalogued(2);
        mine.AddItemByItemData(log, 2, -1, -1);
        mine.AddItemByItemData(plank, 2, -1, -1);
        mine.AddItemByItemData(ammo, 2, -1, -1);
        MouseLock.MouseLocked = false;

        // Across three slots: each one's details in turn, 18 below the pointer.
        var triggers = new TooltipTrigger[3];
        for (int i = 0; i < 3; ++i)
        {
            GUIItemCollector view = View("Tip slot " + i, mine, mine.Items[i], "Inventory");
            triggers[i] = view.gameObject.AddComponent<TooltipTrigger>();
        }
        yield return null;
        PointerEventData pointer = Pointer(null, new Vector2(100, 200));
        for (int i = 0; i < 3; ++i)
        {
            if (i > 0)
                ExecuteEvents.Execute(triggers[i - 1].gameObject, pointer, ExecuteEvents.pointerExitHandler);
            pointer.position = new Vector2(100 + 50 * i, 200);
            ExecuteEvents.Execute(triggers[i].gameObject, pointer, ExecuteEvents.pointerEnterHandler);
            yield return StartCoroutine(Frames(2));
            Expect("tooltips: the details of slot " + i,
                   mine.Items[i].Item.ItemName + " " + new Vector3(100 + 50 * i, 182, 0),
                   (details.Header ? details.Header.text : mine.Items[i].Item.ItemName) + " " +
                       details.transform.position);
            Expect("tooltips: about slot " + i, mine.Items[i], details.Slot);
        }
        pointer.position = new Vector2(160, 220);
        yield return StartCoroutine(Frames(2));
        Expect("tooltips: the details follow the pointer", new Vector3(160, 202, 0), details.transform.position);
        ExecuteEvents.Execute(triggers[2].gameObject, pointer, ExecuteEvents.pointerExitHandler);
        yield return StartCoroutine(Frames(2));
        Expect("tooltips: leaving the slots hides the details", false, details.gameObject.activeSelf);

        // A click opens the actions below the pointer and hides the details;
        // a press and release elsewhere closes it.
        ExecuteEvents.Execute(triggers[0].gameObject, pointer, ExecuteEvents.pointerEnterHandler);
        ExecuteEvents.Execute(triggers[0].gameObject, pointer, ExecuteEvents.pointerClickHandler);
        Expect("tooltips: a click opens the actions", "True " + new Vector3(160, 202, 0),
               actions.gameObject.activeSelf + " " + actions.transform.position);
        Expect("tooltips: about the clicked slot", mine.Items[0], actions.Slot);
        yield return StartCoroutine(Frames(2));
        Expect("tooltips: the actions end the details' hover", "False False",
               details.hover + " " + details.gameObject.activeSelf);
        actions.Use();
        Expect("tooltips: Use equips the slot and closes the actions", mine.Items[0].Index + " False",
               mine.GetCollectorFPSindex() + " " + actions.gameObject.activeSelf);
        triggers[1].Select(new Vector3(10, 10, 0));
        Expect("tooltips: Select opens the actions", true, actions.gameObject.activeSelf);
        actions.Delete();
        Expect("tooltips: Delete drops the whole slot", "0 False",
               Count(mine, plank) + " " + actions.gameObject.activeSelf);

        // The pointer lock: details not shown, the actions hidden at once.
        MouseLock.MouseLocked = true;
        details.ShowTooltip(mine.Items[0], Vector3.zero);
        Expect("tooltips: no details while the pointer is locked", false, details.gameObject.activeSelf);
        triggers[0].Select(new Vector3(10, 10, 0));
        Expect("tooltips: a click shows the actions", true, actions.gameObject.activeSelf);
        yield return null;
        Expect("tooltips: and the lock hides them in the same frame", false, actions.gameObject.activeSelf);
        TooltipTrade trade = TooltipTrade.Instance;
        if (trade)
        {
            trade.gameObject.SetActive(true);
            yield return null;
            Expect("tooltips: an open quantity dialog stays under the lock", true, trade.gameObject.activeSelf);
            trade.HideTooltip();
        }
        MouseLock.MouseLocked = false;

        // A view without a slot opens nothing.
        GameObject empty = Make("Empty slot", null);
        empty.AddComponent<GUIItemCollector>();
        TooltipTrigger nothing = empty.AddComponent<TooltipTrigger>();
        nothing.Select(Vector3.zero);
        Expect("tooltips: a view without a slot opens no actions", false, actions.gameObject.activeSelf);
        mine.RemoveAllItem();
        Clean();
        yield return null;
    }

    // ---- Lobby ----

    static HostData Host(string name, params string[] addresses)
    {
        var host = new HostData();
        var flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
        typeof(HostData).GetField("m_GameName", flags).SetValue(host, name);
        typeof(HostData).GetField("m_IP", flags).SetValue(host, addresses);
        return host;
    }

    IEnumerator Lobby()
    {
        // Three presets of an 80-unit entry.
        SceneManager scene = GameRegistry.sceneManager;
        RectTransform entry = Rect("Level entry", null, 300, 80);
        entry.gameObject.AddComponent<GUILevelPresetSelector>();
        GameObject holder = Make("Levels", null);
        holder.SetActive(false);
        GUILevelPresetsLoader levels = holder.AddComponent<GUILevelPresetsLoader>();
        RectTransform content = Rect("Level content", null, 300, 0);
        levels.Canvas = content;
        levels.LevelPrefab = entry;
        holder.SetActive(true);
        yield return null;
        var places = new List<string>();
        foreach (Transform child in content)
            places.Add(((RectTransform)child).anchoredPosition.ToString());
        Expect("lobby: three presets", "(5.0, 0.0) (5.0, -85.0) (5.0, -170.0)", string.Join(" ", places.ToArray()));
        Expect("lobby: the list's height", new Vector2(300, 255), content.sizeDelta);
        GUILevelPresetSelector second = content.GetChild(1).GetComponent<GUILevelPresetSelector>();
        Expect("lobby: an entry holds its preset", scene.LevelPresets[1].SceneName, second.Level.SceneName);

        // The room list: drawn when the host list came, or after the time-out.
        Game.GameManager manager = GameRegistry.gameManager;
        HostData[] hosts = manager.gameList;
        RectTransform room = Rect("Room", null, 300, 30);
        GUIGameRoom roomEntry = room.gameObject.AddComponent<GUIGameRoom>();
        roomEntry.RoomName = Make("Name", room).AddComponent<Text>();
        holder = Make("Rooms", null);
        holder.SetActive(false);
        GUIGameRoomLoader rooms = holder.AddComponent<GUIGameRoomLoader>();
        rooms.Canvas = Rect("Room content", null, 300, 0);
        rooms.GameRoomPrefab = room;
        rooms.TimeOut = 0.5f;
        holder.SetActive(true);
        yield return null;
        manager.gameList = new[] { Host("World one", "10.0.0.1", "192.168.1.2"), Host("World two", "10.0.0.3") };
        manager.IsRefreshing = false;
        rooms.DrawGameLobby();
        yield return null;
        Expect("lobby: two rooms", "2 60", rooms.Canvas.childCount + " " + rooms.Canvas.sizeDelta.y);
        GUIGameRoom firstRoom = rooms.Canvas.GetChild(0).GetComponent<GUIGameRoom>();
        Expect("lobby: a host with two addresses", "World one 10.0.0.1192.168.1.2", firstRoom.RoomName.text);
        Expect("lobby: the second room's place", new Vector2(5, -30),
               ((RectTransform)rooms.Canvas.GetChild(1)).anchoredPosition);
        // A master server that never answers: the list is drawn after the
        // time-out from what the manager then holds.
        manager.IsRefreshing = true;
        HostData[] previous = { Host("Old world", "10.0.0.9") };
        rooms.StartCoroutine(rooms.LoadGameRoom());
        manager.gameList = previous;
        yield return StartCoroutine(Frames(3));
        Expect("lobby: nothing drawn while waiting", 2, rooms.Canvas.childCount);
        float until = Time.time + 3;
        while (rooms.Canvas.childCount != 1 && Time.time < until)
            yield return null;
        Expect("lobby: drawn after the time-out from the previous list", "Old world 10.0.0.9",
               rooms.Canvas.childCount == 1 ? rooms.Canvas.GetChild(0).GetComponent<GUIGameRoom>().RoomName.text : "");
        manager.IsRefreshing = false;
        manager.gameList = hosts;

        // The connection fields.
        GameServer server = GameRegistry.gameServer;
        int port = server.Port;
        string address = server.IPServer;
        GameObject fields = Make("Connection", null);
        fields.SetActive(false);
        ConnectionInfo info = fields.AddComponent<ConnectionInfo>();
        info.PortText = Make("Port", null).AddComponent<InputField>();
        info.ServerIPText = Make("Address", null).AddComponent<InputField>();
        fields.SetActive(true);
        yield return null;
        Expect("lobby: the fields show the host settings", port + " " + address,
               info.PortText.text + " " + info.ServerIPText.text);
        object[][] ports = { new object[] { "26000", 26000 }, new object[] { "x1", 26000 },
                             new object[] { "0", 26000 },     new object[] { "65536", 26000 },
                             new object[] { "65535", 65535 }, new object[] { "", 65535 } };
        foreach (object[] row in ports)
        {
            info.PortText.text = (string)row[0];
            info.SetPort(info.PortText);
            Expect("lobby: port text '" + row[0] + "'", (int)row[1], server.Port);
        }
        info.ServerIPText.text = "not an address";
        info.SetServerIP(info.ServerIPText);
        Expect("lobby: the address is taken as typed", "not an address", server.IPServer);
        server.Port = port;
        server.IPServer = address;

        // The connecting screen's texts.
        GameObject screen = Make("Connecting", null);
        screen.SetActive(false);
        ConnectingEvent connecting = screen.AddComponent<ConnectingEvent>();
        connecting.TextInfo = Make("Status", null).AddComponent<Text>();
        connecting.Preloading = Make("Busy", null);
        connecting.Timeout = 0.3f;
        screen.SetActive(true);
        Expect("lobby: connecting", "Connecting to server True",
               connecting.TextInfo.text + " " + connecting.Preloading.activeSelf);
        screen.SendMessage("OnFailedToConnect", NetworkConnectionError.ConnectionFailed,
                           SendMessageOptions.RequireReceiver);
        Expect("lobby: a failure names its error", "ConnectionFailed False",
               connecting.TextInfo.text + " " + connecting.Preloading.activeSelf);
        until = Time.time + 2;
        while (connecting.TextInfo.text != "Connecting Time out" && Time.time < until)
            yield return null;
        Expect("lobby: the time-out replaces the error", "Connecting Time out", connecting.TextInfo.text);
        screen.SetActive(false);
        screen.SetActive(true);
        screen.SendMessage("OnConnectedToServer", SendMessageOptions.RequireReceiver);
        until = Time.time + 0.6f;
        while (Time.time < until)
            yield return null;
        Expect("lobby: no time-out once connected", "Connected, loading the level True",
               connecting.TextInfo.text + " " + connecting.Preloading.activeSelf);
        screen.SendMessage("OnDisconnectedFromServer", NetworkDisconnection.LostConnection,
                           SendMessageOptions.RequireReceiver);
        Expect("lobby: disconnected", "Disconnected! False",
               connecting.TextInfo.text + " " + connecting.Preloading.activeSelf);
        Clean();
        yield return null;
    }
}
