using VantuEngine;
using VantuEngine.UI;

// The server address and port fields, bound to the host settings. The
// address is taken as typed (the client refuses a malformed one when it
// connects); the port only as a whole number from 1 to 65535.
public class ConnectionInfo : ScriptBehaviour
{
    public InputField PortText;
    public InputField ServerIPText;

    void Start()
    {
        GameServer server = GameRegistry.gameServer;
        if (!server)
            return;
        if (PortText)
            PortText.text = server.Port.ToString();
        if (ServerIPText)
            ServerIPText.text = server.IPServer;
    }

    public void SetServerIP(InputField field)
    {
        if (GameRegistry.gameServer && field)
            GameRegistry.gameServer.IPServer = field.text;
    }

    public void SetPort(InputField field)
    {
        if (GameRegistry.gameServer && field)
            GameRegistry.gameServer.Port = Mainmenu.TakePort(field.text, GameRegistry.gameServer.Port);
    }
}
