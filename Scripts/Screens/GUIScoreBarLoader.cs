using VantuEngine;

// The canvas score board: a row for each team heading and for each of its
// connected players, built each time the board's panel is shown. The rows
// keep their numbers current; who is listed changes at the next showing.
public class GUIScoreBarLoader : ScriptBehaviour
{
    public RectTransform Canvas;
    public RectTransform GUIScorePrefab;
    public RectTransform GUITeamPrefab;

    void Start() {}

    void OnEnable() { DrawScoreboard(); }

    void Update() {}

    RectTransform AddRow(RectTransform prefab, int row)
    {
        var made = (GameObject)Instantiate(prefab.gameObject, Vector3.zero, Quaternion.identity);
        made.transform.SetParent(Canvas);
        RectTransform place = made.GetComponent<RectTransform>();
        if (place)
        {
            place.localScale = prefab.localScale;
            place.anchoredPosition = new Vector2(0, -row * prefab.sizeDelta.y);
        }
        return place;
    }

    public void DrawScoreboard()
    {
        PlayersManager players = GameRegistry.playersManager;
        if (!players || !Canvas || !GUIScorePrefab || players.PlayerList == null || players.TeamList == null)
            return;
        ClearCanvas();
        int row = 0;
        foreach (string team in players.TeamList)
        {
            if (!string.IsNullOrEmpty(team) && GUITeamPrefab)
            {
                RectTransform made = AddRow(GUITeamPrefab, row);
                GUITeamBar bar = made ? made.GetComponent<GUITeamBar>() : null;
                if (bar && bar.TeamName)
                    bar.TeamName.text = team;
                ++row;
            }
            foreach (PlayerData player in players.PlayerList)
            {
                if (!player.IsConnected || player.Team != team)
                    continue;
                RectTransform made = AddRow(GUIScorePrefab, row);
                GUIScoreBar bar = made ? made.GetComponent<GUIScoreBar>() : null;
                if (bar)
                    bar.Player = player;
                ++row;
            }
        }
        Canvas.sizeDelta = new Vector2(Canvas.sizeDelta.x, row * GUIScorePrefab.sizeDelta.y);
    }

    public void ClearCanvas()
    {
        if (!Canvas)
            return;
        for (int i = Canvas.childCount - 1; i >= 0; --i)
            Destroy(Canvas.GetChild(i).gameObject);
    }
}
