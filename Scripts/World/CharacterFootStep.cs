using VantuEngine;

// Footstep sounds by the distance the motor walked over ground. The distance
// stops growing at Delay, so it waits there while the character is in the
// air and landing plays a step at once.
public class CharacterFootStep : ScriptBehaviour
{
    AudioSource audios;
    CharacterMotor motor;
    float delay;
    public AudioClip[] FoodSteps = new AudioClip[0];
    public float Delay = 3;

    void Start()
    {
        motor = GetComponent<CharacterMotor>();
        audios = GetComponent<AudioSource>();
    }

    void Update()
    {
        if (!motor)
            return;
        float speed = motor.movement.velocity.magnitude;
        if (motor.grounded && motor.IsActive && delay >= Delay)
        {
            PlaySound();
            delay = 0;
        }
        if (delay < Delay)
            delay += speed * Time.deltaTime;
    }

    public void PlaySound()
    {
        if (FoodSteps == null || FoodSteps.Length == 0)
            return;
        AudioClip clip = FoodSteps[Random.Range(0, FoodSteps.Length)];
        if (audios && clip)
            audios.PlayOneShot(clip);
    }
}
