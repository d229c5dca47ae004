using VantuEngine;

// Plays one of its clips, picked at random, whenever a collision starts.
public class BoundFX : ScriptBehaviour
{
    AudioSource Audiosource;
    public AudioClip[] Sounds = new AudioClip[0];

    void Start()
    {
        Audiosource = GetComponent<AudioSource>();
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!Audiosource || Sounds == null || Sounds.Length == 0)
            return;
        AudioClip clip = Sounds[Random.Range(0, Sounds.Length)];
        if (clip)
            Audiosource.PlayOneShot(clip);
    }
}
