using System.Collections;
using VantuEngine;
using VantuEngine.UI;

// One entry of the game-room list; a tap joins its host.
public class GUIGameRoom : ScriptBehaviour
{
    public Text RoomName;
    public HostData hostData;

    void Start() {}

    public void JoinRoom()
    {
        if (GameRegistry.gameClient)
            GameRegistry.gameClient.GameSelected(hostData);
        PanelsManager panels = (PanelsManager)FindObjectOfType(typeof(PanelsManager));
        if (panels)
            panels.OpenPanelByName("LoadCharacter");
    }
}

// The list of the hosts the master server knows, drawn when the host list
// has arrived or once the wait has timed out.
public class GUIGameRoomLoader : ScriptBehaviour
{
    public RectTransform GameRoomPrefab;
    public RectTransform Canvas;
    public float TimeOut = 10;
    float timeTemp;

    void Start() { Refresh(); }

    void OnEnable() { Refresh(); }

    public void Refresh()
    {
        if (GameRegistry.gameManager)
            GameRegistry.gameManager.Refresh();
        StartCoroutine(LoadGameRoom());
    }

    public IEnumerator LoadGameRoom()
    {
        timeTemp = Time.time;
        bool timedOut = false;
        if (!GameRegistry.gameManager)
            yield break;
        while (true)
        {
            Game.GameManager manager = GameRegistry.gameManager;
            if (!manager)
                yield break;
            if (!manager.IsRefreshing || timedOut)
            {
                timeTemp = Time.time;
                DrawGameLobby();
                yield break;
            }
            if (Time.time > timeTemp + TimeOut)
                timedOut = true;
            yield return new WaitForEndOfFrame();
        }
    }

    // The host's addresses written one after the other, as the master
    // server lists them.
    public static string AddressText(HostData host) { return host.ip != null ? string.Concat(host.ip) : ""; }

    public void DrawGameLobby()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager || !Canvas || !GameRoomPrefab || manager.gameList == null)
            return;
        ClearCanvas();
        HostData[] hosts = manager.gameList;
        float height = GameRoomPrefab.sizeDelta.y;
        for (int i = 0; i < hosts.Length; ++i)
        {
            HostData host = hosts[i];
            string address = host != null ? AddressText(host) : "";
            var made = (GameObject)Instantiate(GameRoomPrefab.gameObject, Vector3.zero, Quaternion.identity);
            made.transform.SetParent(Canvas, true);
            RectTransform place = made.GetComponent<RectTransform>();
            if (place)
            {
                place.anchoredPosition = new Vector2(5, -i * height);
                place.localScale = GameRoomPrefab.localScale;
            }
            GUIGameRoom room = made.GetComponent<GUIGameRoom>();
            if (room && room.RoomName)
            {
                room.RoomName.text = (host != null ? host.gameName : "") + " " + address;
                room.hostData = host;
            }
        }
        Canvas.sizeDelta = new Vector2(Canvas.sizeDelta.x, height * hosts.Length);
    }

    public void ClearCanvas()
    {
        if (!Canvas)
            return;
        for (int i = Canvas.childCount - 1; i >= 0; --i)
            Destroy(Canvas.GetChild(i).gameObject);
    }
}
