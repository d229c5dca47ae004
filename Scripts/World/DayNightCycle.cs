using VantuEngine;

// The level's time of day: advanced by the host (or the offline game), and
// on every peer turned into the sun's angle and the sky, fog, ambient and
// sun colours read from three colour ramps. The ramps run from midnight (0)
// through sunrise (a quarter), noon (a half) and sunset (three quarters);
// a day starts in the morning. While the sun is below the horizon the light
// is the moon's, opposite it, in the ramp's night colour, so that the world
// stays readable at night.
public class DayNightCycle : ScriptBehaviour
{
    public Light DirectionLight;
    public Texture2D SkyColors;
    public Texture2D LightColor;
    public Texture2D AmbientColor;
    public float TimePerDay = 2;
    public float Timer = 0.35f;
    // The direction the sun rises towards, in degrees about the vertical.
    public float Heading = 60;
    float timeTemp;
    float fade;
    public float MaxFade = 20;
    public bool FadeOnTime = true;
    public bool Freeze;
    public bool LightRotation;
    bool reported;

    void Start()
    {
        timeTemp = Time.time;
        fade = Timer;
    }

    void Update()
    {
        if (!Freeze && !Network.isClient)
            Advance();
        Apply();
    }

    public void Advance()
    {
        if (FadeOnTime)
        {
            if (Time.time >= timeTemp + TimePerDay / MaxFade)
            {
                timeTemp = Time.time;
                fade += 1 / MaxFade;
            }
            if (fade > 1)
            {
                fade = 0;
                Timer = 0;
            }
            Timer += (fade - Timer) / 10;
        }
        else if (Timer > 1)
        {
            Timer = 0;
        }
        else
        {
            Timer += Time.deltaTime / TimePerDay;
        }
    }

    // What the cycle lacks, or null.
    public string MissingPiece()
    {
        if (!DirectionLight)
            return "the sun";
        if (!SkyColors || !LightColor || !AmbientColor)
            return "a colour ramp";
        Material sky = RenderSettings.skybox;
        if (!sky || !sky.HasProperty("_Tint"))
            return "a skybox material with \"_Tint\"";
        return null;
    }

    // The light's angle above the horizon in degrees: the sun's from sunrise
    // to sunset, the moon's (the sun's turned half round) through the night.
    public static float LightElevation(float timer)
    {
        float sun = (timer - 0.25f) * 360;
        if (sun < 0)
            sun += 180;
        else if (sun > 180)
            sun -= 180;
        return sun;
    }

    public void Apply()
    {
        string missing = MissingPiece();
        if (missing != null)
        {
            if (!reported)
                Debug.LogError("The day-night cycle of " + gameObject.name + " lacks " + missing);
            reported = true;
            return;
        }
        if (LightRotation)
            DirectionLight.transform.rotation = Quaternion.Euler(LightElevation(Timer), Heading, 0);
        Color sky = SkyColors.GetPixelBilinear(Timer, 0);
        RenderSettings.skybox.SetColor("_Tint", sky);
        RenderSettings.fogColor = sky;
        RenderSettings.ambientLight = AmbientColor.GetPixelBilinear(Timer, 0);
        DirectionLight.color = LightColor.GetPixelBilinear(Timer, 0);
    }
}
