using VantuEngine;

// A full-screen fade, with a loading picture over it while a level loads.
public class FadeComponent : ScriptBehaviour
{
    public Texture2D BG;
    public Texture2D LoadingBG;
    public float Alpha;
    float alphaTarget;
    public float Delay = 0.5f;

    void Start()
    {
        alphaTarget = Alpha;
    }

    void Update()
    {
        Alpha = Mathf.Lerp(Alpha, alphaTarget, Delay * Time.deltaTime);
    }

    void OnGUI()
    {
        if (!BG)
            return;
        GUI.depth = 1;
        Rect screen = new Rect(0, 0, Screen.width, Screen.height);
        if (Alpha > 0.01f)
        {
            GUI.color = new Color(1, 1, 1, Alpha);
            GUI.DrawTexture(screen, BG);
        }
        if (Application.isLoadingLevel && LoadingBG)
            GUI.DrawTexture(screen, LoadingBG);
        GUI.depth = 0;
    }

    public void Fade(float start, float end, float delay)
    {
        Alpha = start;
        alphaTarget = end;
        Delay = delay;
    }

    public void Fade(float start, float end)
    {
        Fade(start, end, 1);
    }
}
