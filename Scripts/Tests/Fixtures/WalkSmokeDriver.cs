using System.Collections;
using VantuEngine;

// The walk smoke run from the landing level: a single-player game in the
// meadow, whose player manager spawns the character; the character walks on
// a held key with the touch controls off (a device without them), then on a
// drag of the move stick. Logs its checks as the behaviour run does, then
// quits. Frames are those of the run's input script (WalkInput.txt).
public class WalkSmokeDriver : SmokeRunDriver
{
    const int KeyDown = 120, KeyUp = 360, DragStart = 420, DragEnd = 668;
    const float Walked = 3;

    int m_Frame;

    void Update()
    {
        ++m_Frame;
    }

    void Expect(string name, bool holds, string got) { Report(name, holds, ": got " + got); }

    IEnumerator WaitForFrame(int frame)
    {
        Expect("walk smoke reaches frame " + frame + " in time", m_Frame <= frame, m_Frame.ToString());
        while (m_Frame < frame)
            yield return null;
    }

    static float Across(Vector3 from, Vector3 to)
    {
        to.y = from.y;
        return Vector3.Distance(from, to);
    }

    protected override IEnumerator Run()
    {
        yield return null;
        yield return StartCoroutine(EnterSinglePlayer("meadow", "walker"));
        CharacterSystem character = Character;
        Expect("the meadow spawns the player's character", (bool)character, "none");
        TXController pad = FindObjectOfType<TXController>();
        Expect("the meadow has its touch controls", (bool)pad, "none");
        if (!character || !pad)
        {
            Finish();
            yield break;
        }
        pad.enabled = false;

        yield return StartCoroutine(WaitForFrame(KeyDown - 5));
        Vector3 start = character.transform.position;
        yield return StartCoroutine(WaitForFrame(KeyUp + 30));
        float walked = Across(start, character.transform.position);
        Expect("3 units walked on a held key", walked >= Walked, walked.ToString("F2"));

        pad.enabled = true;
        yield return StartCoroutine(WaitForFrame(DragStart - 5));
        start = character.transform.position;
        yield return StartCoroutine(WaitForFrame(DragEnd + 30));
        walked = Across(start, character.transform.position);
        Expect("3 units walked on a stick drag", walked >= Walked, walked.ToString("F2"));
        Finish();
    }
}
