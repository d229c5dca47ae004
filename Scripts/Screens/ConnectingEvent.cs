using VantuEngine;
using VantuEngine.UI;

// The connecting screen: the attempt's status, a busy indicator and a
// time-out, restarted each time the screen is shown.
public class ConnectingEvent : ScriptBehaviour
{
    public Text TextInfo;
    public float Timeout = 10;
    public GameObject Preloading;
    float timeTemp;
    bool connected;

    void Start() {}

    void SetText(string text)
    {
        if (TextInfo)
            TextInfo.text = text;
    }

    void ShowBusy(bool busy)
    {
        if (Preloading)
            Preloading.SetActive(busy);
    }

    void OnEnable()
    {
        ShowBusy(true);
        connected = false;
        timeTemp = Time.time;
        SetText("Connecting to server");
    }

    void Update()
    {
        if (!connected && Time.time >= timeTemp + Timeout)
        {
            SetText("Connecting Time out");
            ShowBusy(false);
        }
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        ShowBusy(false);
        SetText(error.ToString());
    }

    void OnFailedToConnectToMasterServer(NetworkConnectionError error)
    {
        ShowBusy(false);
        SetText(error.ToString());
    }

    void OnConnectedToServer()
    {
        connected = true;
        SetText("Connected, loading the level");
    }

    void OnDisconnectedFromServer(NetworkDisconnection mode)
    {
        connected = true;
        ShowBusy(false);
        SetText("Disconnected!");
    }
}
