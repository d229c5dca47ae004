using System.Collections;
using VantuEngine;

// What the smoke runs' drivers share: each starts on the landing level,
// enters a single-player game in a level as the main menu does, logs its
// checks as the behaviour run does and ends with their count, quitting.
public abstract class SmokeRunDriver : ScriptBehaviour
{
    int m_Passed, m_Failed;

    protected void Start()
    {
        DontDestroyOnLoad(gameObject);
        StartCoroutine(Run());
    }

    protected abstract IEnumerator Run();

    // One check's line; what follows the name is the driver's own account.
    protected void Report(string name, bool holds, string account)
    {
        if (holds)
            ++m_Passed;
        else
            ++m_Failed;
        Debug.Log("GameTests: " + (holds ? "ok " : "failed ") + name + account);
    }

    protected void Expect(string name, object expected, object actual)
    {
        bool holds = object.Equals(expected, actual);
        Report(name, holds, holds ? "" : ": expected \"" + expected + "\" got \"" + actual + "\"");
    }

    protected static IEnumerator Seconds(float seconds)
    {
        float until = Time.time + seconds;
        while (Time.time < until)
            yield return null;
    }

    // The main menu's single-player start under a user name; a few frames
    // later the level is up and its player manager has spawned the
    // character (null when it has not).
    protected IEnumerator EnterSinglePlayer(string level, string userName)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        manager.UserName = userName;
        manager.CreateGame(level, false);
        manager.StartGame(level);
        yield return null;
        yield return null;
        yield return null;
        PlayerManager players = GameRegistry.playerManager;
        Character = players ? players.playingCharacter : null;
    }

    protected CharacterSystem Character { get; private set; }

    protected void Finish()
    {
        Debug.Log("GameTests: " + m_Passed + " passed, " + m_Failed + " failed");
        Application.Quit();
    }
}
