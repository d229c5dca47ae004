using System.Runtime.CompilerServices;

namespace VantuEngine
{
    public sealed class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        // Called by the audio manager when the output configuration changed.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged.Invoke(deviceWasChanged);
        }
    }

    public sealed class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        // Nothing in the API sets these: they forward only what script code put there itself.
        PCMReaderCallback m_PCMReaderCallback = null;
        PCMSetPositionCallback m_PCMSetPositionCallback = null;

        // Seconds.
        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback.Invoke(data);
        }

        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback.Invoke(position);
        }
    }

    public sealed class AudioSource : Behaviour
    {
        public extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Infinite and NaN values are refused with a warning; the pitch stays.
        public extern float pitch
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern AudioClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The delay counts samples at 44,100 a second; any delay is deprecated.
        // No declared defaults on internal calls: the runtime's reflection of
        // such parameters fails when a stack trace is taken inside the call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(ulong delay);

        public void Play()
        {
            Play(0);
        }

        // Plays the clip once on a channel of its own; a null clip does nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayOneShot(AudioClip clip, float volumeScale);

        public void PlayOneShot(AudioClip clip)
        {
            PlayOneShot(clip, 1.0F);
        }

        public static void PlayClipAtPoint(AudioClip clip, Vector3 position)
        {
            PlayClipAtPoint(clip, position, 1.0F);
        }

        // A game object of its own plays the clip there and goes when it ends.
        public static void PlayClipAtPoint(AudioClip clip, Vector3 position, float volume = 1.0F)
        {
            GameObject gameObject = new GameObject("One shot audio");
            gameObject.transform.position = position;
            AudioSource source = (AudioSource)gameObject.Internal_AddComponentWithType(typeof(AudioSource));
            source.clip = clip;
            source.volume = volume;
            source.Play(0);
            Destroy(gameObject, clip.length * Time.timeScale);
        }
    }

    // A camera the device offers.
    public struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name { get { return m_Name; } }
        public bool isFrontFacing { get { return (m_Flags & 1) != 0; } }
    }
}
