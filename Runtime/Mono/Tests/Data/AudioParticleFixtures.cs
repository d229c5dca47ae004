// Script code playing sounds and particle systems through the scripting API.
using System;
using System.Collections.Generic;
using VantuEngine;

namespace Fixtures
{
    public static class AudioParticleApi
    {
        static string Try(Action body)
        {
            try
            {
                body();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        // The one-shot object's instance id, or what went wrong.
        public static string PlayAt(AudioClip clip)
        {
            AudioSource.PlayClipAtPoint(clip, new Vector3(1, 2, 3));
            GameObject made = null;
            foreach (VantuEngine.Object source in VantuEngine.Object.FindObjectsOfType(typeof(AudioSource)))
                if (((AudioSource)source).gameObject.name == "One shot audio")
                    made = ((AudioSource)source).gameObject;
            if (made == null)
                return "none";
            Vector3 p = made.transform.position;
            return made.GetInstanceID() + " " + p.x + "," + p.y + "," + p.z + " " +
                   (made.GetComponent<AudioSource>() != null);
        }

        // The one-shot object stays when the clip is null; it is removed here.
        public static string PlayNull()
        {
            string result = Try(() => AudioSource.PlayClipAtPoint(null, Vector3.zero));
            int left = 0;
            foreach (VantuEngine.Object source in VantuEngine.Object.FindObjectsOfType(typeof(AudioSource)))
                if (((AudioSource)source).gameObject.name == "One shot audio")
                {
                    ++left;
                    VantuEngine.Object.DestroyImmediate(((AudioSource)source).gameObject);
                }
            return result + " " + left;
        }

        public static string OneShots(AudioSource source)
        {
            return Try(() => source.PlayOneShot(null)) + " " + Try(() => source.PlayOneShot(null, 0.5f));
        }

        public static string Subscribe()
        {
            AudioSettings.OnAudioConfigurationChanged = null;
            AudioSettings.OnAudioConfigurationChanged += changed => CallLog.Add("a:" + changed);
            AudioSettings.OnAudioConfigurationChanged += changed => CallLog.Add("b:" + changed);
            return "subscribed";
        }

        public static string Unsubscribe()
        {
            AudioSettings.OnAudioConfigurationChanged = null;
            return "unsubscribed";
        }

        // The record as the engine fills it: name and flags.
        static WebCamDevice Device(string name, int flags)
        {
            object device = new WebCamDevice();
            var bind = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            typeof(WebCamDevice).GetField("m_Name", bind).SetValue(device, name);
            typeof(WebCamDevice).GetField("m_Flags", bind).SetValue(device, flags);
            return (WebCamDevice)device;
        }

        public static string Cameras()
        {
            WebCamDevice front = Device("Front", 3), back = Device("Back", 2);
            return front.name + " " + front.isFrontFacing + " " + back.name + " " + back.isFrontFacing;
        }

        public static string Play(ParticleSystem system, bool withChildren)
        {
            system.Play(withChildren);
            return "played";
        }

        public static string PlayDead(ParticleSystem system) { return Try(() => system.Play()); }

        public static string Particles()
        {
            Particle p = new Particle();
            p.position = new Vector3(1, 2, 3);
            p.energy = 0.5f;
            p.color = new Color(1, 0, 0, 1);
            return p.position.y + " " + p.energy + " " + p.color.r + " " + p.size;
        }
    }
}
