using VantuEngine;
using VantuEngine.UI;

// The canvas main menu of the "lobby" landing level, laid out as it wakes
// (the content writer stores no rectangles or UI elements): its pages
// "Home", "Levels", "Network", "LoadCharacter", "EnterWorld" and
// "Connecting", the level and room lists, the connection fields and the
// character list, handed to the menu placed after this component.
public class LobbyCanvasLayout : ScriptBehaviour
{
    Transform m_Templates;

    static RectTransform Element(string name, Transform parent) { return HUDCanvasLayout.Element(name, parent); }

    static RectTransform Centred(string name, Transform parent, Vector2 position, Vector2 size)
    {
        return HUDCanvasLayout.Place(Element(name, parent), new Vector2(0.5f, 0.5f), position, size);
    }

    void Awake()
    {
        MainMenuManager menu = GetComponent<MainMenuManager>();
        if (!menu)
            return;
        RectTransform root = HUDCanvasLayout.CanvasRoot("Lobby Canvas", transform, out m_Templates);

        PanelInstance home = Page("Home", root);
        menu.CharacterName = HUDCanvasLayout.Label("User", home.transform, new Vector2(0, 110), new Vector2(300, 24));
        HUDCanvasLayout.Button(home.transform, "Single Player", new Vector2(0, 60), menu.StartSinglePlayer);
        HUDCanvasLayout.Button(home.transform, "Network", new Vector2(0, 15), () => menu.OpenPanelByName("Network"));
        HUDCanvasLayout.Button(home.transform, "Levels", new Vector2(0, -30), () => menu.OpenPanelByName("Levels"));
        HUDCanvasLayout.Button(home.transform, "Exit", new Vector2(0, -75), menu.ExitGame);

        PanelInstance levels = Page("Levels", root);
        GUILevelPresetsLoader levelList = levels.gameObject.AddComponent<GUILevelPresetsLoader>();
        levelList.Canvas = Content("Levels", levels.transform);
        levelList.LevelPrefab = LevelEntry();
        Back(levels.transform, menu);

        PanelInstance network = Page("Network", root);
        GUIGameRoomLoader rooms = network.gameObject.AddComponent<GUIGameRoomLoader>();
        rooms.Canvas = Content("Rooms", network.transform);
        rooms.GameRoomPrefab = RoomEntry();
        ConnectionInfo connection = network.gameObject.AddComponent<ConnectionInfo>();
        connection.ServerIPText = Field("Address", network.transform, new Vector2(-70, -95));
        connection.PortText = Field("Port", network.transform, new Vector2(70, -95));
        connection.ServerIPText.onEndEdit.AddListener(text => connection.SetServerIP(connection.ServerIPText));
        connection.PortText.onEndEdit.AddListener(text => connection.SetPort(connection.PortText));
        HUDCanvasLayout.Button(network.transform, "Refresh", new Vector2(-150, -135), rooms.Refresh);
        HUDCanvasLayout.Button(network.transform, "Host", new Vector2(0, -135), menu.StartNetworkGame);
        HUDCanvasLayout.Button(network.transform, "Connect", new Vector2(150, -135), menu.ConnectIP);
        Back(network.transform, menu);

        PanelInstance characters = Page("LoadCharacter", root);
        CharacterCreatorCanvas creator = gameObject.AddComponent<CharacterCreatorCanvas>();
        creator.Canvas = Content("Characters", characters.transform);
        creator.CharacterBadgePrefab = Badge();
        characters.gameObject.AddComponent<CharactersBadgesRefresher>().characterCreator = creator;
        InputField name = Field("Name", characters.transform, new Vector2(-70, -135));
        // The creation reads a text element: the field's value, kept as typed.
        Text typedName = HUDCanvasLayout.Label("Typed Name", characters.transform, Vector2.zero, Vector2.zero);
        typedName.gameObject.SetActive(false);
        name.onValueChange.AddListener(value => typedName.text = value);
        HUDCanvasLayout.Button(characters.transform, "Create", new Vector2(80, -135),
                               () => creator.CreateCharacter(typedName));
        Back(characters.transform, menu);

        PanelInstance enter = Page("EnterWorld", root);
        HUDCanvasLayout.Button(enter.transform, "Enter world", new Vector2(0, 20), menu.EnterWorld);
        Back(enter.transform, menu);

        PanelInstance connecting = Page("Connecting", root);
        ConnectingEvent status = connecting.gameObject.AddComponent<ConnectingEvent>();
        status.TextInfo =
            HUDCanvasLayout.Label("Status", connecting.transform, new Vector2(0, 40), new Vector2(360, 24));
        RectTransform busy = Centred("Busy", connecting.transform, new Vector2(0, 0), new Vector2(24, 24));
        HUDCanvasLayout.Picture(busy, new Color(0.95f, 0.8f, 0.35f, 1));
        status.Preloading = busy.gameObject;
        menu.Preloader = busy.gameObject;
        HUDCanvasLayout.Button(connecting.transform, "Cancel", new Vector2(0, -60),
                               () =>
                               {
                                   menu.ConnectingDeny();
                                   menu.OpenPanelByName("Home");
                               });

        menu.Pages = new[] { home, levels, network, characters, enter, connecting };
        foreach (PanelInstance page in menu.Pages)
            page.gameObject.SetActive(false);
    }

    static PanelInstance Page(string name, RectTransform root)
    {
        RectTransform rect = Centred(name, root, Vector2.zero, new Vector2(480, 320));
        HUDCanvasLayout.Picture(rect, HUDCanvasLayout.PanelColour);
        HUDCanvasLayout.Label("Title", rect, new Vector2(0, 145), new Vector2(460, 20)).text = name;
        return rect.gameObject.AddComponent<PanelInstance>();
    }

    static void Back(Transform page, MainMenuManager menu)
    {
        HUDCanvasLayout.Button(page, "Back", new Vector2(-170, 135), menu.OpenPreviousPanel)
            .GetComponent<RectTransform>()
            .sizeDelta = new Vector2(100, 30);
    }

    static RectTransform Content(string name, Transform page)
    {
        return HUDCanvasLayout.TopLeft(Element(name, page), new Vector2(20, -40), new Vector2(440, 0));
    }

    static InputField Field(string name, Transform parent, Vector2 position)
    {
        RectTransform rect = Centred(name, parent, position, new Vector2(130, 28));
        HUDCanvasLayout.Picture(rect, Color.white);
        Text typed = HUDCanvasLayout.Label("Text", rect, Vector2.zero, rect.sizeDelta);
        typed.color = Color.black;
        InputField field = rect.gameObject.AddComponent<InputField>();
        field.textComponent = typed;
        return field;
    }

    RectTransform Template(string name, float height)
    {
        RectTransform rect =
            HUDCanvasLayout.TopLeft(Element(name, m_Templates), Vector2.zero, new Vector2(430, height));
        HUDCanvasLayout.Picture(rect, HUDCanvasLayout.SlotColour);
        return rect;
    }

    RectTransform LevelEntry()
    {
        RectTransform rect = Template("Level", 60);
        GUILevelPresetSelector entry = rect.gameObject.AddComponent<GUILevelPresetSelector>();
        RectTransform icon =
            HUDCanvasLayout.Place(Element("Icon", rect), new Vector2(0, 0.5f), new Vector2(32, 0), new Vector2(50, 50));
        entry.Icon = icon.gameObject.AddComponent<RawImage>();
        entry.Name = HUDCanvasLayout.Label("Name", rect, new Vector2(20, 12), new Vector2(300, 20));
        entry.Detail = HUDCanvasLayout.Label("Detail", rect, new Vector2(20, -12), new Vector2(300, 20));
        rect.gameObject.AddComponent<ClickMessage>().Method = "Select";
        return rect;
    }

    RectTransform RoomEntry()
    {
        RectTransform rect = Template("Room", 30);
        GUIGameRoom room = rect.gameObject.AddComponent<GUIGameRoom>();
        room.RoomName = HUDCanvasLayout.Label("Name", rect, Vector2.zero, new Vector2(420, 24));
        rect.gameObject.AddComponent<ClickMessage>().Method = "JoinRoom";
        return rect;
    }

    RectTransform Badge()
    {
        RectTransform rect = Template("Badge", 40);
        CharacterBadge badge = rect.gameObject.AddComponent<CharacterBadge>();
        RectTransform icon = HUDCanvasLayout.Place(Element("Picture", rect), new Vector2(0, 0.5f), new Vector2(22, 0),
                                                   new Vector2(34, 34));
        badge.GUIImage = icon.gameObject.AddComponent<RawImage>();
        badge.GUIName = HUDCanvasLayout.Label("Name", rect, new Vector2(-40, 0), new Vector2(200, 24));
        badge.GUIType = HUDCanvasLayout.Label("Type", rect, new Vector2(80, 0), new Vector2(100, 24));
        rect.gameObject.AddComponent<ClickMessage>().Method = "PlayThisCharacter";
        HUDCanvasLayout.RowButton(rect, "Delete", new Vector2(170, 0), "Delete");
        return rect;
    }
}
